/*
 * Keeps the undo and redo lists of library changes and decides whether the window's Undo or Redo
 * belongs to them or to the edit history. A commit or a batch of edits becomes a step of old
 * values; undo and redo take the latest step, let reverse put its values back, and store the
 * inverse that reverse returns on the opposite list. Step times are compared with the time of the
 * last committed edit, so the edit history must report its commits and its undos here.
 */
#include "library/library_undo.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "library/catalogue_store.h"
#include "library/history_store.h"

#include <QString>
#include <QUrl>

namespace k58 {

SidecarWriter xmpSidecarWriter() {
    return [](const QUrl& photo, const PhotoMeta& meta) { Sidecars::write(photo, meta); };
}

std::string libraryStepMessage(bool redo, const std::string& name) {
    // Goes through QString so that letters beyond ASCII are lowered too.
    return (redo ? "Redid " : "Undid ") + QString::fromStdString(name).toLower().toStdString();
}

LibraryHistory::LibraryHistory(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

// The commit itself reports what it replaced, so the change function needs no undo code of its
// own.
CatalogueChange LibraryHistory::record(CatalogueStore& store, const std::string& name,
                                       const std::function<void(CatalogueEdit&)>& change) {
    CatalogueChange made = store.commit(change);
    record(name, made);
    return made;
}

void LibraryHistory::record(const std::string& name, const CatalogueChange& change) {
    // Steps are filled by position (name, meta, collections, moves, time, edits), so reordering
    // the fields of LibraryUndoStep affects each place that builds one.
    push(LibraryUndoStep{name, change.meta, change.collections, {}, now_(), {}});
}

void LibraryHistory::recordEdits(const std::string& name, std::map<std::string, std::optional<std::string>> edits) {
    // The time is pushed at least one microsecond past the last edit, because libraryUndoIsNext
    // needs a strictly later step. If the clock still reads the instant of that edit, the step
    // gets that instant plus 1 µs and is next all the same.
    LibraryUndoStep step{name, {}, {}, {}, std::max(now_(), lastEditTime_ + std::chrono::microseconds(1)), std::move(edits)};
    push(std::move(step));
}

namespace {

// Puts a photo's stored edit back to `old` and returns the one it replaces. Its edit history
// follows: the step that led away from `old` is taken off when it is the latest, otherwise the
// replaced edit becomes a step, so the History shows what happened.
std::optional<std::string> putEditBack(const std::string& key, const std::optional<std::string>& old) {
    // With history [A] and edit B, going back to A pops A and leaves []. Redoing B then finds no B
    // at the end and pushes A, which restores [A]. A missing or undecodable edit counts as the
    // default settings.
    const QUrl photo = LibraryStore::url(key);
    const EditSettings now = EditStore::load(photo).value_or(EditSettings());
    const EditSettings back = old ? EditSettings::decode(*old).value_or(EditSettings()) : EditSettings();
    std::vector<EditSettings> history = HistoryStore::load(photo);
    if (!history.empty() && history.back() == back) history.pop_back();
    else if (!(now == back)) history.push_back(now);
    HistoryStore::save(history, photo);
    EditStore::save(back, photo);
    // The default is returned as none, the same form that steps use for it.
    return now == EditSettings::defaults() ? std::nullopt : std::optional<std::string>(now.json(false));
}

std::vector<std::string> keysOf(const std::map<std::string, std::optional<std::string>>& edits) {
    std::vector<std::string> keys;
    for (const auto& entry : edits) keys.push_back(entry.first);
    return keys;
}

}  // namespace

void LibraryHistory::push(LibraryUndoStep step) {
    // Returns before the redo list is touched, so a change of nothing does not cost the user their
    // redo steps.
    if (step.empty()) return;
    undo_.push_back(std::move(step));
    // One step was added, so removing one is enough: the 101st push drops the first.
    if (undo_.size() > limit) undo_.erase(undo_.begin());
    redo_.clear();
}

LibraryUndoStep LibraryHistory::reverse(const LibraryUndoStep& step, CatalogueStore& store, const RelinkMove& relink) {
    LibraryUndoStep inverse{step.name, {}, {}, {}, now_(), {}};
    // Edits live in files outside the catalogue, so they are put back before the commit, and a
    // step with nothing but edits makes no commit at all.
    for (const auto& [key, old] : step.edits) inverse.edits[key] = putEditBack(key, old);
    if (step.meta.empty() && step.collections.empty() && step.moves.empty()) return inverse;
    store.commit([&](CatalogueEdit& e) {
        for (const auto& [key, old] : step.meta) {
            const auto& meta = e.data().meta;
            auto it = meta.find(key);
            // The current value is copied into the inverse before it is overwritten. None records
            // that there was no entry, so reversing the inverse removes the entry again instead of
            // leaving an empty one.
            inverse.meta[key] = it == meta.end() ? std::nullopt : std::optional<PhotoMeta>(it->second);
            if (old) e.setMeta(key, *old);
            else e.removeMeta(key);
        }
        for (const auto& [name, old] : step.collections) {
            const auto& collections = e.data().collections;
            auto it = collections.find(name);
            inverse.collections[name] =
                it == collections.end() ? std::nullopt : std::optional<std::vector<std::string>>(it->second);
            if (old) e.setCollection(name, *old);
            else e.removeCollection(name);
        }
        if (!step.moves.empty()) {
            // For moves made as a to b and then b to c, going from last to first takes c to b and
            // then b to a, so each photo is found under the key the next move expects.
            for (auto it = step.moves.rbegin(); it != step.moves.rend(); ++it)
                if (relink && it->newKey != it->oldKey) relink(e, it->newKey, it->oldKey);
            for (const KeyMove& move : step.moves) inverse.moves.push_back({move.newKey, move.oldKey});
        }
    });
    return inverse;
}

// Must run after reverse: the step only says which photos were touched, and the marks written are
// those the store holds now. An empty writer turns sidecars off.
void LibraryHistory::rewriteSidecars(const LibraryUndoStep& step, CatalogueStore& store,
                                     const SidecarWriter& sidecars) const {
    if (!sidecars) return;
    for (const auto& entry : step.meta) {
        QUrl photo = LibraryStore::url(entry.first);
        sidecars(photo, store.meta(LibraryStore::key(photo)));
    }
}

std::optional<LibraryHistory::Outcome> LibraryHistory::undo(CatalogueStore& store, const SidecarWriter& sidecars,
                                                            const RelinkMove& relink) {
    if (undo_.empty()) return std::nullopt;
    LibraryUndoStep step = std::move(undo_.back());
    undo_.pop_back();
    LibraryUndoStep inverse = reverse(step, store, relink);
    // The step keeps the time of the original change while it waits on the redo list; reverse had
    // stamped it with the present.
    inverse.time = step.time;
    rewriteSidecars(step, store, sidecars);
    // Added directly, since push would empty the redo list. Undo and redo only move steps across,
    // so both lists together stay within the limit.
    redo_.push_back(std::move(inverse));
    lastUndoWasLibrary_ = true;
    return Outcome{libraryStepMessage(false, step.name), !step.moves.empty(), keysOf(step.edits)};
}

std::optional<LibraryHistory::Outcome> LibraryHistory::redo(CatalogueStore& store, const SidecarWriter& sidecars,
                                                            const RelinkMove& relink) {
    if (redo_.empty()) return std::nullopt;
    LibraryUndoStep step = std::move(redo_.back());
    redo_.pop_back();
    // The inverse carries the time of now: the redone change is the newest library change.
    LibraryUndoStep inverse = reverse(step, store, relink);
    rewriteSidecars(step, store, sidecars);
    // Also bypasses push, which would throw away the steps still waiting to be redone.
    undo_.push_back(std::move(inverse));
    return Outcome{libraryStepMessage(true, step.name), !step.moves.empty(), keysOf(step.edits)};
}

bool LibraryHistory::libraryUndoIsNext(bool editPending) const {
    // On equal times the edit goes first. Before any edit is committed its time is the clock's
    // minimum, so a step stamped by the clock is newer.
    return !undo_.empty() && !editPending && undo_.back().time > lastEditTime_;
}

bool LibraryHistory::undoTakesLibrary(bool editPending, bool editUndoEmpty) const {
    // The second half reaches library steps older than the last edit once the edit history has
    // nothing left to undo.
    return libraryUndoIsNext(editPending) || (editUndoEmpty && !editPending && !undo_.empty());
}

bool LibraryHistory::redoTakesLibrary(bool editRedoEmpty) const {
    // After an edit was undone, a library step waits until the edit redo list is empty.
    return !redo_.empty() && (lastUndoWasLibrary_ || editRedoEmpty);
}

}  // namespace k58
