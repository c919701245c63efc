#include "import/import_rules.h"
#include "import/import_settings.h"

#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace k58 {
namespace {

using test::TempDir;

KnownPhoto facts(std::string camera, std::string lens, std::int64_t iso, bool raw = false, bool video = false) {
    KnownPhoto f;
    f.camera = std::move(camera);
    f.lens = std::move(lens);
    f.iso = iso;
    f.raw = raw;
    f.video = video;
    return f;
}

TEST(ImportRules, MatchingTable) {
    const KnownPhoto canon = facts("Canon EOS R5", "RF 50mm F1.2", 800, true);
    const KnownPhoto noIso = facts("Canon EOS R5", "RF 50mm", 0);
    const KnownPhoto clip = facts("Sony", "", 3200, false, true);
    auto rule = [](auto change) {
        ImportRule r;
        change(r);
        return r;
    };
    struct Case {
        ImportRule rule;
        KnownPhoto photo;
        bool want;
    } cases[] = {
        {ImportRule{}, canon, true},
        {ImportRule{}, clip, true},
        {rule([](ImportRule& r) { r.enabled = false; }), canon, false},
        {rule([](ImportRule& r) { r.camera = "canon"; }), canon, true},
        {rule([](ImportRule& r) { r.camera = "nikon"; }), canon, false},
        {rule([](ImportRule& r) { r.lens = "50"; }), canon, true},
        {rule([](ImportRule& r) { r.isoMax = 800; }), noIso, false},
        {rule([](ImportRule& r) { r.isoMin = 800; }), canon, true},
        {rule([](ImportRule& r) { r.isoMax = 800; }), canon, true},
        {rule([](ImportRule& r) { r.isoMin = 801; }), canon, false},
        {rule([](ImportRule& r) { r.kind = "raw"; }), canon, true},
        {rule([](ImportRule& r) { r.kind = "raw"; }), noIso, false},
        {rule([](ImportRule& r) { r.kind = "photos"; }), clip, false},
        {rule([](ImportRule& r) { r.kind = "videos"; }), clip, true},
        {rule([](ImportRule& r) { r.kind = "nonsense"; }), clip, true},
    };
    int i = 0;
    for (const auto& c : cases) EXPECT_EQ(c.rule.matches(c.photo), c.want) << "case " << i++;
}

TEST(ImportRules, Summaries) {
    Look look;
    look.id = "g";
    look.name = "Golden";
    EditPreset preset;
    preset.name = "Studio";
    ImportRule r;
    EXPECT_EQ(r.summary({}, {}), "Every photo \u2192 nothing yet");
    r.camera = "Canon";
    r.isoMin = 400;
    r.noiseReduction = 40.7;
    r.keywords = {"studio", "test"};
    r.rating = 2;
    EXPECT_EQ(r.summary({}, {}), "Canon, ISO 400 and up \u2192 noise reduction 40, keywords studio, test, \u2605\u2605");
    ImportRule s;
    s.isoMin = 400;
    s.isoMax = 1600;
    s.kind = "videos";
    s.lookID = "g";
    s.presetID = preset.id;
    s.cameraMatch = true;
    EXPECT_EQ(s.summary({look}, {preset}),
              "ISO 400\u20131600, Videos \u2192 look \u201cGolden\u201d, preset \u201cStudio\u201d, camera match");
    s.isoMin = 0;
    s.isoMax = 100;
    s.kind = "raw";
    EXPECT_EQ(s.summary({}, {}), "ISO up to 100, RAW only \u2192 camera match") << "unknown look and preset show nothing";
}

TEST(ImportRules, StoreIsTolerantPerKeyAndKeepsWhatItCannotRead) {
    TempDir dir;
    const auto file = dir / "Import rules.json";
    writeFileAtomically(file, R"([{"kind": 5}, {"camera": "Nikon", "isoMin": 3200, "noiseReduction": 37.6,
        "keywords": ["a", 3], "rating": "x"}])");
    auto rules = ImportRuleStore::load(file);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].kind, "all");
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_EQ(rules[1].camera, "Nikon");
    EXPECT_EQ(rules[1].isoMin, 3200);
    EXPECT_EQ(rules[1].noiseReduction, 37.6);
    EXPECT_TRUE(rules[1].keywords.empty()) << "a bad list keeps its default";
    EXPECT_EQ(rules[1].rating, 0);
    EXPECT_NE(ImportRuleStore::load(file)[0].id, rules[0].id) << "no id: a new one at every start";

    ImportRuleStore::save(rules, file);
    EXPECT_EQ(ImportRuleStore::load(file), rules);

    writeFileAtomically(file, R"({"camera": "one object"})");
    EXPECT_TRUE(ImportRuleStore::load(file).empty());
    ImportRuleStore::save(rules, file);
    EXPECT_TRUE(readFile(dir / "Import rules.json (damaged)").has_value()) << "set aside, not replaced";
}

TEST(ImportRules, ApplyingInOrderOverridesAccumulatesAndSetsStarsOnce) {
    RuleSources sources;
    Look film;
    film.id = "film";
    film.name = "Film";
    film.film = FilmPreset{};
    film.film->grain = 55;
    Look plain;
    plain.id = "plain";
    sources.look = [&](const std::string& id) -> std::optional<Look> {
        if (id == "film") return film;
        if (id == "plain") return plain;
        return std::nullopt;
    };
    sources.cameraMatches = {"Canon EOS R5"};
    ImportRule a, b;
    a.noiseReduction = 20;
    a.keywords = {"a"};
    a.rating = 2;
    a.lookID = "film";
    a.cameraMatch = true;
    b.noiseReduction = 60;
    b.keywords = {"a", "b"};
    b.rating = 4;
    b.lookID = "gone";
    EditSettings edit;
    PhotoMeta meta;
    const KnownPhoto f = facts("  Canon EOS R5\t", "", 100);
    applyRule(a, f, edit, meta, sources);
    applyRule(b, f, edit, meta, sources);
    EXPECT_EQ(edit.noiseReduction, 60);
    EXPECT_EQ(meta.keywords, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(meta.rating, 2);
    EXPECT_EQ(edit.lookID, "film") << "a look that is gone changes nothing";
    EXPECT_TRUE(edit.filmOn);
    EXPECT_EQ(edit.grain, 55);
    EXPECT_EQ(edit.cameraMatch, "Canon EOS R5");

    PhotoMeta rated;
    rated.rating = 3;
    EditSettings e2;
    ImportRule c;
    c.lookID = "plain";
    c.rating = 5;
    applyRule(c, facts("Nikon", "", 0), e2, rated, sources);
    EXPECT_EQ(rated.rating, 3);
    EXPECT_EQ(e2.lookID, "plain");
    EXPECT_FALSE(e2.filmOn) << "a look without film settings changes only the look";

    // The import settings' look and preset.
    ImportSettings settings;
    EXPECT_FALSE(startingEdit(std::nullopt, settings, sources)) << "nothing to give: nothing written";
    settings.lookID = "missing";
    EXPECT_FALSE(startingEdit(std::nullopt, settings, sources));
    settings.lookID = "film";
    const auto given = startingEdit(std::nullopt, settings, sources);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->lookID, "film");
    EXPECT_EQ(given->grain, 55);
}

}  // namespace
}  // namespace k58
