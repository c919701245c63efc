// Edit commit and undo: discrete undo steps out of a continuously changing edit, and the
// choice between the open photo's history and the library's.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/app_model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/model_parts.h"

#include "edit/edit_store.h"

namespace k58 {

void EditModel::commit() {
    m_.parts().commit.stop();
    // A value that cannot be stored (a NaN from a broken control) is repaired before it can
    // enter the history or the edit file.
    if (auto repaired = m_.settings().repairedIfNeeded()) {
        m_.setApplyingHistory(true);
        m_.setSettings(std::move(*repaired));
        m_.setApplyingHistory(false);
    }
    if (m_.settings() == m_.committed()) return;
    autoSyncChange(m_.committed());
    // The stacks are taken out and put back rather than copied: they hold up to 300 edits.
    auto stack = m_.take(&EditState::undoStack);
    stack.push_back(m_.committed());
    if (stack.size() > undoLimit) stack.erase(stack.begin());
    m_.setUndoStack(std::move(stack));
    m_.setRedoStack({});
    m_.catalogueModel().noteEditCommitted();
    m_.setCommitted(m_.settings());
    refreshUndoFlags();
    persist();
}

void EditModel::undo() {
    if (libraryUndoIsNext()) {
        undoLibrary();
        return;
    }
    if (m_.undoStack().empty() && m_.settings() == m_.committed() && hasLibraryUndo()) {
        undoLibrary();
        return;
    }
    undoEdit();
}

void EditModel::undoEdit() {
    m_.catalogueModel().noteEditUndone();
    commit();
    if (m_.undoStack().empty()) return;
    auto stack = m_.take(&EditState::undoStack);
    EditSettings previous = std::move(stack.back());
    stack.pop_back();
    m_.setUndoStack(std::move(stack));
    auto redo = m_.take(&EditState::redoStack);
    redo.push_back(m_.settings());
    m_.setRedoStack(std::move(redo));
    m_.setApplyingHistory(true);
    m_.setSettings(previous);
    m_.setApplyingHistory(false);
    m_.setCommitted(std::move(previous));
    refreshUndoFlags();
    persist();
}

void EditModel::redo() {
    if (hasLibraryRedo() && (m_.lastUndoWasLibrary() || m_.redoStack().empty())) {
        redoLibrary();
        return;
    }
    redoEdit();
}

void EditModel::redoEdit() {
    if (m_.redoStack().empty()) return;
    auto redo = m_.take(&EditState::redoStack);
    EditSettings next = std::move(redo.back());
    redo.pop_back();
    m_.setRedoStack(std::move(redo));
    // No commit first: a change still pending becomes this undo step as it stands.
    auto stack = m_.take(&EditState::undoStack);
    stack.push_back(m_.settings());
    m_.setUndoStack(std::move(stack));
    m_.setApplyingHistory(true);
    m_.setSettings(next);
    m_.setApplyingHistory(false);
    m_.setCommitted(std::move(next));
    refreshUndoFlags();
    persist();
}

void EditModel::refreshUndoFlags() {
    bool undo = !m_.undoStack().empty() || !(m_.settings() == m_.committed()) || hasLibraryUndo();
    bool redo = !m_.redoStack().empty() || hasLibraryRedo();
    if (m_.canUndo() != undo) m_.setCanUndo(undo);
    if (m_.canRedo() != redo) m_.setCanRedo(redo);
}

void EditModel::scheduleCommit() { m_.parts().commit.start(); }

bool EditModel::commitPending() const { return m_.parts().commit.isPending(); }

void EditModel::persist() {
    auto url = m_.currentURL();
    if (!url) return;
    EditStore::save(m_.settings(), *url);
    auto edited = m_.editedURLs();
    // The badge shows what is on disk: a write that failed leaves the photo as it was.
    std::error_code ec;
    bool onDisk = std::filesystem::exists(EditStore::file(*url), ec);
    if (m_.settings() == EditSettings::defaults() || !onDisk) edited.erase(*url);
    else edited.insert(*url);
    m_.setEditedURLs(std::move(edited));
    m_.photosModel().refreshOpenThumb();
}

EditModel::EditModel(ModelState& model) : m_(model) {}

EditModel::~EditModel() = default;

}  // namespace k58
