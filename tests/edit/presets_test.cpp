#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace k58;
using nlohmann::json;
using Groups = std::set<EditGroup>;

namespace presets_test {
namespace {

// Every test here starts and ends without a presets file in the test run's support folder.
class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean() {
        for (const auto& e : fs::directory_iterator(supportDirectory()))
            if (e.path().filename().string().rfind("Presets.json", 0) == 0) fs::remove_all(e.path());
    }
    static json fileJson() { return json::parse(*readFile(PresetStore::file())); }
};

EditPreset userPreset(const char* name, Groups groups) {
    EditSettings s;
    s.exposure = 0.4;
    return *makeUserPreset(name, groups, s);
}

const char* kGoodObject =
    R"({"id": "0b6a1f0e-9d51-4a0e-8f6e-0c3f0d6b9a11", "name": "Mine", "groups": ["light", "look"],
        "settingsJSON": "eyJleHBvc3VyZSI6IDF9", "builtIn": false})";

}  // namespace

TEST(EditPresetBuiltIns, FixedIdsInTheirOrder) {
    const std::vector<std::pair<const char*, const char*>> expected{
        {"Brighten the subject", "00000000-0000-0000-0000-8D60DBE00583"},
        {"Darken the sky", "00000000-0000-0000-0000-BF63FC3391BE"},
        {"Quiet background", "00000000-0000-0000-0000-BA3D4991488F"},
        {"Soft skin", "00000000-0000-0000-0000-E66277E22430"},
        {"Spotlight", "00000000-0000-0000-0000-180C90C33F35"},
        {"Warm light", "00000000-0000-0000-0000-669881731B36"},
        {"Matte shadows", "00000000-0000-0000-0000-10FF542C1299"},
        {"Clean, no film", "00000000-0000-0000-0000-BD5972E159B7"}};
    auto presets = EditPreset::builtIns();
    ASSERT_EQ(presets.size(), expected.size());
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, expected[i].first);
        EXPECT_EQ(presets[i].id.text(), expected[i].second) << expected[i].first;
        EXPECT_TRUE(presets[i].builtIn);
    }
}

TEST(EditPresetBuiltIns, RecipesAndGroups) {
    auto p = EditPreset::builtIns();
    using G = EditGroup;
    EXPECT_EQ(p[0].groups, Groups{G::masks});
    EXPECT_EQ(p[3].groups, (Groups{G::masks, G::colourTab}));
    EXPECT_EQ(p[5].groups, Groups{G::whiteBalance});
    EXPECT_EQ(p[6].groups, Groups{G::toneColour});
    EXPECT_EQ(p[7].groups, (Groups{G::texture, G::filmColour}));
    EXPECT_EQ(p[0].settingsJSON, p[0].settings().json(true)) << "pretty recipe JSON";

    for (int i : {0, 1, 2, 3}) {
        auto s = p[i].settings();
        ASSERT_EQ(s.masks.size(), 1u);
        ASSERT_EQ(s.masks[0].parts.size(), 1u);
        EXPECT_EQ(s.masks[0].parts[0].feather, 50);
        EXPECT_EQ(s.masks[0].parts[0].rx, 0.22);
        EXPECT_FALSE(s.masks[0].invert);
    }
    auto subject = p[0].settings().masks[0];
    EXPECT_EQ(subject.name, "Subject");
    EXPECT_EQ(subject.parts[0].kind, MaskPart::Kind::subject);
    EXPECT_EQ(subject.adjust.exposure, 0.35);
    EXPECT_EQ(subject.adjust.shadows, 15);
    EXPECT_EQ(p[3].settings().masks[0].adjust.sharpness, -30);
    EXPECT_EQ(p[3].settings().colour.skinEven, 45);

    auto spot = p[4].settings().masks[0];
    EXPECT_TRUE(spot.invert);
    EXPECT_EQ(spot.parts[0].kind, MaskPart::Kind::radial);
    EXPECT_EQ(spot.parts[0].rx, 0.32);
    EXPECT_EQ(spot.parts[0].ry, 0.42);
    EXPECT_EQ(spot.parts[0].feather, 80);
    EXPECT_EQ(spot.adjust.exposure, -0.5);

    EXPECT_EQ(p[5].settings().temp, 18);
    EXPECT_EQ(p[5].settings().tint, 3);
    EXPECT_EQ(p[6].settings().curve.master, (std::vector<Point>{{0, 0.08}, {0.25, 0.24}, {1, 1}}));
    EXPECT_EQ(p[6].settings().curve.red, CurveSet::line());
    auto clean = p[7].settings();
    EXPECT_EQ(std::vector<double>({clean.grain, clean.halation, clean.bloom, clean.vignette, clean.dissolve}),
              std::vector<double>(5, 0.0));
    EXPECT_FALSE(clean.filmOn);
}

