// The library's own undo history beside the open photo's: which of the two the next Undo and
// Redo take, and the edit history's commits and undos that decide it.
#include "model/model_state.h"
#include "model/app_model_state.h"
#include "model/edit_model.h"
#include "model/catalogue_model.h"

#include "model/photos_model.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/history_store.h"
#include "library/library_undo.h"
#include "library/relink.h"

namespace k58 {

// Two histories meet here: the catalogue model's libraryHistory_ and the open photo's undo stack
// with its committed edit. changeEdits writes new edits to several photos and records their old
// ones as one library step. undoLibrary and redoLibrary run such a step and hand the touched keys
// to editsPutBack, which brings the open photo, the edited set and the strip thumbnails back in
// line with the store. The undo flags are refreshed after the stacks have changed, since they are
// derived from them.
bool EditModel::hasLibraryUndo() const { return !m_.catalogueModel().libraryHistory_->undoSteps().empty(); }
bool EditModel::hasLibraryRedo() const { return !m_.catalogueModel().libraryHistory_->redoSteps().empty(); }

// The argument is true while the live settings differ from the committed ones, so an edit still
// under way counts in the choice.
bool EditModel::libraryUndoIsNext() const { return m_.catalogueModel().libraryHistory_->libraryUndoIsNext(!(m_.settings() == m_.committed())); }

void EditModel::undoLibrary() {
    auto outcome = m_.catalogueModel().libraryHistory_->undo(*m_.catalogueModel().catalogue_, xmpSidecarWriter(), Relink::move);
    if (!outcome) return;
    // Set by a library undo only: redoLibrary leaves it alone and noteEditUndone clears it.
    m_.setLastUndoWasLibrary(true);
    if (outcome->moved) m_.catalogueModel().afterPhotosMoved();
    editsPutBack(outcome->edited);
    refreshUndoFlags();
    m_.showToast(outcome->message);
}

void EditModel::redoLibrary() {
    auto outcome = m_.catalogueModel().libraryHistory_->redo(*m_.catalogueModel().catalogue_, xmpSidecarWriter(), Relink::move);
    if (!outcome) return;
    if (outcome->moved) m_.catalogueModel().afterPhotosMoved();
    editsPutBack(outcome->edited);
    refreshUndoFlags();
    m_.showToast(outcome->message);
}

void EditModel::changeEdits(const std::string& stepName, const std::string& historyName,
                            const std::vector<std::pair<QUrl, EditSettings>>& edits) {
    // The open photo's old edit is read from committed() below, so a pending change has to be
    // committed before the loop.
    commit();
    const auto open = m_.currentURL();
    std::map<std::string, std::optional<std::string>> old;
    std::vector<QUrl> changed;
    UrlSet edited = m_.editedURLs();
    for (const auto& [url, edit] : edits) {
        const bool isOpen = open && *open == url;
        // A photo with no stored edit counts as having the default one.
        const EditSettings before = isOpen ? m_.committed() : EditStore::load(url).value_or(EditSettings());
        // Unchanged photos get no step, and a photo listed twice takes only its first differing
        // edit, so the old value recorded is the one from before the call.
        if (before == edit || old.contains(LibraryStore::key(url))) continue;
        if (isOpen) {
            // Its own History gains the step; the library's history undoes it, so no edit
            // commit is noted that would come before it.
            auto stack = m_.take(&EditState::undoStack);
            stack.push_back(before);
            if (stack.size() > undoLimit) stack.erase(stack.begin());
            replaceLiveEdit(std::move(stack), edit);
            persist();
            edited = m_.editedURLs();
        } else {
            // A failed save skips the photo before its history or the library step gains anything,
            // so undo does not cover a change that was never stored.
            if (!EditStore::save(edit, url)) continue;
            std::vector<EditSettings> history = HistoryStore::load(url);
            history.push_back(before);
            HistoryStore::save(history, url);
            if (edit == EditSettings::defaults()) edited.erase(url);
            else edited.insert(url);
        }
        // A default edit is recorded as no value instead of as JSON text.
        old[LibraryStore::key(url)] =
            before == EditSettings::defaults() ? std::nullopt : std::optional<std::string>(before.json(false));
        HistoryNames::add(url, before, edit, historyName);
        changed.push_back(url);
    }
    if (old.empty()) return;
    m_.catalogueModel().libraryHistory_->recordEdits(stepName, std::move(old));
    m_.setEditedURLs(std::move(edited));
    m_.photosModel().refreshStripThumbs(changed);
    refreshUndoFlags();
}

// Puts an edit in place as history, not as a user's change: the applying flag is up just while the
// settings are written. Committed ends equal to settings, so libraryUndoIsNext sees no edit under
// way.
void EditModel::replaceLiveEdit(std::vector<EditSettings> undo, const EditSettings& edit) {
    m_.setUndoStack(std::move(undo));
    m_.setRedoStack({});
    m_.setApplyingHistory(true);
    m_.setSettings(edit);
    m_.setApplyingHistory(false);
    m_.setCommitted(edit);
}

void EditModel::editsPutBack(const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    const auto open = m_.currentURL();
    UrlSet edited = m_.editedURLs();
    std::vector<QUrl> strip;
    for (const std::string& key : keys) {
        const QUrl url = LibraryStore::url(key);
        const EditSettings stored = EditStore::load(url).value_or(EditSettings());
        if (stored == EditSettings::defaults()) edited.erase(url);
        else edited.insert(url);
        strip.push_back(url);
        if (!open || LibraryStore::key(*open) != key) continue;
        // The open photo's History follows the store's rule: the step that led away from the
        // edit put back is taken off when it is the latest, else what was replaced is a step.
        auto stack = m_.take(&EditState::undoStack);
        // With stack [A, B] and B put back, B is popped and [A] stays. With stack [A], B committed
        // and C put back, B is pushed, giving [A, B].
        if (!stack.empty() && stack.back() == stored) stack.pop_back();
        else if (!(m_.committed() == stored)) stack.push_back(m_.committed());
        replaceLiveEdit(std::move(stack), stored);
    }
    m_.setEditedURLs(std::move(edited));
    m_.photosModel().refreshStripThumbs(strip);
}

void CatalogueModel::recordLibrary(const std::string& name, const std::function<void(CatalogueEdit&)>& change) {
    libraryHistory_->record(*catalogue_, name, change);
    m_.editModel().refreshUndoFlags();
}

void CatalogueModel::noteEditCommitted() {
    libraryHistory_->noteEditCommitted();
    // The time is copied after the history has noted the commit, so the model state holds the
    // updated value.
    m_.setLastEditTime(libraryHistory_->lastEditTime());
}

void CatalogueModel::noteEditUndone() {
    libraryHistory_->noteEditUndone();
    m_.setLastUndoWasLibrary(false);
}

}  // namespace k58
