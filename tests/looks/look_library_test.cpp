/*
 * Saves, replaces, imports, lists and removes looks through LookLibrary and checks both the
 * returned Look and the files left on disk. The library finds its folders through
 * QUILLFERN_SUPPORT and QUILLFERN_LOOKS, so the fixture points the first at a fresh temporary
 * folder before each of its tests and puts it back afterwards. Tests write a record or cube, often
 * damage or age it by hand, then call the library again and compare what it makes of it. The early
 * tests need no folder: they cover version numbering and the JSON form of changelog entries and
 * saved records.
 */
#include "platform/damage_notice.h"
#include "looks/look_library.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace k58;
using nlohmann::json;
using k58::test::TempDir;

namespace look_library_test {
namespace {

// Builds RGBA entries with red running fastest, the layout the library's cubes are compared in.
// The scale touches red and green but not blue, so cubeOf(2, 0.5f) ends in (0.5, 0.5, 1, 1) and
// differs from cubeOf(2). n must be at least 2, because n - 1 is a divisor.
std::vector<float> cubeOf(int n, float scale = 1.0f) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                v.insert(v.end(), {scale * float(r) / float(n - 1), scale * float(g) / float(n - 1), float(b) / float(n - 1), 1.0f});
    return v;
}

// Equal red, green and blue in each entry, which gives the mono check a cube without colour.
std::vector<float> greyCube(int n) {
    std::vector<float> v;
    for (int e = 0; e < n * n * n; ++e) v.insert(v.end(), {0.4f, 0.4f, 0.4f, 1.0f});
    return v;
}

// Catches QuillfernError alone; another exception type escapes and fails the test. When nothing is
// thrown, the text returned can't match an expected message, so the comparison fails readably.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QuillfernError& e) {
        return e.message();
    }
    return "(no error)";
}

// Each test gets its own support folder (so its own My Looks) and no built-in looks folder.
class LookLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string before setenv runs, since the pointer from getenv may
        // stop being valid once the environment changes.
        if (const char* old = std::getenv("QUILLFERN_SUPPORT")) oldSupport_ = old;
        setenv("QUILLFERN_SUPPORT", (support_.path()).c_str(), 1);
    }
    void TearDown() override {
        setenv("QUILLFERN_SUPPORT", oldSupport_.c_str(), 1);
        // Tests that set this variable point it at a TempDir local to the test, which is already
        // gone by now, so the next test must not inherit it.
        unsetenv("QUILLFERN_LOOKS");
    }
    // Passes no look to replace, so the library makes a new id and folder. The change note
    // "Updated" does not reach the changelog of a new look; its first entry reads "First version".
    Look saveNew(const std::string& name, std::optional<ColourCube> base = std::nullopt) {
        return LookLibrary::save(name, "note", cubeOf(2), 2, std::nullopt, std::nullopt, base, std::nullopt,
                                 std::nullopt, "Updated", std::nullopt);
    }
    // Saves over an existing look by passing it as the one replaced, keeping its name and note.
    // The scaled cube differs from the one saveNew writes, so a test can tell which version a file
    // on disk came from.
    Look replace(const Look& look, const std::string& change, float scale = 0.5f) {
        return LookLibrary::save(look.name, look.note, cubeOf(2, scale), 2, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, look, change, std::nullopt);
    }
    // The file must exist: the optional from readFile is dereferenced unchecked.
    json readJson(const fs::path& p) { return json::parse(*readFile(p)); }
    void writeJson(const fs::path& p, const json& j) { writeFileAtomically(p, j.dump(2)); }

    // Held as a member so that the folder outlives the test body and is still there during
    // TearDown.
    TempDir support_;
    std::string oldSupport_;
};

}  // namespace

// The last part counts up as a whole number, so 2.9 becomes 2.10 and not 3.0. Parts that aren't
// numbers are passed over: 1.x.4 leaves 1 and 4 and gives 1.5, and a third number is dropped, as
// in 1.2.7 to 1.3. With fewer than two usable numbers the answer is 1.1, which also covers a part
// too large for an integer.
TEST(LookChange, NextVersion) {
    struct Case {
        const char* from;
        const char* to;
    };
    for (Case c : {Case{"1.0", "1.1"}, Case{"2.9", "2.10"}, Case{"beta", "1.1"}, Case{"3", "1.1"}, Case{"1.2.7", "1.3"},
                   Case{"1.x.4", "1.5"}, Case{"", "1.1"}, Case{"1.99999999999999999999", "1.1"}})
        EXPECT_EQ(LookChange::next(c.from), c.to) << c.from;
}

