#include "import/import_settings.h"
#include "import/importer.h"

#include "platform/defaults_store.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace k58 {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

std::set<std::string> signaturesOf(const ImportPlan& plan) { return {plan.signatures.begin(), plan.signatures.end()}; }

std::vector<fs::path> dests(const ImportPlan& plan) {
    std::vector<fs::path> out;
    for (const auto& p : plan.pairs) out.push_back(p.second);
    return out;
}

void storeJson(DefaultsStore& d, const std::string& json) { d.set("importSettings", DefaultsData(json.begin(), json.end())); }

TEST(ImportSettings, StrictRecordWithDefaultsForAnythingWrong) {
    TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    EXPECT_EQ(ImportSettings::load(defaults), ImportSettings());
    ImportSettings s;
    s.destination = "/photos";
    s.folders = ImportFolders::byYearAndDate;
    s.naming = ImportNaming::dateSequence;
    s.backup = "/backup";
    s.skipDuplicates = false;
    s.lookID = "golden-hour-400";
    s.presetID = Uuid::random();
    s.save(defaults);
    EXPECT_EQ(ImportSettings::load(defaults), s);
    EXPECT_EQ(ImportSettings::load(defaults).presetID->text(), s.presetID->text());

    for (const char* bad : {R"({"destination":"/x","folders":"byDate","naming":"keep"})",          // no skipDuplicates
                            R"({"destination":"/x","folders":"byDay","naming":"keep","skipDuplicates":true})",
                            R"({"destination":5,"folders":"byDate","naming":"keep","skipDuplicates":true})", "not json"}) {
        storeJson(defaults, bad);
        EXPECT_EQ(ImportSettings::load(defaults), ImportSettings()) << bad;
    }
    storeJson(defaults, R"({"destination":"/x","folders":"none","naming":"dateName","skipDuplicates":true,"extra":1})");
    EXPECT_EQ(ImportSettings::load(defaults).destination, "/x");
    EXPECT_STREQ(title(ImportFolders::byYearAndDate), "2026 / 2026-11-30");
    EXPECT_STREQ(title(ImportNaming::dateName), "2026-11-30_DSC01234");
}

// A card's folders from an old system may have names that are no UTF-8 text; the settings are
// JSON, so such a destination or backup is kept as its file URL and read back to its bytes.
TEST(ImportSettings, FoldersWhoseNamesAreNotUtf8AreSavedAndReadBack) {
    TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    for (const char* folder : {"/photos/d\xE9p\xF4t", "/photos/d\xC3\xA9p\xC3\xB4t"}) {
        ImportSettings s;
        s.destination = std::string(folder) + "/in";
        s.backup = std::string(folder) + "/copies";
        ASSERT_NO_THROW(s.save(defaults)) << folder;
        const ImportSettings back = ImportSettings::load(defaults);
        EXPECT_EQ(back.destination, s.destination) << folder;
        EXPECT_EQ(back.backup, s.backup) << folder;
    }
    // A UTF-8 folder is stored as itself, as ever.
    const auto data = defaults.data("importSettings");
    ASSERT_TRUE(data);
    const std::string stored(data->begin(), data->end());
    EXPECT_NE(stored.find("\"backup\":\"/photos/d\xC3\xA9p\xC3\xB4t/copies\""), std::string::npos) << stored;
}

TEST(ImportSettings, StoredTextsWriteBackByteForByte) {
    for (const char* text : {
             R"({"destination":"/x","folders":"none","naming":"dateName","skipDuplicates":true})",
             R"({"backup":"/backup","destination":"/photos","folders":"byYearAndDate","lookID":"golden-hour-400","naming":"dateSequence","presetID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","skipDuplicates":false})",
         })
        EXPECT_EQ(toJson(importSettingsFromJson(nlohmann::json::parse(text))).dump(), text);
}