TEST(EditPresetBuiltIns, RebuiltWithNewMaskIdsEachTime) {
    auto a = EditPreset::builtIns(), b = EditPreset::builtIns();
    EXPECT_NE(a[0].settings().masks[0].id, b[0].settings().masks[0].id);
    EXPECT_NE(a[0].settings().masks[0].parts[0].id, b[0].settings().masks[0].parts[0].id);
    EXPECT_EQ(a[5], b[5]);
}

TEST(EditPreset, SettingsOfUndecodableJsonAreTheDefaults) {
    EditPreset p;
    p.settingsJSON = "not json";
    EXPECT_EQ(p.settings(), EditSettings());
}

TEST(EditPreset, UserPresetsTrimTheNameAndKeepTheWholeRecipe) {
    EditSettings current;
    current.exposure = 0.7;
    current.temp = 12;
    auto p = makeUserPreset("  Portrait  ", {EditGroup::light}, current);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Portrait");
    EXPECT_FALSE(p->builtIn);
    EXPECT_EQ(p->settings(), current);
    EXPECT_EQ(p->settingsJSON, current.json(true));
    EXPECT_EQ(makeUserPreset("\tTabbed\t", {EditGroup::light}, current)->name, "Tabbed");
    EXPECT_FALSE(makeUserPreset("   ", {EditGroup::light}, current));
    EXPECT_FALSE(makeUserPreset("", {EditGroup::light}, current));
    EXPECT_FALSE(makeUserPreset("Name", {}, current));

    auto twin = makeUserPreset("Portrait", {EditGroup::light}, current);
    EXPECT_NE(twin->id, p->id);
    auto left = removingPreset({*p, *twin}, p->id);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], *twin);
}

TEST_F(PresetStoreTest, OnlyUserPresetsAreWrittenAndTheyReadBack) {
    PresetStore::save(EditPreset::builtIns());
    EXPECT_EQ(fileJson(), json::array());

    auto a = userPreset("A", {EditGroup::light, EditGroup::crop});
    auto b = userPreset("B", {EditGroup::portrait});
    auto list = EditPreset::builtIns();
    list.push_back(a);
    list.push_back(b);
    PresetStore::save(list);
    auto written = *readFile(PresetStore::file());
    PresetStore::save({a, b});
    EXPECT_EQ(*readFile(PresetStore::file()), written) << "built-ins in the list change nothing";

    EXPECT_EQ(PresetStore::load(), (std::vector<EditPreset>{a, b}));
    json first = fileJson()[0];
    EXPECT_EQ(first["id"], a.id.text()) << "upper-case UUID text";
    EXPECT_EQ(first["builtIn"], false);
    EXPECT_TRUE(first["settingsJSON"].is_string());

    auto all = PresetStore::all();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[8], a);
    EXPECT_EQ(all[9], b);
}

