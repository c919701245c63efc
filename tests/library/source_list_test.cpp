/*
 * Checks how a LibrarySource becomes the ordered list of photos shown for it. Most tests build a
 * Shoot on disk with a matching catalogue, take an EditedIndex snapshot, call sourcePhotos and
 * compare names, keys, the place where unchecked photos begin and the number of photos made so
 * far. Photos are stored as path strings, opened through URLs and turned back into strings by
 * LibraryStore::key, so many tests end by checking that both directions agree. The last ones cover
 * offline copies, recent folders and the storing of facts.
 */
#include "library/source_list.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/edited_index.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;

namespace source_list_test {
namespace {

using k58::test::touch;
using k58::test::urlOf;

// Goes through the file's URL, as the listing code's keys do, so catalogue entries written by the
// tests meet the keys worked out for the listed photos.
std::string keyOf(const fs::path& file) { return LibraryStore::key(urlOf(file)); }

// Date order and date filters look at the capture date alone, so everything else stays empty;
// std::nullopt makes an undated photo.
KnownPhoto takenAt(std::optional<Date> taken) {
    KnownPhoto k{Date{0}, taken, "", "", 0, false, false, 0};
    return k;
}

// Whether a list's keys are, in order, those of its photos (a list made of keys has them).
::testing::AssertionResult keysFit(const SourcePhotos& list) {
    // Compared first because the loop uses one index for both lists. Two empty lists pass, so a
    // caller that expects photos has to check for them itself.
    if (list.keys.size() != list.photos.size())
        return ::testing::AssertionFailure() << list.keys.size() << " keys for " << list.photos.size() << " photos";
    for (std::size_t i = 0; i < list.keys.size(); ++i) {
        // A copy of its own, so its key is worked out afresh rather than remembered.
        QUrl fresh = list.photos[i].url;
        // QUrl shares its data between copies until one is written to; setting the fragment to
        // what it already is forces the separate copy without changing the URL.
        fresh.setFragment(fresh.fragment());
        // Both the fresh key and the one asked of the listed photo itself must equal the handed-on
        // key, so a wrong remembered key shows up too.
        if (list.keys[i] != LibraryStore::key(fresh) || LibraryStore::key(list.photos[i].url) != list.keys[i])
            return ::testing::AssertionFailure() << "key " << list.keys[i] << " for " << LibraryStore::key(fresh);
    }
    return ::testing::AssertionSuccess();
}

// These are the names as shown, where a copy carries its number plus one: "#copy-2" of c.jpg reads
// "c.jpg (3)".
std::vector<std::string> names(const std::vector<PhotoItem>& photos) {
    std::vector<std::string> out;
    for (const auto& p : photos) out.push_back(p.name());
    return out;
}

// A shoot of five photos in one folder, known to the catalogue with capture dates, one of
// them gone from the disk with an offline copy and one gone without.
struct Shoot {
    TempDir dir;
    fs::path folder = dir / "Shoot";
    LibraryData library;

