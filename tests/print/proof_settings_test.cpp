/*
 * Holds ProofSettings to its stored form: the names of its intents, a decoder that falls back key
 * by key, a round trip through a DefaultsStore and the rule for adding profiles. The decoding and
 * round-trip tests compare whole values, so one wrong field is enough to fail them.
 */
#include "print/proof_settings.h"

#include <gtest/gtest.h>

#include "platform/defaults_store.h"
#include "support/temp_dir.h"

using namespace k58;

TEST(ProofSettings, IntentsHaveRawValuesAndTitles) {
    EXPECT_EQ(ProofSettings::rawValue(ProofSettings::Intent::perceptual), "perceptual");
    EXPECT_EQ(ProofSettings::rawValue(ProofSettings::Intent::relative), "relative");
    EXPECT_EQ(ProofSettings::title(ProofSettings::Intent::perceptual), "Perceptual");
    EXPECT_EQ(ProofSettings::title(ProofSettings::Intent::relative), "Relative");
}

// A key with an unusable value falls back to its default by itself: the intent "saturation" gives
// perceptual, while the path, the paper flag and the added list survive. Text that is no JSON
// object gives the defaults throughout.
TEST(ProofSettings, StoredKeysReadOneByOne) {
    ProofSettings stored;
    stored.profilePath = "/p/Paper.icc";
    stored.intent = ProofSettings::Intent::relative;
    stored.simulatePaper = true;
    stored.added = {"/p/Paper.icc"};
    struct Case {
        const char* json;
        ProofSettings expected;
    };
    ProofSettings perceptualKept = stored;
    perceptualKept.intent = ProofSettings::Intent::perceptual;
    ProofSettings noAdded = stored;
    noAdded.added.clear();
    ProofSettings noProfile = stored;
    noProfile.profilePath.reset();
    // The added list stands or falls as a whole: one number among its strings empties it. An
    // unknown key such as "other" is passed over, and a missing gamutWarning reads as false.
    const Case cases[] = {
        {R"({"profilePath":"/p/Paper.icc","intent":"relative","simulatePaper":true,"gamutWarning":false,"added":["/p/Paper.icc"]})",
         stored},
        {R"({"profilePath":"/p/Paper.icc","intent":"saturation","simulatePaper":true,"added":["/p/Paper.icc"]})",
         perceptualKept},
        {R"({"profilePath":"/p/Paper.icc","intent":"relative","simulatePaper":true,"added":"/p/Paper.icc"})", noAdded},
        {R"({"profilePath":"/p/Paper.icc","intent":"relative","simulatePaper":true,"added":["/p/Paper.icc",3]})", noAdded},
        {R"({"profilePath":7,"intent":"relative","simulatePaper":true,"added":["/p/Paper.icc"],"other":1})", noProfile},
        {R"([])", ProofSettings{}},
        {"{", ProofSettings{}},
    };
    for (const Case& c : cases) EXPECT_EQ(ProofSettings::decode(c.json), c.expected) << c.json;
}

TEST(ProofSettings, SavedAndLoadedUnderTheirKey) {
    test::TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    EXPECT_EQ(ProofSettings::load(defaults), ProofSettings{}) << "no profile, perceptual, both off, nothing added";
    ProofSettings s;
    s.gamutWarning = true;
    s.added = {"/a.icc", "/b.icm"};
    s.save(defaults);
    // A second store on the same file shows that the value reached the disk, not just the memory
    // of the first.
    EXPECT_EQ(ProofSettings::load(DefaultsStore(dir / "defaults.json")), s);
    const auto data = defaults.data("proof.settings");
    ASSERT_TRUE(data) << "kept as data";
    const std::string text(data->begin(), data->end());
    EXPECT_EQ(text.find("profilePath"), std::string::npos) << "no profile, no key: " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
}

TEST(ProofSettings, AddingAProfileTwiceKeepsOneEntryAndChoosesIt) {
    ProofSettings s;
    s.added = {"/a.icc"};
    const auto once = s.adding("/b.icc");
    EXPECT_EQ(once.added, (std::vector<std::string>{"/a.icc", "/b.icc"}));
    EXPECT_EQ(once.profilePath, "/b.icc");
    // Adding a path already listed chooses it but leaves the order alone: "/a.icc" stays first.
    const auto twice = once.adding("/a.icc");
    EXPECT_EQ(twice.added, (std::vector<std::string>{"/a.icc", "/b.icc"}));
    EXPECT_EQ(twice.profilePath, "/a.icc");
}
