// Search from the model on a hand-driven scheduler: reading the library in the background with
// progress and pauses, searching the whole library, similar photos, and people.
#include "model_fixture.h"

#include <QImage>

#include <algorithm>

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/cull_faces.h"
#include "model/catalogue_model.h"
#include "model/model_row_type.h"
#include "model/core_calls.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/library_model.h"
#include "model/library_model_calls.h"
#include "platform/files.h"

using namespace k58;
using namespace k58::test;

namespace {

// A picture of stripes at an angle and in colours given by `seed`; the same seed brighter
// gives a near copy.
QImage pattern(int seed, int lift = 0) {
    QImage img(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // Integer division cuts the slanted ramp into bands of 12 steps, and the remainder
            // makes them alternate between 200 and 40. The seed sets the slant: 0 ramps by x + 7y,
            // 4 by 5x + 3y.
            const int v = ((x * (seed + 1) + y * (7 - seed)) / 12) % 2 ? 200 : 40;
            // Red follows the stripe, blue runs against it and green depends on the seed, so seeds
            // differ in colour as well as in angle. The lift is added to all three and capped at
            // 255. For seed 1 with a lift of 30 the highest value is 215 + 30 = 245, so nothing is
            // capped and the near copy keeps its contrast.
            img.setPixelColor(x, y, QColor(std::min(255, v + lift), std::min(255, (v * seed) % 256 / 2 + lift),
                                           std::min(255, 255 - v + lift)));
        }
    return img;
}

// Holds the index itself and gives the search model its address. Tests can so write entries
// straight into it, standing in for a finished background read, and look at what a run has stored.
class SearchTest : public ModelTest {
protected:
    SearchTest() : index(dir / "index") {
        std::filesystem::create_directories(dir / "index");
        makeModel();
        core_calls::searchModel(*model).setSearchIndex(&index);
    }

    // Writes the file and returns its library key, but doesn't add it to the library; know() does
    // that. A video is just an empty file, as the indexing leaves videos out and has no need of
    // its content.
    std::string photo(const std::string& name, int seed = 0, int lift = 0) {
        if (name.ends_with(".mov")) writeFileAtomically(dir / name, "");
        else pattern(seed, lift).save(QString::fromStdString((dir / name).string()), "PNG");
        return LibraryStore::key(photoURL(name));
    }
    // Adds all the keys in one commit, so the catalogue changes version once however many photos
    // are given.
    void know(const std::vector<std::string>& keys) {
        core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
            for (const auto& k : keys) {
                KnownPhoto known;
                known.video = k.ends_with(".mov");
                e.known()[k] = known;
            }
        });
    }
    // Keeps the order in which the photos are shown. Tests that don't care about the order sort
    // the result first.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        for (const auto& p : core_calls::photos(*model)) out.push_back(p.url.fileName().toStdString());
        return out;
    }
    // No message reads as an empty string, so tests can compare without unwrapping an optional.
    std::string toast() const { return core_calls::toast(*model).value_or(""); }

    SearchIndex index;
};

}  // namespace