    Shoot() {
        // The files offline.jpg and gone.jpg are never created in the folder; they exist as
        // catalogue entries only.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) touch(folder / name);
        // Two minutes apart on either side of midnight in local time, so a month that ends too
        // early or too late lists the wrong one of the two.
        const Date may31 = *Date::fromLocal(2024, 5, 31, 23, 59);
        const Date june1 = *Date::fromLocal(2024, 6, 1, 0, 1);
        const Date march = *Date::fromLocal(2023, 3, 14, 12);
        library.known[keyOf(folder / "a.jpg")] = takenAt(june1);
        library.known[keyOf(folder / "b.jpg")] = takenAt(may31);
        library.known[keyOf(folder / "c.jpg")] = takenAt(std::nullopt);
        library.known[keyOf(folder / "offline.jpg")] = takenAt(march);
        library.known[keyOf(folder / "gone.jpg")] = takenAt(march);
        // This copy is the one thing that sets offline.jpg apart from gone.jpg, which has the same
        // date and is missing from the disk as well.
        touch(OfflineStore::picture(urlOf(folder / "offline.jpg")));
        library.meta[keyOf(folder / "b.jpg")] = PhotoMeta{0, 1, {}, "", ""};
        // Marked as a pick so that the list of picks has a missing photo to drop.
        library.meta[keyOf(folder / "gone.jpg")] = PhotoMeta{0, 1, {}, "", ""};
        // Neither name order nor date order, both of which would put a.jpg before c.jpg; a list
        // that sorts its collection is caught.
        library.collections["Best"] = {keyOf(folder / "c.jpg"), keyOf(folder / "gone.jpg"), keyOf(folder / "a.jpg")};
        SmartRules recent;
        // Lets a.jpg and b.jpg through; the photos of March 2023 are too old, and c.jpg has no
        // date to compare.
        recent.takenAfter = *Date::fromLocal(2024, 1, 1);
        library.smart["2024"] = recent;
        // The older b.jpg comes first, so sorting by date would show, and the second key is a
        // virtual copy whose file is a.jpg.
        library.lastImport = {keyOf(folder / "b.jpg"), keyOf(folder / "a.jpg") + "#copy-2"};
    }
};

}  // namespace

TEST(SourceList, DateOrderIsNewestFirstUndatedLastAndTiesByComposedKey) {
    LibraryData library;
    // One date shared by three photos leaves their order to the keys.
    const Date day{700000000};
    // The same name spelled composed and decomposed sorts by its composed form.
    library.known["/p/b.jpg"] = takenAt(day);
    library.known["/p/\u00E9.jpg"] = takenAt(day);                    // é composed
    // Composed, this name is "éa.jpg" and follows "é.jpg", since '.' sorts before 'a'. Compared
    // byte by byte as written, its plain "e" would put it ahead.
    library.known["/p/e\u0301a.jpg"] = takenAt(day);                  // é decomposed, then "a"
    library.known["/p/a.jpg"] = takenAt(Date{800000000});
    library.known["/p/undated.jpg"] = takenAt(std::nullopt);
    // unknown.jpg has no catalogue entry and is treated like an undated photo; the two then tie
    // and go by key, "und" before "unk".
    auto sorted = sortedByDate({"/p/unknown.jpg", "/p/undated.jpg", "/p/\u00E9.jpg", "/p/b.jpg", "/p/e\u0301a.jpg", "/p/a.jpg"},
                               library);
    EXPECT_EQ(sorted, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/\u00E9.jpg", "/p/e\u0301a.jpg",
                                                "/p/undated.jpg", "/p/unknown.jpg"}));
}

