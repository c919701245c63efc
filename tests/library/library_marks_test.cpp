/*
 * Checks the actions that change marks and collections in a CatalogueStore, and the way marks come
 * back from sidecar files. An action on marks takes its target photos, commits to the store, adds
 * a named step to the LibraryHistory and passes the new marks to a SidecarWriter. In the other
 * direction, importSidecars and refreshSidecars read files beside the photos into the store.
 * refreshSidecars also relies on a file of what it saw before, so the order of writes and
 * refreshes in those tests matters.
 */
#include "library/catalogue_store.h"
#include "library/library_marks.h"
#include "library/sidecars_seen.h"

#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace k58;
using k58::test::TempDir;

namespace library_marks_test {
namespace {

QUrl photo(const char* name) { return QUrl::fromLocalFile(QString("/p/") + name); }
std::string key(const char* name) { return LibraryStore::key(photo(name)); }

// The folder is declared before the store because the store's path lies in it: members are built
// in this order and destroyed in reverse, so the folder outlives the store. The writer captures
// this, so a Marks must stay where it was made.
struct Marks {
    TempDir dir;
    CatalogueStore store{dir / "Library.json", std::chrono::hours(1)};
    LibraryHistory history;
    std::vector<std::pair<QUrl, PhotoMeta>> sidecars;
    // Records what would be written instead of touching files, as the photos under /p/ are names
    // alone.
    SidecarWriter writer = [this](const QUrl& u, const PhotoMeta& m) { sidecars.emplace_back(u, m); };

    // Commits without the history, so the steps a test counts come from the action under test.
    void put(const char* name, PhotoMeta m) {
        store.commit([&](CatalogueEdit& e) { e.setMeta(key(name), m); });
    }
    PhotoMeta meta(const char* name) { return store.meta(key(name)); }
    bool hasEntry(const char* name) {
        // Looks for the key itself, so an entry that holds nothing but defaults still counts.
        return store.read([&](const LibraryData& d) { return d.meta.count(key(name)) > 0; });
    }
};

}  // namespace

TEST(Targets, RatingsTakeTheOpenPhotoUnlessSeveralAreSelected) {
    // One selected photo gives way to the open one, while two or more are taken as they are.
    // Without an open photo a single selected one is not enough and there are no targets.
    // Collections differ: one selected photo is enough, and the open photo is used when nothing is
    // selected.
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
    // The toggle is decided photo by photo: a already has 4 and goes to 0, while b goes from 2 to
    // 4. The message still shows the four stars that were asked for.
    auto outcome = setRating(m.store, m.history, {photo("a"), photo("b")}, 4, m.writer);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "\u2605\u2605\u2605\u2605 2 photos") << "the toast gives the count";
    EXPECT_FALSE(outcome->singleTarget);
    EXPECT_EQ(m.meta("a").rating, 0) << "the same rating again takes it off";
    EXPECT_EQ(m.meta("b").rating, 4);
    // Two photos make one step, so a single undo covers both, yet the writer is called once for
    // each photo.
    ASSERT_EQ(m.history.undoSteps().size(), 1u);
    EXPECT_EQ(m.history.undoSteps().back().name, "Rating");
    EXPECT_EQ(m.sidecars.size(), 2u);

    // A rating of 0 clears rather than toggles, and has its own step name and message.
    auto cleared = setRating(m.store, m.history, {photo("new")}, 0, m.writer);
    EXPECT_EQ(cleared->message, "Rating cleared on new") << "the toast names the photo";
    EXPECT_TRUE(cleared->singleTarget);
    EXPECT_TRUE(m.hasEntry("new")) << "a photo without an entry gets one, even of defaults";
    EXPECT_EQ(m.history.undoSteps().back().name, "Clearing the rating");

    // An empty result lets the caller tell that nothing was done; the history stays at the two
    // steps made above.
    EXPECT_FALSE(setRating(m.store, m.history, {}, 3, m.writer)) << "no targets: nothing to claim";
    EXPECT_EQ(m.history.undoSteps().size(), 2u);
}