TEST(Importer, CardsAreVolumesWithDCIMAndScanningSkipsHiddenAndUnknownFiles) {
    TempDir dir;
    fs::create_directories(dir / "card/DCIM");
    fs::create_directories(dir / "disk");
    EXPECT_EQ(Importer::cards({dir / "card", dir / "disk", dir / "gone"}), std::vector<fs::path>{dir / "card"});

    const fs::path dcim = dir / "card/DCIM";
    for (const char* name : {"100CANON/IMG_10.JPG", "100CANON/IMG_2.JPG", "100CANON/.hidden.jpg", ".trash/x.jpg",
                             "100CANON/noext", "100CANON/notes.txt", "101CANON/a.ARW", "101CANON/clip.MP4"})
        writeFileAtomically(dcim / name, "bytes");
    EXPECT_EQ(Importer::scan(dir / "card"),
              (std::vector<fs::path>{dcim / "100CANON/IMG_2.JPG", dcim / "100CANON/IMG_10.JPG", dcim / "101CANON/a.ARW",
                                     dcim / "101CANON/clip.MP4"}));
    EXPECT_TRUE(Importer::scan(dir / "missing").empty());
}

// A drive that has been in Windows or on a Synology NAS holds folders of files that are not the
// user's photos: deleted ones under new names, a set of thumbnails per photo, snapshots; a Sony
// card holds a thumbnail JPEG per clip.
TEST(Importer, ScanningLeavesOutTheFoldersOtherSystemsKeepOnADrive) {
    TempDir dir;
    const fs::path drive = dir / "drive";
    for (const char* name : {"Shoot/IMG_1.JPG", "$RECYCLE.BIN/S-1-5-21/$RA1B2C3.JPG", "RECYCLER/Dc1.jpg",
                             "System Volume Information/x.jpg", "Shoot/@eaDir/IMG_1.JPG/SYNOPHOTO_THUMB_XL.jpg",
                             "#recycle/IMG_0.JPG", "#snapshot/GMT+00-2026.12.01/Shoot/IMG_1.JPG",
                             "$Recycle.Bin/old.jpg", "eaDir/IMG_2.JPG", "recycle/IMG_3.JPG",
                             "PRIVATE/M4ROOT/CLIP/C0001.MP4", "PRIVATE/M4ROOT/THMBNL/C0001T01.JPG", "THMBNL/IMG_4.JPG"})
        writeFileAtomically(drive / name, "bytes");
    // A file so named is kept: only folders hold what is not the user's.
    writeFileAtomically(drive / "Shoot/@eaDir.jpg", "bytes");
    EXPECT_EQ(Importer::scan(drive),
              (std::vector<fs::path>{drive / "eaDir/IMG_2.JPG", drive / "PRIVATE/M4ROOT/CLIP/C0001.MP4",
                                     drive / "recycle/IMG_3.JPG", drive / "Shoot/@eaDir.jpg", drive / "Shoot/IMG_1.JPG",
                                     drive / "THMBNL/IMG_4.JPG"}));
}