TEST(LookChange, StrictJsonWithIsoDates) {
    LookChange c{"1.1", *parseIsoDate("2025-03-01T09:30:00Z"), "Warmer"};
    json j = toJson(c);
    EXPECT_EQ(j["date"], "2025-03-01T09:30:00Z");
    // The null pointer carries no data; its type picks the fromJson overload.
    EXPECT_EQ(fromJson(j, static_cast<LookChange*>(nullptr)), c);
    // 10:30 at an offset of one hour ahead is the same instant as 09:30Z, so dates compare as
    // instants and not as text.
    EXPECT_EQ(parseIsoDate("2025-03-01T10:30:00+01:00"), c.date);
    // In turn: no time, no zone, a day February doesn't have, and fractions of a second.
    for (const char* bad : {"2025-03-01", "2025-03-01T09:30:00", "2025-02-30T09:30:00Z", "2025-03-01T09:30:00.5Z"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
    // The note is a required key, so leaving it out must throw and not yield an empty note.
    j.erase("note");
    EXPECT_THROW(fromJson(j, static_cast<LookChange*>(nullptr)), jsonread::JsonDecodeError);
}

TEST(LookLibraryEntry, KeepsItsStoredTextAndReadsItBack) {
    LookLibrary::SavedEntry e;
    e.id = "my-1a2b3c4d";
    e.name = "Dusk";
    e.note = "Soft dusk colour.";
    e.created = *parseIsoDate("2025-03-01T09:30:00Z");
    e.version = "1.1";
    e.changelog = std::vector<LookChange>{{"1.0", *parseIsoDate("2025-02-01T08:00:00Z"), "First"}};
    e.shelf = "Evening";
    e.favourite = true;
    e.order = 3;
    // The keys stand in alphabetical order because nlohmann's default object type sorts them,
    // which lets the whole text be compared. Fields left unset in the entry, such as film or
    // recipe, don't appear at all.
    const std::string stored =
        R"({"changelog":[{"date":"2025-02-01T08:00:00Z","note":"First","version":"1.0"}],)"
        R"("created":"2025-03-01T09:30:00Z","favourite":true,"id":"my-1a2b3c4d","name":"Dusk",)"
        R"("note":"Soft dusk colour.","order":3,"shelf":"Evening","version":"1.1"})";
    EXPECT_EQ(LookLibrary::toJson(e).dump(), stored);
    EXPECT_EQ(LookLibrary::fromJson(json::parse(stored), static_cast<LookLibrary::SavedEntry*>(nullptr)), e);
    // Optional keys that are null read as absent; a missing required one or a bad date throws.
    json j = json::parse(stored);
    j["shelf"] = nullptr;
    EXPECT_FALSE(LookLibrary::fromJson(j, static_cast<LookLibrary::SavedEntry*>(nullptr)).shelf);
    for (const char* bad : {"name", "created"}) {
        json broken = json::parse(stored);
        // The date is spoilt by dropping its time, while the name is removed outright, so the loop
        // covers both a malformed value and a missing key.
        if (std::string(bad) == "created") broken[bad] = "2025-03-01";
        else broken.erase(bad);
        EXPECT_THROW(LookLibrary::fromJson(broken, static_cast<LookLibrary::SavedEntry*>(nullptr)),
                     jsonread::JsonDecodeError)
            << bad;
    }
}

TEST_F(LookLibraryTest, MyLooksLivesInTheSupportFolder) {
    // SetUp only sets the variable, so the folder found by the next check was made by the library
    // itself when asked for its path.
    EXPECT_EQ(LookLibrary::myLooksDirectory(), support_.path() / "My Looks");
    EXPECT_TRUE(fs::is_directory(support_.path() / "My Looks"));
    EXPECT_TRUE(LookLibrary::mine().empty());
}

TEST_F(LookLibraryTest, BuiltInLooksFromTheirFolder) {
    TempDir looks;
    setenv("QUILLFERN_LOOKS", looks.path().c_str(), 1);
    // The folder is still empty here: a missing looks.json is an error, not an empty list.
    EXPECT_EQ(messageOf([] { LookLibrary::builtIn(); }), "Couldn't read looks.json.");
    LookLibrary::writeCube(cubeOf(3), 3, "Warm", looks / "warm.cube");
    LookLibrary::writeCube(greyCube(2), 2, "Grey", looks / "grey.cube");
    // The records hold no version and no mono flag, so both must be filled in on loading. Only the
    // second has a film key, and it is an empty object. The .xmp files are never written, which
    // shows that loading doesn't need them to exist.
    writeJson(looks / "looks.json",
              json::array({{{"id", "warm"}, {"name", "Warm"}, {"group", "Colour"}, {"lightroomGroup", "K-58 – Colour"},
                            {"note", "n"}, {"cube", "warm.cube"}, {"profile", "warm.xmp"}},
                           {{"id", "grey"}, {"name", "Grey"}, {"group", "B&W"}, {"lightroomGroup", "K-58 – B&W"},
                            {"note", "m"}, {"cube", "grey.cube"}, {"profile", "grey.xmp"}, {"film", json::object()}}}));
    auto all = LookLibrary::builtIn();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "warm");
    EXPECT_EQ(all[0].cube.n, 3);
    EXPECT_EQ(*all[0].cube.values, cubeOf(3));
    // warm.cube has entries whose channels differ, while those of grey.cube are equal throughout.
    EXPECT_FALSE(all[0].isMono);
    EXPECT_FALSE(all[0].film);
    EXPECT_FALSE(all[0].isMine);
    EXPECT_EQ(all[0].profileURL, looks / "warm.xmp");
    EXPECT_TRUE(all[1].isMono);
    // An empty film object reads as a preset with default settings, whereas a missing key, as in
    // the first record, leaves film unset.
    EXPECT_EQ(all[1].film, FilmPreset{});
    EXPECT_EQ(all[1].version, "1.0");

    saveNew("Mine");
    auto loaded = LookLibrary::load();
    // Built-in looks come first and the user's own follow, so the saved look is at index 2.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2].name, "Mine");

    // One cube that can't be used fails the whole built-in list, and the message names that file.
    writeFileAtomically(looks / "grey.cube", "LUT_1D_SIZE 4\n");
    EXPECT_EQ(messageOf([] { LookLibrary::builtIn(); }), "grey.cube is a 1D LUT. K-58 needs a 3D .cube.");
    // A record lacking required keys gives the same message as a missing looks.json.
    writeJson(looks / "looks.json", json::array({{{"id", "warm"}}}));
    EXPECT_EQ(messageOf([] { LookLibrary::builtIn(); }), "Couldn't read looks.json.");
}

TEST_F(LookLibraryTest, TheCatalogueReadsNoCubeUntilALookIsTakenFromIt) {
    TempDir looks;
    setenv("QUILLFERN_LOOKS", looks.path().c_str(), 1);
    EXPECT_EQ(messageOf([] { LookLibrary::catalogue(); }), "Couldn't read looks.json.");
    LookLibrary::writeCube(cubeOf(3), 3, "Warm", looks / "warm.cube");
    writeFileAtomically(looks / "broken.cube", "LUT_1D_SIZE 4\n");
    writeJson(looks / "looks.json",
              json::array({{{"id", "warm"}, {"name", "Warm"}, {"group", "Colour"}, {"lightroomGroup", "K-58 – Colour"},
                            {"note", "n"}, {"cube", "warm.cube"}, {"profile", "warm.xmp"}, {"film", json::object()}},
                           {{"id", "broken"}, {"name", "Broken"}, {"group", "Colour"}, {"lightroomGroup", "K"},
                            {"note", "m"}, {"cube", "broken.cube"}, {"profile", "broken.xmp"}}}));
    const Look mine = saveNew("Mine");

    const auto entries = LookLibrary::catalogue();  // the broken cube is not read
    ASSERT_EQ(entries.size(), 3u);
    // A size of 0 and no values mark a look whose cube hasn't been loaded yet; the other fields,
    // film included, are already filled in.
    EXPECT_EQ(entries[0].look.cube.n, 0);
    EXPECT_FALSE(entries[0].look.cube.values);
    EXPECT_EQ(entries[0].look.film, FilmPreset{});
    EXPECT_EQ(entries[2].look.id, mine.id);
    EXPECT_TRUE(entries[2].look.isMine);

    // Taken with its cube, a look is what the full list holds.
    const Look warm = LookLibrary::withCube(entries[0]);
    EXPECT_EQ(warm.cube.n, 3);
    EXPECT_EQ(*warm.cube.values, cubeOf(3));
    EXPECT_EQ(warm.profileURL, looks / "warm.xmp");
    const Look own = LookLibrary::withCube(entries[2]);
    // The values are compared through their pointers, so this checks the floats and not whether
    // the two looks share one buffer.
    EXPECT_EQ(*own.cube.values, *mine.cube.values);
    EXPECT_EQ(own.version, mine.version);
    EXPECT_EQ(messageOf([&] { LookLibrary::withCube(entries[1]); }), "broken.cube is a 1D LUT. K-58 needs a 3D .cube.");
}

TEST_F(LookLibraryTest, SavingANewLook) {
    // The base is scaled by 0.9 so that it can't be mistaken for the look's own cube.
    Look look = saveNew("Golden", ColourCube(2, cubeOf(2, 0.9f)));
    // Three characters for "my-" and eight lowercase hex digits make 11.
    EXPECT_EQ(look.id.size(), 11u);
    EXPECT_EQ(look.id.substr(0, 3), "my-");
    EXPECT_EQ(look.id.find_first_not_of("0123456789abcdef", 3), std::string::npos);
    const fs::path folder = support_.path() / "My Looks" / look.id;
    EXPECT_EQ(look.folder, folder);
    EXPECT_EQ(look.group, "My Looks");
    EXPECT_EQ(look.lightroomGroup, "K-58 – My Looks");
    EXPECT_TRUE(look.isMine);
    // The look's name is written into the cube file as its title, and the base cube gets the same
    // name with a suffix.
    EXPECT_EQ(LookLibrary::cubeTitle(folder / "look.cube"), "Golden");
    EXPECT_EQ(LookLibrary::cubeTitle(folder / "base.cube"), "Golden (base)");
    json j = readJson(folder / "look.json");
    EXPECT_EQ(j["version"], "1.0");
    ASSERT_EQ(j["changelog"].size(), 1u);
    EXPECT_EQ(j["changelog"][0]["note"], "First version");
    // Unset optional fields are left out of the file instead of being written as null.
    for (const char* absent : {"film", "source", "recipe", "shelf", "favourite", "order", "stack"})
        EXPECT_FALSE(j.contains(absent)) << absent;
    // Pretty-printed with sorted keys.
    std::string text = *readFile(folder / "look.json");
    EXPECT_NE(text.find("\n  \"changelog\""), std::string::npos);
    EXPECT_LT(text.find("\"changelog\""), text.find("\"created\""));

    auto mine = LookLibrary::mine();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].id, look.id);
    // The values come back exactly after a trip through text, as the lattice holds only 0 and 1.
    EXPECT_EQ(*mine[0].cube.values, cubeOf(2));
}

