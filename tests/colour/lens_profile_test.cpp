// Lens profiles: names, matching a photo, replacing on save, and the store file.
#include "colour/lens_profile.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using namespace k58;

namespace lens_profile_test {
namespace {

// The v terms keep their defaults, so a profile made here has no vignette until a test sets one.
LensProfile made(std::string camera, std::string lens, double focal, double k1 = -0.1) {
    LensProfile p;
    p.camera = std::move(camera);
    p.lens = std::move(lens);
    p.focal = focal;
    p.k1 = k1;
    return p;
}

// Returns the whole text of a file, or an empty string when it can't be opened.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(LensProfile, ItsNameLeavesOutWhatIsEmpty) {
    // Empty parts take their separator with them, a focal length of 0 counts as empty, and others
    // are rounded to whole millimetres: 35.5 shows as 36 and 24.4 as 24.
    EXPECT_EQ(made("X100", "Summit 35", 35.5).name(), "X100 \u00B7 Summit 35 \u00B7 36 mm");
    EXPECT_EQ(made("X100", "", 0).name(), "X100");
    EXPECT_EQ(made("", "Summit", 24.4).name(), "Summit \u00B7 24 mm");
    EXPECT_EQ(made("", "", 0).name(), "");
    EXPECT_FALSE(made("a", "", 0).hasVignette());
    LensProfile v = made("a", "", 0);
    // One non-zero v term is enough, even the last.
    v.v3 = 0.01;
    EXPECT_TRUE(v.hasVignette());
}

TEST(LensProfile, APhotoGetsTheFirstProfileOfItsCameraLensAndFocalLength) {
    const std::vector<LensProfile> list = {made("Body", "Zoom", 35), made("Body", "", 0), made("Body", "Prime", 0)};
    // Camera and lens must match exactly, down to case and trailing spaces. The focal length must
    // be less than 1 mm off: 34.1 is 0.9 from 35 and matches, 34 is 1.0 away and does not. A
    // profile with focal length 0 skips that test, so Prime matches at 200. An empty lens is no
    // wildcard: Zoom at 34 does not fall back to the profile without a lens.
    struct Case {
        std::string model, lens;
        double focal;
        int want;  // index into list, −1 for none
    } cases[] = {
        {"Body", "Zoom", 35, 0},   {"Body", "Zoom", 34.1, 0}, {"Body", "Zoom", 35.9, 0},
        {"Body", "Zoom", 34, -1},  {"Body", "Zoom", 36, -1},  {"body", "Zoom", 35, -1},
        {"Body", "zoom", 35, -1},  {"Body", "", 50, 1},       {"Body", "Prime", 200, 2},
        {"", "", 0, -1},           {"Body ", "Zoom", 35, -1},
    };
    for (const auto& c : cases) {
        const auto got = matchLensProfile(list, c.model, c.lens, c.focal);
        // Compared as an optional, so a missing match fails the check instead of being
        // dereferenced.
        if (c.want < 0)
            EXPECT_FALSE(got) << c.model << "/" << c.lens << "/" << c.focal;
        else
            EXPECT_EQ(got, list[std::size_t(c.want)]) << c.model << "/" << c.lens << "/" << c.focal;
    }
    // A photo with no camera model matches nothing, not even a profile with none.
    EXPECT_FALSE(matchLensProfile({made("", "", 0)}, "", "", 0));
}

TEST(LensProfile, SavingReplacesTheSameLensWithinHalfAMillimetre) {
    const LensProfile old35 = made("Body", "Zoom", 35);
    // 35.4 is 0.4 mm from 35, so the new profile takes the old one's place. At 36, 1 mm away, both
    // stay and the new one goes in front.
    auto list = withLensProfileSaved({old35}, made("Body", "Zoom", 35.4, -0.2));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].focal, 35.4);
    list = withLensProfileSaved({old35}, made("Body", "Zoom", 36, -0.3));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].focal, 36);
    // 35.5 is half a millimetre from both 36 and 35, so both would match and the order of the list
    // decides.
    EXPECT_EQ(matchLensProfile(list, "Body", "Zoom", 35.5)->focal, 36);  // the newer one wins
    list = withLensProfileSaved({old35}, made("Body", "Other", 35));
    EXPECT_EQ(list.size(), 2u);
}

TEST(LensProfile, TheFileListsSortedKeysWithNumericDatesAndReadsBack) {
    LensProfile p = made("Body", "Zoom", 35);
    p.v1 = -0.25;
    p.withBuiltIn = false;
    const std::string text = encodeLensProfiles({p});
    const auto doc = nlohmann::json::parse(text);
    ASSERT_TRUE(doc.is_array());
    // nlohmann::json walks an object's keys in sorted order, so the expected names are
    // alphabetical. A field added to the file needs its place in this list.
    std::vector<std::string> keys;
    for (auto it = doc[0].begin(); it != doc[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"camera", "created", "focal", "id", "k1", "k2", "lens", "v1", "v2",
                                              "v3", "withBuiltIn"}));
    EXPECT_TRUE(doc[0]["created"].is_number());
    EXPECT_EQ(doc[0]["id"].get<std::string>(), p.id.text());
    EXPECT_NE(text.find("\n  "), std::string::npos);  // pretty-printed
    const auto back = decodeLensProfiles(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, p.id);
    EXPECT_EQ(back[0].v1, p.v1);
    EXPECT_FALSE(back[0].withBuiltIn);
    // The date passes through a JSON number, so it is held to 10 microseconds and not to the
    // clock's last tick.
    EXPECT_LT(std::abs(std::chrono::duration<double>(back[0].created - p.created).count()), 1e-5);

    // Every key is required; unknown ones are ignored; a non-finite value is never written.
    auto missing = doc;
    missing[0].erase("withBuiltIn");
    EXPECT_ANY_THROW(decodeLensProfiles(missing.dump()));
    auto extra = doc;
    extra[0]["later"] = 1;
    EXPECT_EQ(decodeLensProfiles(extra.dump()).size(), 1u);
    // JSON has no NaN, and nlohmann::json would write null in its place, which is not a number
    // when read back. Encoding has to throw before that.
    p.k1 = std::nan("");
    EXPECT_THROW(encodeLensProfiles({p}), std::invalid_argument);
}

