/*
 * Covers camera matches from their JSON text through the store to their use in a colour cube.
 * Encoding and decoding are strict: one bad object fails the whole list, and the store then sets
 * the file aside, gives a notice and carries on with an empty list. A store reads its file once
 * and serves later calls from memory, so the tests open a second store on the same path to see
 * what was really written. The last tests compose a match with a cube and check the range of
 * stored dates.
 */
#include "platform/damage_notice.h"
#include "colour/camera_match.h"
#include "colour/store_dates.h"
#include "platform/colour_cube.h"

#include "platform/files.h"
#include "platform/json_read.h"
#include "support/temp_dir.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using k58::CameraMatch;
using k58::CameraMatchStore;
using k58::test::TempDir;
using nlohmann::json;

namespace {

// A match of side n whose entries are the lattice colours nudged by `shift`.
CameraMatch makeMatch(std::string camera, int n = 2, float shift = 0.01f) {
    // Needs n of at least 2, since the lattice steps divide by n - 1. The two errors are exact in
    // binary, so matches can be compared with ==.
    CameraMatch m;
    m.camera = std::move(camera);
    m.reference = "Main body";
    m.n = n;
    std::vector<float> cube;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Four floats per entry, with red running fastest, then green, then blue. For n =
                // 2 and a shift of 0.01 the first entry is (0.01, 0, 0.1, 1) and the second (1.01,
                // 0, 0.1, 1).
                cube.push_back(float(r) / float(n - 1) + shift);
                cube.push_back(float(g) / float(n - 1) * 0.9f);
                cube.push_back(float(b) / float(n - 1) + 0.1f);
                cube.push_back(1.0f);
            }
    m.cube = std::make_shared<const std::vector<float>>(std::move(cube));
    m.errorBefore = 7.25;
    m.errorAfter = 1.5;
    m.pairs = 3;
    m.created = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    return m;
}

}  // namespace

TEST(CameraMatchJson, RoundTripsEveryFieldExactly) {
    // Neither 0.1f nor a third has an exact decimal form, so equality below holds only if the text
    // has enough digits to give back the same float.
    std::vector<CameraMatch> list{makeMatch("Second body", 3, 0.1f), makeMatch("Pocket camera", 2, 1.0f / 3.0f)};
    list[1].reference = "ColorChecker";
    list[1].created += std::chrono::milliseconds(250);
    auto text = k58::encodeCameraMatches(list);
    EXPECT_EQ(k58::decodeCameraMatches(text), list);
    // Through the record's own JSON as well.
    json one = k58::toJson(list[0]);
    // The null pointer carries only a type, which picks the overload that reads a CameraMatch.
    EXPECT_EQ(k58::fromJson(one, static_cast<CameraMatch*>(nullptr)), list[0]);
}

TEST(CameraMatchJson, FileIsCompactWithShortestFloatsAndDatesFrom2001) {
    // The underscore here and the one-word reference below keep spaces out of the values, so the
    // search for a space finds only those put in by formatting.
    CameraMatch m = makeMatch("Second_body", 2, 0.1f);
    m.reference = "Main";
    // 978307200 is the start of 2001 in Unix seconds; one day later is stored as 86400.
    m.created = std::chrono::system_clock::time_point(std::chrono::seconds(978307200 + 86400));
    auto text = k58::encodeCameraMatches({m});
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(' '), std::string::npos);
    // The first entry for a shift of 0.1f. Widened to double before printing, it would read
    // 0.10000000149011612.
    EXPECT_NE(text.find("\"cube\":[0.1,0,0.1,1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"created\":86400"), std::string::npos) << text;
    json doc = json::parse(text);
    ASSERT_TRUE(doc.is_array());
    EXPECT_EQ(doc[0].size(), 8u);
}