TEST_F(LookLibraryTest, ReplacingKeepsEachVersion) {
    Look v10 = saveNew("Film");
    const fs::path folder = *v10.folder;
    // Kept as raw text, because the archived record is expected to match byte for byte, not just
    // in meaning.
    const std::string firstJson = *readFile(folder / "look.json");
    const std::string created = readJson(folder / "look.json")["created"];
    Look v11 = replace(v10, "Warmer");
    EXPECT_EQ(v11.id, v10.id);
    EXPECT_EQ(v11.version, "1.1");
    EXPECT_EQ(*readFile(folder / "versions/1.0/look.json"), firstJson);
    EXPECT_EQ(LookLibrary::parseCube(folder / "versions/1.0/look.cube").values, cubeOf(2));
    json j = readJson(folder / "look.json");
    // The creation date belongs to the look, not the version, so replacing must carry it over.
    EXPECT_EQ(j["created"], created);
    ASSERT_EQ(j["changelog"].size(), 2u);
    EXPECT_EQ(j["changelog"][1]["version"], "1.1");
    EXPECT_EQ(j["changelog"][1]["note"], "Warmer");

    Look v12 = replace(v11, "Cooler", 0.25f);
    EXPECT_EQ(v12.version, "1.2");
    // The three versions use scales 1, 0.5 and 0.25, so finding 0.5 here proves that 1.1 was
    // copied before its cube was overwritten.
    EXPECT_EQ(LookLibrary::parseCube(folder / "versions/1.1/look.cube").values, cubeOf(2, 0.5f));
    EXPECT_EQ(readJson(folder / "look.json")["changelog"].size(), 3u);
    // The archived folders hold a look.json and a cube too, yet they must not be listed as looks.
    EXPECT_EQ(LookLibrary::mine().size(), 1u);
}