TEST_F(SearchTest, IndexingReadsEveryStillPhotoWithProgressThenStops) {
    std::vector<std::string> keys;
    // The seeds repeat after five, so p0 and p5 hold the same picture. They still count as two,
    // because entries go by key and not by content.
    for (int i = 0; i < 12; ++i) keys.push_back(photo("p" + std::to_string(i) + ".png", i % 5));
    keys.push_back(photo("clip.mov"));
    know(keys);
    std::vector<std::optional<Progress>> progress;
    // Records every step of the progress and not just the last one, so a skipped or repeated
    // report would show up in the comparison below.
    QObject::connect(&core_calls::libraryModel(*model), &LibraryModel::changed, [&](LibraryProp p) {
        if (p == library_model_calls::searchIndexProgressRow()) progress.push_back(library_model_calls::searchIndexProgress(*model));
    });
    core_calls::searchModel(*model).startSearchIndexing(5);
    // Had this call replaced the first, its zero delay would have let the reading begin at once,
    // and the count at 4.9 seconds would not be 0.
    core_calls::searchModel(*model).startSearchIndexing(0);  // one run at a time
    EXPECT_TRUE(library_model_calls::searchIndexRunning(*model));
    scheduler.advance(Millis(4900), true);
    EXPECT_EQ(index.count(), 0u);  // still waiting out the delay
    // Brings the clock to 5.1 seconds, just past the delay of 5.
    scheduler.advance(Millis(200), true);
    // No more time has to pass; these turns let the queued batches run one after another. Photos
    // are reported in fives: 0, 5, 10, then the last two make 12, and an empty progress marks the
    // end. The total is 12 and not 13 because the video isn't counted.
    for (int i = 0; i < 10; ++i) scheduler.advance(Millis(0), true);
    EXPECT_EQ(progress, (std::vector<std::optional<Progress>>{Progress{0, 12}, Progress{5, 12}, Progress{10, 12},
                                                              Progress{12, 12}, std::nullopt}));
    EXPECT_FALSE(library_model_calls::searchIndexRunning(*model));
    EXPECT_EQ(index.count(), 12u);
    EXPECT_FALSE(index.entry(keys.back()));
    EXPECT_TRUE(std::filesystem::exists(index.indexFile()));

    // Everything read: a start does nothing.
    progress.clear();
    core_calls::searchModel(*model).startSearchIndexing(0);
    EXPECT_FALSE(library_model_calls::searchIndexRunning(*model));
    EXPECT_TRUE(progress.empty());
}

TEST_F(SearchTest, AMissingPhotoIsSkippedAndTriedAgainNextTime) {
    // The key is made from the path alone, so it can be had before the file exists and stays the
    // same once it does.
    const std::string there = photo("there.png"), gone = LibraryStore::key(photoURL("gone.png"));
    know({there, gone});
    core_calls::searchModel(*model).startSearchIndexing(0);
    scheduler.advance(Millis(0), true);
    for (int i = 0; i < 5; ++i) scheduler.advance(Millis(0), true);
    EXPECT_TRUE(index.entry(there));
    EXPECT_FALSE(index.entry(gone));
    photo("gone.png");
    core_calls::searchModel(*model).startSearchIndexing(0);
    // A total of 1 shows that the failed photo was left unread rather than marked as done, and
    // that the one already read isn't read again.
    EXPECT_EQ(library_model_calls::searchIndexProgress(*model), (Progress{0, 1}));
}

TEST_F(SearchTest, IndexingWaitsWhileAControlIsDragged) {
    know({photo("a.png")});
    core_calls::setSliderHeld(*model, true);
    core_calls::searchModel(*model).startSearchIndexing(0);
    // Two seconds pass in quarter-second steps with the control held, and nothing may be read in
    // any of them.
    for (int i = 0; i < 8; ++i) scheduler.advance(Millis(250), true);
    EXPECT_EQ(index.count(), 0u);
    core_calls::setSliderHeld(*model, false);
    // After the release a quarter of a second is enough for the waiting run to go on.
    scheduler.advance(Millis(250), true);
    for (int i = 0; i < 4; ++i) scheduler.advance(Millis(0), true);
    EXPECT_EQ(index.count(), 1u);
}

TEST_F(SearchTest, SearchingAllPhotosShowsTheFoundOnesOrSaysWhy) {
    const std::string grid = photo("grid.png"), other = photo("other.png", 2);
    know({grid, other});
    // These words leave nothing to search for, so the call neither changes what is shown nor gives
    // a message.
    core_calls::searchModel(*model).searchLibrary("the photo");
    EXPECT_FALSE(library_model_calls::librarySource(*model));
    EXPECT_EQ(toast(), "");

    core_calls::searchModel(*model).searchLibrary("xyz");
    EXPECT_EQ(toast(), "Nothing yet: K-58 is still reading your photos for search.");
    // An entry with nothing in it is enough to change the message: once the index holds something,
    // an empty result means no match rather than photos still unread.
    index.store(other, SearchEntry{});
    core_calls::searchModel(*model).searchLibrary("xyz");
    EXPECT_EQ(toast(), "Nothing matches \u201Cxyz\u201D.");
    // Nothing found keeps what is shown.
    EXPECT_FALSE(library_model_calls::librarySource(*model));

    // This photo has no entry in the index, so it is found by its file name, and without regard to
    // case.
    core_calls::searchModel(*model).searchLibrary("Grid");
    EXPECT_EQ(shownNames(), std::vector<std::string>{"grid.png"});
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::found);
    // The title quotes the search as it was typed, capital included.
    EXPECT_EQ(library_model_calls::librarySource(*model)->text, "\u201CGrid\u201D");
}

