// Edit commit and undo: discrete undo steps out of a continuously changing edit, and the
// choice between the open photo's history and the library's.
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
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
    if (auto repaired = core_calls::settings(m_).repairedIfNeeded()) {
        core_calls::setApplyingHistory(m_, true);
        core_calls::setSettings(m_, std::move(*repaired));
        core_calls::setApplyingHistory(m_, false);
    }
    if (core_calls::settings(m_) == core_calls::committed(m_)) return;
    autoSyncChange(core_calls::committed(m_));
    // The stacks are taken out and put back rather than copied: they hold up to 300 edits.
    auto stack = m_.take(&EditState::undoStack);
    stack.push_back(core_calls::committed(m_));
    if (stack.size() > undoLimit) stack.erase(stack.begin());
    core_calls::setUndoStack(m_, std::move(stack));
    core_calls::setRedoStack(m_, {});
    core_calls::catalogueModel(m_).noteEditCommitted();
    core_calls::setCommitted(m_, core_calls::settings(m_));
    refreshUndoFlags();
    persist();
}

void EditModel::undo() {
    if (libraryUndoIsNext()) {
        undoLibrary();
        return;
    }
    if (core_calls::undoStack(m_).empty() && core_calls::settings(m_) == core_calls::committed(m_) && hasLibraryUndo()) {
        undoLibrary();
        return;
    }
    undoEdit();
}

void EditModel::undoEdit() {
    core_calls::catalogueModel(m_).noteEditUndone();
    commit();
    if (core_calls::undoStack(m_).empty()) return;
    auto stack = m_.take(&EditState::undoStack);
    EditSettings previous = std::move(stack.back());
    stack.pop_back();
    core_calls::setUndoStack(m_, std::move(stack));
    auto redo = m_.take(&EditState::redoStack);
    redo.push_back(core_calls::settings(m_));
    core_calls::setRedoStack(m_, std::move(redo));
    core_calls::setApplyingHistory(m_, true);
    core_calls::setSettings(m_, previous);
    core_calls::setApplyingHistory(m_, false);
    core_calls::setCommitted(m_, std::move(previous));
    refreshUndoFlags();
    persist();
}

void EditModel::redo() {
    if (hasLibraryRedo() && (core_calls::lastUndoWasLibrary(m_) || core_calls::redoStack(m_).empty())) {
        redoLibrary();
        return;
    }
    redoEdit();
}

void EditModel::redoEdit() {
    if (core_calls::redoStack(m_).empty()) return;
    auto redo = m_.take(&EditState::redoStack);
    EditSettings next = std::move(redo.back());
    redo.pop_back();
    core_calls::setRedoStack(m_, std::move(redo));
    // No commit first: a change still pending becomes this undo step as it stands.
    auto stack = m_.take(&EditState::undoStack);
    stack.push_back(core_calls::settings(m_));
    core_calls::setUndoStack(m_, std::move(stack));
    core_calls::setApplyingHistory(m_, true);
    core_calls::setSettings(m_, next);
    core_calls::setApplyingHistory(m_, false);
    core_calls::setCommitted(m_, std::move(next));
    refreshUndoFlags();
    persist();
}

void EditModel::refreshUndoFlags() {
    bool undo = !core_calls::undoStack(m_).empty() || !(core_calls::settings(m_) == core_calls::committed(m_)) || hasLibraryUndo();
    bool redo = !core_calls::redoStack(m_).empty() || hasLibraryRedo();
    if (core_calls::canUndo(m_) != undo) core_calls::setCanUndo(m_, undo);
    if (core_calls::canRedo(m_) != redo) core_calls::setCanRedo(m_, redo);
}

void EditModel::scheduleCommit() { m_.parts().commit.start(); }

bool EditModel::commitPending() const { return m_.parts().commit.isPending(); }

void EditModel::persist() {
    auto url = core_calls::currentURL(m_);
    if (!url) return;
    EditStore::save(core_calls::settings(m_), *url);
    auto edited = core_calls::editedURLs(m_);
    // The badge shows what is on disk: a write that failed leaves the photo as it was.
    std::error_code ec;
    bool onDisk = std::filesystem::exists(EditStore::file(*url), ec);
    if (core_calls::settings(m_) == EditSettings::defaults() || !onDisk) edited.erase(*url);
    else edited.insert(*url);
    core_calls::setEditedURLs(m_, std::move(edited));
    core_calls::photosModel(m_).refreshOpenThumb();
}

EditModel::EditModel(ModelState& model) : m_(model) {}

EditModel::~EditModel() = default;

}  // namespace k58