TEST_F(LookLibraryTest, ReplacingOldRecordsAndTakenVersionFolders) {
    Look look = saveNew("Old");
    const fs::path folder = *look.folder;
    json j = readJson(folder / "look.json");
    // The edits go to the file only, and the Look passed to replace was made before them. Version
    // 2.10, the shelf and the order in the result can therefore only come from the record on disk.
    j["version"] = "2.9";
    j.erase("changelog");
    j["shelf"] = "Summer";
    j["order"] = 4;
    writeJson(folder / "look.json", j);
    Look next = replace(look, "Brighter");
    EXPECT_EQ(next.version, "2.10");
    EXPECT_EQ(next.shelf, "Summer");
    EXPECT_EQ(next.order, 4);
    json after = readJson(folder / "look.json");
    // The record had no changelog, so an entry for the old version is made up from its version and
    // creation date; the new version makes two.
    ASSERT_EQ(after["changelog"].size(), 2u);
    EXPECT_EQ(after["changelog"][0]["version"], "2.9");
    EXPECT_EQ(after["changelog"][0]["date"], j["created"]);
    EXPECT_EQ(after["changelog"][0]["note"], "First version");

    after["version"] = "beta";
    writeJson(folder / "look.json", after);
    // An empty folder already stands where the old version would be copied to. Saving still works,
    // and since "beta" has no numbers the next version is 1.1.
    fs::create_directories(folder / "versions" / "beta");
    EXPECT_EQ(replace(next, "Again").version, "1.1");
    EXPECT_TRUE(fs::is_empty(folder / "versions" / "beta"));  // an existing version folder is left alone
}