TEST(SourceList, EachSourceListsItsPhotos) {
    Shoot s;
    // Saved before the snapshot on the next line is taken, so that the snapshot can contain it.
    EditStore::save([] { EditSettings e; e.exposure = 1; return e; }(), urlOf(s.folder / "c.jpg"));
    EditedIndex edited = EditedIndex::snapshot();
    struct Case {
        const char* what;
        LibrarySource source;
        std::vector<std::string> listed;
    };
    // A missing photo stays if it has an offline copy: offline.jpg is in the list of all photos,
    // while gone.jpg drops out of the collection, the picks and the files. The folder that is
    // there lists what is on the disk, so offline.jpg does not appear in it. Years, months and
    // days are sorted newest first, whereas files, collections and the last import keep their
    // stored order.
    const std::vector<Case> cases{
        {"a folder in file-manager order, not filtered", LibrarySource::folder(s.folder.string()), {"a.jpg", "b.jpg", "c.jpg"}},
        {"files in their order, a copy number read, an unreadable one the photo, missing dropped",
         LibrarySource::files({(s.folder / "c.jpg").string() + "#copy-2", (s.folder / "gone.jpg").string(),
                               (s.folder / "a.jpg").string() + "#copy-x", (s.folder / "offline.jpg").string()}),
         {"c.jpg (3)", "a.jpg", "offline.jpg"}},
        {"a collection in its stored order", LibrarySource::collection("Best"), {"c.jpg", "a.jpg"}},
        {"a collection that does not exist", LibrarySource::collection("Nope"), {}},
        {"all, newest first, undated last, offline copy kept", LibrarySource::all(),
         {"a.jpg", "b.jpg", "offline.jpg", "c.jpg"}},
        {"a month holds its last minute", LibrarySource::date("2024-05"), {"b.jpg"}},
        {"a year", LibrarySource::date("2024"), {"a.jpg", "b.jpg"}},
        {"a day", LibrarySource::date("2024-06-01"), {"a.jpg"}},
        {"edited by edit file", LibrarySource::edited(), {"c.jpg"}},
        {"picks, gone ones dropped", LibrarySource::picks(), {"b.jpg"}},
        {"the last import in its order", LibrarySource::lastImport(), {"b.jpg", "a.jpg (3)"}},
        {"a smart collection by its rules", LibrarySource::smart("2024"), {"a.jpg", "b.jpg"}},
        {"found photos", LibrarySource::found("Similar", {(s.folder / "b.jpg").string()}), {"b.jpg"}},
    };
    for (const Case& c : cases) {
        auto list = sourcePhotos(c.source, s.library, edited);
        ASSERT_TRUE(list) << c.what;
        EXPECT_EQ(names(list->photos), c.listed) << c.what;
        // A toast is for a folder that cannot be reached; an empty or shortened list does not
        // bring one.
        EXPECT_FALSE(list->toast) << c.what;
    }
    // A smart collection whose rules are gone opens nothing at all.
    EXPECT_FALSE(sourcePhotos(LibrarySource::smart("Gone"), s.library, edited));
}

TEST(SourceList, FoundPhotosAreCheckedUnderTheFileTheirPathNames) {
    // Each name is there once and gone once: the check reads the same file the photo opens.
    TempDir dir;
    const fs::path folder = dir / "Found";
    struct Case {
        std::string name;     // as written under the folder
        std::string suffix;   // after the stored path
        std::string listed;
    };
    // In a URL '%', '?' and '#' have meanings of their own, so a path taken over without escaping
    // would name another file. Only a "#copy-" mark at the end is split off: "a#b.jpg#copy-2" is
    // copy 2 of "a#b.jpg", shown as "a#b.jpg (3)", and a mark without a number falls back to the
    // photo.
    const Case cases[] = {
        {"plain.jpg", "", "plain.jpg"},
        {"100% sure.jpg", "", "100% sure.jpg"},
        {"what?.jpg", "", "what?.jpg"},
        {"a#b.jpg", "", "a#b.jpg"},
        {"a#b.jpg", "#copy-2", "a#b.jpg (3)"},
        {"d\u00E9j\u00E0.jpg", "", "d\u00E9j\u00E0.jpg"},
        {"sub/./dot.jpg", "", "dot.jpg"},
        {"sub/../up.jpg", "", "up.jpg"},
        {"copy.jpg", "#copy-x", "copy.jpg"},
    };
    std::vector<std::string> stored, listed;
    // The file system follows "sub/.." only through a folder that exists, so sub is made before
    // any case needs it.
    touch(folder / "sub" / "keep");
    for (const Case& c : cases) {
        touch(folder / fs::path(c.name));
        stored.push_back((folder / c.name).string() + c.suffix);
        // Nothing is created under the "gone-" name, so this entry has to drop out while its
        // neighbours keep their order.
        stored.push_back((folder / ("gone-" + c.name)).string() + c.suffix);
        listed.push_back(c.listed);
    }
    // The catalogue is empty here: found photos are listed from their paths alone.
    auto list = sourcePhotos(LibrarySource::found("Like it", stored), {}, EditedIndex::snapshot());
    ASSERT_TRUE(list);
    EXPECT_EQ(names(list->photos), listed);
    EXPECT_TRUE(keysFit(*list));
}