TEST(CameraMatchJson, NonFiniteValuesAreNotWritten) {
    CameraMatch m = makeMatch("Second body");
    m.errorAfter = std::nan("");
    // JSON has no NaN or infinity, and the library would quietly write null in their place, so
    // encoding has to throw before any text is made.
    EXPECT_ANY_THROW(k58::encodeCameraMatches({m}));
    m = makeMatch("Second body");
    // The match points to a const vector, so a changed cube is built as a copy and put in as a new
    // pointer.
    auto cube = *m.cube;
    cube[5] = INFINITY;
    m.cube = std::make_shared<const std::vector<float>>(cube);
    EXPECT_ANY_THROW(k58::encodeCameraMatches({m}));
}

TEST(CameraMatchJson, OneBadObjectMakesTheWholeFileUnreadable) {
    json good = k58::toJson(makeMatch("Second body"));
    struct Case {
        const char* what;
        std::function<void(json&)> damage;
    };
    // Several cases get past a simpler check. An n of 2.5 cut down to 2 would fit the cube's 32
    // floats; the side of 1 comes with the 4 floats that fit it; and for n = 2097152, which is
    // 2^21, the length 4 * n^3 is 2^65 and wraps to 0 in 64 bits.
    std::vector<Case> cases{
        {"lacks pairs", [](json& o) { o.erase("pairs"); }},
        {"text date", [](json& o) { o["created"] = "2024-05-01T10:00:00Z"; }},
        {"camera not text", [](json& o) { o["camera"] = 5; }},
        {"fractional n", [](json& o) { o["n"] = 2.5; }},
        {"cube too short", [](json& o) { o["cube"].erase(o["cube"].size() - 1); }},
        {"side below two", [](json& o) { o["n"] = 1; o["cube"] = json::array({0, 0, 0, 1}); }},
        {"huge side", [](json& o) { o["n"] = 2097152; }},
        {"cube value not a number", [](json& o) { o["cube"][0] = "0.5"; }},
        {"cube value beyond float", [](json& o) { o["cube"][0] = 1e300; }},
    };
    for (const auto& c : cases) {
        json bad = good;
        c.damage(bad);
        // The readable object stands first, so a decoder that returned what it had read so far
        // would not throw and would fail here.
        json file = json::array({good, bad});
        EXPECT_ANY_THROW(k58::decodeCameraMatches(file.dump())) << c.what;
    }
    EXPECT_ANY_THROW(k58::decodeCameraMatches("{\"camera\":\"x\"}")) << "not a list";
    EXPECT_ANY_THROW(k58::decodeCameraMatches("[{\"camera\":")) << "truncated";
}

TEST(CameraMatchJson, UnknownKeysAndKeyOrderAreIgnored) {
    json o = k58::toJson(makeMatch("Second body"));
    o["futureField"] = {1, 2};
    json reordered = json::object();
    for (auto it = o.rbegin(); it != o.rend(); ++it) reordered[it.key()] = it.value();
    auto list = k58::decodeCameraMatches(json::array({reordered}).dump());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], makeMatch("Second body"));
}

TEST(CameraMatchStore, MissingFileGivesAnEmptyList) {
    TempDir dir;
    CameraMatchStore::Cache store(dir / CameraMatchStore::fileName);
    EXPECT_TRUE(store.all().empty());
    // Reading must not create the file.
    EXPECT_FALSE(fs::exists(dir / CameraMatchStore::fileName));
}

TEST(CameraMatchStore, ReadsTheFileOnceInStoredOrder) {
    TempDir dir;
    auto file = dir / CameraMatchStore::fileName;
    std::vector<CameraMatch> list{makeMatch("B camera"), makeMatch("A camera")};
    k58::writeFileAtomically(file, k58::encodeCameraMatches(list));
    CameraMatchStore::Cache store(file);
    EXPECT_EQ(store.all(), list);
    fs::remove(file);
    EXPECT_EQ(store.all(), list) << "served from memory after the first read";
}