TEST(Flags, PickRejectAndUnflagKeepTheStars) {
    Marks m;
    m.put("a", PhotoMeta{3, 1, {}, "", ""});
    struct Case { int flag; int stored; const char* step; const char* message; };
    // The cases run in turn on the same photo, which starts as a pick, so their order matters. A
    // flag outside -1 to 1, such as 7, is stored as 0.
    for (Case c : {Case{1, 1, "Pick", "Picked a"}, {-1, -1, "Reject", "Rejected a"}, {0, 0, "Unflag", "Unflagged a"},
                   {7, 0, "Unflag", "Unflagged a"}}) {
        auto outcome = setFlag(m.store, m.history, {photo("a")}, c.flag, m.writer);
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(m.meta("a"), (PhotoMeta{3, c.stored, {}, "", ""}));
        // back() needs a recorded write, so even the first case, a pick on a pick, has to reach
        // the writer.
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
    // Unlike a rating, a label is toggled for the targets as a whole: it clears if all of them
    // have it and is otherwise set on all. With red, red and no entry the third photo is missing
    // it, so all three end up red. "orange" does not count as a label, so that photo is relabelled
    // too.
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
        // A new store and history for each case, so the last step read below belongs to this one.
        // Choosing none for photos without entries must leave a step as well.
        Marks m;
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i)
            if (std::string(c.before[i]) != "-") m.put(names[i], PhotoMeta{2, 0, {"k"}, "cap", c.before[i]});
        auto outcome = setLabel(m.store, m.history, {photo("a"), photo("b"), photo("c")}, c.chosen, m.writer);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->message, std::string(c.message) + " on 3 photos");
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
    // No label has no colour to draw, so callers must test the result before they read from it, as
    // green's is read on the next line.
    EXPECT_FALSE(displayColour(ColourLabel::none));
    EXPECT_EQ(displayColour(ColourLabel::green)->green, 0.78);
    std::optional<ColourLabel> filter;
    // The click returns the new filter and leaves its argument alone, so the last two checks both
    // start from red: green replaces it, and red again takes it off.
    filter = labelFilterAfterClick(filter, ColourLabel::red);
    EXPECT_EQ(filter, ColourLabel::red);
    EXPECT_EQ(labelFilterTooltip(filter, ColourLabel::red), "Show every label");
    EXPECT_EQ(labelFilterTooltip(filter, ColourLabel::green), "Only photos labelled green");
    EXPECT_EQ(labelFilterAfterClick(filter, ColourLabel::green), ColourLabel::green);
    EXPECT_EQ(labelFilterAfterClick(filter, ColourLabel::red), std::nullopt);
}

TEST(Collections, MadeExtendedAndDeletedAsSteps) {
    Marks m;
    // The name is trimmed first; one of blanks alone is refused before a step is made.
    EXPECT_FALSE(newCollection(m.store, m.history, " \t ", {photo("a")}));
    EXPECT_TRUE(m.history.undoSteps().empty());

    EXPECT_EQ(newCollection(m.store, m.history, "  Beach ", {photo("c"), photo("a")}), "Collection \u201CBeach\u201D with 2 photos");
    auto members = [&](const std::string& name) {
        // A missing collection reads as an empty one here.
        return m.store.read([&](const LibraryData& d) { return d.collections.count(name) ? d.collections.at(name) : std::vector<std::string>{}; });
    };
    // Members are kept in key order, not in the order given: c and a come back as a and c.
    EXPECT_EQ(members("Beach"), (std::vector<std::string>{key("a"), key("c")}));
    EXPECT_EQ(newCollection(m.store, m.history, "Beach", {photo("b")}), "Collection \u201CBeach\u201D with 1 photo");
    EXPECT_EQ(members("Beach"), std::vector<std::string>{key("b")}) << "replaced, not merged";

    // The message counts the photos given, not those that were new: b was already a member, and it
    // is not stored twice.
    EXPECT_EQ(addToCollection(m.store, m.history, "Beach", {photo("b"), photo("a")}), "Added 2 to \u201CBeach\u201D");
    EXPECT_EQ(members("Beach"), (std::vector<std::string>{key("a"), key("b")}));
    EXPECT_EQ(m.history.undoSteps().back().name, "Adding to a collection");

    deleteCollection(m.store, m.history, "Beach");
    EXPECT_TRUE(members("Beach").empty());
    // Undo takes back the last step, the deletion, so the members are those from before it, not
    // those the collection was first made with.
    m.history.undo(m.store, m.writer);
    EXPECT_EQ(members("Beach"), (std::vector<std::string>{key("a"), key("b")}));
}