TEST(SourceList, ListsOfStoredPhotosCarryTheKeysOfThePhotosKept) {
    Shoot s;
    EditedIndex edited = EditedIndex::snapshot();
    const LibrarySource sources[] = {
        LibrarySource::files({(s.folder / "c.jpg").string() + "#copy-2", (s.folder / "gone.jpg").string(),
                              (s.folder / "a.jpg").string() + "#copy-x", (s.folder / "offline.jpg").string(),
                              (s.folder / "sub" / ".." / "b.jpg").string()}),
        LibrarySource::collection("Best"), LibrarySource::all(), LibrarySource::date("2024"),
        LibrarySource::picks(), LibrarySource::lastImport(), LibrarySource::smart("2024"),
        LibrarySource::found("Similar", {(s.folder / "gone.jpg").string(), (s.folder / "b.jpg").string()}),
    };
    for (const LibrarySource& source : sources) {
        auto list = sourcePhotos(source, s.library, edited);
        ASSERT_TRUE(list) << source.title();
        // keysFit accepts an empty list, so without this line a source that listed nothing would
        // pass.
        EXPECT_FALSE(list->photos.empty()) << source.title();
        EXPECT_TRUE(keysFit(*list)) << source.title();
    }
}

TEST(SourceList, ALongListAsksAboutItsFirstFilesAndLeavesTheRestToBeSortedOut) {
    Shoot s;
    EditedIndex edited = EditedIndex::snapshot();
    auto at = [&](const char* name) { return (s.folder / name).string(); };
    const std::vector<std::string> stored{at("a.jpg"), at("gone.jpg"), at("b.jpg"), at("gone.jpg"), at("offline.jpg"), at("c.jpg")};
    struct Case {
        std::size_t checkFirst;
        std::vector<std::string> listed;
        // A position in the resulting list, not in the stored paths; empty when every file was
        // asked about.
        std::optional<std::size_t> unchecked;
    };
    // With 2, a.jpg and gone.jpg are asked about and the latter is dropped, so one photo is listed
    // before the unchecked rest begins at 1, and the second gone.jpg is still shown. With 3, b.jpg
    // is kept as well and the rest begins at 2. With 6, the whole list has been covered.
    const Case cases[] = {
        {100, {"a.jpg", "b.jpg", "offline.jpg", "c.jpg"}, std::nullopt},
        {6, {"a.jpg", "b.jpg", "offline.jpg", "c.jpg"}, std::nullopt},
        {2, {"a.jpg", "b.jpg", "gone.jpg", "offline.jpg", "c.jpg"}, 1},
        {3, {"a.jpg", "b.jpg", "gone.jpg", "offline.jpg", "c.jpg"}, 2},
    };
    for (const Case& c : cases) {
        auto list = sourcePhotos(LibrarySource::found("Long", stored), s.library, edited, probe::defaultBudget, c.checkFirst);
        ASSERT_TRUE(list) << c.checkFirst;
        EXPECT_EQ(names(list->photos), c.listed) << c.checkFirst;
        EXPECT_EQ(list->unchecked, c.unchecked) << c.checkFirst;
        EXPECT_TRUE(keysFit(*list)) << c.checkFirst;
    }
    // The rest sorted out: the missing photo without an offline copy, not the one with it.
    std::vector<QUrl> rest;
    for (const char* name : {"b.jpg", "gone.jpg", "offline.jpg", "gone.jpg", "c.jpg"}) rest.push_back(urlOf(s.folder / name));
    // A virtual copy has no file of its own, so it is as unreachable as the photo it belongs to
    // and is reported at its own position, 5.
    rest.push_back(withCopy(urlOf(s.folder / "gone.jpg"), 2));
    EXPECT_EQ(unreachable(rest), (std::vector<std::size_t>{1, 3, 5}));
    EXPECT_TRUE(unreachable({}).empty());
    // None of the first there: the whole list is asked about at once.
    auto gone = sourcePhotos(LibrarySource::found("Gone", {at("gone.jpg"), at("gone.jpg"), at("gone.jpg"), at("c.jpg")}), s.library,
                             edited, probe::defaultBudget, 2);
    ASSERT_TRUE(gone);
    EXPECT_EQ(names(gone->photos), std::vector<std::string>{"c.jpg"});
    EXPECT_FALSE(gone->unchecked);
}