TEST(CameraMatchStore, DamagedFileReadsEmptyAndIsSetAside) {
    TempDir dir;
    auto file = dir / CameraMatchStore::fileName;
    json bad = k58::toJson(makeMatch("Second body"));
    bad.erase("pairs");
    // One readable match and one without its pairs: neither is used, since the list is taken whole
    // or not at all.
    std::string text = json::array({k58::toJson(makeMatch("Other body")), bad}).dump();
    k58::writeFileAtomically(file, text);
    CameraMatchStore::Cache store(file);
    EXPECT_TRUE(store.all().empty());
    EXPECT_FALSE(fs::exists(file));
    auto aside = dir / "Camera matches.json (damaged)";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(*k58::readFile(aside), text) << "the user's matches are kept, untouched";
    // The empty list is what this run keeps.
    k58::writeFileAtomically(file, k58::encodeCameraMatches({makeMatch("Second body")}));
    // The file is readable again, but this store has already done its one read and keeps the empty
    // result.
    EXPECT_TRUE(store.all().empty());
}

TEST(CameraMatchStore, ADamagedFileIsANoticeForTheWindow) {
    TempDir dir;
    auto file = dir / CameraMatchStore::fileName;
    json bad = k58::toJson(makeMatch("Body"));
    // A valid JSON number, but far beyond any date the clock can hold, so it is the date's range
    // and not its type that fails.
    bad["created"] = 1e308;
    k58::writeFileAtomically(file, json::array({bad}).dump());
    std::vector<std::string> notices;
    k58::setDamageListener([&](const std::string& s) { notices.push_back(s); });
    // Drops anything the listener received while it was being set, so only the notice of the store
    // below is compared.
    notices.clear();
    CameraMatchStore::Cache store(file);
    EXPECT_TRUE(store.all().empty());
    // The listener holds a reference to the local list of notices, so it has to be taken off
    // before the test returns.
    k58::setDamageListener({});
    EXPECT_EQ(notices, std::vector<std::string>{"Your camera matches couldn't be read, so none are applied; the file "
                                                "is kept as \u201cCamera matches.json (damaged)\u201d."});
}

TEST(CameraMatchStore, SharedStoreLivesInTheSupportFolder) {
    // The test run's private support folder holds no store.
    EXPECT_FALSE(fs::exists(k58::supportDirectory() / "Camera matches.json"));
    EXPECT_TRUE(CameraMatchStore::all().empty());
}

TEST(CameraMatchStore, PutReplacesTheCameraAndMovesItLast) {
    TempDir dir;
    auto file = dir / CameraMatchStore::fileName;
    CameraMatchStore::Cache store(file);
    EXPECT_TRUE(store.put(makeMatch("A body")));
    EXPECT_TRUE(store.put(makeMatch("B body")));
    EXPECT_TRUE(store.put(makeMatch("a body")));  // letter case tells cameras apart
    CameraMatch again = makeMatch("A body", 2, 0.05f);
    again.reference = "ColorChecker";
    // The list goes from A, B, a to B, a, A: the old entry is taken out and the new one added at
    // the end.
    EXPECT_TRUE(store.put(again));
    const auto list = store.all();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].camera, "B body");
    EXPECT_EQ(list[1].camera, "a body");
    EXPECT_EQ(list[2], again);
    // A second store has nothing in memory, so this compares what the puts wrote to disk.
    CameraMatchStore::Cache reread(file);
    EXPECT_EQ(reread.all(), list);
}

TEST(CameraMatchStore, ASaveThatCannotBeWrittenSaysSo) {
    TempDir dir;
    k58::writeFileAtomically(dir / "plain file", "x");
    // The path runs through a regular file, so its folder can't be created and the write must
    // fail.
    CameraMatchStore::Cache store(dir / "plain file" / CameraMatchStore::fileName);
    EXPECT_FALSE(store.put(makeMatch("A body")));
    // The match stays in memory although the save failed: it is in use for this run, and the false
    // result is the only sign that it won't be there in the next.
    EXPECT_EQ(store.all().size(), 1u);
    CameraMatch broken = makeMatch("B body");
    broken.errorAfter = std::nan("");
    CameraMatchStore::Cache fine(dir / CameraMatchStore::fileName);
    EXPECT_FALSE(fine.put(broken));  // a non-finite number is never written
    EXPECT_FALSE(fs::exists(dir / CameraMatchStore::fileName));
}

