// The same-edit rule, the crop set aside, the automatic-snapshot limit and the names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/snapshot_rules.h"

using namespace k58;

namespace snapshot_rules_test {
namespace {

// Builds edits and snapshots in memory and checks the values the snapshot rules return for them.
// Most edits differ only in exposure, which works as a tag telling one from another, while a few
// cases add a crop, a look or another field to see whether it counts. Comparisons go through
// compact JSON, so stored text is decoded over the default edit before it is judged. The trimming
// test also changes its list in place, so the order of its steps matters.
EditSettings exposed(double e) {
    EditSettings s;
    s.exposure = e;
    return s;
}

GradeSnapshot snap(const std::string& name, const EditSettings& e, std::optional<SnapshotKind> kind) {
    return makeSnapshot(name, e, kind);
}

}  // namespace

TEST(SnapshotRules, TheSameEditIsByteEqualCompactJSONAfterDecodingOverTheDefaults) {
    EditSettings edit = exposed(0.5);
    struct Case {
        const char* what;
        std::string stored;
        bool same;
    };
    // Parsing gives a tree in which one key can be dropped or changed without touching the rest of
    // the text.
    auto j = nlohmann::json::parse(edit.json(false));
    auto older = j;
    // Decoding fills the missing key from the defaults. The edit never sets this field, so both
    // sides encode alike again; with any other value in it the row would come out as different.
    older.erase("vignetteFeather");  // a field written later, at its default
    auto changed = j;
    changed["exposure"] = 0.25;
    const std::vector<Case> cases{
        {"pretty-printed", edit.json(true), true},
        {"compact", edit.json(false), true},
        {"without a newer field", older.dump(), true},
        {"another exposure", changed.dump(), false},
        {"damaged", "{\"exposure\":", false},
    };
    // Both sides pass through compactJSON, so indentation in the stored text cannot make two equal
    // edits differ.
    for (const auto& c : cases) {
        GradeSnapshot s;
        s.settingsJSON = c.stored;
        EXPECT_EQ(compactJSON(s) == compactJSON(edit), c.same) << c.what;
    }
    // Text that does not parse decodes to the default edit. That is why the damaged row above is
    // not the same edit: it is compared with exposure 0.5, not with the defaults.
    GradeSnapshot damaged;
    damaged.settingsJSON = "[";
    EXPECT_EQ(compactJSON(damaged), compactJSON(EditSettings()));
}

TEST(SnapshotRules, SnapshotsCarryTheGradeNotTheGeometry) {
    EditSettings cropped = exposed(1);
    cropped.crop.rect = {{0.1, 0.1}, {0.5, 0.5}};
    cropped.crop.angle = 3;
    // Neither snapshot has a crop. Index 0 holds exposure 2 and index 1 holds exposure 1, so the
    // cropped edit can only match index 1, and only when the crop is set aside.
    std::vector<GradeSnapshot> list{snap("m", exposed(2), std::nullopt), snap("a", exposed(1), SnapshotKind::automatic)};
    struct Case {
        const char* what;
        bool cropAside;
        std::optional<std::size_t> found;
    };
    for (const Case& c : {Case{"crop aside", true, 1}, Case{"crop counted", false, std::nullopt}})
        EXPECT_EQ(snapshotHolding(list, cropped, c.cropAside), c.found) << c.what;

    // Going back keeps the current crop and brings back everything else.
    EditSettings back = goBackEdit(cropped, snap("s", exposed(-1), std::nullopt));
    // Exposure -1 comes from the snapshot, while the rectangle and the angle of 3 come from the
    // edit being left.
    EXPECT_EQ(back.exposure, -1);
    EXPECT_EQ(back.crop, cropped.crop);
    // Differences never list the crop, and a snapshot that differs only in its crop has none.
    EXPECT_TRUE(snapshotDifferences(cropped, snap("s", exposed(1), std::nullopt)).empty());
}

TEST(SnapshotRules, DifferencesAreListedInGroupOrder) {
    EditSettings now = exposed(1);
    now.vibrance = 20;
    now.crop.angle = 5;
    // Exposure 1 against the default gives light and vibrance 20 gives presence; the angle of 5
    // adds no group. Comparing vectors checks the order as well as the members.
    EXPECT_EQ(snapshotDifferences(now, snap("s", EditSettings(), std::nullopt)),
              (std::vector<EditGroup>{EditGroup::light, EditGroup::presence}));
    // A snapshot that does not read stands for the default edit.
    GradeSnapshot damaged;
    damaged.settingsJSON = "nope";
    EXPECT_EQ(snapshotDifferences(now, damaged), (std::vector<EditGroup>{EditGroup::light, EditGroup::presence}));
    // A key present on one side only is a difference.
    EditSettings looked;
    looked.lookID = "warm";
    EXPECT_EQ(snapshotDifferences(looked, snap("s", EditSettings(), std::nullopt)),
              (std::vector<EditGroup>{EditGroup::look}));
}

TEST(SnapshotRules, AutomaticSnapshotSkips) {
    // The held snapshot is of the history kind, so the check for an edit already held is not
    // limited to automatic ones.
    const std::vector<GradeSnapshot> held{snap("h", exposed(3), SnapshotKind::history)};
    EditSettings heldCropped = exposed(3);
    heldCropped.crop.quarterTurns = 1;
    using Last = std::optional<std::pair<EditSettings, std::string>>;
    struct Case {
        const char* what;
        EditSettings edit;
        std::string key;
        Last last;
        AutoSkip expected;
    };
    // A run is the same only when edit and key both match the last pair. Exposure 2 under "look",
    // or "Auto Light" at exposure 1, each break one half and are not skipped.
    const std::vector<Case> cases{
        {"an edited photo", exposed(1), "look", std::nullopt, AutoSkip::none},
        {"the same run of looks", exposed(1), "look", Last{{exposed(1), "look"}}, AutoSkip::sameRun},
        {"the same key after another change", exposed(2), "look", Last{{exposed(1), "look"}}, AutoSkip::none},
        {"another key on the same edit", exposed(1), "Auto Light", Last{{exposed(1), "look"}}, AutoSkip::none},
        {"an unedited photo", EditSettings(), "Reset", std::nullopt, AutoSkip::unedited},
        {"an edit a snapshot holds but for its crop", heldCropped, "pasting", std::nullopt, AutoSkip::alreadyHeld},
    };
    for (const auto& c : cases) EXPECT_EQ(autoSnapshotSkip(c.edit, c.key, c.last, held), c.expected) << c.what;
}

TEST(SnapshotRules, AtMostTenAutomaticSnapshotsTheOthersKeepTheirPlaces) {
    std::vector<GradeSnapshot> list;
    list.push_back(snap("m1", exposed(100), std::nullopt));
    for (int i = 0; i < 5; ++i) list.push_back(snap("a" + std::to_string(i), exposed(i), SnapshotKind::automatic));
    list.push_back(snap("m2", exposed(101), SnapshotKind::manual));
    for (int i = 5; i < 10; ++i) list.push_back(snap("a" + std::to_string(i), exposed(i), SnapshotKind::automatic));
    list.push_back(snap("h", exposed(102), SnapshotKind::history));
    // The list has 13 entries, ten of them automatic. The limit counts just those ten, so nothing
    // is removed.
    EXPECT_TRUE(trimAutomatic(list).empty());
    list.push_back(snap("a10", exposed(10), SnapshotKind::automatic));
    // The id has to be read before trimming, because afterwards index 1 holds a1.
    const Uuid oldest = list[1].id;
    EXPECT_EQ(trimAutomatic(list), std::vector<Uuid>{oldest});
    // Of 14 entries only a0 goes, so each later one moves up by one place: m2 from 6 to 5, h from
    // 12 to 11 and a10 from 13 to 12.
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[0].name, "m1");
    EXPECT_EQ(list[1].name, "a1");
    EXPECT_EQ(list[5].name, "m2");
    EXPECT_EQ(list[11].name, "h");
    EXPECT_EQ(list[12].name, "a10");
}

TEST(SnapshotRules, Names) {
    std::vector<GradeSnapshot> list{snap("Snapshot 2", EditSettings(), std::nullopt),
                                    snap("Snapshot 3", EditSettings(), std::nullopt)};
    EXPECT_EQ(nextSnapshotName(list), "Snapshot 4");
    // Renaming frees the number 3 while 2 stays in use. The next name is then "Snapshot 3", not
    // the equally free "Snapshot 1".
    list[1].name = "x";
    EXPECT_EQ(nextSnapshotName(list), "Snapshot 3");
    EXPECT_EQ(nextSnapshotName({}), "Snapshot 1");

    // One group is named in lower case; several are given as a count, here three groups as "3
    // parts".
    EXPECT_EQ(restoreLabel({EditGroup::whiteBalance}), "white balance");
    EXPECT_EQ(restoreLabel({EditGroup::light, EditGroup::masks, EditGroup::look}), "3 parts");
    EXPECT_EQ(shortTitle(EditGroup::toneColour), "Curve, grading, mixer");
    EXPECT_EQ(shortTitle(EditGroup::retouch), "Spots");
    EXPECT_EQ(shortTitle(EditGroup::portrait), "Portrait");
}
}  // namespace snapshot_rules_test
