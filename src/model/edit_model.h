#pragma once
// The current edit's operations: commit and undo, whole-edit changes, automatic corrections, white balance, copy and paste, presets, film negatives.
// Owned by the window's model (ModelState::editModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "edit/edit_group.h"
#include "edit/presets.h"
#include "model/model_part.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

class ModelState;

class EditModel {
public:
    K58_MODEL_PART(EditModel)

    // ---- edit commit and undo (undo.cpp) ----
    // Closes the pending edit step: repairs values that cannot be stored, records the last
    // committed edit as an undo step (at most 300) and stores the edit.
    void commit();
    void undo();
    void redo();
    void refreshUndoFlags();
    // The debounced commit: 450 ms after the last call.
    void scheduleCommit();
    bool commitPending() const;
    // Stores the open photo's edit and keeps editedURLs.
    void persist();
    static constexpr std::size_t undoLimit = 300;
    static constexpr Millis commitDelay{450};

    // ---- edits of several photos at once (library_history.cpp) ----
    // Gives each photo its new edit (the open photo's live edit too) as one step of the
    // library's undo history named `stepName`, which puts every one back; each photo's
    // History gains a step named `historyName`. A pending change of the open photo is
    // committed first; photos whose edit would not change are left out.
    void changeEdits(const std::string& stepName, const std::string& historyName,
                     const std::vector<std::pair<QUrl, EditSettings>>& edits);

    // ---- whole-edit operations (edit_ops.cpp): each one undo step ----
    // Commits, runs the change on a copy of the edit, writes it back, commits again.
    void apply(const std::function<void(EditSettings&)>& change);
    void resetAll();
    void rotate(int turns);
    void flip();
    void swapCropOrientation();
    void setCropRatio(CropRatio ratio);
    void resetCrop();
    void toggleQuick(const std::string& key);

    // ---- automatic corrections (auto_adjust.cpp) ----
    void autoLight();
    void autoWhiteBalance();
    // Lateral chromatic aberration: turning it on measures the proxy (one undo step either way).
    void setRemoveCA(bool on);

    // ---- white-balance presets (white_balance.cpp) ----
    // As shot and Auto always; the six lights for raw photos only.
    std::vector<WhiteBalancePreset> whiteBalancePresets() const;
    // The temperature slider value of a light for this photo; none for As shot, Auto, or a
    // photo that is not raw or has no as-shot temperature.
    std::optional<double> presetTemp(WhiteBalancePreset preset) const;
    static double presetTint(WhiteBalancePreset preset);
    void setWhiteBalance(WhiteBalancePreset preset);
    // "As shot", the light that matches temperature and tint, or "Custom".
    std::string whiteBalanceName() const;
    // The picker: on ends cropping, brushing, the film-base pick, retouching and compare.
    void togglePickWhite();
    // Sets the white balance that makes the spot (a source point) neutral; ends the picker.
    // A raw photo is measured once more, decoded at the first estimate, on a worker.
    void pickWhiteBalance(Point at);
    void setPickedWhiteBalance(double temp, double tint);

    // ---- copy, paste and sync (clipboard.cpp) ----
    void copyEdit(const GroupSet& groups);
    void pasteEdit(const std::optional<std::vector<QUrl>>& targets = std::nullopt);
    void sync(const GroupSet& groups);
    // Called by commit(): forwards what this commit changed to the other selected photos.
    void autoSyncChange(const EditSettings& previous);

    // ---- presets (presets.cpp) ----
    void applyPreset(const EditPreset& preset);
    void savePreset(const std::string& name, const GroupSet& groups);
    void deletePreset(const EditPreset& preset);

    // ---- film negatives (film_negative.cpp) ----
    // On: measures the film of the open photo afresh (a picked base kept) and converts it;
    // off: stops converting and keeps the measurement. Mono none keeps the current choice.
    void setNegative(bool on, std::optional<bool> mono = std::nullopt);
    // Measures the film base from the 9 × 9 pixels round a clicked spot of clear film
    // (photo-view unit coordinates, y down) and converts with it.
    void pickFilmBase(Point at);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class SnapshotsModel;
    ModelState& m_;
    // The library's own history, which one Undo and one Redo share with the edit's.
    bool hasLibraryUndo() const;
    bool hasLibraryRedo() const;
    bool libraryUndoIsNext() const;
    void undoLibrary();
    void redoLibrary();
    // After the library's history put these photos' stored edits back: badges, thumbnails,
    // and the open photo's live edit and History, as the store now has them.
    void editsPutBack(const std::vector<std::string>& keys);
    // The open photo's live edit and History set as they are given, committed, no redo.
    void replaceLiveEdit(std::vector<EditSettings> undo, const EditSettings& edit);
    // The edit's own undo and redo, never the library's.
    void undoEdit();
    void redoEdit();
};

namespace core_calls {
// The core's EditModel (ModelState::editModel), for a view that holds only the core.
EditModel& editModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
