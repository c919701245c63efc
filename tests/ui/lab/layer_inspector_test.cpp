// The layer inspector, the group inspector and the extras panel read the Lab's model and
// write it only through its named steps.
#include "ui/controls/glass_button.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/extras_panel.h"
#include "ui/lab/group_inspector.h"
#include "ui/lab/layers_column.h"
#include "ui/lab/layer_inspector.h"
#include "ui/lab/range_editor.h"
#include "inspector_lab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolButton>

namespace k58::test {
namespace layer_inspector_test {
namespace {

using Steps = std::vector<std::string>;

// Time is driven by hand through lab.tick, so the grouping of writes into steps doesn't depend on
// how fast the test runs. Gaps of 0.3 seconds stay in one step; the further full second before the
// last nudge closes it.
TEST(LayerInspectorTest, OneStrengthDragIsOneStepAndAPauseStartsAnother) {
    InspectorLab lab;
    LookLayer layer("Warm", LayerKind::adjust);
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    for (int i = 0; i < 5; ++i) {
        inspector.strength()->nudge(10.0 / 3);  // 10 points of a span of 300
        lab.tick(0.3);
    }
    // Five nudges of 10 points take the amount from its default 100 to 150. The comparison is
    // approximate because 10.0 / 3 has no exact binary form.
    EXPECT_NEAR(lab.layer(layer.id)->amount, 150, 1e-9);
    EXPECT_EQ(inspector.strength()->shown(), "150%");
    EXPECT_EQ(lab.steps(), Steps{"Strength"});
    lab.tick(1);
    inspector.strength()->nudge(10.0 / 3);
    EXPECT_EQ(lab.steps(), (Steps{"Strength", "Strength"}));
}

TEST(LayerInspectorTest, TypingANameIsOneStepAndTheFieldFollowsUndo) {
    InspectorLab lab;
    LookLayer layer("Warm", LayerKind::adjust);
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    EXPECT_EQ(inspector.nameField()->text(), "Warm");
    EXPECT_EQ(inspector.kindTitle()->text(), "Adjustments");
    inspector.nameField()->selectAll();
    // The first key replaces the selected text and the rest append, so the name passes through
    // "G", "Gl" and "Glo". sendEvent delivers synchronously, so the model is already up to date
    // when the loop ends.
    for (QChar c : QString("Glow")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(inspector.nameField(), &key);
    }
    EXPECT_EQ(lab.layer(layer.id)->name, "Glow");
    inspector.nameField()->clear();
    // QLineEdit emits textEdited only for edits by the user, not for clear(), so the signal is
    // raised by hand to reach the inspector's handler.
    Q_EMIT inspector.nameField()->textEdited("");
    EXPECT_EQ(lab.layer(layer.id)->name, "") << "an empty name is accepted";
    EXPECT_EQ(lab.steps(), Steps{"Rename layer"});
    // The typing and the clearing share one step, so a single undo goes past both "Glow" and the
    // empty name, back to "Warm". The field has to pick that up from the model, as nothing was
    // typed into it.
    lab.builder.undo();
    EXPECT_EQ(inspector.nameField()->text(), "Warm");
}

TEST(LayerInspectorTest, ALinkedLayerShowsTheDialsStrengthUntilUnlinked) {
    InspectorLab lab;
    LookLayer layer("Teal", LayerKind::adjust);
    lab.use({layer});
    LookStack s = lab.builder.stack();
    // The link runs from 0 to 80 and the dial stands at 50, halfway, which gives the layer a
    // strength of 40.
    s.customDials = {CustomDial{.name = "Dial 1", .value = 50, .links = {{layer.id, 0, 80}}}};
    lab.builder.replaceStack(s);
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    // The inspector is never shown here, so isVisible() would be false for all its children.
    // isVisibleTo asks whether the control would appear if its parent did.
    EXPECT_FALSE(inspector.strength()->isVisibleTo(&inspector));
    EXPECT_EQ(inspector.linkedStrength()->text(), "Strength 40%, set by Dial 1");
    EXPECT_EQ(menuTitles(inspector.dialMenu()), (Steps{"Dial 1", "-", "New Dial"}));
    inspector.unlinkButton()->click();
    EXPECT_TRUE(inspector.strength()->isVisibleTo(&inspector));
    // Unlinking keeps the strength the dial was giving, 40, rather than going back to the layer's
    // default of 100, so the picture doesn't jump.
    EXPECT_EQ(inspector.strength()->shown(), "40%");
    EXPECT_EQ(lab.steps(), Steps{"Unlink from dial"});
}

TEST(LayerInspectorTest, TheDialMenuWithoutDialsOffersOnlyANewDial) {
    InspectorLab lab;
    LookLayer layer("A", LayerKind::adjust);
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    EXPECT_EQ(menuTitles(inspector.dialMenu()), Steps{"New Dial"});
    // One trigger both creates the dial and links this layer to it, under a single step. The
    // strength reads 100% before and after.
    menuItem(inspector.dialMenu(), "New Dial")->trigger();
    ASSERT_EQ(lab.builder.stack().customDials.size(), 1u);
    EXPECT_EQ(lab.steps(), Steps{"Add dial"});
    EXPECT_EQ(inspector.linkedStrength()->text(), "Strength 100%, set by Dial 1");
}

TEST(LayerInspectorTest, TheBlendMenuHasElevenBlendsInFiveSectionsAndTheSameBlendMakesNoStep) {
    InspectorLab lab;
    LookLayer layer("A", LayerKind::colour);
    layer.blend = LayerBlend::softLight;
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    EXPECT_EQ(inspector.blendButton()->text(), "Soft Light");
    EXPECT_EQ(inspector.blendButton()->toolTip(), "A gentler Overlay: a wash of colour or contrast");
    // A "-" in the list is a separator. Four of them split the blends into sections of 1, 4, 2, 2
    // and 2, eleven in all.
    EXPECT_EQ(menuTitles(inspector.blendMenu()),
              (Steps{"Normal", "-", "Colour", "Luminosity", "Hue", "Saturation", "-", "Multiply", "Darken", "-",
                     "Screen", "Lighten", "-", "Overlay", "Soft Light"}));
    // The layer already has this blend, so choosing it must leave the undo history alone. The
    // Multiply choice below shows that the same menu does write when the blend differs.
    menuItem(inspector.blendMenu(), "Soft Light")->trigger();
    EXPECT_TRUE(lab.steps().empty());
    menuItem(inspector.blendMenu(), "Multiply")->trigger();
    EXPECT_EQ(lab.steps(), Steps{"Blend"});
    EXPECT_EQ(inspector.blendButton()->toolTip(), "Darkens: only the layer's darker parts show");
}

TEST(LayerInspectorTest, TheNoteShowsOnlyWhenThereIsOne) {
    InspectorLab lab;
    LookLayer plain("A", LayerKind::adjust), noted("B", LayerKind::adjust);
    noted.note = "Lifts the shadows a little for skin";
    lab.use({plain, noted});
    // Each inspector is bound to a layer by id, not to the selection, so two can stand side by
    // side on one builder.
    LayerInspector a(lab.t.model, lab.builder, plain.id), b(lab.t.model, lab.builder, noted.id);
    EXPECT_FALSE(a.note()->isVisibleTo(&a));
    EXPECT_TRUE(b.note()->isVisibleTo(&b));
    EXPECT_TRUE(b.note()->wordWrap());
}

TEST(LayerInspectorTest, ALayerThatHasGoneShowsNothingAndItsControlsWriteNothing) {
    InspectorLab lab;
    LookLayer layer("A", LayerKind::adjust);
    lab.use({layer, LookLayer("B", LayerKind::adjust)});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    // The inspector must really be shown, otherwise the isVisible() check after the removal would
    // pass without proving anything.
    inspector.show();
    lab.builder.remove(layer.id);
    // Taken after the removal, so a step made by removing the layer can't be mistaken for one made
    // by the controls.
    const auto before = lab.steps();
    EXPECT_FALSE(inspector.nameField()->isVisible());
    inspector.strength()->nudge(10);
    Q_EMIT inspector.nameField()->textEdited("X");
    inspector.rangeEditor()->everywhereButton()->click();
    EXPECT_EQ(lab.steps(), before) << "no step for a layer that has gone";
    // The nudge leaves no trace in the value either: with no layer to read, the slider reports the
    // fallback instead of the position it was pushed to.
    EXPECT_EQ(inspector.strength()->value(), 100) << "the fallback";
}

TEST(LayerInspectorTest, TheRangeEditorWritesTheLayersRangeAsOneStepRange) {
    InspectorLab lab;
    LookLayer layer("A", LayerKind::adjust);
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    RangeEditor* range = inspector.rangeEditor();
    EXPECT_FALSE(range->controls()->isVisibleTo(range));
    EXPECT_FALSE(range->chevronPointsDown());
    // A range that covers everything has nothing to show or to clear, so the eye and the
    // Everywhere button stay away. Picking is offered even while the editor is folded.
    EXPECT_FALSE(range->eyeButton()->isVisibleTo(range));
    EXPECT_FALSE(range->everywhereButton()->isVisibleTo(range));
    EXPECT_TRUE(range->pickButton()->isVisibleTo(range));
    range->toggleOpen();
    EXPECT_TRUE(range->controls()->isVisibleTo(range));
    EXPECT_TRUE(range->chevronPointsDown());
    // Opening the editor isn't enough to bring up the eye; it appears only once the range has been
    // narrowed, as checked after the nudges below.
    EXPECT_FALSE(range->eyeButton()->isVisibleTo(range));

    // Sliders are reached by position, so reordering them in the editor means changing these
    // indices. Each entry pairs a slider with its getter, and only the slider is needed here.
    ValueSlider* from = range->sliders().all()[0].first;
    ValueSlider* to = range->sliders().all()[1].first;
    ValueSlider* softness = range->sliders().all()[2].first;
    ValueSlider* over = range->sliders().all()[4].first;
    from->nudge(30);
    lab.tick(0.2);
    to->nudge(-20);
    lab.tick(0.2);
    softness->nudge(10);
    // Three different sliders still make one step, because they write under the same name with
    // only 0.2 seconds between them.
    EXPECT_EQ(lab.steps(), Steps{"Range"});
    EXPECT_NEAR(lab.layer(layer.id)->range.tonesLow, 0.3, 1e-9);
    EXPECT_NEAR(lab.layer(layer.id)->range.tonesHigh, 0.8, 1e-9);
    EXPECT_TRUE(range->eyeButton()->isVisibleTo(range));
    over->nudge(40);
    // A nudge is a percentage of the slider's travel, not of the stored unit: 40 percent of the
    // way is 0.06 in chroma.
    EXPECT_NEAR(lab.layer(layer.id)->range.minChroma, 0.06, 1e-12);
    // Only two of the four changed values are reset. The lower tone limit stays at 0.3 and the
    // chroma limit at 0.06, so the range is still narrowed and the eye remains there to be
    // clicked.
    softness->reset();  // what a double-click does
    to->reset();
    EXPECT_EQ(lab.layer(layer.id)->range.softness, 0.15);
    EXPECT_EQ(lab.layer(layer.id)->range.tonesHigh, 1);

    range->eyeButton()->click();
    EXPECT_TRUE(lab.builder.showRange());
    range->pickButton()->click();
    // This has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(lab.builder.picking());
    EXPECT_EQ(std::get<Uuid>(*lab.builder.picking()), layer.id);

    // Without this pause, clearing the range would join the earlier "Range" step, as both carry
    // the same name. The list below also shows that the eye and the picker add no steps of their
    // own.
    lab.tick(1);
    range->everywhereButton()->click();
    EXPECT_EQ(lab.layer(layer.id)->range, LayerRange{}) << "softness back to 0.15 too";
    EXPECT_EQ(lab.steps(), (Steps{"Range", "Range"}));
    range->toggleOpen();
    EXPECT_FALSE(range->controls()->isVisibleTo(range)) << "folded again once the range is everywhere";
}

TEST(LayerInspectorTest, TheRangeFoldsInAndOutWhileShown) {
    InspectorLab lab;
    LookLayer layer("A", LayerKind::adjust);
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    inspector.resize(348, 1400);
    inspector.show();
    RangeEditor* range = inspector.rangeEditor();
    range->toggleOpen();
    // On a shown widget the fold is animated, so the controls are already visible while their
    // maximum height is still 0. settleFolding() jumps to the end, so the test needn't wait.
    EXPECT_TRUE(range->folding());
    EXPECT_TRUE(range->controls()->isVisible());
    EXPECT_EQ(range->controls()->maximumHeight(), 0) << "unfolding from nothing";
    range->settleFolding();
    // At the end the height limit is lifted, so it can't clip the controls.
    EXPECT_GT(range->controls()->maximumHeight(), 1000);
    range->toggleOpen();
    // Hiding comes last when folding in; hiding at the start would make the controls vanish
    // instead of shrink.
    EXPECT_TRUE(range->controls()->isVisible()) << "still there while it folds in";
    range->settleFolding();
    EXPECT_FALSE(range->controls()->isVisible());
    EXPECT_FALSE(range->folding());
}

TEST(GroupInspectorTest, EditsAreNamedStepsAndAGoneGroupShowsTheFallbacks) {
    InspectorLab lab;
    LayerGroup group{.name = "Group 1", .blend = LayerBlend::screen};
    LookLayer layer("A", LayerKind::adjust);
    layer.group = group.id;
    lab.use({layer, LookLayer("B", LayerKind::adjust)}, {group});
    GroupInspector inspector(lab.builder, group.id);
    EXPECT_EQ(inspector.nameField()->text(), "Group 1");
    EXPECT_EQ(inspector.blendButton()->text(), "Screen");
    // Unlike the layer's menu, this one is flat, with no separators and the blends in a different
    // order.
    EXPECT_EQ(menuTitles(inspector.blendMenu()),
              (Steps{"Normal", "Multiply", "Screen", "Overlay", "Soft Light", "Darken", "Lighten", "Colour",
                     "Luminosity", "Hue", "Saturation"}));
    menuItem(inspector.blendMenu(), "Screen")->trigger();
    EXPECT_TRUE(lab.steps().empty()) << "the blend it has already";
    for (int i = 0; i < 3; ++i) {
        inspector.strength()->nudge(10.0 / 3);
        lab.tick(0.5);
    }
    lab.tick(1);
    // A nudge of the slider's whole travel overshoots from wherever it stands, so it must stop at
    // the upper end.
    inspector.strength()->nudge(100);
    EXPECT_EQ(lab.builder.stack().groups[0].amount, 200) << "the slider reaches 200";
    EXPECT_EQ(lab.steps(), (Steps{"Group strength", "Group strength"}));
    Q_EMIT inspector.nameField()->textEdited("");
    EXPECT_EQ(lab.builder.stack().groups[0].name, "");

    lab.builder.remove(group.id);
    EXPECT_EQ(inspector.nameField()->text(), "");
    EXPECT_EQ(inspector.blendButton()->text(), "Normal");
    EXPECT_EQ(inspector.strength()->shown(), "100%");
    const auto before = lab.steps();
    inspector.strength()->nudge(10);
    // Multiply differs from the fallback Normal, so the silence here comes from the missing group
    // and not from the rule that the same blend makes no step.
    menuItem(inspector.blendMenu(), "Multiply")->trigger();
    EXPECT_EQ(lab.steps(), before);
}

TEST(ExtrasPanelTest, SlidersNameTheirStepsAndClearingIsOneStep) {
    InspectorLab lab;
    ExtrasPanel panel(lab.builder);
    std::vector<std::string> shown;
    for (const auto& [slider, get] : panel.sliders().all()) shown.push_back(slider->shown());
    // These are the defaults of a fresh look, in panel order. The test later uses position 1,
    // grain size at 35, and position 5, bloom at 0.
    EXPECT_EQ(shown, (Steps{"0", "35", "15", "0", "40", "0", "0"}));
    EXPECT_FALSE(panel.clearButton()->isVisibleTo(&panel));
    ValueSlider* grainSize = panel.sliders().all()[1].first;
    grainSize->nudge(45);
    EXPECT_FALSE(panel.clearButton()->isVisibleTo(&panel)) << "a size alone is no extra";
    grainSize->reset();
    EXPECT_EQ(lab.builder.stack().extras.grainSize, 35);
    lab.tick(1);
    ValueSlider* bloom = panel.sliders().all()[5].first;
    bloom->nudge(20);
    EXPECT_TRUE(panel.clearButton()->isVisibleTo(&panel));
    lab.tick(0.2);
    // Only 0.2 seconds have passed since the bloom nudge, yet clearing gets a step of its own
    // because its name differs.
    panel.clearButton()->click();
    EXPECT_EQ(lab.builder.stack().extras, LookExtras{});
    EXPECT_EQ(lab.steps(), (Steps{"Grain size", "Bloom", "Clear extras"}));
    EXPECT_FALSE(panel.clearButton()->isVisibleTo(&panel));
}

}  // namespace
}  // namespace layer_inspector_test
}  // namespace k58::test