TEST_F(PresetStoreTest, StoredBuiltInFlagsAndLowerCaseIdsReadAsTheyAre) {
    json file = json::array({json::parse(kGoodObject), json::parse(kGoodObject)});
    file[1]["builtIn"] = true;
    writeFileAtomically(PresetStore::file(), file.dump());
    auto loaded = PresetStore::load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id.text(), "0B6A1F0E-9D51-4A0E-8F6E-0C3F0D6B9A11");
    EXPECT_EQ(loaded[0].groups, (Groups{EditGroup::light, EditGroup::look}));
    EXPECT_EQ(loaded[0].settings().exposure, 1);
    EXPECT_TRUE(loaded[1].builtIn);
    PresetStore::save(loaded);
    EXPECT_EQ(fileJson().size(), 1u) << "the next save drops presets flagged built-in";
}

TEST_F(PresetStoreTest, DeletingABuiltInLeavesTheFileAsItWas) {
    PresetStore::save({userPreset("A", {EditGroup::light})});
    auto before = fileJson();
    auto list = PresetStore::all();
    list = removingPreset(list, list[2].id);
    EXPECT_EQ(list.size(), 8u);
    PresetStore::save(list);
    EXPECT_EQ(fileJson(), before);
    EXPECT_EQ(PresetStore::all().size(), 9u) << "the built-in is back on the next start";
}

TEST_F(PresetStoreTest, ABadEntryLosesOnlyItselfAndTheFileIsKeptAsideBeforeTheNextSave) {
    json good = json::parse(kGoodObject);
    auto bad = [&](const char* key, std::optional<json> value) {
        json o = good;
        o["name"] = "Other";
        if (value) o[key] = *value;
        else o.erase(key);
        return o;
    };
    // Files that are not a list at all give no presets of the user's.
    const std::vector<std::string> unreadable{"", "not json", "{}"};
    // Lists with one good preset and one that does not decode keep the good one.
    const std::vector<json> badEntries{
        json(1), bad("builtIn", std::nullopt), bad("id", std::nullopt), bad("groups", json::array({"Light"})),
        bad("settingsJSON", "%%%"), bad("settingsJSON", "eyJ"), bad("id", "not-a-uuid"), bad("name", 3),
        bad("builtIn", "false")};
    std::vector<std::pair<std::string, std::size_t>> cases;
    for (const auto& bytes : unreadable) cases.push_back({bytes, 0});
    for (const auto& entry : badEntries) cases.push_back({json::array({good, entry}).dump(), 1});
    for (const auto& [bytes, kept] : cases) {
        clean();
        writeFileAtomically(PresetStore::file(), bytes);
        auto loaded = PresetStore::load();
        ASSERT_EQ(loaded.size(), kept) << bytes;
        if (kept) {
            EXPECT_EQ(loaded[0].name, good["name"].get<std::string>());
        }
        EXPECT_EQ(PresetStore::all().size(), 8u + kept) << "the built-ins are there all the same";
        EXPECT_EQ(readFile(PresetStore::file()), bytes) << "reading never rewrites the file";
        auto mine = userPreset("New", {EditGroup::light});
        loaded.push_back(mine);
        PresetStore::save(loaded);
        EXPECT_EQ(readFile(supportDirectory() / "Presets.json (damaged)"), bytes) << "the unreadable file is kept";
        EXPECT_EQ(PresetStore::load(), loaded);
    }
}

TEST_F(PresetStoreTest, SaveSaysWhetherThePresetsWereWritten) {
    EXPECT_TRUE(PresetStore::save({userPreset("Kept", {EditGroup::light})}));
    fs::remove(PresetStore::file());
    // Something that is not a file where the store goes: nothing can be written there.
    fs::create_directories(PresetStore::file() / "in the way");
    EXPECT_FALSE(PresetStore::save({userPreset("Lost", {EditGroup::light})}));
    EXPECT_TRUE(fs::is_directory(PresetStore::file() / "in the way"));
}

TEST_F(PresetStoreTest, AFailedWriteLeavesTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    PresetStore::save({userPreset("Old", {EditGroup::light})});
    auto before = readFile(PresetStore::file());
    fs::permissions(supportDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
    PresetStore::save({userPreset("New", {EditGroup::light})});
    fs::permissions(supportDirectory(), fs::perms::owner_all);
    EXPECT_EQ(readFile(PresetStore::file()), before);
}
}  // namespace presets_test
