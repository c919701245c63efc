/*
 * Runs lists of grade snapshots through SnapshotStore and back, using a photo path from a fresh
 * temporary folder. The photo's URL is the key throughout: file turns it into a path, save writes
 * the list there or removes the file when the list is empty, and load gives back the whole list or
 * nothing. Several tests write the file's bytes directly to see how damage is handled: load
 * reports it and returns an empty list, and the next save keeps the old bytes under a name ending
 * in " (damaged)".
 */
#include "colour/grade_snapshot.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

// A photo of its own for each test, so each has its own snapshots file.
QUrl photo(const k58::test::TempDir& dir, const char* name = "IMG_0001.ARW") {
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
}

GradeSnapshot snapshot(const char* name, double exposure, std::optional<SnapshotKind> kind) {
    EditSettings s;
    s.exposure = exposure;
    GradeSnapshot g;
    g.name = name;
    g.settingsJSON = s.json(true);
    g.kind = kind;
    // The extra 750 ms give the round trip a fraction of a second to lose.
    g.date = Clock::from_time_t(1'781'000'000) + std::chrono::milliseconds(750);
    return g;
}

// The smallest record that loads: kind is left out because it is optional. The damage cases below
// change or drop one key of it at a time, so that key alone explains the failure.
json goodObject() {
    return {{"id", "0b6a1f0e-9d51-4a0e-8f6e-0c3f0d6b9a11"},
            {"name", "Before"},
            {"date", "2026-06-01T12:30:05Z"},
            {"settingsJSON", "eyJleHBvc3VyZSI6IDF9"}};
}

}  // namespace

TEST(SnapshotStore, FileSitsBesideTheEditFile) {
    k58::test::TempDir dir;
    fs::path edit = EditStore::file(photo(dir));
    fs::path snaps = SnapshotStore::file(photo(dir));
    EXPECT_EQ(snaps.parent_path(), edit.parent_path());
    // stem drops just the last extension, so an edit file "x.json" would pair with
    // "x.snapshots.json".
    EXPECT_EQ(snaps.filename().string(), edit.stem().string() + ".snapshots.json");
}

TEST(SnapshotStore, SavedListReadsBackInOrderWithWholeSeconds) {
    k58::test::TempDir dir;
    std::vector<GradeSnapshot> list{snapshot("a", 0.5, std::nullopt), snapshot("b", 1, SnapshotKind::automatic),
                                    snapshot("c", -1, SnapshotKind::history), snapshot("d", 2, SnapshotKind::manual)};
    SnapshotStore::save(list, photo(dir));
    auto loaded = SnapshotStore::load(photo(dir));
    ASSERT_EQ(loaded.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        auto expected = list[i];
        // The fraction is cut off, not rounded: 20.75 seconds is stored as 10:13:20, where
        // rounding would give 10:13:21. Everything else must come back equal, the id included.
        expected.date = std::chrono::floor<std::chrono::seconds>(expected.date);
        EXPECT_EQ(loaded[i], expected) << list[i].name;
    }
    EXPECT_EQ(loaded[1].settings().exposure, 1);

    json file = json::parse(*readFile(SnapshotStore::file(photo(dir))));
    EXPECT_FALSE(file[0].contains("kind")) << "no kind, no key";
    EXPECT_EQ(file[1]["kind"], "auto");
    EXPECT_EQ(file[0]["date"], "2026-06-09T10:13:20Z");
    EXPECT_EQ(file[0]["id"], list[0].id.text());
}

TEST(SnapshotStore, EmptyListRemovesTheFile) {
    k58::test::TempDir dir;
    SnapshotStore::save({snapshot("a", 1, std::nullopt)}, photo(dir));
    ASSERT_TRUE(fs::exists(SnapshotStore::file(photo(dir))));
    SnapshotStore::save({}, photo(dir));
    EXPECT_FALSE(fs::exists(SnapshotStore::file(photo(dir))));
    EXPECT_TRUE(SnapshotStore::load(photo(dir)).empty());
    SnapshotStore::save({}, photo(dir));  // nothing there: nothing happens
}