TEST(Sidecars, ImportedOnlyForPhotosWithoutMarks) {
    Marks m;
    TempDir photos;
    auto at = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((photos / name).string())); };
    for (const char* name : {"A.NEF", "B.NEF", "C.NEF"}) writeFileAtomically(photos / name, "");
    // The photo files are made first and the sidecars are written beside them. A has a sidecar and
    // no entry, B has both, and C has neither, so the import counts one photo.
    Sidecars::write(at("A.NEF"), PhotoMeta{3, -1, {"dune"}, "", "green"});
    Sidecars::write(at("B.NEF"), PhotoMeta{5, 0, {}, "", ""});
    m.store.commit([&](CatalogueEdit& e) { e.setMeta(LibraryStore::key(at("B.NEF")), PhotoMeta{1, 0, {}, "", ""}); });
    EXPECT_EQ(importSidecars(m.store, {at("A.NEF"), at("B.NEF"), at("C.NEF")}), 1u);
    EXPECT_EQ(m.store.meta(LibraryStore::key(at("A.NEF"))), (PhotoMeta{3, -1, {"dune"}, "", "green"}));
    EXPECT_EQ(m.store.meta(LibraryStore::key(at("B.NEF"))).rating, 1) << "the catalogue wins";
    EXPECT_TRUE(m.history.undoSteps().empty());
}

// Sidecars looked at each time photos are shown: darktable's (or digiKam's) changes are taken
// in, our own writes and unchanged files are not, and a photo's pick and caption stay.
TEST(SidecarRefresh, TakesInWhatAnotherProgramChangedSinceItWasLastSeen) {
    TempDir dir;
    CatalogueStore store{dir / "Library.json", std::chrono::hours(1)};
    // Carries what was seen from one refresh to the next; each call below is given the same path.
    const std::filesystem::path seen = dir / "seen.json";
    auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((dir / name).string())); };
    auto keyOf = [&](const char* name) { return LibraryStore::key(url(name)); };
    // A darktable sidecar with a rating, its colour-label list and keywords, changed at `tick`
    // seconds into the test (set, not waited for).
    int tick = 0;
    // The label is a number in darktable's own list: in these tests 0 comes back as red, 2 as
    // green and 3 as blue. The sidecar's name keeps the photo's extension, as in DSC_0002.NEF.xmp.
    auto darktable = [&](const char* photo, int rating, int label, const char* keyword) {
        const std::filesystem::path file = dir / (std::string(photo) + ".xmp");
        writeFileAtomically(file, std::string("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                              "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                                              "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                                              "xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                              "xmlns:darktable='http://darktable.sf.net/' darktable:xmp_version='5' "
                                              "xmp:Rating='") +
                                      std::to_string(rating) + "'><darktable:colorlabels><rdf:Seq><rdf:li>" +
                                      std::to_string(label) + "</rdf:li></rdf:Seq></darktable:colorlabels><dc:subject>"
                                      "<rdf:Bag><rdf:li>" + keyword + "</rdf:li></rdf:Bag></dc:subject>"
                                      "</rdf:Description></rdf:RDF></x:xmpmeta>");
        // Two writes close together could get the same time and pass for an unchanged file, so
        // each is set one second further ahead of the clock than the last.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++tick));
    };
    writeFileAtomically(dir / "DSC_0002.NEF", "");
    writeFileAtomically(dir / "DSC_0003.NEF", "");

    // First shown: a photo the catalogue has no marks for takes the sidecar's.
    darktable("DSC_0002.NEF", 3, 2, "harbour");
    EXPECT_EQ(refreshSidecars(store, {url("DSC_0002.NEF")}, seen), 1u);
    EXPECT_EQ(store.meta(keyOf("DSC_0002.NEF")), (PhotoMeta{3, 0, {"harbour"}, "", "green"}));
    EXPECT_EQ(refreshSidecars(store, {url("DSC_0002.NEF")}, seen), 0u) << "unchanged: not read again";

    // darktable rates and labels it again; the pick and caption made here stay.
    store.commit([&](CatalogueEdit& e) {
        // Starts from the stored marks, since setMeta replaces the whole entry and would otherwise
        // lose the rating, label and keywords.
        PhotoMeta m = e.meta(keyOf("DSC_0002.NEF"));
        m.flag = 1;
        m.caption = "Quay";
        e.setMeta(keyOf("DSC_0002.NEF"), m);
    });
    darktable("DSC_0002.NEF", 5, 0, "dusk");
    // Rating, label and keywords are replaced, not merged: "harbour" gives way to "dusk", while
    // the flag and caption set above are kept.
    EXPECT_EQ(refreshSidecars(store, {url("DSC_0002.NEF")}, seen), 1u);
    EXPECT_EQ(store.meta(keyOf("DSC_0002.NEF")), (PhotoMeta{5, 1, {"dusk"}, "Quay", "red"}));
    // A rating of -1 in a sidecar stands for a reject, so it arrives as the flag.
    darktable("DSC_0002.NEF", -1, 0, "dusk");
    refreshSidecars(store, {url("DSC_0002.NEF")}, seen);
    EXPECT_EQ(store.meta(keyOf("DSC_0002.NEF")).flag, -1) << "a reject in the sidecar";

    // Our own write, even one a sidecar cannot hold exactly ("Ana" beside "Family|Ana"), is
    // not read back as a change.
    const PhotoMeta ours{2, 0, {"Family|Ana", "Ana"}, "Quay", "blue"};
    // Catalogue and sidecar get the same marks, as after an edit made in the program.
    store.commit([&](CatalogueEdit& e) { e.setMeta(keyOf("DSC_0002.NEF"), ours); });
    Sidecars::write(url("DSC_0002.NEF"), ours);
    // The file gets a later time, so the 0 below cannot come from an unchanged time: marks that
    // match our own must be recognised as such.
    std::filesystem::last_write_time(dir / "DSC_0002.NEF.xmp", std::filesystem::file_time_type::clock::now() +
                                                                   std::chrono::seconds(++tick));
    EXPECT_EQ(refreshSidecars(store, {url("DSC_0002.NEF")}, seen), 0u);
    EXPECT_EQ(store.meta(keyOf("DSC_0002.NEF")), ours);

    // A sidecar first seen beside a photo the catalogue already marks is only noted; its
    // later change is taken in.
    store.commit([&](CatalogueEdit& e) { e.setMeta(keyOf("DSC_0003.NEF"), PhotoMeta{2, 0, {}, "", ""}); });
    darktable("DSC_0003.NEF", 4, 3, "old");
    // The catalogue's 2 stars stay although the sidecar says 4, but the file is noted. Without
    // that note the next write would again look like a first sight and its 1 star would not be
    // taken in.
    EXPECT_EQ(refreshSidecars(store, {url("DSC_0003.NEF")}, seen), 0u);
    EXPECT_EQ(store.meta(keyOf("DSC_0003.NEF")).rating, 2);
    darktable("DSC_0003.NEF", 1, 3, "new");
    EXPECT_EQ(refreshSidecars(store, {url("DSC_0003.NEF")}, seen), 1u);
    EXPECT_EQ(store.meta(keyOf("DSC_0003.NEF")), (PhotoMeta{1, 0, {"new"}, "", "blue"}));

    // What was seen is kept for the next run.
    const auto kept = SidecarsSeen::load(seen);
    // One record for each of the two photos, under its catalogue key, with the path of the sidecar
    // it was read from.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(keyOf("DSC_0003.NEF")).file, dir / "DSC_0003.NEF.xmp");
}

