// The edit-groups sheet (copy, sync, save a preset) with its remembered choices.
#include "edit/edit_group.h"
#include "edit/presets.h"
#include "engine/source_info.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model_fixture.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/edit/edit_groups_sheet.h"
#include "ui/window/sheet_presenter.h"
#include "ui/window/sheets.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace k58::test {
namespace {

// Checks the rules for titles, confirming and remembered choices as plain functions, then drives
// real sheets over a four-photo model. A choice goes from the check boxes into the sheet's group
// set; confirming passes it on to the clipboard or the preset list, and writes it as group names
// under the mode's own key in the defaults store. The next sheet of that mode reads its start from
// there, so the fixture's tests share one model and one store between their sheets.
TEST(GroupSheetRulesTest, TitlesAndModes) {
    using R = std::pair<std::size_t, std::string>;
    // The open photo is not counted as a target, so the number is the selection less one and stops
    // at zero: 4 selected gives 3, and both 1 and 0 give 0. Only a count of one takes the
    // singular.
    for (auto [selected, want] : {R{0, "Sync to 0 photos"}, R{1, "Sync to 0 photos"}, R{2, "Sync to 1 photo"},
                                  R{4, "Sync to 3 photos"}})
        EXPECT_EQ(GroupSheetRules::title(GroupSheetMode::sync, selected), want) << selected;
    EXPECT_EQ(GroupSheetRules::title(GroupSheetMode::copy, 3), "Copy which parts?");
    EXPECT_EQ(GroupSheetRules::title(GroupSheetMode::preset, 3), "Save a preset");
    // The raw name has to lead back to its mode. The match is case-sensitive, so "Copy" names no
    // mode.
    for (auto mode : {GroupSheetMode::copy, GroupSheetMode::sync, GroupSheetMode::preset})
        EXPECT_EQ(GroupSheetRules::modeNamed(GroupSheetRules::rawValue(mode)), mode);
    EXPECT_FALSE(GroupSheetRules::modeNamed("Copy"));
    EXPECT_EQ(GroupSheetRules::prefsKey(GroupSheetMode::preset), "groups.preset");

    const GroupSet one{EditGroup::light};
    // A choice without groups cannot be confirmed, even with a name typed. The name counts for
    // presets alone, where blanks and tabs are as good as nothing but a leading space before a
    // letter is accepted.
    EXPECT_FALSE(GroupSheetRules::canConfirm(GroupSheetMode::copy, {}, ""));
    EXPECT_TRUE(GroupSheetRules::canConfirm(GroupSheetMode::sync, one, ""));
    EXPECT_FALSE(GroupSheetRules::canConfirm(GroupSheetMode::preset, one, " \t "));
    EXPECT_TRUE(GroupSheetRules::canConfirm(GroupSheetMode::preset, one, " a"));
    EXPECT_FALSE(GroupSheetRules::canConfirm(GroupSheetMode::preset, {}, "a"));
}

TEST(GroupSheetRulesTest, RememberedChoice) {
    TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    // Crop and retouch are in the changed set on purpose: the preset fallback has to drop both,
    // which leaves light alone.
    const GroupSet changed{EditGroup::light, EditGroup::crop, EditGroup::retouch};
    // Nothing remembered: everything but crop and retouch, or the changed groups without them.
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::copy, changed), everythingButCrop());
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::sync, changed), everythingButCrop());
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::preset, changed), GroupSet{EditGroup::light});

    GroupSheetRules::remember(defaults, GroupSheetMode::copy, {EditGroup::crop, EditGroup::look});
    // A remembered choice wins over the defaults, so crop comes back although the fallback leaves
    // it out.
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::copy, changed),
              (GroupSet{EditGroup::crop, EditGroup::look}));
    // Each mode has its own key; what copy remembered does not reach sync.
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::sync, changed), everythingButCrop());

    // Names of no group are skipped; an empty list stays empty; a list of other things counts as none.
    defaults.set("groups.sync", DefaultsArray{"light", "sparkle"});
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::sync, changed), GroupSet{EditGroup::light});
    defaults.set("groups.sync", DefaultsArray{});
    // An empty stored list is a choice of nothing, unlike a missing key, which gives the fallback.
    EXPECT_TRUE(GroupSheetRules::initialGroups(defaults, GroupSheetMode::sync, changed).empty());
    // One entry that is not a string discards the whole list, so light is not kept from it and
    // sync falls back.
    defaults.set("groups.sync", DefaultsArray{"light", 3});
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::sync, changed), everythingButCrop());
    defaults.set("groups.preset", "light");
    EXPECT_EQ(GroupSheetRules::initialGroups(defaults, GroupSheetMode::preset, changed), GroupSet{EditGroup::light});
}

class GroupSheet : public ::testing::Test {
protected:
    // The model is given pointers to the scheduler and the store, so both are declared before it:
    // they are built first and destroyed after it.
    GroupSheet() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        std::vector<PhotoItem> list;
        for (int i = 0; i < 4; ++i)
            list.push_back({QUrl::fromLocalFile((dir / ("p" + std::to_string(i) + ".jpg")).c_str())});
        core_calls::setPhotos(model, list);
        core_calls::setCurrentIndex(model, 0);
        core_calls::setHasPhoto(model, true);
        core_calls::setPresets(model, EditPreset::builtIns());
        EditSettings s;
        // Exposure is the one setting moved from its default, which makes light the only changed
        // group in the tests below.
        s.exposure = 1;
        core_calls::setSettings(model, s);
    }
    // Gives an empty list both for a missing key and for a stored empty one. An entry that is not
    // a string makes std::get throw.
    std::vector<std::string> storedNames(const std::string& key) const {
        std::vector<std::string> out;
        if (auto a = defaults.array(key))
            for (const auto& v : *a) out.push_back(std::get<std::string>(v.value));
        return out;
    }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

