// The Retouch section: its mode picker, sliders, hint lines and Reset, driven against a model;
// and the widget's rows following the model.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_photo_view.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/value_slider.h"
#include "ui/inspector/retouch_section.h"
#include "open_photo_model.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

namespace k58::test {
namespace {

namespace rs = retouch_section;

// Drives the free functions of retouch_section, and then the RetouchSection widget, against a
// model with a photo open. Two parts of the model matter: the edit model holds the spots and
// removals and can be undone, while the masks model holds the selection, the tool's flags and the
// settings for new spots. A test puts spots or removals into the edit through the helpers, selects
// one by id in the masks model, calls the section, and reads both parts back. Many checks rest on
// that split, since an undo brings back the edit but leaves the masks model's choices as they are.
class RetouchSectionTest : public OpenPhotoModel {
protected:
    // The spot is copied into the edit after its fields are set, so the returned copy has the same
    // id and equals the stored one. Radius and opacity are fractions here: 0.02 is what the
    // section shows as 2 %.
    RetouchSpot addSpot(bool heal, bool soften, double radius = 0.02, double opacity = 1) {
        RetouchSpot s;
        s.heal = heal;
        s.soften = soften;
        s.radius = radius;
        s.opacity = opacity;
        core_calls::editModel(model).apply([&](EditSettings& e) { e.spots.push_back(s); });
        return s;
    }
    // The region keeps its default contents; the tests need its id and its presence in the list,
    // not an area.
    RemoveRegion addRemoval() {
        RemoveRegion r;
        core_calls::editModel(model).apply([&](EditSettings& e) { e.removals.push_back(r); });
        return r;
    }
};

TEST_F(RetouchSectionTest, ThePickerShowsTheSelectedSpotsKindElseTheNewSpotKind) {
    // With no spot selected the mode comes from the new-spot flag, so heal switched off reads as
    // clone.
    core_calls::masksModel(model).setRetouchHeal(false);
    EXPECT_EQ(rs::mode(model), rs::clone);
    // A soft spot has heal set as well, so soften has to be tested before heal or this spot would
    // read as heal.
    const RetouchSpot soft = addSpot(true, true);
    core_calls::masksModel(model).setSelectedSpot(soft.id);
    EXPECT_EQ(rs::mode(model), rs::soften);
    EXPECT_FALSE(core_calls::masksModel(model).retouchHeal()) << "showing a spot's kind changes no flag";
    // The soft spot is not deselected first: the removal flag decides the mode ahead of the spot's
    // kind.
    core_calls::masksModel(model).setRetouchRemove(true);
    EXPECT_EQ(rs::mode(model), rs::remove);
}

TEST_F(RetouchSectionTest, ChoosingAKindChangesTheSelectedSpotAsOneUndoStep) {
    const RetouchSpot h = addSpot(true, false);
    core_calls::masksModel(model).setSelectedSpot(h.id);
    // This writes in two places, the selected spot and the flag for new spots, and the undo below
    // takes back just the first.
    rs::chooseMode(model, rs::clone);
    EXPECT_FALSE(core_calls::settings(model).spots[0].heal);
    EXPECT_FALSE(core_calls::settings(model).spots[0].soften);
    EXPECT_FALSE(core_calls::masksModel(model).retouchHeal());
    core_calls::editModel(model).undo();
    // The whole spot is compared, so one undo must restore heal and soften together, and must not
    // go on to take back the adding of the spot.
    EXPECT_EQ(core_calls::settings(model).spots[0], h);
    EXPECT_FALSE(core_calls::masksModel(model).retouchHeal()) << "the new-spot kind stays as chosen";

    // With the selection gone, choosing a kind has the new-spot flags alone to write to; the
    // settings are copied first to show that the edit stays equal.
    core_calls::masksModel(model).setSelectedSpot(std::nullopt);
    const auto before = core_calls::settings(model);
    rs::chooseMode(model, rs::soften);
    EXPECT_TRUE(core_calls::masksModel(model).retouchHeal());
    EXPECT_TRUE(core_calls::masksModel(model).retouchSoften());
    EXPECT_EQ(core_calls::settings(model), before) << "no spot changes without a selection";
}

TEST_F(RetouchSectionTest, ChoosingHealLeavesRemovalMode) {
    core_calls::masksModel(model).setRetouchRemove(true);
    // A removal is selected as well as the flag set, because leaving removal mode has to clear
    // both.
    core_calls::masksModel(model).setSelectedRemoval(addRemoval().id);
    rs::chooseMode(model, rs::heal);
    EXPECT_FALSE(core_calls::masksModel(model).retouchRemove());
    EXPECT_FALSE(core_calls::masksModel(model).selectedRemoval());
    EXPECT_FALSE(core_calls::masksModel(model).retouchMode()) << "the tool is not turned on";
}

TEST_F(RetouchSectionTest, SizeAndFeatherWriteTheSelectedSpotAndTheNewSpotSetting) {
    const RetouchSpot s = addSpot(true, false, 0.02, 0.8);
    core_calls::masksModel(model).setSelectedSpot(s.id);
    EXPECT_DOUBLE_EQ(rs::size(model), 2);
    EXPECT_EQ(rs::sizeText(rs::size(model)), "2.0 %");
    // The section works in percent and the edit in fractions: 3 is stored as a radius of 0.03,
    // while the setting for new spots keeps the 3 itself.
    rs::setSize(model, 3);
    EXPECT_DOUBLE_EQ(core_calls::settings(model).spots[0].radius, 0.03);
    EXPECT_EQ(core_calls::masksModel(model).retouchSize(), 3);
    // The opacity is an optional that holds a value here because a spot is selected; the last line
    // of this test shows it empty without one, so check it before dereferencing.
    EXPECT_DOUBLE_EQ(*rs::opacity(model), 80);
    EXPECT_EQ(rs::percentText(*rs::opacity(model)), "80 %");
    rs::setOpacity(model, 40);
    EXPECT_DOUBLE_EQ(core_calls::settings(model).spots[0].opacity, 0.4);

    core_calls::masksModel(model).setSelectedSpot(std::nullopt);
    // Committing first closes a step that the size and opacity writes may have left open, so that
    // the edit and canUndo are read in a settled state before the feather changes.
    core_calls::editModel(model).commit();
    const auto edit = core_calls::settings(model);
    const bool couldUndo = core_calls::canUndo(model);
    rs::setFeather(model, 70);
    EXPECT_EQ(core_calls::masksModel(model).retouchFeather(), 70);
    EXPECT_EQ(core_calls::settings(model), edit);
    core_calls::editModel(model).commit();
    EXPECT_EQ(core_calls::canUndo(model), couldUndo) << "no undo step";
    EXPECT_FALSE(rs::opacity(model));
}

TEST_F(RetouchSectionTest, HintLinesCountSpotsAndRemovals) {
    struct Row {
        std::size_t n;
        const char* spots;
        const char* removals;
    };
    // The counts cover the three wordings: 0 gives instructions for starting, 1 the singular, and
    // 3 the plural with its number in front.
    const Row rows[] = {
        {0, "Click a spot to heal it. Drag out from a spot to choose where it's taken from.",
         "Paint over something to remove it. Cover all of it, with a little of the background around it."},
        {1, "1 spot. Drag a spot or its dashed source to move it; Alt-click to remove; [ and ] change the size.",
         "1 removal. Click a pin to see its area; Alt-click to put it back; [ and ] change the brush."},
        {3, "3 spots. Drag a spot or its dashed source to move it; Alt-click to remove; [ and ] change the size.",
         "3 removals. Click a pin to see its area; Alt-click to put it back; [ and ] change the brush."},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(rs::spotHint(r.n), QString::fromUtf8(r.spots));
        EXPECT_EQ(rs::removalHint(r.n), QString::fromUtf8(r.removals));
    }
    EXPECT_EQ(rs::sizeText(1.5), "1.5 %");
    // Half rounds up here, 49.5 to 50, whereas a size keeps one decimal, as 1.5 does above.
    EXPECT_EQ(rs::wholeText(49.5), "50");
    EXPECT_EQ(rs::percentText(100), "100 %");
}

TEST_F(RetouchSectionTest, PanelsAndResetFollowTheEdit) {
    // Tool off, no spots and no removals: the one state in this test that shows no panel.
    EXPECT_EQ(rs::panel(model), rs::Panel::none);
    EXPECT_FALSE(rs::resetOffered(model));
    EXPECT_EQ(rs::toolFace(model).title, "Heal spots");
    core_calls::masksModel(model).toggleRetouch();
    EXPECT_EQ(rs::panel(model), rs::Panel::heal);
    EXPECT_EQ(rs::toolFace(model).title, "Done");
    core_calls::masksModel(model).toggleRetouch();
    // The tool is off again and there are no spots, so the reset can be offered on account of this
    // removal alone.
    addRemoval();
    EXPECT_TRUE(rs::resetOffered(model)) << "removals alone offer the reset";
    // The tool stays off, yet panel and title change: with the removal flag set the button reads
    // "Remove" where it read "Heal spots" before.
    core_calls::masksModel(model).setRetouchRemove(true);
    EXPECT_EQ(rs::panel(model), rs::Panel::removal);
    EXPECT_EQ(rs::toolFace(model).title, "Remove");
}

TEST_F(RetouchSectionTest, ResetEmptiesSpotsAndRemovalsInOneStep) {
    const RetouchSpot a = addSpot(true, false);
    addSpot(false, false);
    const RemoveRegion r = addRemoval();
    // Both kinds of selection are set, since a reset that left one behind would have it name an id
    // that is no longer in the edit.
    core_calls::masksModel(model).setSelectedSpot(a.id);
    core_calls::masksModel(model).setSelectedRemoval(r.id);
    rs::reset(model);
    EXPECT_TRUE(core_calls::settings(model).spots.empty());
    EXPECT_TRUE(core_calls::settings(model).removals.empty());
    EXPECT_FALSE(core_calls::masksModel(model).selectedSpot());
    EXPECT_FALSE(core_calls::masksModel(model).selectedRemoval());
    // A single undo has to bring back two spots and one removal; had the lists been emptied in
    // separate steps, one of them would still be empty.
    core_calls::editModel(model).undo();
    EXPECT_EQ(core_calls::settings(model).spots.size(), 2u);
    EXPECT_EQ(core_calls::settings(model).removals.size(), 1u);
}

TEST_F(RetouchSectionTest, TheWidgetShowsTheRowsTheModelCallsFor) {
    RetouchSection section(model);
    // The children are found by object name, so renaming one in the widget makes findChild return
    // null and stops the test at the assertion below.
    auto* heal = section.findChild<QWidget*>("healPanel");
    auto* selected = section.findChild<QWidget*>("selectedSpot");
    auto* dust = section.findChild<QAbstractButton*>("showDust");
    auto* contrast = section.findChild<QWidget*>("dustContrast");
    ASSERT_TRUE(heal && selected && dust && contrast);
    // The section is not shown in this test, so isVisible would be false for its children whatever
    // the model says; isHidden tells whether the row itself was hidden.
    EXPECT_TRUE(heal->isHidden());
    core_calls::masksModel(model).toggleRetouch();
    EXPECT_FALSE(heal->isHidden());
    EXPECT_TRUE(selected->isHidden());
    EXPECT_TRUE(dust->isEnabled());
    EXPECT_TRUE(contrast->isHidden());
    dust->click();
    EXPECT_TRUE(core_calls::showDust(model));
    EXPECT_FALSE(contrast->isHidden());
    // Adding through the masks model also selects the new spot, which is why the selected-spot row
    // appears without a further call.
    core_calls::masksModel(model).addSpot({0.5, 0.5}, Point{0.3, 0.3});
    EXPECT_FALSE(selected->isHidden());
    core_calls::masksModel(model).toggleRetouch();
    EXPECT_FALSE(heal->isHidden()) << "spots keep the panel with the tool off";
    EXPECT_FALSE(dust->isEnabled());
    // Qt ignores a click on a disabled button, so the view isn't turned on again here; it went off
    // with the tool.
    dust->click();
    EXPECT_FALSE(core_calls::showDust(model)) << "the dust view waits for the tool";
}

TEST_F(RetouchSectionTest, TheRemovalBrushShowsTheModelsSize) {
    RetouchSection section(model);
    auto* brush = section.findChild<ValueSlider*>("removalBrushSize");
    ASSERT_NE(brush, nullptr);
    core_calls::masksModel(model).setRetouchSize(4);
    EXPECT_EQ(brush->shown(), "4.0 %");
    // 7.25 is exact in binary, a true tie at one decimal, and the expected text takes it down to
    // 7.2. No call is made on the slider: it follows the model's setting by itself.
    core_calls::masksModel(model).setRetouchSize(7.25);
    EXPECT_EQ(brush->shown(), "7.2 %");
}

}  // namespace
}  // namespace k58::test
