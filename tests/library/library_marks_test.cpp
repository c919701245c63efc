#include "library/catalogue_store.h"
#include "library/library_marks.h"

#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace k58;
using k58::test::TempDir;

namespace {

QUrl photo(const char* name) { return QUrl::fromLocalFile(QString("/p/") + name); }
std::string key(const char* name) { return LibraryStore::key(photo(name)); }

struct Marks {
    TempDir dir;
    CatalogueStore store{dir / "Library.json", std::chrono::hours(1)};
    LibraryHistory history;
    std::vector<std::pair<QUrl, PhotoMeta>> sidecars;
    SidecarWriter writer = [this](const QUrl& u, const PhotoMeta& m) { sidecars.emplace_back(u, m); };

    void put(const char* name, PhotoMeta m) {
        store.commit([&](CatalogueEdit& e) { e.setMeta(key(name), m); });
    }
    PhotoMeta meta(const char* name) { return store.meta(key(name)); }
    bool hasEntry(const char* name) {
        return store.read([&](const LibraryData& d) { return d.meta.count(key(name)) > 0; });
    }
};

}  // namespace

TEST(Targets, RatingsTakeTheOpenPhotoUnlessSeveralAreSelected) {
    EXPECT_EQ(ratingTargets({photo("a")}, photo("b")), std::vector<QUrl>{photo("b")});
    EXPECT_EQ(ratingTargets({photo("a"), photo("c")}, photo("b")), (std::vector<QUrl>{photo("a"), photo("c")}));
    EXPECT_TRUE(ratingTargets({photo("a")}, std::nullopt).empty());
    EXPECT_EQ(collectionTargets({photo("a")}, photo("b")), std::vector<QUrl>{photo("a")});
    EXPECT_EQ(collectionTargets({}, photo("b")), std::vector<QUrl>{photo("b")});
}

TEST(Ratings, SetOrToggleOffInOneStep) {
    Marks m;
    m.put("a", PhotoMeta{4, 0, {}, "", ""});
    m.put("b", PhotoMeta{2, 0, {}, "", ""});
    auto outcome = setRating(m.store, m.history, {photo("a"), photo("b")}, 4, m.writer);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "\u2605\u2605\u2605\u2605");
    EXPECT_FALSE(outcome->singleTarget);
    EXPECT_EQ(m.meta("a").rating, 0) << "the same rating again takes it off";
    EXPECT_EQ(m.meta("b").rating, 4);
    ASSERT_EQ(m.history.undoSteps().size(), 1u);
    EXPECT_EQ(m.history.undoSteps().back().name, "Rating");
    EXPECT_EQ(m.sidecars.size(), 2u);

    auto cleared = setRating(m.store, m.history, {photo("new")}, 0, m.writer);
    EXPECT_EQ(cleared->message, "Rating cleared");
    EXPECT_TRUE(cleared->singleTarget);
    EXPECT_TRUE(m.hasEntry("new")) << "a photo without an entry gets one, even of defaults";
    EXPECT_EQ(m.history.undoSteps().back().name, "Clearing the rating");

    EXPECT_FALSE(setRating(m.store, m.history, {}, 3, m.writer)) << "no targets: nothing to claim";
    EXPECT_EQ(m.history.undoSteps().size(), 2u);
}

TEST(Flags, PickRejectAndUnflagKeepTheStars) {
    Marks m;
    m.put("a", PhotoMeta{3, 1, {}, "", ""});
    struct Case { int flag; int stored; const char* step; const char* message; };
    for (Case c : {Case{1, 1, "Pick", "Picked"}, {-1, -1, "Reject", "Rejected"}, {0, 0, "Unflag", "Unflagged"},
                   {7, 0, "Unflag", "Unflagged"}}) {
        auto outcome = setFlag(m.store, m.history, {photo("a")}, c.flag, m.writer);
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(m.meta("a"), (PhotoMeta{3, c.stored, {}, "", ""}));
        EXPECT_EQ(m.sidecars.back().second.rating, 3);
    }
    // Picking a pick again, or unflagging an unflagged photo, changes nothing: no step.
    EXPECT_EQ(m.history.undoSteps().size(), 2u);
}