// darktable makes its own sidecar when it first sees a raw file whose sidecar this program
// kept: that file is new, so it is only noted (darktable's first marks are its defaults, not
// the user's), and what darktable changes in it later is taken in.
TEST(SidecarRefresh, ASidecarDarktableMadeSinceIsOnlyNotedAtFirst) {
    TempDir dir;
    CatalogueStore store{dir / "Library.json", std::chrono::hours(1)};
    const std::filesystem::path seen = dir / "seen.json";
    const QUrl photo = QUrl::fromLocalFile(QString::fromStdString((dir / "DSC_0004.NEF").string()));
    const std::string key = LibraryStore::key(photo);
    writeFileAtomically(dir / "DSC_0004.NEF", "");
    const PhotoMeta ours{5, 0, {"harbour"}, "", ""};
    store.commit([&](CatalogueEdit& e) { e.setMeta(key, ours); });
    Sidecars::write(photo, ours);
    // With no other sidecar present, ours drops the photo's extension. The rest of the test needs
    // this, because darktable's file must be a second one with another name.
    ASSERT_TRUE(std::filesystem::exists(dir / "DSC_0004.xmp"));
    // Notes our own sidecar first, so that darktable's file below appears beside one already seen.
    EXPECT_EQ(refreshSidecars(store, {photo}, seen), 0u);

    int tick = 0;
    auto darktable = [&](int rating) {
        const auto file = dir / "DSC_0004.NEF.xmp";
        writeFileAtomically(file, "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                  "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                                  "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='" +
                                      std::to_string(rating) + "'/></rdf:RDF></x:xmpmeta>");
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++tick));
    };
    // The 1 star stands for darktable's default and must not replace the 5 given here.
    darktable(1);
    EXPECT_EQ(refreshSidecars(store, {photo}, seen), 0u);
    EXPECT_EQ(store.meta(key), ours);
    darktable(3);
    EXPECT_EQ(refreshSidecars(store, {photo}, seen), 1u);
    EXPECT_EQ(store.meta(key).rating, 3);
    // The changed sidecar has no keywords, and that is taken in too: "harbour" is gone.
    EXPECT_EQ(store.meta(key).keywords, std::vector<std::string>{});
}
}  // namespace library_marks_test
