/*
 * Checks how a photo's URL leads to its stored edit and how that edit survives resets and damage.
 * The URL's path and copy fragment form a key, and the key determines the name of the edit file in
 * the support folder. Saving writes that file and a last good copy; loading reads the file and
 * turns to the copy only when the file exists but does not decode. Before a save replaces or
 * removes a file it cannot fully take over, the old bytes are set aside under a name ending in "
 * (damaged)". The load and save tests take a new photo path each time, because they all share one
 * support folder.
 */
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "platform/damage_notice.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace edit_store_test {
namespace {
// A virtual copy is the same file path with a fragment such as copy-2, so the fragment is set
// separately and cannot become part of the file name.
QUrl copyOf(const char* path, const char* fragment) {
    QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path));
    url.setFragment(QString::fromUtf8(fragment));
    return url;
}
}  // namespace

TEST(PhotoUrl, CopyNumberReadsOnlyACopyFragment) {
    struct Case { const char* fragment; long long n; };
    // Everything after "copy-" must be a number, so "copy-2b" gives 0 instead of 2, and the prefix
    // is matched with its case. A leading plus sign is accepted. Zero stands for the photo itself.
    for (Case c : {Case{nullptr, 0}, {"copy-3", 3}, {"copy-12", 12}, {"copy-", 0}, {"copy-x", 0},
                   {"copy-2b", 0}, {"Copy-2", 0}, {"page-2", 0}, {"copy-+2", 2}}) {
        QUrl url = c.fragment ? copyOf("/p/a.ARW", c.fragment) : QUrl::fromLocalFile("/p/a.ARW");
        EXPECT_EQ(copyNumber(url), c.n) << (c.fragment ? c.fragment : "(none)");
    }
    EXPECT_EQ(fileOnly(copyOf("/p/a.ARW", "copy-2")), QUrl::fromLocalFile("/p/a.ARW"));
}

TEST(LibraryStoreKey, IsTheStandardisedPathWithTheCopyNumber) {
    // Dot segments are resolved first, so different spellings of one path share one edit.
    EXPECT_EQ(LibraryStore::key(QUrl::fromLocalFile("/photos/./day/../IMG_0001.ARW")), "/photos/IMG_0001.ARW");
    EXPECT_EQ(LibraryStore::key(copyOf("/photos/IMG_0001.ARW", "copy-2")), "/photos/IMG_0001.ARW#copy-2");
    // Copy 0 and a fragment that names no copy both fall back to the plain key, so they open the
    // photo's own edit.
    EXPECT_EQ(LibraryStore::key(copyOf("/photos/IMG_0001.ARW", "copy-0")), "/photos/IMG_0001.ARW");
    EXPECT_EQ(LibraryStore::key(copyOf("/photos/IMG_0001.ARW", "other")), "/photos/IMG_0001.ARW");
    // A '#' that is part of a file name is not a fragment.
    EXPECT_EQ(LibraryStore::key(QUrl::fromLocalFile("/photos/#1/a.jpg")), "/photos/#1/a.jpg");
}

TEST(EditStoreFile, NamedByTheHashOfTheKeyInTheEditsFolder) {
    auto edits = supportDirectory() / "Edits";
    // The names are written out because they must stay the same: edits already on disk are found
    // only through them. A change to the key's form or to the hash would leave those edits behind.
    EXPECT_EQ(EditStore::file(QUrl::fromLocalFile("/photos/IMG_0001.ARW")), edits / "81eb4613dd6f2c2505c32fe3.json");
    EXPECT_EQ(EditStore::file(copyOf("/photos/IMG_0001.ARW", "copy-2")), edits / "a71ad3c3df111f0d3ca2fbf7.json");
    EXPECT_EQ(EditStore::file(QUrl::fromLocalFile("/photos/x/../IMG_0001.ARW")),
              EditStore::file(QUrl::fromLocalFile("/photos/IMG_0001.ARW")));
    EXPECT_TRUE(fs::is_directory(edits));
}

