#pragma once
// Selling looks and handing the grade to other software: look packs, promo pictures, video
// LUTs, preview LUTs for cameras and monitors, and a look's kept versions. Owned by the
// window's model (ModelState::packsModel()); the long jobs run on its scheduler's workers,
// each stopped through the stop source it returns, and report back on the main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QUrl>

#include "edit/enums.h"
#include "model/model_part.h"

namespace k58 {

class ModelState;
struct Look;
struct CameraLUTTarget;
struct PackOptions;
namespace VideoLUT {
enum class Format;
}

// What a finished pack build gives its sheet: the toast, and what to reveal.
struct PackOutcome {
    bool ok = false;
    std::string message;                       // the toast: made, or why not
    std::optional<std::filesystem::path> shown;  // the zip when there is one, else the folder
};

class PacksModel {
public:
    K58_MODEL_PART(PacksModel)

    // Asks for a folder (message, confirm button); none when cancelled. The window sets it.
    std::function<std::optional<std::filesystem::path>(const std::string& message, const std::string& button)> chooseFolder;

    // The user's own looks, in list order.
    std::vector<Look> ownLooks() const;
    // The photos packs and promo pictures are shown on.
    std::vector<QUrl> packSamples() const;

    // Builds a pack of `looks` into `folder` on a worker; `progress` and then `done` arrive
    // on the main thread (no progress after done). A stop request ends the build between
    // steps; `done` then says it was stopped.
    using PackProgress = std::function<void(double fraction, const std::string& status)>;
    std::shared_ptr<std::stop_source> buildPack(const std::vector<Look>& looks, const PackOptions& options, const std::filesystem::path& folder,
                         PackProgress progress, std::function<void(PackOutcome)> done);

    // Promo pictures of the edit's look on the samples into `folder`; `done` gets the
    // toast on the main thread, which also reveals the files made. A stop ends it between files.
    std::shared_ptr<std::stop_source> makePromo(const std::optional<std::string>& brand, bool carousel, bool video, bool split,
                         const std::filesystem::path& folder, std::function<void(std::string)> done = {});

    // Asks for a folder and writes the grade as video LUTs there; the toast says how many.
    void exportVideoLUTs(const std::vector<LogProfile>& inputs, VideoLUT::Format format, int size);
    // Asks for a folder and writes preview LUTs for those targets into a folder of the look's name.
    void exportCameraLUTs(const std::vector<CameraLUTTarget>& targets);

    // Brings an archived version of a look back; the look list follows, the toast says how it went.
    void restoreLookVersion(const Look& look, const std::string& version);

    // Whether a job of this model is running (the self-test and tests wait on it).
    int running() const { return running_; }

private:
    // Runs a LUT writer on a worker; the toast says what it saved (and the files are
    // revealed) or why it could not.
    void writeLUTs(std::function<std::vector<std::filesystem::path>()> write,
                   std::function<std::string(std::size_t)> savedMessage, const char* failure);
    ModelState& m_;
    int running_ = 0;
};

namespace core_calls {
// The core's PacksModel (ModelState::packsModel), for a view that holds only the core.
PacksModel& packsModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
