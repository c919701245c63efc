/*
 * Checks the dated backups of the support folder, from making and listing them to pruning and
 * restoring. Tests put small files into the real support folder, call the backup for a chosen date
 * and compare what landed under Backups with the expected set of paths. Since they share that one
 * folder, it is emptied before and after each test. Contents are mostly tiny JSON texts, because a
 * store has to parse as a whole to be taken along. Dates are passed in, so weeks of backups can be
 * made in one run.
 */
#include "library/library_backup.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "platform/error.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace library_backup_test {
namespace {

// Every test starts from an empty support folder.
class LibraryBackupTest : public testing::Test {
protected:
    // Empties the folder but keeps the folder itself, whose path the tests go on using.
    void SetUp() override {
        support = supportDirectory();
        for (const auto& e : fs::directory_iterator(support)) fs::remove_all(e.path());
    }
    // What a test left is no other test's.
    void TearDown() override {
        for (const auto& e : fs::directory_iterator(support)) fs::remove_all(e.path());
    }
    void put(const std::string& relative, const std::string& bytes) { writeFileAtomically(support / relative, bytes); }
    fs::path support;
};

// A day in March 2026, at noon unless told otherwise; day(7, 18) is the evening of the same day.
// The day must exist, as the result is dereferenced unchecked.
Date day(int d, int hour = 12) { return *Date::fromLocal(2026, 3, d, hour); }

// Gives paths relative to the folder, in a set, so the order in which the file system lists them
// doesn't matter. The status of a link itself is asked for, so a link to a file is not counted as
// one.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (fs::is_regular_file(e.symlink_status())) out.insert(e.path().lexically_relative(folder).string());
    return out;
}

// Two paths with the same inode number on one file system are one file, which tells a hard link
// from a copy with equal content.
ino_t inode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

EditSettings edited(double exposure) {
    EditSettings s;
    s.exposure = exposure;
    return s;
}

}  // namespace

TEST_F(LibraryBackupTest, NothingToBackUpWithoutALibrary) {
    // An edit by itself does not make a library, so no backup is made and no empty folder appears
    // in the list.
    put("Edits/0123456789abcdef01234567.json", "{}");
    EXPECT_EQ(LibraryBackup::daily(day(7)), std::nullopt);
    EXPECT_TRUE(LibraryBackup::list().empty());
}

TEST_F(LibraryBackupTest, ADayBackupHoldsTheLibraryWithoutHistories) {
    put("Library.json", R"({"meta": {}})");
    put("Presets.json", "[]");
    put("Edits/0123456789abcdef01234567.json", "{\"exposure\": 1}");
    put("Edits/0123456789abcdef01234567.history.json", "[]");
    put("Edits/0123456789abcdef01234567.snapshots.json", "[]");
    put("Edits/Last good/0123456789abcdef01234567.json", "{\"exposure\": 1}");
    put("My Looks/Warm.cube", "LUT_3D_SIZE 2");
    put("My Looks/.hidden", "x");
    put("Unrelated.json", "{}");
    // A link that points out of the support folder; it must not bring the file behind it into the
    // backup.
    fs::create_symlink("/etc/hostname", support / "Edits" / "link.json");

    auto made = LibraryBackup::daily(day(7));
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, support / "Backups" / "2026-03-07");
    EXPECT_EQ(filesUnder(*made), (std::set<std::string>{"Library.json", "Presets.json", "Edits/0123456789abcdef01234567.json",
                                                        "Edits/0123456789abcdef01234567.snapshots.json",
                                                        "Edits/Last good/0123456789abcdef01234567.json", "My Looks/Warm.cube",
                                                        "My Looks/.hidden"}));
    EXPECT_EQ(fs::last_write_time(*made / "Library.json"), fs::last_write_time(support / "Library.json")) << "copies keep their time";

    put("Presets.json", "[{}]");
    // The hour differs but the day is the same, so nothing is made and the morning's backup keeps
    // its old content, as the next check shows.
    EXPECT_EQ(LibraryBackup::daily(day(7, 18)), std::nullopt) << "one a day";
    EXPECT_EQ(readFile(*made / "Presets.json"), "[]");

    auto next = LibraryBackup::daily(day(8));
    ASSERT_TRUE(next);
    // Library.json has not been touched since the 7th, so the backup of the 8th shares the file
    // instead of storing it twice.
    EXPECT_EQ(inode(*next / "Library.json"), inode(*made / "Library.json")) << "unchanged: a hard link";
    EXPECT_GT(fs::hard_link_count(*next / "Library.json"), 1u);
    EXPECT_NE(inode(*next / "Presets.json"), inode(*made / "Presets.json")) << "changed: a copy";
    EXPECT_EQ(readFile(*next / "Presets.json"), "[{}]");

    put("Presets.json", "[{}, {}]");
    // With the flag set, the day's backup is made anew under the same path, so the result equals
    // the earlier one while the content differs.
    EXPECT_EQ(LibraryBackup::daily(day(8, 20), true), next) << "forced: replaced";
    EXPECT_EQ(readFile(*next / "Presets.json"), "[{}, {}]");
    for (const auto& e : fs::directory_iterator(support / "Backups"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".partial-")) << "no work folder left";
}

