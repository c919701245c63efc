/*
 * Pins down how photos that moved on disk get their library records and edits back.
 * Relink::matches pairs new photos with old records whose file is gone, Relink::move carries one
 * old key's data and edit files over to a new key, and Relink::locatePairs does this for a whole
 * folder that turned up elsewhere. Changes to the catalogue run inside CatalogueStore::commit and
 * are checked on a copy taken afterwards. Edit files go to EditStore's folder, which isn't handed
 * the temporary one, so the tests that write them remove it at their end.
 */
#include "library/relink.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace relink_test {
namespace {

QUrl urlOf(const std::string& p) { return QUrl::fromLocalFile(QString::fromStdString(p)); }

// An empty camera and a size of 0 stand for unknown. A missing time leaves `taken` unset, which is
// not the same as a time of 0.
KnownPhoto facts(std::optional<double> taken, std::string camera = "ACME X1", std::int64_t size = 100) {
    KnownPhoto k;
    if (taken) k.taken = Date{*taken};
    k.camera = std::move(camera);
    k.size = size;
    return k;
}

void touch(const fs::path& p, const std::string& text = "x") { writeFileAtomically(p, text); }

}  // namespace

// Nothing exists at `gone` until the last check, since a record can be taken over only while its
// own file is missing. Camera and size must agree where both sides know them, but the date is
// needed on both. The times must lie less than a second apart: 1000 and 1000.999 match, 1000 and
// 1001 don't.
TEST(Relink, MatchesByNameCaptureTimeCameraAndSize) {
    test::TempDir dir;
    const std::string gone = (dir / "old/a.jpg").string(), now = (dir / "new/a.jpg").string();
    LibraryData data;
    data.known[gone] = facts(1000);
    struct Case {
        const char* what;
        KnownPhoto fresh;
        bool match;
    } cases[] = {
        {"0.999 s apart", facts(1000.999), true},
        {"1 s apart", facts(1001), false},
        {"no date", facts(std::nullopt), false},
        {"no camera on one side", facts(1000.5, ""), true},
        {"two cameras", facts(1000, "ACME X2"), false},
        {"no size on one side", facts(1000, "ACME X1", 0), true},
        {"two sizes", facts(1000, "ACME X1", 200), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Relink::matches({{now, c.fresh}}, data).size(), c.match ? 1u : 0u) << c.what;
    // A photo whose old record has no date is never reconnected.
    LibraryData undated;
    undated.known[gone] = facts(std::nullopt);
    EXPECT_TRUE(Relink::matches({{now, facts(1000)}}, undated).empty());
    // A copy, not a move: the old file is still there.
    fs::create_directories(dir / "old");
    touch(gone);
    EXPECT_TRUE(Relink::matches({{now, facts(1000)}}, data).empty());
}

// Both old records fit both new photos equally well, so either pairing will do. What matters is
// that a record once taken isn't given out again, or two photos would claim the same edits.
TEST(Relink, TwoSameNamedPhotosTakeOneOldKeyEach) {
    test::TempDir dir;
    LibraryData data;
    const std::string a = (dir / "x/a.jpg").string(), b = (dir / "y/a.jpg").string();
    data.known[a] = facts(50);
    data.known[b] = facts(50);
    auto pairs = Relink::matches({{(dir / "n1/a.jpg").string(), facts(50)}, {(dir / "n2/a.jpg").string(), facts(50)}}, data);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_NE(pairs[0].oldKey, pairs[1].oldKey);
}

// A path on removable media counts as connected only while its volume is there. A missing file
// elsewhere, as under /home, is simply gone, and /Volumes alone names no volume. The false cases
// rely on no such volume being mounted on the machine that runs the test.
TEST(Relink, RemovableVolumesThatAreNotMountedCountAsDisconnected) {
    struct Case {
        const char* path;
        bool connected;
    } cases[] = {{"/Volumes/NoSuchCard/DCIM/a.jpg", false},
                 {"/media/nobody-here/NOCARD/a.jpg", false},
                 {"/run/media/nobody-here/NOCARD/a.jpg", false},
                 {"/mnt/no-such-mount/a.jpg", false},
                 {"/home/someone/gone/a.jpg", true},
                 {"/Volumes", true}};
    for (const auto& c : cases) EXPECT_EQ(Relink::volumeIsConnected(c.path), c.connected) << c.path;
    LibraryData data;
    data.known["/Volumes/NoSuchCard/a.jpg"] = facts(7);
    // Name and facts agree, yet there is no match: the photo may still be on the card that isn't
    // plugged in, so its record has to stay where it is.
    EXPECT_TRUE(Relink::matches({{"/home/someone/a.jpg", facts(7)}}, data).empty());
}

TEST(Relink, MovingTakesRecordsCopiesAndEditFilesAndNeverOverwrites) {
    test::TempDir dir;
    CatalogueStore store(dir / "Library.json");
    const std::string from = "/shoot/old/a.jpg", to = "/shoot/new/a.jpg";
    const QUrl oldURL = urlOf(from), newURL = urlOf(to);
    const std::string copy1 = LibraryStore::key(withCopy(oldURL, 1)), copy2 = LibraryStore::key(withCopy(oldURL, 2));
    store.commit([&](CatalogueEdit& e) {
        e.setMeta(from, {4, 1, {"beach"}, "", "red"});
        e.setMeta(copy2, {2, 0, {}, "", ""});
        e.known()[from] = facts(1);
        e.copies()[from] = 2;
        e.setCollection("Best", {"/shoot/other.jpg", copy1, from});
        e.lastImport() = {from};
    });
    // Edit, history and snapshots files for the photo and its copies; the new key of copy 1
    // already has an edit of its own, which must survive.
    std::vector<fs::path> old;
    // Three keys with three files each make nine files. Each holds its old URL as text, so reading
    // it later shows which photo it came from.
    for (const QUrl& u : {oldURL, withCopy(oldURL, 1), withCopy(oldURL, 2)}) {
        fs::path f = EditStore::file(u);
        for (const char* ext : {".json", ".history.json", ".snapshots.json"}) {
            fs::path p = f;
            p.replace_extension(ext);
            touch(p, "old " + u.toString().toStdString());
            old.push_back(p);
        }
    }
    touch(EditStore::file(withCopy(newURL, 1)), "already here");

    store.commit([&](CatalogueEdit& e) { Relink::move(e, from, to); });
    LibraryData d = store.copy();
    EXPECT_FALSE(d.meta.count(from));
    EXPECT_EQ(d.meta.at(to).rating, 4);
    EXPECT_EQ(d.meta.at(LibraryStore::key(withCopy(newURL, 2))).rating, 2);
    EXPECT_TRUE(d.known.count(to) && !d.known.count(from));
    EXPECT_EQ(d.copies.count(from), 0u);
    EXPECT_EQ(d.copies.at(to), 2);
    // The new keys stand exactly where the old ones stood, so a collection keeps its order through
    // the move.
    EXPECT_EQ(d.collections.at("Best"),
              (std::vector<std::string>{"/shoot/other.jpg", LibraryStore::key(withCopy(newURL, 1)), to}));
    EXPECT_EQ(d.lastImport, (std::vector<std::string>{to}));

    EXPECT_EQ(*readFile(EditStore::file(newURL)), "old " + oldURL.toString().toStdString());
    EXPECT_FALSE(fs::exists(EditStore::file(oldURL)));
    fs::path movedHistory = EditStore::file(withCopy(newURL, 2));
    movedHistory.replace_extension(".history.json");
    EXPECT_TRUE(fs::exists(movedHistory));
    // Copy 1's edit stayed under its old name; the edit already at the new name is kept.
    EXPECT_EQ(*readFile(EditStore::file(withCopy(newURL, 1))), "already here");
    EXPECT_TRUE(fs::exists(EditStore::file(withCopy(oldURL, 1))));
    // Every edit is readable under one of its keys.
    for (const auto& p : old) {
        std::string name = p.filename().string();
        bool somewhere = fs::exists(p);
        for (const QUrl& u : {newURL, withCopy(newURL, 1), withCopy(newURL, 2)}) {
            fs::path q = EditStore::file(u);
            // Drops the first 24 characters of the name and takes the rest as the extension. That
            // keeps .history.json whole, where path::extension would give only .json.
            q.replace_extension(p.filename().string().substr(24));
            somewhere = somewhere || fs::exists(q);
        }
        EXPECT_TRUE(somewhere) << name;
    }
    fs::remove_all(EditStore::folder());
}

TEST(Relink, MissingFoldersAndLocatingThem) {
    test::TempDir dir;
    const std::string gone = (dir / "Shoot").string(), here = (dir / "Shoot moved").string();
    CatalogueStore store(dir / "Library.json");
    std::vector<std::string> rel{"a.jpg", "b.jpg", "sub/c.jpg"};
    store.commit([&](CatalogueEdit& e) {
        for (const auto& r : rel) e.known()[gone + "/" + r] = facts(1);
        e.known()[gone + "/a.jpg#copy-1"] = facts(1);
        e.known()[(dir / "elsewhere/d.jpg").string()] = facts(1);
        e.known()[(dir / "elsewhere/e.jpg").string()] = facts(1);
        e.known()[(dir / "elsewhere/f.jpg").string()] = facts(1);
        e.known()[(dir / "elsewhere/g.jpg").string()] = facts(1);
        e.known()[(dir / "present.jpg").string()] = facts(1);
        e.recentFolders() = {gone, (dir / "Never").string(), gone + "/sub", dir.path().string()};
    });
    touch(EditStore::file(urlOf(gone + "/b.jpg")));
    auto missing = Relink::missingFolders(store.copy());
    // The folders come with the most photos first: 4, 2, 1, 0. `gone` counts 2 because the #copy-1
    // record is no photo of its own and sub/c.jpg belongs to the subfolder's row; its last number,
    // 1, is for b.jpg, which has an edit file. "Never" is known only as a recent folder. The
    // temporary folder is left out because it exists, although present.jpg in it doesn't.
    ASSERT_EQ(missing.size(), 4u);
    EXPECT_EQ(missing[0], (Relink::MissingFolder{(dir / "elsewhere").string(), 4, 0}));
    EXPECT_EQ(missing[1], (Relink::MissingFolder{gone, 2, 1}));
    EXPECT_EQ(missing[2].photos, 1);  // the subfolder
    EXPECT_EQ(missing[3], (Relink::MissingFolder{(dir / "Never").string(), 0, 0}));

    // The folder turns up under another name: every photo at the same relative path moves.
    for (const auto& r : rel) {
        fs::create_directories(fs::path(here + "/" + r).parent_path());
        touch(here + "/" + r);
    }
    std::vector<KeyMove> pairs;
    // locatePairs moves the records as well as returning the moves, so it has to run inside the
    // commit. The copy's record adds no pair, hence 3 and not 4.
    store.commit([&](CatalogueEdit& e) { pairs = Relink::locatePairs(e, gone, here); });
    EXPECT_EQ(pairs.size(), 3u);
    LibraryData d = store.copy();
    for (const auto& r : rel) EXPECT_TRUE(d.known.count(here + "/" + r)) << r;
    // A recent folder below the located one is renamed along with it, and the list keeps its
    // order.
    EXPECT_EQ(d.recentFolders, (std::vector<std::string>{here, (dir / "Never").string(), here + "/sub", dir.path().string()}));
    EXPECT_TRUE(fs::exists(EditStore::file(urlOf(here + "/b.jpg"))));
    EXPECT_EQ(Relink::locatedMessage(3, "Shoot moved"), "Reconnected 3 photos in \u201cShoot moved\u201d");
    EXPECT_EQ(Relink::locatedMessage(1, "x"), "Reconnected 1 photo in \u201cx\u201d");
    EXPECT_EQ(Relink::locatedMessage(0, "x"), "None of its photos are in \u201cx\u201d");
    EXPECT_EQ(Relink::foundMessage(1), "Found the edits of 1 photo that moved here");
    EXPECT_EQ(Relink::foundMessage(3), "Found the edits of 3 photos that moved here");
    fs::remove_all(EditStore::folder());
}

// On macOS /tmp and /var are links into /private, so one file can be reached by two paths. The
// prefix is dropped only before a whole folder name: /private/varnish merely starts with the
// letters of /private/var and stays as it is.
TEST(Relink, ShortForms) {
    EXPECT_EQ(Relink::shortForm("/private/tmp/shoot/a.jpg"), "/tmp/shoot/a.jpg");
    EXPECT_EQ(Relink::shortForm("/private/varnish/a.jpg"), "/private/varnish/a.jpg");
    EXPECT_EQ(Relink::shortForm("/var/x"), "/var/x");
}
}  // namespace relink_test