namespace {
// A photo of its own per test, so its edit files are its own.
QUrl freshPhoto(const char* name) {
    // The counter is shared by all calls, so even the same file name gives a new path and with it
    // a new edit file.
    static int n = 0;
    return QUrl::fromLocalFile(QString::fromStdString("/edit-store-test/" + std::to_string(++n) + "/" + name));
}
EditSettings edited(double exposure) {
    EditSettings s;
    s.exposure = exposure;
    return s;
}
}  // namespace

TEST(EditStore, SavedEditLoadsBackAndItsLastGoodCopyMatches) {
    auto photo = freshPhoto("IMG_0001.ARW");
    EXPECT_EQ(EditStore::load(photo), std::nullopt) << "never edited";
    EditStore::save(edited(0.5), photo);
    EXPECT_EQ(EditStore::load(photo), edited(0.5));
    EXPECT_EQ(readFile(EditStore::file(photo)), readFile(EditStore::lastGoodFile(photo)));
    EXPECT_EQ(EditStore::lastGoodFile(photo).parent_path(), supportDirectory() / "Edits" / "Last good");
    // The file holds the indented form of the JSON, byte for byte.
    EXPECT_EQ(*readFile(EditStore::file(photo)), edited(0.5).json(true));
}

TEST(EditStore, TheDefaultEditDeletesTheFileButNotItsLastGoodCopy) {
    auto photo = freshPhoto("IMG_0002.ARW");
    // Saving the default for a photo without an edit leaves no file behind.
    EditStore::save(EditSettings(), photo);
    EXPECT_FALSE(fs::exists(EditStore::file(photo)));
    EditStore::save(edited(1), photo);
    EditStore::save(EditSettings(), photo);
    EXPECT_FALSE(fs::exists(EditStore::file(photo)));
    EXPECT_TRUE(fs::exists(EditStore::lastGoodFile(photo)));
    // The last good copy still exists here, yet loading ignores it. Using it would bring back the
    // edit that the reset has just removed.
    EXPECT_EQ(EditStore::load(photo), std::nullopt);
}

TEST(EditStore, DamagedEditFileOpensAsItsLastGoodCopy) {
    // An empty file counts as damaged too. The last text is sound JSON but holds a format name
    // that is never stored, so decoding refuses it.
    for (std::string bad : {"", "[1, 2]", "{broken", "{\"format\": \"f45\"}"}) {
        auto photo = freshPhoto("IMG_0003.ARW");
        EditStore::save(edited(0.25), photo);
        writeFileAtomically(EditStore::file(photo), bad);
        EXPECT_EQ(EditStore::load(photo), edited(0.25)) << bad;
        // The damaged bytes stay in place on loading, so that a later save can still set them
        // aside.
        EXPECT_EQ(readFile(EditStore::file(photo)), bad) << "loading never writes";

        writeFileAtomically(EditStore::lastGoodFile(photo), "{broken too");
        EXPECT_EQ(EditStore::load(photo), std::nullopt) << "both damaged";
    }
}

TEST(EditStore, UnreadableEditFileGivesNothingEvenWithALastGoodCopy) {
    auto photo = freshPhoto("IMG_0004.ARW");
    EditStore::save(edited(0.25), photo);
    // A missing file looks the same as one removed by a reset, so the last good copy is not used.
    // Only a file that is there but does not decode leads to it.
    fs::remove(EditStore::file(photo));
    EXPECT_EQ(EditStore::load(photo), std::nullopt);
}

TEST(EditStore, AnEditThatCannotBeReadIsSetAsideBeforeASave) {
    auto photo = freshPhoto("IMG_0005.ARW");
    // Written straight to disk without a save, so this photo has no last good copy and these bytes
    // are the only record of its edit.
    writeFileAtomically(EditStore::file(photo), "{\"format\": \"from a newer version\"}");
    EditStore::save(edited(2), photo);
    EXPECT_EQ(EditStore::load(photo), edited(2));
    auto aside = EditStore::file(photo);
    aside += " (damaged)";
    EXPECT_EQ(readFile(aside), "{\"format\": \"from a newer version\"}");
}