// A card as a Mac or Windows leaves it, with a camera's own small files beside the photos, and
// links that loop, lead nowhere or lead out of the card.
TEST(Importer, ScanningPassesOverWhatOtherDevicesLeaveAndLinksThatLoop) {
    TempDir dir;
    const fs::path card = dir / "card", dcim = card / "DCIM/100APPLE";
    for (const char* name : {"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/._IMG_0001.JPG", ".Trashes/501/IMG_9.JPG",
                             ".Spotlight-V100/Store-V2/x.jpg", ".fseventsd/0001", "DCIM/Thumbs.db", "DCIM/desktop.ini",
                             "System Volume Information/IndexerVolumeGuid", "DCIM/100APPLE/IMG_0002.HEIC",
                             "DCIM/100APPLE/IMG_0002.MOV", "DCIM/100APPLE/IMG_0002.AAE", "DCIM/100GOPRO/GX010001.MP4",
                             "DCIM/100GOPRO/GX010001.THM", "DCIM/100GOPRO/GL010001.LRV", "DCIM/100CANON/IMG_1.CR2",
                             "DCIM/100CANON/IMG_1.Jpeg", "DCIM/100CANON/IMG_1.THM"})
        writeFileAtomically(card / name, "bytes");
    writeFileAtomically(dir / "elsewhere/out.jpg", "outside");
    fs::create_directory_symlink("..", dcim / "loop");
    fs::create_directory_symlink(card, card / "DCIM/back");
    fs::create_symlink("nowhere.jpg", dcim / "IMG_0003.JPG");
    fs::create_symlink("IMG_0004.JPG", dcim / "IMG_0004.JPG");
    fs::create_symlink(dir / "elsewhere/out.jpg", dcim / "IMG_0005.JPG");
    EXPECT_EQ(Importer::scan(card),
              (std::vector<fs::path>{dcim / "IMG_0001.JPG", dcim / "IMG_0002.HEIC", dcim / "IMG_0002.MOV",
                                     dcim / "IMG_0005.JPG", card / "DCIM/100CANON/IMG_1.CR2",
                                     card / "DCIM/100CANON/IMG_1.Jpeg", card / "DCIM/100GOPRO/GX010001.MP4"}));

    // A photo no one may read fails alone (root reads anything); the rest are copied, the linked
    // one as its photo's bytes.
    const bool guarded = ::geteuid() != 0;
    if (guarded) {
        writeFileAtomically(dcim / "IMG_0006.JPG", "bytes");
        ::chmod((dcim / "IMG_0006.JPG").c_str(), 0);
    }
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.folders = ImportFolders::none;
    const auto files = Importer::scan(card);
    ASSERT_EQ(files.size(), guarded ? 8u : 7u);
    const ImportCopies r = Importer::copy(Importer::plan(files, s, {}), dir / "lib", std::nullopt, {});
    EXPECT_EQ(r.copied.size(), 7u);
    EXPECT_EQ(r.failed, guarded ? 1 : 0);
    EXPECT_FALSE(fs::exists(dir / "lib/IMG_0006.JPG"));
    EXPECT_FALSE(fs::is_symlink(dir / "lib/IMG_0005.JPG"));
    EXPECT_EQ(*readFile(dir / "lib/IMG_0005.JPG"), "outside");
}

