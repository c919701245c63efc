// The library's own undo history beside the open photo's: which of the two the next Undo and
// Redo take, and the edit history's commits and undos that decide it.
#include "model/app_model.h"

#include "library/relink.h"

#include "library/catalogue_store.h"
#include "library/library_undo.h"

namespace k58 {

bool AppModel::hasLibraryUndo() const { return !libraryHistory_->undoSteps().empty(); }
bool AppModel::hasLibraryRedo() const { return !libraryHistory_->redoSteps().empty(); }

bool AppModel::libraryUndoIsNext() const { return libraryHistory_->libraryUndoIsNext(!(settings() == committed())); }

void AppModel::undoLibrary() {
    auto outcome = libraryHistory_->undo(*catalogue_, xmpSidecarWriter(), Relink::move);
    if (!outcome) return;
    setLastUndoWasLibrary(true);
    if (outcome->moved) afterPhotosMoved();
    refreshUndoFlags();
    showToast(outcome->message);
}

void AppModel::redoLibrary() {
    auto outcome = libraryHistory_->redo(*catalogue_, xmpSidecarWriter(), Relink::move);
    if (!outcome) return;
    if (outcome->moved) afterPhotosMoved();
    refreshUndoFlags();
    showToast(outcome->message);
}

void AppModel::recordLibrary(const std::string& name, const std::function<void(CatalogueEdit&)>& change) {
    libraryHistory_->record(*catalogue_, name, change);
    refreshUndoFlags();
}

void AppModel::noteEditCommitted() {
    libraryHistory_->noteEditCommitted();
    setLastEditTime(libraryHistory_->lastEditTime());
}

void AppModel::noteEditUndone() {
    libraryHistory_->noteEditUndone();
    setLastUndoWasLibrary(false);
}

}  // namespace k58
