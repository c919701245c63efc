#pragma once
// The Lab as the window hosts it: its model, its window and what it asks of the window.
// Owned by the window's model (ModelState::labModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "colour/look.h"
#include "model/model_part.h"
#include "model/model_types.h"

class QWindow;

namespace k58 {

class LookBuilder;
class ModelState;
struct GradeSnapshot;

class LabModel {
public:
    K58_MODEL_PART(LabModel)

    // ---- the Lab (lab.cpp) ----
    // The Lab's model, made on first use and kept for the model's life.
    LookBuilder& builder();
    // The answer to "Save … first?": 0 saves, 1 does not, anything else cancels. The window
    // sets it; without one, unsaved work is kept (the request is cancelled).
    using BuilderQuestion = std::function<int(const std::string& message, const std::string& informative)>;
    void setBuilderQuestion(BuilderQuestion ask) { builderQuestion_ = std::move(ask); }
    // Set by the window: asks for the folder the Lab's export writes into (the message says
    // what for); none when cancelled. Without one the export writes nothing.
    std::function<std::optional<std::filesystem::path>(const std::string& message)> builderFolderPanel;
    // Set by the window: asks for image files for the Lab's proof board (the message and the
    // button's title given); none when cancelled.
    std::function<std::vector<std::filesystem::path>(const std::string& message, const std::string& button)>
        builderPhotosPanel;
    // True when the Lab's work may be replaced; asks first when it holds unsaved work.
    bool readyToReplaceBuilderWork();
    // Shows the Lab, starting an empty look when it holds nothing.
    void openLookBuilder();
    void newLookInBuilder();
    // A look built from the open photo's look and its shaping.
    void openLookBuilderFromPhoto();
    // A saved look in the Lab, with its saved layers and variants when it has them.
    void openLookBuilder(const Look& editing);
    // A snapshot added to the Lab's work as a snapshot layer.
    void openLookBuilder(const GradeSnapshot& adding);
    // The Lab made ready for its place in the main window.
    void prepareLookBuilder();
    // Brings the Lab's window forward.
    void presentLookBuilder();
    // Moves the Lab into its own window.
    void popOutLookBuilder();
    // Closes the Lab's own window and shows the Lab in the main window's Lab workspace.
    void dockLookBuilder();
    // The Lab's own window while it is open: the first visible window whose name holds
    // "look-builder"; none otherwise.
    static QWindow* lookBuilderWindow();
    // The zoom commands go to the Lab's stage: the Lab fills the looks workspace and shows
    // the photo.
    bool labTakesZoom() const;

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    class LabHost;
    std::unique_ptr<LabHost> labHost_;
    std::unique_ptr<LookBuilder> builder_;
    BuilderQuestion builderQuestion_;
};

namespace core_calls {
// The core's LabModel (ModelState::labModel), for a view that holds only the core.
LabModel& labModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