TEST_F(LibraryBackupTest, EveryStoreAUserMadeIsBackedUp) {
    put("Library.json", R"({"meta": {}})");
    // Names with spaces are among them, and each has to be backed up under exactly this name.
    const std::set<std::string> stores{"People.json",          "Lens profiles.json", "Lab ingredients.json",
                                       "Lab proof sets.json",  "Camera matches.json", "Import rules.json",
                                       "Retailer presets.json", "Sets.json",          "Colourways.json"};
    for (const auto& name : stores) put(name, "[]");
    put("Shot lists/Wedding.json", "{}");
    // Not in the expected set: the index can be rebuilt, so it is left out.
    put("Search index.plist", "made again from the photos");
    auto made = LibraryBackup::daily(day(9));
    ASSERT_TRUE(made);
    std::set<std::string> wanted = stores;
    wanted.insert({"Library.json", "Shot lists/Wedding.json"});
    EXPECT_EQ(filesUnder(*made), wanted);
}

TEST_F(LibraryBackupTest, ListedNewestNameFirstWithTheirCounts) {
    for (const char* name : {"2026-03-05", "2026-03-06", "before-restore 2026-03-06 101500"})
        fs::create_directories(support / "Backups" / name);
    // A work folder of an unfinished backup, which the list has to pass over: three entries are
    // expected, not four.
    fs::create_directories(support / "Backups" / ".partial-ABC123");
    const fs::path b = support / "Backups" / "2026-03-06";
    // Three of the five count: /a has a rating, /b a flag and /c a keyword. /d holds zeros, an
    // empty list and a caption, none of which counts, and /e is no object at all.
    writeFileAtomically(b / "Library.json", R"({"meta": {
        "/a.jpg": {"rating": 3}, "/b.jpg": {"flag": -1}, "/c.jpg": {"keywords": ["beach"]},
        "/d.jpg": {"rating": 0, "flag": 0, "keywords": [], "caption": "only words"}, "/e.jpg": 7}})");
    writeFileAtomically(b / "Edits" / "0123456789abcdef01234567.json", "{}");
    writeFileAtomically(b / "Edits" / "0123456789abcdef01234568.json", "{}");
    // Neither the snapshots nor the copy in Last good is an edit of its own, so the count stays at
    // two.
    writeFileAtomically(b / "Edits" / "0123456789abcdef01234567.snapshots.json", "[]");
    writeFileAtomically(b / "Edits" / "Last good" / "0123456789abcdef01234567.json", "{}");

    auto list = LibraryBackup::list();
    ASSERT_EQ(list.size(), 3u);
    // Names are compared as text in descending order, and "b" sorts after "2", so these come
    // before all the dated ones whatever their date.
    EXPECT_EQ(list[0].name, "before-restore 2026-03-06 101500");
    EXPECT_EQ(list[1].name, "2026-03-06");
    EXPECT_EQ(list[2].name, "2026-03-05");
    EXPECT_EQ(list[1].photos, 3);
    EXPECT_EQ(list[1].edits, 2);
    // This folder is empty; a backup without a catalogue is still listed, with a count of 0.
    EXPECT_EQ(list[2].photos, 0);

    writeFileAtomically(b / "Edits" / "0123456789abcdef01234569.json", "{}");
    EXPECT_EQ(LibraryBackup::list()[1].edits, 3) << "counted again once the folder changed";
}

