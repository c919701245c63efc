/*
 * Exercises undo and redo of catalogue changes: ratings, labels, keywords, collections and moved
 * photos. A change made through the history is kept as a step with what is needed to reverse it,
 * and undo and redo shift steps between two lists while writing to the store and the sidecars. The
 * history shares its undo command with a separate edit history, so it is told when edits are
 * committed or undone and is then asked whose turn it is. Window plays the part that holds both
 * histories and routes the commands.
 */
#include "library/catalogue_store.h"
#include "library/library_marks.h"
#include "library/library_undo.h"

#include "edit/edit_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace k58;
using k58::test::TempDir;
using Clock = LibraryHistory::Clock;

namespace library_undo_test {
namespace {

QUrl photo(const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString("/p/" + name)); }
// Uses the store's own key function, so the tests look up entries under the spelling the marks are
// saved with.
std::string key(const std::string& name) { return LibraryStore::key(photo(name)); }

// The window's two histories, the edit one reduced to a list of committed edits: Undo and Redo
// choose between them as the window does.
struct Window {
    // store takes its path from dir, so dir must be declared first. Members are destroyed in
    // reverse, so the store goes before the folder.
    TempDir dir;
    CatalogueStore store{dir / "Library.json", std::chrono::hours(1)};
    int tick = 0;
    // Each reading of the clock is a second after the last, so no two events tie and the order of
    // the calls decides the outcome. The lambda reads tick, which has to be declared earlier. It
    // holds this, as writer does, so a copied Window would still use the old one's members.
    LibraryHistory history{[this] { return Clock::time_point(std::chrono::seconds(++tick)); }};
    std::vector<std::pair<QUrl, PhotoMeta>> sidecars;
    // Keeps the sidecar writes in memory, where a test can count and compare them.
    SidecarWriter writer = [this](const QUrl& u, const PhotoMeta& m) { sidecars.emplace_back(u, m); };
    // Numbers of committed edits, the newest last.
    std::vector<int> editUndo, editRedo;
    // True while a slider change is under way and not yet committed as an edit.
    bool pending = false;
    int edits = 0;

    std::string act(const std::string& action) {
        if (action == "rate") return setRating(store, history, {photo("a")}, 3, writer)->message;
        if (action == "edit") {
            commitEdit();
            return "edit " + std::to_string(edits);
        }
        if (action == "slide") {
            pending = true;
            return "sliding";
        }
        if (action == "undo") {
            // The library history is asked first and is told about an uncommitted edit and an
            // empty edit list, as it cannot see either for itself.
            if (history.undoTakesLibrary(pending, editUndo.empty())) return history.undo(store, writer)->message;
            history.noteEditUndone();
            // A pending change is first made a real edit, so that this same undo takes it back and
            // redo can return it. After "slide" with no earlier edits, this commits edit 1 and the
            // lines below undo it.
            if (pending) commitEdit();
            if (editUndo.empty()) return "nothing";
            editRedo.push_back(editUndo.back());
            editUndo.pop_back();
            return "undid edit " + std::to_string(editRedo.back());
        }
        if (action == "redo") {
            if (history.redoTakesLibrary(editRedo.empty())) return history.redo(store, writer)->message;
            if (editRedo.empty()) return "nothing";
            editUndo.push_back(editRedo.back());
            editRedo.pop_back();
            return "redid edit " + std::to_string(editUndo.back());
        }
        return "?";
    }
    // A new edit ends the edit redo list, as undone edits no longer follow from the current state.
    // The library history is told too, so that it can place its own steps before or after this
    // edit.
    void commitEdit() {
        pending = false;
        editUndo.push_back(++edits);
        editRedo.clear();
        history.noteEditCommitted();
    }
};

}  // namespace