TEST(Labels, SetOnAllOrClearWhenAllHaveIt) {
    struct Case {
        const char* what;
        std::vector<const char*> before;  // stored labels of a, b, c ("-" for no entry)
        ColourLabel chosen;
        const char* after;  // the label all three end with
        const char* step;
        const char* message;
    };
    const std::vector<Case> cases{
        {"two red, one unlabelled: all become red", {"red", "red", "-"}, ColourLabel::red, "red", "Label", "Red label"},
        {"all red: red again clears", {"red", "red", "red"}, ColourLabel::red, "", "Clearing the label", "Label cleared"},
        {"all blue: red relabels", {"blue", "blue", "blue"}, ColourLabel::red, "red", "Label", "Red label"},
        {"none always clears", {"-", "-", "-"}, ColourLabel::none, "", "Clearing the label", "Label cleared"},
        {"orange is no label", {"orange", "red", "red"}, ColourLabel::red, "red", "Label", "Red label"},
        {"purple", {"-", "-", "-"}, ColourLabel::purple, "purple", "Label", "Purple label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Marks m;
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i)
            if (std::string(c.before[i]) != "-") m.put(names[i], PhotoMeta{2, 0, {"k"}, "cap", c.before[i]});
        auto outcome = setLabel(m.store, m.history, {photo("a"), photo("b"), photo("c")}, c.chosen, m.writer);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(m.history.undoSteps().back().name, c.step);
        for (const char* name : names) EXPECT_EQ(m.meta(name).label, c.after) << name;
    }
    Marks m;
    EXPECT_FALSE(setLabel(m.store, m.history, {}, ColourLabel::red, m.writer));
    EXPECT_TRUE(m.history.undoSteps().empty());
}

TEST(Labels, MenusAndTheFilterBar) {
    EXPECT_EQ(labelMenuTitle(ColourLabel::red), "Red  (6)");
    EXPECT_EQ(labelMenuTitle(ColourLabel::blue), "Blue  (9)");
    EXPECT_EQ(labelMenuTitle(ColourLabel::purple), "Purple");
    EXPECT_FALSE(displayColour(ColourLabel::none));
    EXPECT_EQ(displayColour(ColourLabel::green)->green, 0.78);
    std::optional<ColourLabel> filter;
    filter = labelFilterAfterClick(filter, ColourLabel::red);
    EXPECT_EQ(filter, ColourLabel::red);
    EXPECT_EQ(labelFilterTooltip(filter, ColourLabel::red), "Show every label");
    EXPECT_EQ(labelFilterTooltip(filter, ColourLabel::green), "Only photos labelled green");
    EXPECT_EQ(labelFilterAfterClick(filter, ColourLabel::green), ColourLabel::green);
    EXPECT_EQ(labelFilterAfterClick(filter, ColourLabel::red), std::nullopt);
}

TEST(Collections, MadeExtendedAndDeletedAsSteps) {
    Marks m;
    EXPECT_FALSE(newCollection(m.store, m.history, " \t ", {photo("a")}));
    EXPECT_TRUE(m.history.undoSteps().empty());

    EXPECT_EQ(newCollection(m.store, m.history, "  Beach ", {photo("c"), photo("a")}), "Collection \u201CBeach\u201D with 2 photos");
    auto members = [&](const std::string& name) {
        return m.store.read([&](const LibraryData& d) { return d.collections.count(name) ? d.collections.at(name) : std::vector<std::string>{}; });
    };
    EXPECT_EQ(members("Beach"), (std::vector<std::string>{key("a"), key("c")}));
    EXPECT_EQ(newCollection(m.store, m.history, "Beach", {photo("b")}), "Collection \u201CBeach\u201D with 1 photo");
    EXPECT_EQ(members("Beach"), std::vector<std::string>{key("b")}) << "replaced, not merged";

    EXPECT_EQ(addToCollection(m.store, m.history, "Beach", {photo("b"), photo("a")}), "Added 2 to \u201CBeach\u201D");
    EXPECT_EQ(members("Beach"), (std::vector<std::string>{key("a"), key("b")}));
    EXPECT_EQ(m.history.undoSteps().back().name, "Adding to a collection");

    deleteCollection(m.store, m.history, "Beach");
    EXPECT_TRUE(members("Beach").empty());
    m.history.undo(m.store, m.writer);
    EXPECT_EQ(members("Beach"), (std::vector<std::string>{key("a"), key("b")}));
}

TEST(Sidecars, ImportedOnlyForPhotosWithoutMarks) {
    Marks m;
    TempDir photos;
    auto at = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((photos / name).string())); };
    for (const char* name : {"A.NEF", "B.NEF", "C.NEF"}) writeFileAtomically(photos / name, "");
    Sidecars::write(at("A.NEF"), PhotoMeta{3, -1, {"dune"}, "", "green"});
    Sidecars::write(at("B.NEF"), PhotoMeta{5, 0, {}, "", ""});
    m.store.commit([&](CatalogueEdit& e) { e.setMeta(LibraryStore::key(at("B.NEF")), PhotoMeta{1, 0, {}, "", ""}); });
    EXPECT_EQ(importSidecars(m.store, {at("A.NEF"), at("B.NEF"), at("C.NEF")}), 1u);
    EXPECT_EQ(m.store.meta(LibraryStore::key(at("A.NEF"))), (PhotoMeta{3, -1, {"dune"}, "", "green"}));
    EXPECT_EQ(m.store.meta(LibraryStore::key(at("B.NEF"))).rating, 1) << "the catalogue wins";
    EXPECT_TRUE(m.history.undoSteps().empty());
}