TEST(SourceList, AFoundListOfPlainPathsAllKeptHandsOnItsOwnPathsAsItsKeys) {
    Shoot s;
    EditedIndex edited = EditedIndex::snapshot();
    auto at = [&](const char* name) { return (s.folder / name).string(); };
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::size_t checkFirst;
        bool shared;  // the keys are the source's own paths
    };
    // Sharing needs one key for each stored path. Leaving out a photo breaks that; a copy mark
    // rules it out as well, although no photo is dropped. In the second case gone.jpg lies past
    // the first two, so it is not asked about, stays listed and does not prevent sharing.
    const Case cases[] = {
        {"every photo there", {at("a.jpg"), at("b.jpg"), at("c.jpg")}, 100, true},
        {"the rest listed unchecked", {at("a.jpg"), at("b.jpg"), at("gone.jpg")}, 2, true},
        {"a photo left out", {at("a.jpg"), at("gone.jpg"), at("c.jpg")}, 100, false},
        {"a copy's key", {at("a.jpg"), at("c.jpg") + std::string("#copy-2")}, 100, false},
    };
    for (const Case& c : cases) {
        const LibrarySource source = LibrarySource::found("Found", c.stored);
        auto list = sourcePhotos(source, s.library, edited, probe::defaultBudget, c.checkFirst);
        ASSERT_TRUE(list) << c.what;
        EXPECT_EQ(list->keys.shared() == source.paths.shared(), c.shared) << c.what;
        EXPECT_TRUE(keysFit(*list)) << c.what;
    }
}

TEST(SourceList, ALongFoundListMakesItsUncheckedPlainPhotosOnlyWhenAskedFor) {
    Shoot s;
    EditedIndex edited = EditedIndex::snapshot();
    auto at = [&](const char* name) { return (s.folder / name).string(); };
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::size_t checkFirst;
        std::size_t made;  // photos made with the list
    };
    // In the second case a.jpg is made because it is asked about, and the three plain paths after
    // it wait. In the third, the copy and the path with ".." are made along with a.jpg, which
    // gives 3. In the last, the first file is missing, so all four are asked about and the two
    // that remain, offline.jpg and c.jpg, are made.
    const Case cases[] = {
        {"every file asked about", {at("a.jpg"), at("b.jpg"), at("c.jpg")}, 100, 3},
        {"plain paths past the first", {at("a.jpg"), at("b.jpg"), at("c.jpg"), at("a.jpg")}, 1, 1},
        {"a copy and a path to be cleaned are made at once",
         {at("a.jpg"), at("b.jpg"), at("c.jpg") + std::string("#copy-2"), (s.folder / "x" / ".." / "b.jpg").string(), at("c.jpg")},
         1, 3},
        {"none of the first there: every one asked about, the rest's offline copies too",
         {at("gone.jpg"), at("offline.jpg"), at("gone.jpg"), at("c.jpg")}, 1, 2},
    };
    for (const Case& c : cases) {
        auto list = sourcePhotos(LibrarySource::found("Found", c.stored), s.library, edited, probe::defaultBudget, c.checkFirst);
        ASSERT_TRUE(list) << c.what;
        // Has to come before any photo is read, because reading one makes it and raises the count.
        EXPECT_EQ(list->photos.madeCount(), c.made) << c.what;
        // Whatever was made, and when, each photo is the stored path's.
        std::vector<QUrl> expected;
        for (const auto& stored : c.stored)
            if (stored != at("gone.jpg")) expected.push_back(storedPhotoUrl(stored));
        ASSERT_EQ(list->photos.size(), expected.size()) << c.what;
        const std::size_t last = expected.size() - 1;
        // The last photo is asked for on its own before urls() goes through them all, so both ways
        // of making a photo are exercised.
        EXPECT_EQ(list->photos[last].url, expected[last]) << c.what;
        EXPECT_EQ(list->photos.urls(), expected) << c.what;
        EXPECT_EQ(list->photos.madeCount(), expected.size()) << c.what;
        EXPECT_TRUE(keysFit(*list)) << c.what;
    }
}

