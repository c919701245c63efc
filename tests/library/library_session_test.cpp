/*
 * Checks how the photo source kept between launches is stored, judged and replaced.
 * sessionSourceData and sessionSource turn a source to text and back, sourceHasPhotos decides
 * whether it still has photos to show, and fallbackSource picks another when needed.
 * forgetOldTestChart takes one photo out of the catalogue, the disk and the stored session keys
 * together. The tests use real files in a temporary folder, because whether a file is there
 * decides most of the answers.
 */
#include "library/library_session.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;

namespace {

using k58::test::touch;
using k58::test::urlOf;

// Blank facts: these tests depend on a key being present in known, and on nothing the entry says.
KnownPhoto someFacts() { return KnownPhoto{Date{0}, std::nullopt, "", "", 0, false, false, 0}; }

}  // namespace

TEST(LibrarySession, TheSourceKeptInTheSessionReadsBack) {
    for (const LibrarySource& source : {LibrarySource::folder("/a/b"), LibrarySource::found("Faces", {"/x.jpg#copy-1"}),
                                        LibrarySource::all()})
        EXPECT_EQ(sessionSource(sessionSourceData(source)), source);
    // {"folder":"/a"} and [1] are well-formed JSON, so being parseable is not enough to be
    // accepted. Bad text must give an empty result and not an exception, which would fail the
    // test.
    for (const char* bad : {"", "not json", "{}", "{\"folder\":\"/a\"}", "[1]"}) EXPECT_FALSE(sessionSource(bad)) << bad;
}

TEST(LibrarySession, WhichStoredSourcesAreWorthOpening) {
    TempDir dir;
    touch(dir / "Here" / "a.jpg");
    fs::create_directories(dir / "Empty");
    // The folder "Gone" is not created, so gone is a valid path with nothing behind it.
    const std::string here = (dir / "Here" / "a.jpg").string(), gone = (dir / "Gone" / "b.jpg").string();
    LibraryData library;
    library.collections["Mixed"] = {gone, here};
    library.collections["Lost"] = {gone};
    LibraryData goneOnly;
    goneOnly.known[gone] = someFacts();
    // An offline copy does not make a photo worth opening at launch.
    touch(OfflineStore::picture(urlOf(gone)));
    // Differs from goneOnly by a single known photo that is on disk, so that entry alone turns the
    // answer for all() from false to true.
    LibraryData withHere = goneOnly;
    withHere.known[here] = someFacts();

    struct Case {
        const char* what;
        LibrarySource source;
        // A reference, so the three LibraryData locals have to outlive the cases.
        const LibraryData& library;
        bool worth;
    };
    // library has an empty known map, so the folder and file rows are decided by the disk alone. A
    // smart collection, a date and the picks are worth opening without a look: "Nope" is not
    // defined and no photo is dated 2020, yet both give true.
    const std::vector<Case> cases{
        {"a folder with photos", LibrarySource::folder((dir / "Here").string()), library, true},
        {"a folder without photos", LibrarySource::folder((dir / "Empty").string()), library, false},
        {"a folder that is gone", LibrarySource::folder((dir / "Gone").string()), library, false},
        {"files, one there as a copy", LibrarySource::files({gone, here + "#copy-2"}), library, true},
        {"files all gone", LibrarySource::files({gone}), library, false},
        {"no files", LibrarySource::files({}), library, false},
        {"a collection with one file there", LibrarySource::collection("Mixed"), library, true},
        {"a collection with none there", LibrarySource::collection("Lost"), library, false},
        {"a collection that does not exist", LibrarySource::collection("Nope"), library, false},
        {"all with only a photo that is gone", LibrarySource::all(), goneOnly, false},
        {"all with one photo there", LibrarySource::all(), withHere, true},
        {"a smart collection always", LibrarySource::smart("Nope"), library, true},
        {"a date always", LibrarySource::date("2020"), library, true},
        {"picks always", LibrarySource::picks(), library, true},
    };
    for (const Case& c : cases) EXPECT_EQ(sourceHasPhotos(c.source, c.library), c.worth) << c.what;
}