namespace k58::test {
namespace layer_inspector_test {
namespace {

TEST(LabInspectorPlaceTest, ANewSelectionMakesAFreshInspectorAndEditsKeepIt) {
    InspectorLab lab;
    LayerGroup group{.name = "G"};
    LookLayer a("A", LayerKind::adjust), b("B", LayerKind::adjust);
    b.group = group.id;
    lab.use({a, b}, {group});
    LayersColumn slot(lab.t.model, lab.builder);
    lab.builder.setSelection(a.id);
    auto* first = dynamic_cast<LayerInspector*>(slot.inspector());
    ASSERT_NE(first, nullptr);
    // The mixer band is view state held by the inspector, not part of the look. Setting it to
    // something other than its initial 1 marks this instance, so a replacement can be told apart.
    first->state().mixerBand = 4;
    lab.builder.updateLayer(a.id, "Strength", [](LookLayer& l) { l.amount = 50; });
    EXPECT_EQ(slot.inspector(), first) << "an edit keeps the inspector";
    // From here on the pointer in first must not be used, as changing the selection replaces the
    // inspector.
    lab.builder.setSelection(group.id);
    EXPECT_NE(dynamic_cast<GroupInspector*>(slot.inspector()), nullptr);
    lab.builder.setSelection(a.id);
    auto* again = dynamic_cast<LayerInspector*>(slot.inspector());
    ASSERT_NE(again, nullptr);
    // The state is compared rather than the address, because a new inspector could be allocated
    // where the old one was.
    EXPECT_EQ(again->state().mixerBand, 1) << "a fresh inspector starts on its first state";
    lab.builder.setSelection(std::nullopt);
    // dynamic_cast gives null for a null pointer too, so this holds whether the slot is empty or
    // shows something else.
    EXPECT_EQ(dynamic_cast<LayerInspector*>(slot.inspector()), nullptr);
    lab.builder.setSidePane(LookBuilder::SidePane::extras);
    EXPECT_NE(dynamic_cast<ExtrasPanel*>(slot.currentPane()), nullptr);
}

}  // namespace
}  // namespace layer_inspector_test
}  // namespace k58::test