// A found list whose maker knows its paths plain lists what reading them through lists: the
// same photos, the same keys handed on, the same unchecked rest; of its photos only those
// whose offline copies were looked for are made with it, the rest as they are asked for.
TEST(SourceList, AFoundListKnownPlainListsWhatReadingItsPathsThroughLists) {
    Shoot s;
    EditedIndex edited = EditedIndex::snapshot();
    auto at = [&](const char* name) { return (s.folder / name).string(); };
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::size_t checkFirst;
        std::size_t made;  // photos made with the list: those kept for their offline copies
    };
    // The same three files that cost three photos when their paths are read through cost none
    // here. One photo is made for offline.jpg in the fifth case; in the last, where the first file
    // is missing, both photos that remain are made.
    const Case cases[] = {
        {"every file asked about", {at("a.jpg"), at("b.jpg"), at("c.jpg")}, 100, 0},
        {"the rest listed unchecked", {at("a.jpg"), at("b.jpg"), at("gone.jpg"), at("c.jpg")}, 2, 0},
        {"one asked about", {at("c.jpg"), at("a.jpg"), at("b.jpg"), at("a.jpg")}, 1, 0},
        {"a photo left out among the first", {at("a.jpg"), at("gone.jpg"), at("c.jpg")}, 2, 0},
        {"an offline copy among the first", {at("a.jpg"), at("offline.jpg"), at("c.jpg")}, 100, 1},
        {"none of the first there: the rest's offline copies looked for too",
         {at("gone.jpg"), at("offline.jpg"), at("gone.jpg"), at("c.jpg")}, 1, 2},
    };
    for (const Case& c : cases) {
        const LibrarySource read = LibrarySource::found("Found", c.stored);
        const LibrarySource known = LibrarySource::found("Found", SharedPaths::plain(c.stored));
        ASSERT_TRUE(known.paths.knownPlain()) << c.what;
        // Knowing the paths to be plain is not part of a source's identity: two sources with the
        // same title and paths are equal either way.
        EXPECT_EQ(known, read) << c.what;
        auto readList = sourcePhotos(read, s.library, edited, probe::defaultBudget, c.checkFirst);
        auto knownList = sourcePhotos(known, s.library, edited, probe::defaultBudget, c.checkFirst);
        ASSERT_TRUE(readList && knownList) << c.what;
        EXPECT_EQ(knownList->photos.madeCount(), c.made) << c.what;
        EXPECT_EQ(knownList->unchecked, readList->unchecked) << c.what;
        EXPECT_EQ(knownList->keys, readList->keys.get()) << c.what;
        // Whether the keys are shared must agree too, since equal texts alone would hide a
        // needless copy of the list.
        EXPECT_EQ(knownList->keys.shared() == known.paths.shared(), readList->keys.shared() == read.paths.shared()) << c.what;
        EXPECT_EQ(knownList->photos.urls(), readList->photos.urls()) << c.what;
        EXPECT_TRUE(keysFit(*knownList)) << c.what;
    }
    // An empty list does not count as known plain, nor does one made from an ordinary vector, even
    // if its only path is plain; it has to be declared so.
    EXPECT_FALSE(SharedPaths::plain({}).knownPlain());
    EXPECT_FALSE(SharedPaths(std::vector<std::string>{at("a.jpg")}).knownPlain());
}