TEST(LensProfileStore, ADamagedFileIsSetAsideBeforeTheNextSave) {
    test::TempDir dir;
    const auto file = dir / "Lens profiles.json";
    LensProfile kept = made("Body", "Zoom", 35);
    auto doc = nlohmann::json::parse(encodeLensProfiles({kept, made("Body", "Wide", 16)}));
    doc[1].erase("withBuiltIn");  // one bad record: the whole list reads as empty
    { std::ofstream(file) << doc.dump(2); }
    // The temporary stream above closes at the end of its statement, so the text is on disk by the
    // time it is read here.
    const std::string damagedText = readAll(file);
    LensProfileStore store(file);
    EXPECT_TRUE(store.list().empty());
    EXPECT_TRUE(store.save(made("Body", "Tele", 85)));
    // readAll gives an empty string for a missing file, so equality with this non-empty text also
    // proves that the copy exists.
    EXPECT_EQ(readAll(dir / "Lens profiles.json (damaged)"), damagedText);
    // A second store has to read the disk, not the first one's memory. It finds Tele alone: the
    // intact Zoom record of the damaged file is not carried over.
    LensProfileStore again(file);
    ASSERT_EQ(again.list().size(), 1u);
    EXPECT_EQ(again.list()[0].lens, "Tele");
}

// Each number is held to what a lens can give before it reaches a date or the maths.
TEST(LensProfile, NumbersOutOfRangeDoNotDecode) {
    const auto good = nlohmann::json::parse(encodeLensProfiles({made("Body", "Zoom", 35)}));
    // These values are all finite, so they get through the JSON parser, and it is the decoder's
    // own limits that must refuse them. The first profile's other keys stay valid in each round.
    const std::pair<const char*, double> bad[] = {{"created", 1e308}, {"created", -1e12}, {"focal", -5},
                                                  {"focal", 1e308},   {"k1", 1e308},      {"k2", -1e9},
                                                  {"v1", 1e300},      {"v3", -1e6}};
    for (const auto& [key, value] : bad) {
        auto doc = good;
        doc[0][key] = value;
        EXPECT_ANY_THROW(decodeLensProfiles(doc.dump())) << key << " " << value;
    }
    // The unchanged document still decodes, so the failures above come from the replaced numbers.
    EXPECT_EQ(decodeLensProfiles(good.dump()).size(), 1u);
}

TEST(LensProfileStore, ADamagedFileIsANoticeForTheWindow) {
    test::TempDir dir;
    auto doc = nlohmann::json::parse(encodeLensProfiles({made("Body", "Zoom", 35)}));
    doc[0]["created"] = 1e308;
    { std::ofstream(dir / "Lens profiles.json") << doc.dump(2); }
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    notices.clear();
    // The listener is set just around this line, so the notice has to come from the constructor,
    // not from a later call to list.
    LensProfileStore store(dir / "Lens profiles.json");
    // Taken off before the vector it refers to goes out of scope.
    setDamageListener({});
    EXPECT_TRUE(store.list().empty());
    EXPECT_EQ(notices, std::vector<std::string>{"Your lens profiles couldn't be read, so none are applied; the file is "
                                                "kept as \u201cLens profiles.json (damaged)\u201d."});
}

TEST(LensProfileStore, SavedProfilesAreThereNextRunNewestFirst) {
    test::TempDir dir;
    const auto file = dir / "Lens profiles.json";
    {
        // This store is gone before the next one opens the file, so what is found later can only
        // have come from disk.
        LensProfileStore store(file);
        EXPECT_TRUE(store.list().empty());
        store.save(made("Body", "Zoom", 35));
        store.save(made("Body", "Zoom", 50));
    }
    LensProfileStore store(file);
    ASSERT_EQ(store.list().size(), 2u);
    EXPECT_EQ(store.list()[0].focal, 50);
    // 50 stands first but is far from 35.2, so the search goes on to 35, which is 0.2 mm off.
    EXPECT_EQ(store.match("Body", "Zoom", 35.2)->focal, 35);
    // Setting an empty list must reach the file too, which a new store on the same path confirms.
    store.set({});
    EXPECT_TRUE(LensProfileStore(file).list().empty());
}

TEST(LensProfileStore, AFailedWriteIsReportedAndTheListStillChanges) {
    test::TempDir dir;
    { std::ofstream(dir / "blocked") << "a file where the folder should be"; }
    // A plain file stands where the path needs a folder, so the write fails whatever the user's
    // permissions are. save returns false, yet the profile stays in the list for this run.
    LensProfileStore store(dir / "blocked" / "Lens profiles.json");
    EXPECT_FALSE(store.save(made("Body", "Zoom", 35)));
    EXPECT_EQ(store.list().size(), 1u);
}
}  // namespace lens_profile_test