TEST_F(SearchTest, ASearchAfterMarksOrPhotosChangedFindsWhatTheyHoldNow) {
    const std::string grid = photo("grid.png"), other = photo("other.png", 2);
    know({grid, other});
    // Without an entry in the index the message would be that photos are still being read.
    index.store(grid, SearchEntry{});
    core_calls::searchModel(*model).searchLibrary("ceremony");
    EXPECT_EQ(toast(), "Nothing matches \u201Cceremony\u201D.");

    // The keyword goes to a photo that has no index entry, so the match can come only from the
    // catalogue. The search just before has already run on the old marks, so this one fails if it
    // reuses what that one gathered.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.setMeta(other, {3, 0, {"Ceremony"}, "", ""}); });
    core_calls::searchModel(*model).searchLibrary("ceremony");
    EXPECT_EQ(shownNames(), std::vector<std::string>{"other.png"});
    std::vector<std::string> names;

    // A rating leaves the keywords found; a caption is found too.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        e.setMeta(other, {5, 0, {"Ceremony"}, "", ""});
        e.setMeta(grid, {0, 0, {}, "After the ceremony", ""});
    });
    core_calls::searchModel(*model).searchLibrary("ceremony");
    names = shownNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grid.png", "other.png"}));

    // A photo read meanwhile, and one added to the library.
    SearchEntry seen;
    seen.labels["ceremony"] = 0.9f;
    // This changes the index and not the catalogue, so a search has to notice changes in either of
    // the two.
    index.store(grid, seen);
    const std::string late = photo("ceremony-late.png", 3);
    know({late});
    core_calls::searchModel(*model).searchLibrary("ceremony");
    names = shownNames();
    // Stops the test if the list is short, since names[0] and the sort from the second place need
    // the entries to be there.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "grid.png");  // by content, above the two found by their texts
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grid.png", "ceremony-late.png", "other.png"}));
}

TEST_F(SearchTest, TheTableIsMadeReadyBesideTheWindowForTheNextSearch) {
    const std::string grid = photo("grid.png"), other = photo("other.png", 2);
    know({grid, other});
    // Asks whether the table was built for the catalogue's present version. The version is taken
    // within the catalogue's read and the index is asked there too, under its own lock, so the
    // answer belongs to that version.
    auto ready = [&] {
        return core_calls::catalogueModel(*model).catalogue().readVersioned([&](const LibraryData&, CatalogueVersion version) {
            std::lock_guard hold(index.lock);
            return index.tableReady(version);
        });
    };
    // Typing the search makes it ready before Return.
    core_calls::searchModel(*model).prepareLibrarySearch();
    // The call just queues the work; the table is there after the scheduler has run it.
    EXPECT_FALSE(ready());
    scheduler.advance(Millis(0), true);
    EXPECT_TRUE(ready());

    // Photos added: once they have settled, and not while a control is dragged.
    core_calls::setSliderHeld(*model, true);
    const std::string late = photo("grid-late.png", 3);
    // The commit moves the catalogue to a new version, so the table made a moment ago no longer
    // counts as ready.
    know({late});
    EXPECT_FALSE(ready());
    scheduler.advance(Millis(3000), true);
    EXPECT_FALSE(ready());
    core_calls::setSliderHeld(*model, false);
    // The three seconds that passed during the drag didn't build the table; one second after the
    // release does.
    scheduler.advance(Millis(1000), true);
    EXPECT_TRUE(ready());
    core_calls::searchModel(*model).searchLibrary("grid");
    auto names = shownNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grid-late.png", "grid.png"}));

    // A photo removed and searched for before the table was made again: the search builds it.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.known().erase(late); });
    EXPECT_FALSE(ready());
    // No scheduler turn comes between the removal and this search, so the search has to build the
    // table itself. The removed photo's file is still on disk, and it must be missing from the
    // result all the same.
    core_calls::searchModel(*model).searchLibrary("grid");
    EXPECT_EQ(shownNames(), std::vector<std::string>{"grid.png"});
    EXPECT_TRUE(ready());

    // A build asked for as the catalogue closes reads nothing of it.
    know({late});
    // Notes the version while the catalogue can still be asked, as the model is gone by the time
    // of the last check.
    const CatalogueVersion added = core_calls::catalogueModel(*model).catalogue().readVersioned(
        [](const LibraryData&, CatalogueVersion version) { return version; });
    // Lets the time pass without running the workers, which the second argument does in the calls
    // above. The build is thus still waiting when the model is dropped.
    scheduler.advance(Millis(1000));
    EXPECT_GT(scheduler.pendingWorkers(), 0u);
    dropModel();
    // Runs the waiting build after its model is gone. The index belongs to the fixture and is
    // still there to be asked.
    scheduler.settle();
    std::lock_guard hold(index.lock);
    EXPECT_FALSE(index.tableReady(added));
}

