#pragma once
// The catalogue's own undo history, beside the edit history of the open photo. A step keeps
// only what a change replaced: the old marks of each photo it touched and the old members of
// each collection (none: there was no entry), the photo keys a relink moved, or the old
// stored edits of photos a tool changed at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/photo_meta.h"

class QUrl;

namespace k58 {

class CatalogueEdit;
class CatalogueStore;
struct CatalogueChange;

struct KeyMove {
    std::string oldKey;
    std::string newKey;
    friend bool operator==(const KeyMove&, const KeyMove&) = default;
};

struct LibraryUndoStep {
    using Clock = std::chrono::system_clock;

    std::string name;  // "Rating", "Adding to a collection"; messages show it in lower case
    std::map<std::string, std::optional<PhotoMeta>> meta;
    std::map<std::string, std::optional<std::vector<std::string>>> collections;
    std::vector<KeyMove> moves;  // in the order they were made
    Clock::time_point time;
    // Per photo key, its stored edit before the change as compact JSON (none: the default).
    std::map<std::string, std::optional<std::string>> edits;

    bool empty() const { return meta.empty() && collections.empty() && moves.empty() && edits.empty(); }
    friend bool operator==(const LibraryUndoStep&, const LibraryUndoStep&) = default;
};

// Moves one photo's catalogue records and files from one key to another, inside a commit.
using RelinkMove = std::function<void(CatalogueEdit&, const std::string& from, const std::string& to)>;
// Rewrites a photo's XMP sidecar from its marks (Sidecars::write; tests pass their own).
using SidecarWriter = std::function<void(const QUrl& photo, const PhotoMeta& meta)>;
SidecarWriter xmpSidecarWriter();

class LibraryHistory {
public:
    using Clock = LibraryUndoStep::Clock;
    static constexpr std::size_t limit = 100;

    explicit LibraryHistory(std::function<Clock::time_point()> now = [] { return Clock::now(); });

    const std::vector<LibraryUndoStep>& undoSteps() const { return undo_; }
    const std::vector<LibraryUndoStep>& redoSteps() const { return redo_; }
    bool lastUndoWasLibrary() const { return lastUndoWasLibrary_; }
    Clock::time_point lastEditTime() const { return lastEditTime_; }

    // The edit history tells of its commits and of the Undo it takes.
    void noteEditCommitted() { lastEditTime_ = now_(); }
    void noteEditUndone() { lastUndoWasLibrary_ = false; }

    // Runs `change` as one commit and keeps what it replaced as one step named `name`.
    CatalogueChange record(CatalogueStore& store, const std::string& name,
                           const std::function<void(CatalogueEdit&)>& change);
    // Keeps what a commit replaced as a step named `name`; a change of nothing leaves no step.
    void record(const std::string& name, const CatalogueChange& change);
    // Keeps the old stored edits of photos changed at once (key → compact JSON, none for the
    // default) as a step named `name`, newer than every edit committed so far.
    void recordEdits(const std::string& name, std::map<std::string, std::optional<std::string>> edits);
    // Keeps a step: an empty one is dropped (and the redo list kept); otherwise the oldest
    // beyond the limit goes and the redo list is emptied.
    void push(LibraryUndoStep step);
    // Puts the step's old values back in one commit and returns the step that undoes that.
    LibraryUndoStep reverse(const LibraryUndoStep& step, CatalogueStore& store, const RelinkMove& relink = {});

    struct Outcome {
        std::string message;  // "Undid rating", "Redid pick"
        bool moved = false;   // photos moved: the edited marks and the shown source need a refresh
        std::vector<std::string> edited;  // keys of the photos whose stored edit was put back
    };
    // Undoes the latest library step and rewrites the sidecars of the photos it touched;
    // none when there is nothing to undo.
    std::optional<Outcome> undo(CatalogueStore& store, const SidecarWriter& sidecars = xmpSidecarWriter(),
                                const RelinkMove& relink = {});
    std::optional<Outcome> redo(CatalogueStore& store, const SidecarWriter& sidecars = xmpSidecarWriter(),
                                const RelinkMove& relink = {});

    // Whether the next Undo belongs to this history: its latest step is newer than the latest
    // committed edit, and no edit is pending.
    bool libraryUndoIsNext(bool editPending) const;
    // The choice of the window's Undo: the library step when it is next, or when nothing else
    // can be undone.
    bool undoTakesLibrary(bool editPending, bool editUndoEmpty) const;
    // The choice of Redo: the library step when there is one and either the latest Undo was
    // a library one or there is no edit to redo.
    bool redoTakesLibrary(bool editRedoEmpty) const;

private:
    void rewriteSidecars(const LibraryUndoStep& step, CatalogueStore& store, const SidecarWriter& sidecars) const;

    std::function<Clock::time_point()> now_;
    std::vector<LibraryUndoStep> undo_;
    std::vector<LibraryUndoStep> redo_;
    Clock::time_point lastEditTime_ = Clock::time_point::min();
    bool lastUndoWasLibrary_ = false;
};

// "Undid " or "Redid " followed by the step's name in lower case.
std::string libraryStepMessage(bool redo, const std::string& name);

}  // namespace k58