TEST(EditStore, AnEditThatCannotBeReadIsSetAsideBeforeTheDefaultEditRemovesIt) {
    // Pasting only default parts onto a photo whose edit file a newer version wrote saves the
    // default edit: the file must go aside, not vanish.
    auto photo = freshPhoto("IMG_0006.ARW");
    const std::string newer = "{\"format\": \"from a newer version\"}";
    writeFileAtomically(EditStore::file(photo), newer);
    // The default edit deletes the file instead of replacing it, so setting aside has to happen on
    // this path as well.
    EditStore::save(EditSettings(), photo);
    EXPECT_FALSE(fs::exists(EditStore::file(photo)));
    auto aside = EditStore::file(photo);
    aside += " (damaged)";
    EXPECT_EQ(readFile(aside), newer);
}

TEST(EditStore, FilesThatDoNotReadWholeAreSetAsideBeforeASaveReplacesThem) {
    struct Case {
        const char* what;
        const char* stored;
        bool setAside;
    };
    // Two rows need a closer look. The one with lightField decodes, since unknown members are
    // skipped, but rewriting it would drop that member, so it is kept. The empty file does not
    // decode, but it holds nothing worth keeping. An older edit with fewer members loses nothing
    // when it is saved again.
    const std::vector<Case> cases{
        {"cut short", "{\"exposure\": 0.5, \"contr", true},
        {"not an object", "[0.5]", true},
        {"a value of the wrong type", "{\"exposure\": \"bright\"}", true},
        {"a member from a newer version", "{\"exposure\": 0.5, \"lightField\": {\"depth\": 3}}", true},
        {"empty", "", false},
        {"an older edit with fewer members", "{\"exposure\": 0.5}", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto photo = freshPhoto(("IMG_1" + std::to_string(n++) + ".ARW").c_str());
        writeFileAtomically(EditStore::file(photo), c.stored);
        EditStore::save(edited(1.5), photo);
        EXPECT_EQ(EditStore::load(photo), edited(1.5)) << c.what;
        auto aside = EditStore::file(photo);
        aside += " (damaged)";
        // readFile gives no value for a file that is not there, so one comparison covers both the
        // kept bytes and the absence of an extra file.
        EXPECT_EQ(readFile(aside), c.setAside ? std::optional<std::string>(c.stored) : std::nullopt) << c.what;
    }
}

// An edit lost with its last good copy is said in the window, once per load that finds it.
TEST(EditStore, AnEditWithNoGoodCopyIsANoticeForTheWindow) {
    std::vector<std::string> notices;
    // The listener holds a reference to the local list, so it must be replaced before this test
    // returns.
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    notices.clear();  // what earlier tests left for a window
    auto photo = freshPhoto("IMG_0009.ARW");
    EditStore::save(edited(0.25), photo);
    writeFileAtomically(EditStore::file(photo), "{broken");
    EXPECT_EQ(EditStore::load(photo), edited(0.25));
    EXPECT_TRUE(notices.empty()) << "the last good copy saved it";
    writeFileAtomically(EditStore::lastGoodFile(photo), "{broken too");
    EXPECT_EQ(EditStore::load(photo), std::nullopt);
    // Comes before the ASSERT below, which may leave the test early. A listener still in place
    // would then write to a list that no longer exists.
    setDamageListener({});
    // The next line reads the first notice, so the count has to hold. One notice also shows that
    // the load rescued by the copy added none.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "The edit of \u201cIMG_0009.ARW\u201d is damaged and has no good copy, so it opens unedited; "
                          "the file is kept aside when you edit it.");
}
}  // namespace edit_store_test