TEST_F(LookLibraryTest, AVersionCopyCutShortIsMadeAgainWhole) {
    Look v10 = saveNew("Film", ColourCube(2, cubeOf(2)));
    const fs::path folder = *v10.folder;
    const std::string json10 = *readFile(folder / "look.json");
    // A save cut short while copying the old version (the disk filled up, or it was killed)
    // leaves no version folder behind, so the next save copies that version whole.
    {
        // The limit lasts until the end of this block, so it hits the copy made by archive but not
        // the save that follows.
        k58::test::FileSizeLimit full(64);
        // Called directly to fail at the copying step alone. It lets no exception out, or the test
        // would end here.
        LookLibrary::archive(folder, "1.0");
    }
    EXPECT_FALSE(fs::exists(folder / "versions" / "1.0"));
    Look v11 = replace(v10, "Warmer");
    EXPECT_EQ(v11.version, "1.1");
    EXPECT_EQ(*readFile(folder / "versions/1.0/look.json"), json10);
    EXPECT_EQ(LookLibrary::parseCube(folder / "versions/1.0/look.cube").values, cubeOf(2));
    EXPECT_EQ(LookLibrary::parseCube(folder / "versions/1.0/base.cube").values, cubeOf(2));
    // Listing the folder also catches a half-made copy left under some other name.
    std::vector<std::string> inVersions;
    for (const auto& e : fs::directory_iterator(folder / "versions")) inVersions.push_back(e.path().filename().string());
    EXPECT_EQ(inVersions, std::vector<std::string>{"1.0"});
}

TEST_F(LookLibraryTest, DamagedRecordIsLeftOutAndNotOverwritten) {
    Look good = saveNew("Good");
    Look hurt = saveNew("Hurt");
    // Cut off in the middle of an object, as a partly written file would be.
    writeFileAtomically(*hurt.folder / "look.json", "{\"id\": \"x\", \"name\": ");
    fs::create_directories(support_.path() / "My Looks" / "no-cube");
    // This folder has a readable record but no look.cube, and must be left out of the list as
    // well.
    writeFileAtomically(support_.path() / "My Looks" / "no-cube" / "look.json",
                        readFile(*good.folder / "look.json")->c_str());
    auto mine = LookLibrary::mine();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].id, good.id);
    // Listing looks only reads: the damaged file still has its exact bytes.
    EXPECT_EQ(*readFile(*hurt.folder / "look.json"), "{\"id\": \"x\", \"name\": ");
    EXPECT_FALSE(LookLibrary::entry(hurt));

    // Saving over it keeps the damaged record beside the new one and starts afresh.
    Look saved = replace(hurt, "Fixed");
    EXPECT_EQ(saved.version, "1.0");
    EXPECT_EQ(*readFile(*hurt.folder / "look.json (damaged)"), "{\"id\": \"x\", \"name\": ");
    // With no readable record there is no version to archive, so no versions folder is made.
    EXPECT_FALSE(fs::exists(*hurt.folder / "versions"));
    // The good look and the repaired one; the folder without a cube still doesn't count.
    EXPECT_EQ(LookLibrary::mine().size(), 2u);

    // A changelog entry without its note makes the record unreadable.
    json j = readJson(*good.folder / "look.json");
    j["changelog"][0].erase("note");
    writeJson(*good.folder / "look.json", j);
    EXPECT_FALSE(LookLibrary::entry(good));
}