TEST_F(LibraryBackupTest, PruningKeepsTheNewestOfEachKind) {
    put("Library.json", "{}");
    // Fifteen day backups in February, and the one made below is the sixteenth. Fourteen stay, so
    // 1 and 2 February go.
    for (int d = 1; d <= 15; ++d) fs::create_directories(support / "Backups" / LibraryBackup::dayName(*Date::fromLocal(2026, 2, d)));
    // Five of the other kind, from 10 to 14 o'clock, of which the newest three stay: 14, 13 and
    // 12.
    for (int h = 10; h < 15; ++h)
        fs::create_directories(support / "Backups" / ("before-restore 2026-02-20 " + std::to_string(h) + "0000"));
    // Making a backup is what sets off the pruning; the folders above were created by hand and
    // have not been pruned yet.
    ASSERT_TRUE(LibraryBackup::daily(day(1)));
    std::vector<std::string> names;
    for (const auto& e : LibraryBackup::list()) names.push_back(e.name);
    // 14 day backups and 3 made before a restore. The kinds are counted apart, so many of one
    // don't push out the other.
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names[0], "before-restore 2026-02-20 140000");
    EXPECT_EQ(names[2], "before-restore 2026-02-20 120000");
    EXPECT_EQ(names[3], "2026-03-01");
    EXPECT_EQ(names.back(), "2026-02-03") << "the two oldest day backups went";
}

TEST_F(LibraryBackupTest, RestorePutsTheLibraryBackAndKeepsNewerWork) {
    const QUrl kept = QUrl::fromLocalFile("/shoot/kept.ARW"), later = QUrl::fromLocalFile("/shoot/later.ARW"),
               newer = QUrl::fromLocalFile("/shoot/newer.ARW");
    put("Library.json", R"({"meta": {"/shoot/kept.ARW": {"rating": 4}}})");
    put("Presets.json", "[\"then\"]");
    EditStore::save(edited(0.5), kept);
    EditStore::save(edited(0.5), newer);
    auto backup = LibraryBackup::daily(day(7));
    ASSERT_TRUE(backup);

    put("Library.json", R"({"meta": {"/shoot/kept.ARW": {"rating": 1}}})");
    put("Presets.json", "[\"now\"]");
    // Saved after the backup was made, so the restore finds a newer edit here than the one it
    // holds.
    EditStore::save(edited(1.0), newer);
    EditStore::save(edited(2.0), later);
    fs::remove(EditStore::file(kept));  // reset to defaults since

    // The catalogue and presets are replaced as they are, while edits are decided photo by photo:
    // a missing one comes back, a newer one stays.
    LibraryBackup::restore(*backup);
    EXPECT_EQ(readFile(support / "Library.json"), R"({"meta": {"/shoot/kept.ARW": {"rating": 4}}})");
    EXPECT_EQ(readFile(support / "Presets.json"), "[\"then\"]");
    EXPECT_EQ(EditStore::load(kept), edited(0.5)) << "edits in the backup are put back";
    EXPECT_EQ(EditStore::load(newer), edited(1.0)) << "edited since: the newer edit stays";
    EXPECT_EQ(EditStore::load(later), edited(2.0)) << "made after the backup: still there";

    auto list = LibraryBackup::list();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list[0].name.starts_with("before-restore 20")) << list[0].name;  // named for today, whatever year
    EXPECT_EQ(readFile(list[0].url / "Presets.json"), "[\"now\"]") << "what there was is backed up first";
}

TEST_F(LibraryBackupTest, ARestoreStopsAtAFileItCannotWrite) {
    put("Library.json", "{\"v\": 1}");
    put("Presets.json", "[1]");
    auto backup = LibraryBackup::daily(day(7));
    ASSERT_TRUE(backup);
    put("Library.json", "{\"v\": 2}");
    fs::remove(support / "Presets.json");
    // A folder with something in it stands where the file should go, so the file can't be put in
    // its place.
    fs::create_directories(support / "Presets.json" / "blocked");
    EXPECT_THROW(LibraryBackup::restore(*backup), QuillfernError);
    // The catalogue is written before the presets, and a failure doesn't undo what was already
    // restored.
    EXPECT_EQ(readFile(support / "Library.json"), "{\"v\": 1}") << "written before the failure stays restored";
}

