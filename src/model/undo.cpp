// Edit commit and undo: discrete undo steps out of a continuously changing edit, and the
// choice between the open photo's history and the library's.
#include "model/app_model.h"
#include "model/model_parts.h"

#include "edit/edit_store.h"

namespace k58 {

void AppModel::commit() {
    parts_->commit.stop();
    // A value that cannot be stored (a NaN from a broken control) is repaired before it can
    // enter the history or the edit file.
    if (auto repaired = settings().repairedIfNeeded()) {
        setApplyingHistory(true);
        setSettings(std::move(*repaired));
        setApplyingHistory(false);
    }
    if (settings() == committed()) return;
    autoSyncChange(committed());
    // The stacks are taken out and put back rather than copied: they hold up to 300 edits.
    auto stack = std::exchange(state_.undoStack, {});
    stack.push_back(committed());
    if (stack.size() > undoLimit) stack.erase(stack.begin());
    setUndoStack(std::move(stack));
    setRedoStack({});
    noteEditCommitted();
    setCommitted(settings());
    refreshUndoFlags();
    persist();
}

void AppModel::undo() {
    if (libraryUndoIsNext()) {
        undoLibrary();
        return;
    }
    if (undoStack().empty() && settings() == committed() && hasLibraryUndo()) {
        undoLibrary();
        return;
    }
    undoEdit();
}

void AppModel::undoEdit() {
    noteEditUndone();
    commit();
    if (undoStack().empty()) return;
    auto stack = std::exchange(state_.undoStack, {});
    EditSettings previous = std::move(stack.back());
    stack.pop_back();
    setUndoStack(std::move(stack));
    auto redo = std::exchange(state_.redoStack, {});
    redo.push_back(settings());
    setRedoStack(std::move(redo));
    setApplyingHistory(true);
    setSettings(previous);
    setApplyingHistory(false);
    setCommitted(std::move(previous));
    refreshUndoFlags();
    persist();
}

void AppModel::redo() {
    if (hasLibraryRedo() && (lastUndoWasLibrary() || redoStack().empty())) {
        redoLibrary();
        return;
    }
    redoEdit();
}

void AppModel::redoEdit() {
    if (redoStack().empty()) return;
    auto redo = std::exchange(state_.redoStack, {});
    EditSettings next = std::move(redo.back());
    redo.pop_back();
    setRedoStack(std::move(redo));
    // No commit first: a change still pending becomes this undo step as it stands.
    auto stack = std::exchange(state_.undoStack, {});
    stack.push_back(settings());
    setUndoStack(std::move(stack));
    setApplyingHistory(true);
    setSettings(next);
    setApplyingHistory(false);
    setCommitted(std::move(next));
    refreshUndoFlags();
    persist();
}

void AppModel::refreshUndoFlags() {
    bool undo = !undoStack().empty() || !(settings() == committed()) || hasLibraryUndo();
    bool redo = !redoStack().empty() || hasLibraryRedo();
    if (canUndo() != undo) setCanUndo(undo);
    if (canRedo() != redo) setCanRedo(redo);
}

void AppModel::scheduleCommit() { parts_->commit.start(); }

bool AppModel::commitPending() const { return parts_->commit.isPending(); }

void AppModel::persist() {
    auto url = currentURL();
    if (!url) return;
    EditStore::save(settings(), *url);
    auto edited = editedURLs();
    // The badge shows what is on disk: a write that failed leaves the photo as it was.
    std::error_code ec;
    bool onDisk = std::filesystem::exists(EditStore::file(*url), ec);
    if (settings() == EditSettings::defaults() || !onDisk) edited.erase(*url);
    else edited.insert(*url);
    setEditedURLs(std::move(edited));
    refreshOpenThumb();
}

}  // namespace k58