TEST_F(LookLibraryTest, MineSortsByOrderThenCreation) {
    // Writes the folder by hand so that the test chooses the creation date. The cube goes first
    // because nothing else here makes the folder. The record leaves out version and changelog,
    // which must not stop it from being listed.
    auto write = [&](const std::string& id, int order, const std::string& created) {
        const fs::path folder = support_.path() / "My Looks" / id;
        LookLibrary::writeCube(cubeOf(2), 2, id, folder / "look.cube");
        writeJson(folder / "look.json", {{"id", id}, {"name", id}, {"note", ""}, {"created", created}, {"order", order}});
    };
    // The oldest look has order 1 and still comes last, so order outranks creation; the two with
    // order 0 fall back to their dates, 2024 before 2025.
    write("late-first", 0, "2025-05-01T00:00:00Z");
    write("ordered", 1, "2020-01-01T00:00:00Z");
    write("early-first", 0, "2024-01-01T00:00:00Z");
    auto mine = LookLibrary::mine();
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].id, "early-first");
    EXPECT_EQ(mine[1].id, "late-first");
    EXPECT_EQ(mine[2].id, "ordered");
    EXPECT_EQ(mine[2].order, 1);
}

TEST_F(LookLibraryTest, ImportingCubes) {
    TempDir dir;
    for (int n : {17, 65, 66}) {
        const fs::path file = dir / ("Size " + std::to_string(n) + ".cube");
        std::vector<float> values = cubeOf(n, 0.8f);
        LookLibrary::writeCube(values, n, "Imported " + std::to_string(n), file);
        Look look = LookLibrary::importCube(file);
        EXPECT_EQ(look.name, "Imported " + std::to_string(n));
        // Cubes of 17 and 65 points keep their size, while 66 is reduced to 33.
        EXPECT_EQ(look.cube.n, n < 66 ? n : 33) << n;
        if (n == 66) {
            const auto& c = *look.cube.values;
            // Checks the black corner, the red corner and the white corner. Corners are used
            // because there a target point falls exactly on a source point; most others lie
            // between two.
            for (int corner : {0, 32, 33 * 33 * 33 - 1}) {
                int i = corner % 33, j = (corner / 33) % 33, k = corner / (33 * 33);
                // Maps an index from 0 to 32 onto 0 to 65. The white corner, 35936, splits into
                // 32, 32, 32 and becomes source point 65, 65, 65, which is entry 287495, the last
                // of 66 cubed. Multiplying before dividing keeps the integer arithmetic exact at
                // both ends.
                int source = ((k * 65 / 32 * 66 + j * 65 / 32) * 66 + i * 65 / 32) * 4;
                for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(c[corner * 4 + ch], values[source + ch], 1e-6);
            }
        }
    }
    const fs::path plain = dir / "Film A.cube";
    // The file has no title line, so the look takes its name from the file name without the
    // extension.
    writeFileAtomically(plain, "LUT_3D_SIZE 2\n" + std::string("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"));
    Look a = LookLibrary::importCube(plain);
    Look b = LookLibrary::importCube(plain);
    EXPECT_EQ(a.name, "Film A");
    EXPECT_EQ(a.note, "Imported from Film A.cube");
    // Importing the same file twice makes two separate looks instead of replacing the first.
    EXPECT_NE(a.id, b.id);
    auto saved = LookLibrary::entry(a);
    ASSERT_TRUE(saved);
    // Only the file name is stored, not the folder it came from.
    EXPECT_EQ(saved->source, "Film A.cube");
    EXPECT_EQ(saved->recipe, LookRecipe());

    // Gives the base look and the recipe to apply to it. For an import the base is the imported
    // cube itself and the recipe is neutral; the base has an id of its own and no folder, as it
    // isn't a saved look.
    auto editable = LookLibrary::editable(a);
    ASSERT_TRUE(editable);
    EXPECT_EQ(editable->first.id, "edit-base:" + a.id);
    EXPECT_EQ(*editable->first.cube.values, *a.cube.values);
    EXPECT_FALSE(editable->first.folder);
    EXPECT_EQ(editable->second, LookRecipe());
    EXPECT_EQ(messageOf([&] { LookLibrary::importCube(dir / "missing.cube"); }), "Couldn't read missing.cube.");
}