TEST(LibrarySession, TheFallbackIsARecentFolderWithPhotosThenAllPhotos) {
    TempDir dir;
    touch(dir / "Second" / "a.jpg");
    fs::create_directories(dir / "First");
    LibraryData library;
    // The first folder is missing and the second is empty, so the answer must come from the third:
    // the list is walked in order past entries without photos.
    library.recentFolders = {(dir / "Gone").string(), (dir / "First").string(), (dir / "Second").string()};
    EXPECT_EQ(fallbackSource(library), LibrarySource::folder((dir / "Second").string()));

    // Drops "Second", the one folder with a photo. known is still empty here, so all() is not
    // worth opening either and nothing is left to offer.
    library.recentFolders.pop_back();
    EXPECT_EQ(fallbackSource(library), std::nullopt);
    library.known[(dir / "Second" / "a.jpg").string()] = someFacts();
    EXPECT_EQ(fallbackSource(library), LibrarySource::all());
}

TEST(LibrarySession, TheOldTestChartIsForgottenEverywhere) {
    TempDir dir;
    const fs::path chart = supportDirectory() / oldTestChartName;
    // A real file, so that its removal can be checked at the end.
    touch(chart);
    const QUrl chartUrl = urlOf(chart);
    const std::string key = LibraryStore::key(chartUrl);
    EditSettings edit;
    edit.exposure = 1;
    EditStore::save(edit, chartUrl);
    const fs::path snapshots = fs::path(EditStore::file(chartUrl)).replace_extension(".snapshots.json");
    touch(snapshots);

    CatalogueStore store(dir / "Library.json", std::chrono::hours(1));
    // The chart's key goes into each part of the catalogue checked below, beside another photo
    // that has to survive. lastImport holds it twice, so removing just the first match would not
    // be enough.
    store.commit([&](CatalogueEdit& e) {
        e.known()[key] = someFacts();
        e.known()["/p/other.jpg"] = someFacts();
        e.setMeta(key, PhotoMeta{3, 0, {}, "", ""});
        e.setCollection("Mixed", {"/p/other.jpg", key});
        e.lastImport() = {key, "/p/other.jpg", key};
    });

    struct Case {
        const char* what;
        SessionKeys before, after;
    };
    const std::string onlyChart = sessionSourceData(LibrarySource::files({key}));
    const std::string folder = sessionSourceData(LibrarySource::folder("/p"));
    // The stored source decides first: when it is a list with no photo but the chart, both keys
    // are dropped, even an open photo that is still good. With any other source only an open photo
    // that is the chart is cleared.
    const std::vector<Case> cases{
        {"a list of only the chart goes with the open photo", {onlyChart, "/p/other.jpg"}, {}},
        {"an empty list goes too", {sessionSourceData(LibrarySource::files({})), std::nullopt}, {}},
        {"another source stays, the chart as the open photo goes", {folder, key}, {folder, std::nullopt}},
        {"another source and photo stay", {folder, "/p/other.jpg"}, {folder, "/p/other.jpg"}},
    };
    // All four calls share one store, so the later ones have to adjust the session keys even when
    // the catalogue no longer holds the chart.
    for (const Case& c : cases) EXPECT_EQ(forgetOldTestChart(store, c.before), c.after) << c.what;

    LibraryData after = store.copy();
    EXPECT_EQ(after.known.count(key), 0u);
    EXPECT_EQ(after.known.count("/p/other.jpg"), 1u);
    EXPECT_EQ(after.meta.count(key), 0u);
    EXPECT_EQ(after.collections.at("Mixed"), std::vector<std::string>{"/p/other.jpg"});
    EXPECT_EQ(after.lastImport, std::vector<std::string>{"/p/other.jpg"});
    EXPECT_FALSE(fs::exists(chart));
    EXPECT_FALSE(fs::exists(EditStore::file(chartUrl)));
    EXPECT_FALSE(fs::exists(snapshots));

    // Nothing left to forget: no commit.
    auto revision = store.revision();
    forgetOldTestChart(store, {});
    EXPECT_EQ(store.revision(), revision);
}