TEST(LibraryUndo, TakesTurnsWithTheEditHistoryByTime) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> steps;  // action, what it did
    };
    // In the second row edit 1 is undone before the rating although the rating came after it: once
    // undo has taken edit 2, it goes on through the edits before turning to the library. In the
    // last row the redone rating is the newest step again, so it goes before edit 1.
    const std::vector<Case> cases{
        {"rating then an edit",
         {{"rate", "\u2605\u2605\u2605 a"}, {"edit", "edit 1"}, {"undo", "undid edit 1"}, {"undo", "Undid rating"},
          {"redo", "Redid rating"}}},
        {"edit, rating, edit",
         {{"edit", "edit 1"}, {"rate", "\u2605\u2605\u2605 a"}, {"edit", "edit 2"}, {"undo", "undid edit 2"},
          {"undo", "undid edit 1"}, {"undo", "Undid rating"}}},
        {"a pending edit goes first",
         {{"rate", "\u2605\u2605\u2605 a"}, {"slide", "sliding"}, {"undo", "undid edit 1"}, {"undo", "Undid rating"}}},
        {"a redone step is the newest again",
         {{"edit", "edit 1"}, {"rate", "\u2605\u2605\u2605 a"}, {"undo", "Undid rating"}, {"redo", "Redid rating"},
          {"undo", "Undid rating"}, {"undo", "undid edit 1"}, {"undo", "nothing"}}},
    };
    for (const Case& c : cases) {
        // A new Window for each case, so steps and clock readings do not carry over.
        Window w;
        for (const auto& [action, expected] : c.steps) EXPECT_EQ(w.act(action), expected) << c.what << ": " << action;
    }
}

TEST(LibraryUndo, PutsBackAPhotoThatHadNoEntry) {
    Window w;
    w.act("rate");
    // Drops the write made by the rating itself, leaving only what undo writes.
    w.sidecars.clear();
    auto undone = w.history.undo(w.store, w.writer);
    EXPECT_EQ(undone->message, "Undid rating");
    EXPECT_FALSE(undone->moved);
    EXPECT_EQ(w.store.read([](const LibraryData& d) { return d.meta.size(); }), 0u) << "no entry, not one of rating 0";
    ASSERT_EQ(w.sidecars.size(), 1u);
    EXPECT_EQ(w.sidecars[0].first, photo("a"));
    // The sidecar has to be written with blank marks; otherwise it would still say three stars
    // after the undo.
    EXPECT_EQ(w.sidecars[0].second, PhotoMeta{});
    EXPECT_EQ(w.history.redo(w.store, w.writer)->message, "Redid rating");
    EXPECT_EQ(w.store.meta(key("a")).rating, 3);
    // With no step left the result is empty, not a message saying so.
    EXPECT_FALSE(w.history.redo(w.store, w.writer)) << "nothing left to redo";
}

TEST(LibraryUndo, AChangeOfNothingLeavesNoStepAndKeepsRedo) {
    Window w;
    w.act("rate");
    w.history.undo(w.store, w.writer);
    // Neither change leaves the catalogue different: the first does nothing, and the second sets
    // an entry for "b" and removes it again. A step depends on the difference between before and
    // after, not on which calls were made. If either counted as a change, it would be added to the
    // undo steps and the waiting redo step would be lost.
    w.history.record(w.store, "Use Set", [](CatalogueEdit&) {});
    w.history.record(w.store, "Test", [](CatalogueEdit& e) { e.setMeta(key("b"), e.meta(key("b"))); e.removeMeta(key("b")); });
    EXPECT_TRUE(w.history.undoSteps().empty());
    EXPECT_EQ(w.history.redoSteps().size(), 1u);
}

TEST(LibraryUndo, KeepsAHundredSteps) {
    Window w;
    // Rates photos 0 to 100, one step each. The 101st step pushes out the oldest, that of photo
    // "0", so the list then starts at "1".
    for (int i = 0; i < 101; ++i) setRating(w.store, w.history, {photo(std::to_string(i))}, 1, w.writer);
    EXPECT_EQ(w.history.undoSteps().size(), 100u);
    EXPECT_EQ(w.history.undoSteps().front().meta.begin()->first, key("1"));
}