TEST(Importer, PlansFoldersNamesAndClashes) {
    TempDir dir;
    const fs::path card = dir / "card/DCIM";
    test::writeDatedJPEG(card / "100/DSC0001.JPG", "2026:11:30 10:00:00");
    test::writeDatedJPEG(card / "101/DSC0001.JPG", "2026:11:30 11:00:00", 41);
    test::writeDatedJPEG(card / "101/DSC0002.JPG", "2026:12:01 09:00:00", 42);
    test::writeDatedJPEG(card / "101/DSC0003.JPG", std::nullopt, 43);
    const auto files = Importer::scan(dir / "card");
    ASSERT_EQ(files.size(), 4u);
    // A file without a capture date is filed by when the file was made: today.
    const Date now = Date::now();
    const std::tm t = now.local();
    char todayText[48];
    std::snprintf(todayText, sizeof todayText, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    const std::string today = todayText, year = today.substr(0, 4);

    ImportSettings s;
    s.destination = (dir / "lib").string();
    const fs::path lib = dir / "lib";
    struct Case {
        ImportFolders folders;
        ImportNaming naming;
        std::vector<fs::path> want;
    } cases[] = {
        {ImportFolders::byDate, ImportNaming::keep,
         {lib / "2026-11-30/DSC0001.JPG", lib / "2026-11-30/DSC0001-2.JPG", lib / "2026-12-01/DSC0002.JPG",
          lib / today / "DSC0003.JPG"}},
        {ImportFolders::byYearAndDate, ImportNaming::dateSequence,
         {lib / "2026/2026-11-30/2026-11-30_0001.JPG", lib / "2026/2026-11-30/2026-11-30_0002.JPG",
          lib / "2026/2026-12-01/2026-12-01_0001.JPG", lib / year / today / (today + "_0001.JPG")}},
        {ImportFolders::none, ImportNaming::dateName,
         {lib / "2026-11-30_DSC0001.JPG", lib / "2026-11-30_DSC0001-2.JPG", lib / "2026-12-01_DSC0002.JPG",
          lib / (today + "_DSC0003.JPG")}},
        {ImportFolders::none, ImportNaming::keep,
         {lib / "DSC0001.JPG", lib / "DSC0001-2.JPG", lib / "DSC0002.JPG", lib / "DSC0003.JPG"}},
    };
    for (const auto& c : cases) {
        s.folders = c.folders;
        s.naming = c.naming;
        EXPECT_EQ(dests(Importer::plan(files, s, {}, now)), c.want) << int(c.folders) << int(c.naming);
    }

    // An earlier import's file at the destination: a different photo gets "-2"; the same one
    // is skipped, and the day's numbering has moved on.
    s.folders = ImportFolders::byDate;
    s.naming = ImportNaming::dateSequence;
    fs::create_directories(lib / "2026-11-30");
    fs::copy_file(card / "101/DSC0002.JPG", lib / "2026-11-30/2026-11-30_0001.JPG");
    auto plan = Importer::plan({card / "100/DSC0001.JPG"}, s, {}, now);
    EXPECT_EQ(dests(plan), std::vector<fs::path>{lib / "2026-11-30/2026-11-30_0001-2.JPG"});
    fs::remove(lib / "2026-11-30/2026-11-30_0001.JPG");
    fs::copy_file(card / "100/DSC0001.JPG", lib / "2026-11-30/2026-11-30_0001.JPG");
    plan = Importer::plan({card / "100/DSC0001.JPG", card / "101/DSC0001.JPG"}, s, {}, now);
    EXPECT_EQ(dests(plan), std::vector<fs::path>{lib / "2026-11-30/2026-11-30_0002.JPG"});
    EXPECT_EQ(plan.duplicates, 1);
}

TEST(Importer, KnownSignaturesSkipOnlyTheSamePhoto) {
    TempDir dir;
    // Two cameras' files of one name and one size but different pictures.
    writeFileAtomically(dir / "a/DSC0001.ARW", std::string(200000, 'a'));
    writeFileAtomically(dir / "b/DSC0001.ARW", std::string(200000, 'b'));
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.folders = ImportFolders::none;
    const auto first = Importer::plan({dir / "a/DSC0001.ARW"}, s, {});
    ASSERT_EQ(first.pairs.size(), 1u);
    const std::set<std::string> known = signaturesOf(first);
    EXPECT_EQ(Importer::signature(dir / "a/DSC0001.ARW").rfind("DSC0001.ARW|200000|", 0), 0u);

    const auto again = Importer::plan({dir / "a/DSC0001.ARW", dir / "b/DSC0001.ARW"}, s, known);
    EXPECT_EQ(again.duplicates, 1);
    ASSERT_EQ(again.pairs.size(), 1u) << "the other camera's photo is new";
    EXPECT_EQ(again.pairs[0].first, dir / "b/DSC0001.ARW");

    // Signatures stored by earlier versions still count.
    const auto legacy = Importer::plan({dir / "a/DSC0001.ARW"}, s, {"DSC0001.ARW|200000"});
    EXPECT_TRUE(legacy.empty());
    EXPECT_EQ(legacy.duplicates, 1);
    s.skipDuplicates = false;
    EXPECT_EQ(Importer::plan({dir / "a/DSC0001.ARW"}, s, known).pairs.size(), 1u);
}

TEST(Importer, CopiesWithBackupsNeverOverwritingAndReportsEachOutcome) {
    TempDir dir;
    for (int i = 1; i <= 3; ++i) writeFileAtomically(dir / "card" / ("IMG_" + std::to_string(i) + ".jpg"), std::string(1000 + i, 'x'));
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.folders = ImportFolders::none;
    const auto files = Importer::scan(dir / "card");
    ImportPlan plan = Importer::plan(files, s, {});
    ASSERT_EQ(plan.pairs.size(), 3u);
    // A backup already there is kept and is no failure; a file appearing at a planned
    // destination after planning is never replaced.
    writeFileAtomically(dir / "backup/IMG_2.jpg", "kept");
    writeFileAtomically(dir / "lib/IMG_3.jpg", "someone else's");
    std::vector<std::pair<int, int>> progress;
    const ImportCopies r = Importer::copy(plan, dir / "lib", dir / "backup",
                                          [&](int d, int t) { progress.emplace_back(d, t); });
    EXPECT_EQ(r.copied, (std::vector<fs::path>{dir / "lib/IMG_1.jpg", dir / "lib/IMG_2.jpg"}));
    EXPECT_EQ(r.signatures, (std::vector<std::string>{plan.signatures[0], plan.signatures[1]}));
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(readFile(dir / "lib/IMG_1.jpg")->size(), 1001u);
    EXPECT_EQ(readFile(dir / "backup/IMG_1.jpg")->size(), 1001u);
    EXPECT_EQ(*readFile(dir / "backup/IMG_2.jpg"), "kept");
    EXPECT_EQ(*readFile(dir / "lib/IMG_3.jpg"), "someone else's");
    EXPECT_EQ(Importer::report(int(r.copied.size()), r.failed, true, 0), "Imported 2 files, 1 failed, with a backup copy");

    // Stopped before the second file: the first stays, nothing of the second is left.
    fs::remove_all(dir / "lib");
    std::stop_source stop;
    const ImportCopies part = Importer::copy(plan, dir / "lib", std::nullopt, [&](int d, int) {
        if (d == 1) stop.request_stop();
    }, stop.get_token());
    EXPECT_TRUE(part.stopped);
    EXPECT_EQ(part.copied, std::vector<fs::path>{dir / "lib/IMG_1.jpg"});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "lib")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"IMG_1.jpg"}) << "no partial or temporary file";
}

