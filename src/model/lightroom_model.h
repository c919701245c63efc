#pragma once
// The Lightroom and Camera Raw side of the window: the grade as a profile and preset pair,
// exporting it with its `.cube`, adding one look or every look of the user's to Lightroom
// (the hand-off), importing Lightroom presets and profiles as looks and presets, installing
// the Lightroom Classic plug-in, and saving an edit back into a TIFF that Lightroom's Edit In
// handed over. Owned by the window's model (ModelState::lightroomModel()); the hand-off and
// the import run on workers and show themselves in the model's `lookWork`.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/model_part.h"

namespace k58 {

class ModelState;
struct LookWork;

// The grade as Lightroom takes it: the profile and preset texts, the group they are filed
// under, the name they go by and the 33-point cube beside them.
struct LightroomGrade {
    std::string profile, preset, group;
    std::string name;
    std::vector<float> cube;
    int n = 33;
};

class LightroomModel {
public:
    K58_MODEL_PART(LightroomModel)

    // What the window answers: a folder (message, confirm button), files and folders to
    // import, and the save-back question (the file's name); none or false when cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& message, const std::string& button)> chooseFolder;
    std::function<std::vector<std::filesystem::path>(const std::string& message)> chooseImports;
    std::function<bool(const std::string& fileName)> confirmSaveBack;
    // Opens a folder in the desktop's file manager. A private run (the support folder set)
    // opens nothing outside, so the two calls below do not call it then.
    std::function<void(const std::filesystem::path& folder)> openFolder;

    // The profile and preset of the applied look, or of the grade as a custom look.
    LightroomGrade grade() const;

    // Asks for a folder and writes the grade there as a `.cube` and a profile and preset.
    void exportLook();
    // Installs the grade for Camera Raw and zips it for Lightroom; the hand-off sheet follows
    // (which says where both are: neither Lightroom nor Photoshop runs here to be restarted).
    void addToLightroom();
    // The same for every look of the user's own, on a worker with progress; refused while a
    // job runs.
    void addAllMyLooksToLightroom();
    // Asks for files or folders and imports them.
    void importLightroomFiles();
    // Imports Lightroom presets and profiles on a worker with progress: looks go to My
    // Looks, presets to the preset list (said when they could not be stored).
    void importLightroom(const std::vector<std::filesystem::path>& inputs);
    // Stops the running job between files or looks; what was made stays.
    void stopWork();
    // Installs the Lightroom Classic plug-in and says where.
    void installPlugin();
    // The hand-off sheet's buttons: the Camera Raw settings folder opened (made when missing),
    // the hand-off's zip shown in its folder (the export model's revealFiles); neither in a
    // private run.
    void openCameraRawFolder();
    void showHandoffZip(const std::filesystem::path& zip);

    // Whether the open photo is a TIFF that can take its edit back.
    bool canSaveBack() const;
    // Asks, then renders the edit into the photo's own file on a worker; the photo then
    // shows its new pixels with a default edit.
    void saveBack();

    bool working() const { return working_; }

private:
    // Shows the work under way and gives the source that stops it.
    std::shared_ptr<std::stop_source> startWork(const LookWork& shown);
    void finishWork();
    ModelState& m_;
    bool working_ = false;
    std::shared_ptr<std::stop_source> stop_;
};

namespace core_calls {
// The core's LightroomModel (ModelState::lightroomModel), for a view that holds only the core.
LightroomModel& lightroomModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