// What a plain path is: one its URL gives back unchanged, its own key.
TEST(SourceList, APlainStoredPathIsOneItsUrlGivesBack) {
    // A dot segment counts only as a whole segment, so ".hidden.jpg" and "a..b.jpg" are plain
    // while "/photos/.." is not. A space is allowed; a tab, a non-ASCII letter, a copy mark, a
    // doubled or final slash and a missing first slash are not.
    const std::pair<const char*, bool> cases[] = {
        {"/photos/a/DSC1.jpg", true},   {"/a", true},
        {"/photos/a/", false},          {"/", false},
        {"", false},                    {"photos/a.jpg", false},
        {"/photos//a.jpg", false},      {"/photos/./a.jpg", false},
        {"/photos/../a.jpg", false},    {"/photos/..", false},
        {"/photos/.hidden.jpg", true},  {"/photos/a..b.jpg", true},
        {"/photos/a.jpg#copy-2", false}, {"/photos/caf\xC3\xA9.jpg", false},
        {"/photos/a\tb.jpg", false},    {"/photos/a b.jpg", true},
    };
    for (const auto& [path, plain] : cases) {
        EXPECT_EQ(plainStoredPath(path), plain) << path;
        // This is what lets a plain path be handed on as its photo's key without going through a
        // URL.
        if (plain) { EXPECT_EQ(LibraryStore::key(storedPhotoUrl(path)), path) << path; }
    }
}

TEST(SourceList, APhotoOfAListOfKeysIsMadeOnceWhicheverThreadsAskForIt) {
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back("/photos/shoot/IMG_" + std::to_string(i) + ".JPG");
    // One slot for each key; a slot whose URL is empty stands for a photo not made yet, so only
    // number 7 counts as made at first.
    std::vector<PhotoItem> made(keys.size());
    made[7].url = storedPhotoUrl(keys[7]);
    const PhotoList list = PhotoList::ofKeys(std::make_shared<const std::vector<std::string>>(keys), made);
    ASSERT_EQ(list.size(), keys.size());
    EXPECT_EQ(list.madeCount(), 1u);
    EXPECT_EQ(list[7].url, made[7].url);
    EXPECT_EQ(list.madeCount(), 1u);
    // Four threads each ask for every photo, from both ends and through the whole list at once.
    std::vector<std::vector<const void*>> seen(4, std::vector<const void*>(keys.size()));
    std::vector<std::thread> askers;
    for (std::size_t t = 0; t < seen.size(); ++t)
        askers.emplace_back([&, t] {
            if (t == 3) {
                // The last thread asks for the whole list in one go while the others ask photo by
                // photo, so the two ways of making photos run against each other.
                const std::vector<PhotoItem>& all = list.items();
                for (std::size_t i = 0; i < all.size(); ++i) seen[t][i] = const_cast<QUrl&>(all[i].url).data_ptr();
                return;
            }
            for (std::size_t k = 0; k < keys.size(); ++k) {
                // Thread 1 runs backwards from the last photo and threads 0 and 2 forwards, so
                // they meet in the middle and also compete for the same photos.
                const std::size_t i = t % 2 ? keys.size() - 1 - k : k;
                seen[t][i] = const_cast<QUrl&>(list[i].url).data_ptr();
            }
        });
    // The rows may be read only after every thread has ended.
    for (auto& t : askers) t.join();
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]) << t;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(list[i].url, storedPhotoUrl(keys[i])) << i;
        ASSERT_EQ(LibraryStore::key(list[i].url), keys[i]) << i;
    }
    // A copy shares what was made; a list of the same photos made whole is equal to it.
    const PhotoList copy = list;
    EXPECT_EQ(&copy[5], &list[5]);
    std::vector<PhotoItem> whole;
    for (const auto& key : keys) whole.push_back(PhotoItem{storedPhotoUrl(key)});
    EXPECT_EQ(PhotoList(whole), list);
    // One photo fewer, with all the others the same, must already make the lists unequal.
    whole.pop_back();
    EXPECT_NE(PhotoList(whole), list);
}