// Each of the first two sheets lives in its own block, so it is gone before the stored state is
// checked and the next sheet is built.
TEST_F(GroupSheet, CopyRemembersOnlyWhenConfirmed) {
    {
        EditGroupsSheet sheet(model, GroupSheetMode::copy);
        EXPECT_EQ(sheet.groups(), everythingButCrop());
        EXPECT_EQ(sheet.titleLabel()->text(), "Copy which parts?");
        EXPECT_EQ(sheet.checkBox(EditGroup::video), nullptr);  // not a clip
        ASSERT_NE(sheet.checkBox(EditGroup::crop), nullptr);
        EXPECT_FALSE(sheet.checkBox(EditGroup::crop)->isChecked());
        EXPECT_TRUE(sheet.checkBox(EditGroup::light)->isChecked());
        EXPECT_FALSE(sheet.changedMark(EditGroup::light)->isHidden());
        EXPECT_TRUE(sheet.changedMark(EditGroup::look)->isHidden());
        // Replaces the set instead of narrowing it by hand: the wide starting choice becomes light
        // alone.
        sheet.button("Changed only")->click();
        EXPECT_EQ(sheet.groups(), GroupSet{EditGroup::light});
        sheet.button("None")->click();
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());
        sheet.checkBox(EditGroup::crop)->click();
        EXPECT_EQ(sheet.groups(), GroupSet{EditGroup::crop});
        // The sheet is cancelled while it holds crop alone, a set unlike the default, so a choice
        // that leaked out would show in the next sheet.
        sheet.button("Cancel")->click();
    }
    // Asks the store directly, because storedNames could not tell a missing key from an empty
    // list.
    EXPECT_FALSE(defaults.array("groups.copy"));
    EXPECT_FALSE(core_calls::clipboard(model));
    {
        EditGroupsSheet sheet(model, GroupSheetMode::copy);
        EXPECT_EQ(sheet.groups(), everythingButCrop());  // cancelling remembered nothing
        sheet.button("All")->click();
        EXPECT_EQ(sheet.groups().size(), 14u);  // the clip group too, though it is not listed
        // Look was on, so this click takes it out: 14 groups become 13, the unlisted clip group
        // still among them.
        sheet.checkBox(EditGroup::look)->click();
        sheet.confirmButton()->click();
    }
    EXPECT_EQ(storedNames("groups.copy").size(), 13u);
    ASSERT_TRUE(core_calls::clipboard(model));
    // The clipboard holds the settings themselves beside the groups chosen for them.
    EXPECT_EQ(core_calls::clipboard(model)->exposure, 1);
    EXPECT_EQ(core_calls::clipboardGroups(model).count(EditGroup::look), 0u);
    EditGroupsSheet again(model, GroupSheetMode::copy);
    EXPECT_EQ(again.groups().size(), 13u);
}

TEST_F(GroupSheet, PresetNeedsANameAndSavesItAsTyped) {
    EditGroupsSheet sheet(model, GroupSheetMode::preset);
    EXPECT_EQ(sheet.groups(), GroupSet{EditGroup::light});  // the changed groups
    EXPECT_EQ(sheet.confirmButton()->text(), "Save");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    sheet.nameField()->setText("  \t");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    sheet.nameField()->setText("Bright");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    // The built-in presets are already in the list, so the test compares with the count before
    // saving and expects the new preset at the end.
    const std::size_t before = core_calls::presets(model).size();
    sheet.confirmButton()->click();
    ASSERT_EQ(core_calls::presets(model).size(), before + 1);
    EXPECT_EQ(core_calls::presets(model).back().name, "Bright");
    EXPECT_EQ(core_calls::presets(model).back().groups, GroupSet{EditGroup::light});
    // Saving also remembers the groups for the next preset sheet; the preset's name is not part of
    // that list.
    EXPECT_EQ(storedNames("groups.preset"), std::vector<std::string>{"light"});
}

TEST_F(GroupSheet, SyncTitleAndClipGroup) {
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url, core_calls::photos(model)[2].url});
    // The source is marked as a clip before the sheet is built, and the video check box then
    // exists.
    SourceInfo clip;
    clip.isVideo = true;
    core_calls::setInfo(model, clip);
    EditGroupsSheet sheet(model, GroupSheetMode::sync);
    EXPECT_EQ(sheet.titleLabel()->text(), "Sync to 2 photos");
    EXPECT_NE(sheet.checkBox(EditGroup::video), nullptr);
    EXPECT_EQ(sheet.confirmButton()->text(), "Sync");
    // The sheet is already open here: its title has to follow the selection, from three photos to
    // two, without being rebuilt.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url});
    EXPECT_EQ(sheet.titleLabel()->text(), "Sync to 1 photo");
}

TEST_F(GroupSheet, ThePresenterOpensItForTheModelsMode) {
    QWidget window;
    SheetPresenter presenter(model, &window);
    registerSheets(presenter, model);
    // Setting the mode in the model is what opens the sheet, so the sheets must be registered with
    // the presenter before this.
    core_calls::setGroupSheet(model, GroupSheetMode::preset);
    auto* sheet = qobject_cast<EditGroupsSheet*>(presenter.current());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), GroupSheetMode::preset);
    // Closing the sheet has to clear the model's mode as well. Events are processed first, so that
    // work queued by the closing is done before the check.
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(core_calls::groupSheet(model));
}

}  // namespace
}  // namespace k58::test