TEST_F(LookLibraryTest, EditableNeedsABaseCube) {
    Look builtIn;
    builtIn.id = "film";
    EXPECT_FALSE(LookLibrary::editable(builtIn));
    EXPECT_FALSE(LookLibrary::editable(saveNew("No base")));
}

TEST_F(LookLibraryTest, ReplacingABuiltInLookKeepsItsId) {
    Look builtIn;
    builtIn.id = "portra";
    builtIn.name = "Portra";
    // A built-in look has no folder or record to archive, so the copy starts at 1.0. Its id also
    // names its folder in My Looks.
    Look saved = replace(builtIn, "Mine now");
    EXPECT_EQ(saved.id, "portra");
    EXPECT_EQ(saved.folder, support_.path() / "My Looks" / "portra");
    EXPECT_EQ(saved.version, "1.0");

    // An id that is no plain name still stays inside My Looks.
    builtIn.id = "../outside";
    Look odd = replace(builtIn, "x");
    EXPECT_EQ(odd.id, "../outside");
    // Used directly as a path, this id would land one level above My Looks. The look keeps the id,
    // but its folder must still be a direct child.
    EXPECT_EQ(odd.folder->parent_path(), support_.path() / "My Looks");
    EXPECT_FALSE(fs::exists(support_.path() / "outside"));
}

TEST_F(LookLibraryTest, RemovingMovesToTheTrash) {
    Look builtIn;
    builtIn.id = "film";
    // A look without a folder has nothing to move, so removing it does nothing.
    EXPECT_NO_THROW(LookLibrary::remove(builtIn));
    Look look = saveNew("Bin me");
    LookLibrary::remove(look);
    EXPECT_FALSE(fs::exists(*look.folder));
    // A support run's Trash is in its support folder, data folder or not.
    const char* data = std::getenv("XDG_DATA_HOME");
    // Must be set by whatever runs the tests; stopping here avoids building a path from a null
    // pointer below.
    ASSERT_TRUE(data);
    EXPECT_TRUE(fs::exists(support_.path() / "Trash" / "files" / look.id / "look.json"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "Trash"));
    EXPECT_TRUE(LookLibrary::mine().empty());
}

TEST_F(LookLibraryTest, ALookThatDoesNotReadIsANoticeNotASilentGap) {
    saveNew("Fine");
    fs::create_directories(support_.path() / "My Looks" / "Broken");
    writeFileAtomically(support_.path() / "My Looks" / "Broken" / "look.json", "{\"name\": ");
    fs::create_directories(support_.path() / "My Looks" / "Being made");  // no look.json yet: no notice
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    // Drops whatever arrived before the listing, so that only notices from mine() are compared.
    notices.clear();
    const auto mine = LookLibrary::mine();
    // The listener refers to a local vector, so it is taken off before the first ASSERT, which
    // could leave the function early.
    setDamageListener({});
    ASSERT_EQ(mine.size(), 1u);
    // The notice names the folder, as the look's own name can't be read from the broken record.
    EXPECT_EQ(notices, std::vector<std::string>{"Your look in the folder \u201cBroken\u201d couldn't be read, so it "
                                                "isn't listed; the folder is kept as it was."});
    EXPECT_TRUE(fs::exists(support_.path() / "My Looks" / "Broken" / "look.json"));
}

TEST_F(LookLibraryTest, ASupportRunWithoutADataFolderBinsLooksInsideItsOwnFolder) {
    // The self-test's runs: nothing of theirs may reach the user's own Trash.
    const std::string data = std::getenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_HOME");
    Look look = saveNew("Bin me too");
    EXPECT_NO_THROW(LookLibrary::remove(look));
    // Put back before the checks, because other tests need the variable and the fixture doesn't
    // restore it.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_FALSE(fs::exists(*look.folder));
    EXPECT_TRUE(fs::exists(support_.path() / "Trash" / "files" / look.id / "look.json"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "Trash" / "files" / look.id));
}
}  // namespace look_library_test