TEST(SnapshotStore, NullKindReadsAsNoKindAndLowerCaseIdsRead) {
    k58::test::TempDir dir;
    json o = goodObject();
    // An explicit null must read the same as a missing key. The id goes in with lower-case letters
    // and its text comes out in upper case.
    o["kind"] = nullptr;
    writeFileAtomically(SnapshotStore::file(photo(dir)), json::array({o}).dump());
    auto loaded = SnapshotStore::load(photo(dir));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].kind, std::nullopt);
    EXPECT_EQ(loaded[0].id.text(), "0B6A1F0E-9D51-4A0E-8F6E-0C3F0D6B9A11");
    EXPECT_EQ(loaded[0].date, Clock::from_time_t(1'780'317'005));
}

TEST(SnapshotStore, OneBadRecordSpoilsTheFileWhichIsKeptAsideOnTheNextSave) {
    // Puts an untouched record in front of the bad one, so an empty result shows that load refuses
    // the whole list and does not salvage the good part.
    auto with = [](const char* key, json value) {
        json o = goodObject();
        o[key] = value;
        return json::array({goodObject(), o}).dump();
    };
    auto without = [](const char* key) {
        json o = goodObject();
        o.erase(key);
        return json::array({o}).dump();
    };
    // Covers broken JSON, an empty file, an object where the array should be, missing keys, wrong
    // types and unknown kinds. Dates fail for a fraction, a space in place of the T, a day that
    // does not exist (30 February) or a year out of range.
    const std::vector<std::string> damaged{
        "not json", "", goodObject().dump(), with("kind", "sometimes"), with("kind", 2), without("date"),
        without("id"), without("name"), without("settingsJSON"), with("date", "2026-06-01T12:30:05.250Z"),
        with("date", "2026-06-01 12:30:05Z"), with("date", "2026-02-30T12:30:05Z"), with("settingsJSON", "abc"),
        with("id", "nope"), with("date", "4052-06-01T12:30:05Z"), with("date", "0001-01-01T00:00:00Z")};
    for (const auto& bytes : damaged) {
        k58::test::TempDir dir;
        fs::path file = SnapshotStore::file(photo(dir));
        writeFileAtomically(file, bytes);
        EXPECT_TRUE(SnapshotStore::load(photo(dir)).empty()) << bytes;
        SnapshotStore::save({snapshot("new", 1, std::nullopt)}, photo(dir));
        fs::path aside = file.parent_path() / (file.filename().string() + " (damaged)");
        // A missing copy fails here as well, since readFile's empty result never equals the bytes.
        EXPECT_EQ(readFile(aside), bytes) << "the unreadable file is kept";
        EXPECT_EQ(SnapshotStore::load(photo(dir)).size(), 1u);
        fs::remove(aside);
    }
}

TEST(SnapshotStore, EmptyingAnUnreadableFileKeepsItAside) {
    k58::test::TempDir dir;
    fs::path file = SnapshotStore::file(photo(dir));
    writeFileAtomically(file, "[{\"broken\": ");
    // No load comes first, so save itself has to find out that the file is unreadable before it
    // removes it.
    SnapshotStore::save({}, photo(dir));
    EXPECT_FALSE(fs::exists(file));
    fs::path aside = file.parent_path() / (file.filename().string() + " (damaged)");
    EXPECT_EQ(readFile(aside), "[{\"broken\": ");
    fs::remove(aside);
}

TEST(SnapshotStore, ADamagedFileIsANoticeForTheWindow) {
    k58::test::TempDir dir;
    // JSON needs a key after an opening brace, so parsing already fails at the second one.
    writeFileAtomically(SnapshotStore::file(photo(dir, "IMG_0042.ARW")), "[" + std::string(60'000, '{'));
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    // Drops any notice that arrived while the listener was being set, so the comparison below sees
    // load's alone.
    notices.clear();
    EXPECT_TRUE(SnapshotStore::load(photo(dir, "IMG_0042.ARW")).empty());
    // The listener holds a reference to the local vector, so it must be taken off before the test
    // returns.
    setDamageListener({});
    EXPECT_EQ(notices, std::vector<std::string>{"The snapshots of \u201cIMG_0042.ARW\u201d couldn't be read, so none "
                                                "are shown; the file is kept as it was."});
}

TEST(GradeSnapshot, DamagedRecipeGivesTheDefaults) {
    GradeSnapshot g;
    g.settingsJSON = "{not json";
    EXPECT_EQ(g.settings(), EditSettings());
}