TEST_F(LibraryBackupTest, ABackupCopiedBackByHandOpens) {
    const QUrl photo = QUrl::fromLocalFile("/shoot/by-hand.ARW");
    put("Library.json", R"({"meta": {"/shoot/by-hand.ARW": {"rating": 5}}})");
    EditStore::save(edited(0.75), photo);
    auto backup = LibraryBackup::daily(day(7));
    ASSERT_TRUE(backup);
    // The backup lies inside the support folder, which is emptied next, so the copy has to go
    // outside it first.
    const fs::path copied = support.parent_path() / "copied-support";
    fs::copy(*backup, copied, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(support)) fs::remove_all(e.path());
    fs::copy(copied, support, fs::copy_options::recursive);
    fs::remove_all(copied);
    EXPECT_EQ(EditStore::load(photo), edited(0.75));
    EXPECT_EQ(readFile(support / "Library.json"), R"({"meta": {"/shoot/by-hand.ARW": {"rating": 5}}})");
}

TEST_F(LibraryBackupTest, AStoreThatDoesNotReadWholeIsLeftOut) {
    put("Library.json", R"({"meta": {"/a.jpg": {"rating": 3}}, "known": {"/a.jp)");  // cut short
    put("Presets.json", "[]");
    // The closing brace is missing, so this edit does not parse while the one below does.
    put("Edits/0123456789abcdef01234567.json", "{\"exposure\": 1");
    put("Edits/0123456789abcdef01234568.json", "{\"exposure\": 2}");
    std::vector<std::string> leftOut;
    testing::internal::CaptureStderr();
    auto made = LibraryBackup::daily(day(7), false, std::nullopt, &leftOut);
    // Ends the capture before any check can leave the test, and gives back what was written to
    // stderr.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made);
    // A damaged store costs just itself: the backup is still made, with the stores that read
    // whole.
    EXPECT_EQ(filesUnder(*made), (std::set<std::string>{"Presets.json", "Edits/0123456789abcdef01234568.json"}));
    EXPECT_EQ(leftOut, (std::vector<std::string>{"Library.json", "Edits/0123456789abcdef01234567.json"}));
    EXPECT_NE(err.find("K-58: left out of the backup, as they did not read whole: Library.json, "
                       "Edits/0123456789abcdef01234567.json"),
              std::string::npos)
        << err;
    // Two stores were left out, yet the notice speaks of the catalogue alone; without the
    // catalogue in the list it names the file.
    EXPECT_EQ(LibraryBackup::leftOutNotice(leftOut),
              "The library catalogue is damaged, so today's backup doesn't include it.");
    EXPECT_EQ(LibraryBackup::leftOutNotice({"Presets.json"}),
              "\u201CPresets.json\u201D is damaged, so today's backup doesn't include it.");
}

// Two weeks and more on a damaged catalogue: the day backups since hold none, and the last
// one that does is kept past the fourteen.
TEST_F(LibraryBackupTest, TheNewestBackupWithAWholeCatalogueIsNeverPruned) {
    put("Library.json", R"({"meta": {}})");
    ASSERT_TRUE(LibraryBackup::daily(*Date::fromLocal(2026, 2, 1)));
    put("Library.json", R"({"meta": {"/a.jpg": )");
    // Nineteen backups without a catalogue. The newest fourteen are 7 to 20 February, and 1
    // February stays as a fifteenth because it holds the last whole catalogue.
    for (int d = 2; d <= 20; ++d) ASSERT_TRUE(LibraryBackup::daily(*Date::fromLocal(2026, 2, d)));
    std::vector<std::string> names;
    for (const auto& e : LibraryBackup::list()) names.push_back(e.name);
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "2026-02-20");
    EXPECT_EQ(names[13], "2026-02-07");
    EXPECT_EQ(names.back(), "2026-02-01") << "the last good catalogue";
    EXPECT_TRUE(fs::exists(support / "Backups" / "2026-02-01" / "Library.json"));
}
}  // namespace library_backup_test