TEST(SourceList, AFolderThatIsNotThereShowsItsOfflineCopies) {
    Shoot s;
    EditedIndex edited = EditedIndex::snapshot();
    // Takes a.jpg, b.jpg and c.jpg away with the folder, and they have no offline copies. The copy
    // of offline.jpg is kept elsewhere and survives.
    fs::remove_all(s.folder);
    auto list = sourcePhotos(LibrarySource::folder(s.folder.string()), s.library, edited);
    ASSERT_TRUE(list);
    EXPECT_EQ(names(list->photos), std::vector<std::string>{"offline.jpg"});
    EXPECT_EQ(list->toast, "\u201CShoot\u201D isn't connected: showing its offline copies");

    // Without offline copies it lists nothing, which presents as the empty message.
    fs::remove(OfflineStore::picture(urlOf(s.folder / "offline.jpg")));
    list = sourcePhotos(LibrarySource::folder(s.folder.string()), s.library, edited);
    EXPECT_TRUE(list->photos.empty());
    EXPECT_FALSE(list->toast);
    // The message is worked out from the source alone, so an empty folder names itself while the
    // whole library gives advice.
    EXPECT_EQ(emptySourceMessage(LibrarySource::folder(s.folder.string())), "Nothing in \u201CShoot\u201D.");
    EXPECT_EQ(emptySourceMessage(LibrarySource::all()), "No photos in the library yet. Open a folder or import a card.");
}

TEST(SourceList, OfflinePhotosAreTheFolderOwnFilesWithCopies) {
    LibraryData library;
    // Both "/tmp" and "/private/tmp" stand for the same folder. The others must stay out: a file
    // in a subfolder, a virtual copy, a folder whose name merely begins the same way, and a photo
    // without an offline copy.
    for (const char* key : {"/tmp/shoot/IMG_10.jpg", "/private/tmp/shoot/IMG_2.jpg", "/tmp/shoot/sub/c.jpg",
                            "/tmp/shoot/IMG_2.jpg#copy-1", "/tmp/shootings/d.jpg", "/tmp/shoot/nocopy.jpg"}) {
        library.known[key] = takenAt(std::nullopt);
        // Wrapped in a string_view because comparing two char pointers would compare addresses,
        // not text.
        if (std::string_view(key) != "/tmp/shoot/nocopy.jpg")
            touch(OfflineStore::picture(LibraryStore::url(key)));
    }
    std::vector<QString> paths;
    for (const QUrl& url : offlinePhotos("/tmp/shoot", library)) paths.push_back(url.toLocalFile());
    // Numbers in names are compared as numbers, so 2 comes before 10, where plain text order would
    // put "IMG_10" first.
    EXPECT_EQ(paths, (std::vector<QString>{"/private/tmp/shoot/IMG_2.jpg", "/tmp/shoot/IMG_10.jpg"}));
    EXPECT_EQ(offlinePhotos("/private/tmp/shoot/", library).size(), 2u);
}

TEST(SourceList, RecentFoldersKeepTwelveWithoutDuplicates) {
    TempDir dir;
    CatalogueStore store(dir / "Library.json", std::chrono::hours(1));
    // Thirteen folders are one too many, so /f1 falls out and /f2 to /f13 remain. Remembering /f5
    // again then moves it to the front, ahead of /f13, and the count stays at twelve.
    for (int i = 1; i <= 13; ++i) rememberFolder(store, "/f" + std::to_string(i));
    rememberFolder(store, "/f5");
    auto recent = store.read([](const LibraryData& d) { return d.recentFolders; });
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent.front(), "/f5");
    EXPECT_EQ(recent[1], "/f13");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/f5"), 1);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/f1"), 0);  // the oldest went
}

TEST(SourceList, FactsOfNewPhotosAreStoredOnceAndFirstReadingWins) {
    TempDir dir;
    CatalogueStore store(dir / "Library.json", std::chrono::hours(1));
    storeFacts(store, {{"/p/a.jpg", takenAt(Date{1})}});
    // Mixes a known photo with a new one: a.jpg keeps its first date, 1, and must not prevent
    // b.jpg from being stored in the same call.
    storeFacts(store, {{"/p/a.jpg", takenAt(Date{2})}, {"/p/b.jpg", takenAt(Date{3})}});
    auto known = store.read([](const LibraryData& d) { return d.known; });
    EXPECT_EQ(known.size(), 2u);
    EXPECT_EQ(known.at("/p/a.jpg").taken, Date{1});
}
}  // namespace source_list_test