TEST_F(SearchTest, TheGridsFilterAsksTheIndexAboutContent) {
    const std::string a = photo("a.png");
    SearchEntry e;
    e.colours = {{"red", 0.5f}};
    index.store(a, e);
    EXPECT_TRUE(core_calls::searchModel(*model).contentMatches(photoURL("a.png"), "red"));
    // All the words have to match: red is in the entry, blue is not.
    EXPECT_FALSE(core_calls::searchModel(*model).contentMatches(photoURL("a.png"), "red blue"));
    // A text with no word worth searching for matches nothing here, rather than everything.
    EXPECT_FALSE(core_calls::searchModel(*model).contentMatches(photoURL("a.png"), "the"));
    EXPECT_FALSE(core_calls::searchModel(*model).contentMatches(photoURL("b.png"), "red"));
}

TEST_F(SearchTest, SimilarPhotosPutTheNearCopyFirst) {
    // The first two share a seed and differ by a lift of 30; the third has other stripes and
    // colours.
    const std::string view = photo("view.png", 1), brighter = photo("view-brighter.png", 1, 30),
                      grid = photo("grid.png", 4);
    know({view, brighter, grid});
    // Only the photo itself read: it is read now, and nothing is like it yet.
    core_calls::searchModel(*model).findSimilar(photoURL("view.png"));
    scheduler.settle();
    EXPECT_TRUE(index.entry(view));
    EXPECT_EQ(toast(), "K-58 is still reading your photos; try again in a moment.");
    EXPECT_EQ(shownNames(), std::vector<std::string>{"view.png"});
    EXPECT_EQ(library_model_calls::librarySource(*model)->text, "Like \u201Cview.png\u201D");

    // Analyses the other two directly, in place of an indexing run.
    for (const auto& k : {brighter, grid}) index.store(k, *SearchAnalysis::analyse(LibraryStore::url(k)));
    core_calls::searchModel(*model).findSimilar(photoURL("view.png"));
    scheduler.settle();
    const auto names = shownNames();
    // Whether the third photo also counts as similar is left open; the test fixes the first two
    // places.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "view.png");
    EXPECT_EQ(names[1], "view-brighter.png");
}

TEST_F(SearchTest, APhotoThatCannotBeReadIsSaidSoAndNothingChanges) {
    // The file was never written, so reading it for the comparison fails.
    core_calls::searchModel(*model).findSimilar(photoURL("nothing-here.png"));
    scheduler.settle();
    EXPECT_EQ(toast(), "Couldn't read this photo.");
    EXPECT_FALSE(library_model_calls::librarySource(*model));
}