TEST(Importer, ABackupRootThatRefusesWritesFailsEveryFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    TempDir dir;
    for (int i = 1; i <= 5; ++i) writeFileAtomically(dir / "card" / ("f" + std::to_string(i) + ".jpg"), "x" + std::to_string(i));
    fs::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0500);
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.folders = ImportFolders::none;
    const auto plan = Importer::plan(Importer::scan(dir / "card"), s, {});
    const ImportCopies r = Importer::copy(plan, dir / "lib", dir / "locked", {});
    ::chmod((dir / "locked").c_str(), 0700);
    EXPECT_EQ(r.failed, 5);
    EXPECT_TRUE(r.copied.empty());
    EXPECT_EQ(Importer::report(0, 5, true, 0), "Imported 0 files, 5 failed, with a backup copy");
}

TEST(Importer, Reports) {
    struct Case {
        int copied, failed;
        bool backup;
        int duplicates;
        std::string want;
    } cases[] = {
        {1, 0, false, 0, "Imported 1 file"},
        {2, 0, false, 0, "Imported 2 files"},
        {24, 2, true, 0, "Imported 24 files, 2 failed, with a backup copy"},
        {0, 3, false, 0, "Imported 0 files, 3 failed"},
        {3, 0, false, 2, "Imported 3 files, 2 already imported"},
    };
    for (const auto& c : cases) EXPECT_EQ(Importer::report(c.copied, c.failed, c.backup, c.duplicates), c.want);
    EXPECT_EQ(Importer::nothingNew(0), "Nothing new to import.");
    EXPECT_EQ(Importer::nothingNew(1), "Nothing new to import: the file was imported before.");
    EXPECT_EQ(Importer::nothingNew(5), "Nothing new to import: all 5 files were imported before.");
}

}  // namespace
}  // namespace k58