TEST(LibraryUndo, ReorderedKeywordsAndMembersAreChanges) {
    Window w;
    w.history.record(w.store, "Keyword", [](CatalogueEdit& e) {
        e.setMeta(key("a"), PhotoMeta{0, 0, {"x", "y"}, "", ""});
        e.setCollection("C", {"2", "1"});
    });
    // The same keywords and members in another order. Comparing them as sets would find no change
    // and record no step.
    w.history.record(w.store, "Keyword", [](CatalogueEdit& e) {
        e.setMeta(key("a"), PhotoMeta{0, 0, {"y", "x"}, "", ""});
        e.setCollection("C", {"1", "2"});
    });
    ASSERT_EQ(w.history.undoSteps().size(), 2u);
    // One undo restores both the keywords and the collection, as they were changed in one step.
    w.history.undo(w.store, w.writer);
    EXPECT_EQ(w.store.meta(key("a")).keywords, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(w.store.read([](const LibraryData& d) { return d.collections.at("C"); }), (std::vector<std::string>{"2", "1"}));
}

TEST(LibraryUndo, GivesTenPhotosBackTheirOwnLabels) {
    Window w;
    std::vector<QUrl> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(photo(std::to_string(i)));
    // Photos 0 to 2 start with a blue label and a rating; 3 to 9 have no entry at all.
    for (int i = 0; i < 3; ++i)
        w.store.commit([&](CatalogueEdit& e) { e.setMeta(key(std::to_string(i)), PhotoMeta{1, 0, {}, "", "blue"}); });
    setLabel(w.store, w.history, ten, ColourLabel::green, w.writer);
    w.history.undo(w.store, w.writer);
    for (int i = 0; i < 10; ++i) {
        bool had = i < 3;
        // Undo must remove the entries that the label created for photos 3 to 9, not leave them
        // there with an empty label.
        EXPECT_EQ(w.store.read([&](const LibraryData& d) { return d.meta.count(key(std::to_string(i))) > 0; }), had) << i;
        if (had) {
            EXPECT_EQ(w.store.meta(key(std::to_string(i))).label, "blue");
        }
    }
}

TEST(LibraryUndo, NewAndDeletedCollectionsComeBackInTheirOrder) {
    Window w;
    newCollection(w.store, w.history, "Beach", {photo("b"), photo("a")});
    // Returns an optional, so that a missing collection can be told from an empty one.
    auto beach = [&] {
        return w.store.read([](const LibraryData& d) {
            return d.collections.count("Beach") ? std::optional(d.collections.at("Beach")) : std::nullopt;
        });
    };
    // Redo is compared with what newCollection stored, so the test does not depend on the order it
    // chose.
    auto made = beach();
    w.history.undo(w.store, w.writer);
    EXPECT_FALSE(beach());
    w.history.redo(w.store, w.writer);
    EXPECT_EQ(beach(), made);

    // Goes straight to the store, so the history gets no step for it. "z" before "a" is not sorted
    // order, which shows that the stored order comes back.
    w.store.commit([](CatalogueEdit& e) { e.setCollection("Beach", {"z", "a"}); });
    deleteCollection(w.store, w.history, "Beach");
    EXPECT_EQ(w.history.undo(w.store, w.writer)->message, "Undid deleting a collection");
    EXPECT_EQ(beach(), (std::vector<std::string>{"z", "a"}));
}

TEST(LibraryUndo, MovesAreMadeBackwardsLastFirst) {
    Window w;
    w.history.push(LibraryUndoStep{"Reconnecting moved photos", {}, {}, {{"/old/a", "/new/a"}, {"/old/b", "/new/b"}}, {}});
    std::vector<std::pair<std::string, std::string>> made;
    // Logs the order of the calls and writes a copies entry for each move, so the step also
    // changes the catalogue.
    RelinkMove relink = [&](CatalogueEdit& e, const std::string& from, const std::string& to) {
        made.emplace_back(from, to);
        e.copies()[to] = 1;
    };
    auto undone = w.history.undo(w.store, w.writer, relink);
    EXPECT_TRUE(undone->moved);
    // The step moved a and then b. Undo swaps both ends and starts with the last: /new/b to
    // /old/b, then /new/a to /old/a. Backwards order matters when one move depends on an earlier
    // one.
    EXPECT_EQ(made, (std::vector<std::pair<std::string, std::string>>{{"/new/b", "/old/b"}, {"/new/a", "/old/a"}}));
    // The redo step lists the swapped moves in the original order, a before b, so redo can follow
    // the same rule as undo: swap the ends, last first. That gives /old/b to /new/b and then
    // /old/a to /new/a.
    EXPECT_EQ(w.history.redoSteps().back().moves, (std::vector<KeyMove>{{"/new/a", "/old/a"}, {"/new/b", "/old/b"}}));
    made.clear();
    w.history.redo(w.store, w.writer, relink);
    EXPECT_EQ(made, (std::vector<std::pair<std::string, std::string>>{{"/old/b", "/new/b"}, {"/old/a", "/new/a"}}));
}
}  // namespace library_undo_test