TEST_F(SearchTest, NamingAGroupShowsItNamedAtOnceAndAnOlderGroupingIsDropped) {
    const std::string a = photo("a.png"), b = photo("b.png");
    know({a, b});
    // Makes an entry with one face whose print is the pair (x, 1). With 0 and 0.1 the two prints
    // are close enough to fall into one group.
    auto faces = [](float x) {
        SearchEntry e;
        e.faces = {{{0.4, 0.3, 0.1, 0.1}, encodePrint({x, 1}), std::nullopt}};
        return e;
    };
    index.store(a, faces(0));
    index.store(b, faces(0.1f));
    // Queued but not run yet: the grouping made on the spot below and the naming both come before
    // its result.
    core_calls::searchModel(*model).groupFaces();  // started before the naming, finishes after it
    const auto groups = core_calls::searchModel(*model).faceGroupsNow();
    ASSERT_EQ(groups.size(), 1u);
    core_calls::searchModel(*model).nameFaceGroup(groups[0], "Test Person");
    // Checked before the scheduler runs, so the named group must come from the naming itself and
    // not from a background pass.
    ASSERT_EQ(library_model_calls::faceGroups(*model).size(), 1u);
    // Now the older grouping finishes. It was started before the group had a name, and taking its
    // result would lose the name again.
    scheduler.settle();
    EXPECT_EQ(library_model_calls::faceGroups(*model)[0].name, "Test Person");

    core_calls::searchModel(*model).openFaceGroup(library_model_calls::faceGroups(*model)[0]);
    EXPECT_EQ(library_model_calls::librarySource(*model)->text, "Test Person");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(SearchTest, FacePicturesAreCutFromAThumbnailAndClippedAtItsEdge) {
    const std::string a = photo("a.png");
    SearchEntry e;
    // Boxes are fractions of the picture. On 160 by 120 both are 16 by 24 pixels, the first
    // centred at x = 80, the second at x = 152. A square of at least 24 round the second would
    // reach 164, past the edge at 160, so its picture comes out narrower than high.
    e.faces = {{{0.45, 0.4, 0.1, 0.2}, std::nullopt, std::nullopt}, {{0.9, 0.4, 0.1, 0.2}, std::nullopt, std::nullopt}};
    index.store(a, e);
    // A face is named by its photo's key and its place in that entry's list, so 0 and 1 pick the
    // two boxes above.
    auto inside = core_calls::searchModel(*model).faceThumb({"g", std::nullopt, {{a, 0}}});
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->width(), inside->height());
    auto edge = core_calls::searchModel(*model).faceThumb({"g", std::nullopt, {{a, 1}}});
    ASSERT_TRUE(edge);
    EXPECT_LT(edge->width(), edge->height());
    // Three ways to have no picture: a place past the end of the list, a photo the index doesn't
    // hold, and a group without faces.
    EXPECT_FALSE(core_calls::searchModel(*model).faceThumb({"g", std::nullopt, {{a, 2}}}));
    EXPECT_FALSE(core_calls::searchModel(*model).faceThumb({"g", std::nullopt, {{"/nowhere.png", 0}}}));
    EXPECT_FALSE(core_calls::searchModel(*model).faceThumb({"g", std::nullopt, {}}));
}

TEST_F(SearchTest, TheGridFilterShowsPhotosByWhatIsInThem) {
    photo("a.png");
    photo("b.png", 3);
    core_calls::setPhotos(*model, {{photoURL("a.png")}, {photoURL("b.png")}});
    SearchEntry red;
    red.colours = {{"red", 0.5f}};
    index.store(LibraryStore::key(photoURL("b.png")), red);
    library_model_calls::setSearchText(*model, "red");
    // The indices are places in the list set above: 1 is b.png, found by its colour. The next
    // filter finds a.png by its name, though the index has no entry for it.
    EXPECT_EQ(core_calls::photosModel(*model).visibleIndices(), std::vector<int>{1});
    library_model_calls::setSearchText(*model, "a.png");
    EXPECT_EQ(core_calls::photosModel(*model).visibleIndices(), std::vector<int>{0});
}