TEST(CameraMatchStore, RemoveDropsOnlyThatCameraAndSaves) {
    TempDir dir;
    auto file = dir / CameraMatchStore::fileName;
    CameraMatchStore::Cache store(file);
    store.put(makeMatch("A body"));
    store.put(makeMatch("B body"));
    EXPECT_TRUE(store.remove("A body"));
    // True although nothing was removed, so the result doesn't tell whether the camera was in the
    // list.
    EXPECT_TRUE(store.remove("No such body"));
    CameraMatchStore::Cache reread(file);
    const auto list = reread.all();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].camera, "B body");
}

// The composite goes through the match, then the cube: with a cube that swaps red and
// blue, a shift of the match's red shows up in the composite's blue.
TEST(CameraMatchPrepend, AppliesTheMatchBeforeTheCube) {
    const int n = 3;
    std::vector<float> swap;
    // The entry at (r, g, b) holds (b, g, r). Dividing by 2 is dividing by n - 1, which puts the
    // nodes at 0, 0.5 and 1.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) swap.insert(swap.end(), {b / 2.0f, g / 2.0f, r / 2.0f, 1.0f});
    const CameraMatch match = makeMatch("A body", 2, 0.0f);  // (r, 0.9 g, b + 0.1)
    struct Case {
        std::array<double, 3> in, out;
    };
    // The second case step by step: (0.5, 1, 0.2) through the match is (0.5, 0.9, 0.3), and the
    // swap makes that (0.3, 0.9, 0.5). With the cube first it would be (0.2, 0.9, 0.6). Blue 0.2
    // lies between the nodes 0 and 0.5, where the clamp at 1 has no effect and interpolation is
    // exact.
    const Case cases[] = {
        {{0, 0, 0}, {0.1, 0, 0}},
        {{0.5, 1, 0.2}, {0.3, 0.9, 0.5}},
        {{1, 0.5, 1}, {1, 0.45, 1}},  // blue 1.1 clamped by the cube's lookup
    };
    const k58::ColourCube composite(n, match.prepend(swap, n));
    for (const Case& c : cases) {
        const auto got = composite.sample(c.in);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[std::size_t(k)], c.out[std::size_t(k)], 1e-6) << k;
    }
    // Wrong sizes read as the identity rather than failing.
    CameraMatch none;
    // The match has no cube of its own, and 5 floats are not the 4 * 27 = 108 that a side of 3
    // needs.
    const auto same = none.prepend(std::vector<float>(5, 0.f), n);
    const k58::ColourCube plain(n, same);
    const auto mid = plain.sample(std::array<double, 3>{0.5, 0.25, 1});
    EXPECT_NEAR(mid[1], 0.25, 1e-6);
}

// A store's date the clock cannot hold (its nanoseconds reach about 292 years either side of
// 1970) is none, not a count that wrapped: a camera match or lens profile from another machine
// may carry any number.
TEST(StoredDate, AStoresDateIsNoneWhereTheClockCannotHoldIt) {
    using std::chrono::system_clock;
    // Values count from 2001, which is 0.98e9 seconds after 1970. So 8.0e9 becomes 8.98e9 and fits
    // under the clock's 9.22e9, while 8.3e9 becomes 9.28e9 and does not.
    const struct {
        double value;
        bool held;
    } cases[] = {{0, true}, {8.0e9, true}, {-9.0e9, true}, {8.3e9, false}, {-9.3e9, false},
                 {5.0e10, false}, {1e11, false}, {NAN, false}, {INFINITY, false}};
    for (const auto& c : cases) {
        const auto date = k58::storedDate(c.value);
        EXPECT_EQ(date.has_value(), c.held) << c.value;
        if (date) EXPECT_NEAR(k58::secondsSince2001(*date), c.value, 1e-3) << c.value;
    }
}
