// The library's own undo history beside the open photo's: which of the two the next Undo and
// Redo take, and the edit history's commits and undos that decide it.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/catalogue_model.h"

#include "library/relink.h"

#include "library/catalogue_store.h"
#include "library/library_undo.h"

namespace k58 {

bool EditModel::hasLibraryUndo() const { return !m_.catalogueModel().libraryHistory_->undoSteps().empty(); }
bool EditModel::hasLibraryRedo() const { return !m_.catalogueModel().libraryHistory_->redoSteps().empty(); }

bool EditModel::libraryUndoIsNext() const { return m_.catalogueModel().libraryHistory_->libraryUndoIsNext(!(m_.settings() == m_.committed())); }

void EditModel::undoLibrary() {
    auto outcome = m_.catalogueModel().libraryHistory_->undo(*m_.catalogueModel().catalogue_, xmpSidecarWriter(), Relink::move);
    if (!outcome) return;
    m_.setLastUndoWasLibrary(true);
    if (outcome->moved) m_.catalogueModel().afterPhotosMoved();
    refreshUndoFlags();
    m_.showToast(outcome->message);
}

void EditModel::redoLibrary() {
    auto outcome = m_.catalogueModel().libraryHistory_->redo(*m_.catalogueModel().catalogue_, xmpSidecarWriter(), Relink::move);
    if (!outcome) return;
    if (outcome->moved) m_.catalogueModel().afterPhotosMoved();
    refreshUndoFlags();
    m_.showToast(outcome->message);
}

void CatalogueModel::recordLibrary(const std::string& name, const std::function<void(CatalogueEdit&)>& change) {
    libraryHistory_->record(*catalogue_, name, change);
    m_.editModel().refreshUndoFlags();
}

void CatalogueModel::noteEditCommitted() {
    libraryHistory_->noteEditCommitted();
    m_.setLastEditTime(libraryHistory_->lastEditTime());
}

void CatalogueModel::noteEditUndone() {
    libraryHistory_->noteEditUndone();
    m_.setLastUndoWasLibrary(false);
}

}  // namespace k58