TEST_F(SearchTest, AnEntryWhoseFacesAnotherDescriptorPrintedIsReadAgain) {
    const std::string pattern = photo("pattern.png", 1), network = photo("network.png", 2),
                      recognition = photo("recognition.png", 4), noFaces = photo("plain.png", 3);
    know({pattern, network, recognition, noFaces});
    // 192 equal values of about 1 / sqrt(192) make a vector of length 1.
    const std::vector<float> v(192, 0.07216878f);
    auto withFace = [&](PrintKind kind) {
        SearchEntry e;
        e.faces.push_back({{0.1, 0.1, 0.2, 0.2}, encodePrint(v, kind), std::nullopt});
        return e;
    };
    const std::pair<std::string, PrintKind> printed[] = {
        {pattern, PrintKind::pattern}, {network, PrintKind::faceNetwork}, {recognition, PrintKind::faceRecognition}};
    for (const auto& [key, kind] : printed) index.store(key, withFace(kind));
    // With no face there is no print that could be out of date, so this entry must not be read
    // again.
    index.store(noFaces, SearchEntry{});
    core_calls::searchModel(*model).startSearchIndexing(0);
    // Whichever descriptor the build has, only the entries its prints are not from are read again.
    EXPECT_EQ(library_model_calls::searchIndexProgress(*model), (Progress{0, 2}));
    // Of the four entries, the faceless one and the one with the build's own kind of print stay,
    // which leaves the two expected above.
    for (int i = 0; i < 5; ++i) scheduler.advance(Millis(0), true);
    // An entry that was read again has lost its made-up face, while the one left alone still has
    // it. An empty list therefore marks exactly the kinds the build doesn't use.
    for (const auto& [key, kind] : printed)
        EXPECT_EQ(index.entry(key)->faces.empty(), kind != searchFacePrintKind()) << key;  // the stripes show no face
}

// A named person's photos answer to the name in the grid's filter and in a whole-library search.
TEST_F(SearchTest, ANamedPersonIsFoundByName) {
    const std::string a = photo("a.png"), b = photo("b.png", 3);
    know({a, b});
    core_calls::setPhotos(*model, {{photoURL("a.png")}, {photoURL("b.png")}});
    SearchEntry e;
    // Both photos get the same print, so their faces form one group and the name reaches both.
    e.faces = {{{0.4, 0.3, 0.1, 0.1}, encodePrint({0, 1}), std::nullopt}};
    index.store(a, e);
    index.store(b, e);
    const auto groups = core_calls::searchModel(*model).faceGroupsNow();
    ASSERT_EQ(groups.size(), 1u);
    core_calls::searchModel(*model).nameFaceGroup(groups[0], "Grace Hopper");
    // One word of the name in small letters is enough; the full name is tried next.
    library_model_calls::setSearchText(*model, "hopper");
    EXPECT_EQ(core_calls::photosModel(*model).visibleIndices(), (std::vector<int>{0, 1}));
    library_model_calls::setSearchText(*model, "grace hopper");
    EXPECT_EQ(core_calls::photosModel(*model).visibleIndices(), (std::vector<int>{0, 1}));
    // Clears the grid's filter, so the search of the whole library starts without it.
    library_model_calls::setSearchText(*model, "");
    core_calls::searchModel(*model).searchLibrary("Grace");
    auto shown = shownNames();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"a.png", "b.png"}));
}

// A group counts the photos its grid shows: faces of a photo taken out of the library stay in
// the index but in no group.
TEST_F(SearchTest, AGroupsCountIsThePhotosItsGridShows) {
    const std::string a = photo("a.png"), b = photo("b.png", 3), gone = photo("gone.png", 4);
    know({a, b, gone});
    SearchEntry e;
    e.faces = {{{0.4, 0.3, 0.1, 0.1}, encodePrint({0, 1}), std::nullopt}};
    for (const auto& k : {a, b, gone}) index.store(k, e);
    // Takes the photo out of the catalogue but leaves its index entry, whose face matches the
    // other two and would make the count 3.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& edit) { edit.known().erase(gone); });
    core_calls::searchModel(*model).groupFaces();
    scheduler.settle();
    ASSERT_EQ(library_model_calls::faceGroups(*model).size(), 1u);
    // A copy, because naming the group below replaces the model's list of groups.
    const FaceGroup group = library_model_calls::faceGroups(*model)[0];
    EXPECT_EQ(group.photoKeys().size(), 2u);
    core_calls::searchModel(*model).nameFaceGroup(group, "Ann");
    ASSERT_EQ(library_model_calls::faceGroups(*model).size(), 1u);
    // Naming makes the groups anew, and that path has to leave out the removed photo as well.
    EXPECT_EQ(library_model_calls::faceGroups(*model)[0].photoKeys().size(), 2u);
    core_calls::searchModel(*model).openFaceGroup(library_model_calls::faceGroups(*model)[0]);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(index.entry(gone));
}
