// The editors of each layer kind, the blend pad and the colour curves read the layer from the
// Lab's model and write it only through its named steps.
#include "model/looks_calls.h"
#include "ui/controls/colour_wheel.h"
#include "ui/controls/curve_editor.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/adjustment_editor.h"
#include "ui/lab/colour_curves_editor.h"
#include "ui/lab/colour_fill_editor.h"
#include "ui/lab/colour_shift_editor.h"
#include "ui/lab/colour_well.h"
#include "ui/lab/gradient_map_editor.h"
#include "ui/lab/layer_inspector.h"
#include "ui/lab/look_picker.h"
#include "ui/lab/mix_editor.h"
#include "ui/lab/mono_mix_editor.h"
#include "inspector_lab.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace k58::test {
namespace kind_editors_test {
namespace {

using Steps = std::vector<std::string>;

// Fields other than these three keep their defaults. The picker test reads the group back as a
// section heading in the menu.
Look makeLook(std::string id, std::string name, std::string group) {
    Look l;
    l.id = std::move(id);
    l.name = std::move(name);
    l.group = std::move(group);
    return l;
}

TEST(LookPickerTest, ChoosingALookNamesTheLayerAfterItAndTheSameLookMakesNoStep) {
    InspectorLab lab;
    // The Mono look stands between the two Colour ones, so the menu expected below needs looks
    // gathered by group, with one heading each, and not merely listed in this order.
    looks_calls::setLooks(lab.t.model, {makeLook("teal", "Teal & Orange", "Colour"), makeLook("bw", "Silver", "Mono"),
                          makeLook("warm", "Warm", "Colour")});
    LookLayer layer("My own name", LayerKind::look);
    lab.use({layer});
    LookPicker picker(lab.t.model, LayerAccess(lab.builder, layer.id));
    EXPECT_EQ(picker.button()->text(), "Choose a look");
    EXPECT_EQ(menuTitles(picker.menu()), (Steps{"[Colour]", "Teal & Orange", "Warm", "[Mono]", "Silver"}));
    menuItem(picker.menu(), "Silver")->trigger();
    EXPECT_EQ(lab.layer(layer.id)->name, "Silver");
    EXPECT_EQ(lab.layer(layer.id)->lookID, "bw");
    EXPECT_EQ(picker.button()->text(), "Silver");
    // Close writes under one name share a step, as the shift test shows at 0.3 s. With no time
    // passing here, the lone "Look" step below could hide a second write.
    lab.tick(1);
    menuItem(picker.menu(), "Silver")->trigger();
    EXPECT_EQ(lab.steps(), Steps{"Look"});
}

// Clamping belongs to the display: 1.4 and -0.2 are put in the layer as they are, and the well
// shows them as 1 and 0. A choice then replaces all three components.
TEST(KindEditorsTest, TheFillWellWritesThreeComponentsAndShowsThemClamped) {
    InspectorLab lab;
    LookLayer layer("Fill", LayerKind::colour);
    layer.fill = {1.4, -0.2, 0.5};
    lab.use({layer});
    ColourFillEditor editor(LayerAccess(lab.builder, layer.id));
    EXPECT_EQ(editor.well()->colour(), QColor::fromRgbF(1, 0, 0.5));
    editor.well()->choose(QColor(51, 102, 153));
    EXPECT_EQ(lab.layer(layer.id)->fill.size(), 3u);
    // QColor holds 102 of 255, which is 0.4, but the way through its own number format may round,
    // hence a tolerance instead of equality.
    EXPECT_NEAR(lab.layer(layer.id)->fill[1], 0.4, 1e-6);
    editor.well()->choose(QColor());
    EXPECT_EQ(lab.layer(layer.id)->fill, (std::vector<double>{0.5, 0.5, 0.5})) << "an invalid colour writes grey";
    // The clock stands still between the two choices, so they fold into a single step.
    EXPECT_EQ(lab.steps(), Steps{"Fill colour"});
}

// The number of stops decides the wells: two give shadows and highlights, three put the middle at
// index 1 and move the highlights to index 2. The wells are therefore asked for again after each
// click on the button, never kept across one.
TEST(KindEditorsTest, TheMiddleColourComesAndGoesAsGradientStops) {
    InspectorLab lab;
    LookLayer layer("Map", LayerKind::gradient);
    layer.gradient = {{0, 0, 0}, {1, 0.5, 0}};
    lab.use({layer});
    GradientMapEditor editor(LayerAccess(lab.builder, layer.id));
    ASSERT_EQ(editor.wells().size(), 2u);
    EXPECT_EQ(editor.wells()[1]->label(), "Highlights");
    EXPECT_EQ(editor.middleButton()->text(), "Add a Middle Colour");
    editor.middleButton()->click();
    ASSERT_EQ(editor.wells().size(), 3u);
    EXPECT_EQ(editor.wells()[1]->label(), "Middle");
    // The new stop is the average of its neighbours: halfway from 0 to 1 is 0.5, halfway from 0 to
    // 0.5 is 0.25, and 0 stays 0. Adding it so leaves a two-colour gradient looking much as it
    // did.
    EXPECT_EQ(lab.layer(layer.id)->gradient[1], (std::vector<double>{0.5, 0.25, 0}));
    EXPECT_EQ(editor.middleButton()->text(), "Remove the Middle Colour");
    editor.wells()[2]->choose(QColor(255, 255, 255));
    EXPECT_EQ(lab.layer(layer.id)->gradient[2], (std::vector<double>{1, 1, 1}));
    lab.tick(1);
    // Adding and removing share the name "Gradient stops". The history still shows both, since the
    // colour step lies between them.
    editor.middleButton()->click();
    EXPECT_EQ(editor.wells().size(), 2u);
    EXPECT_EQ(lab.steps(), (Steps{"Gradient stops", "Gradient colour", "Gradient stops"}));
}

// The optional shift is emptied first, so the sliders have to supply zeros of their own. The
// second write must start from the shift the first one stored; starting from zeros again would
// lose the saturation of 40.
TEST(KindEditorsTest, AShiftWithoutAStoredShiftReadsZeroAndItsFirstWriteStoresOne) {
    InspectorLab lab;
    LookLayer layer("Shift", LayerKind::shift);
    layer.shift.reset();
    lab.use({layer});
    ColourShiftEditor editor(LayerAccess(lab.builder, layer.id));
    for (const auto& [slider, get] : editor.sliders().all()) EXPECT_EQ(slider->value(), 0) << slider->title().toStdString();
    editor.sliders().all()[1].first->nudge(20);  // Saturation: 20 % of 200
    lab.tick(0.3);
    // A nudge is a percentage of the slider's whole range: 1/3.6 % of 360 degrees is 1 degree.
    editor.sliders().all()[0].first->nudge(1.0 / 3.6);  // Hue: one degree
    // The optional is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(lab.layer(layer.id)->shift);
    EXPECT_EQ(lab.layer(layer.id)->shift->saturation, 40);
    EXPECT_EQ(lab.layer(layer.id)->shift->lightness, 0);
    EXPECT_EQ(editor.sliders().all()[0].first->shown(), "+1°");
    EXPECT_EQ(lab.steps(), Steps{"Colour shift"}) << "the three sliders share one step name";
    // Picking again puts the builder in its picking state, tied to this layer by its id.
    editor.pickAgain()->click();
    ASSERT_TRUE(lab.builder.picking());
    EXPECT_EQ(std::get<Uuid>(*lab.builder.picking()), layer.id);
}

// The button's name is worked out from the band values: a mix that equals a filter's bands takes
// that filter's name, and one that equals none reads "Your Own Mix". A new layer already matches
// "No Filter".
TEST(KindEditorsTest, FiltersSetTheirBandsAndABandMoveMakesYourOwnMix) {
    InspectorLab lab;
    LookLayer layer("B&W", LayerKind::mono);
    lab.use({layer});
    MonoMixEditor editor(LayerAccess(lab.builder, layer.id));
    EXPECT_EQ(editor.filterButton()->text(), "No Filter");
    QMenu* menu = editor.filterMenu();
    EXPECT_EQ(menuTitles(menu), (Steps{"No Filter", "Yellow Filter", "Orange Filter", "Red Filter", "Green Filter",
                                       "Blue Filter"}));
    EXPECT_FALSE(menuItem(menu, "No Filter")->icon().isNull()) << "the check mark on the matching filter";
    EXPECT_TRUE(menuItem(menu, "Red Filter")->icon().isNull());
    editor.bands().all()[5].first->nudge(-10);  // Blue to −20
    EXPECT_EQ(editor.filterButton()->text(), "Your Own Mix");
    lab.tick(1);
    // The menu is fetched anew, so the test does not depend on the earlier pointer outliving the
    // band move. The filter replaces the whole mix: Blue, at index 5, goes from -20 to -60 and
    // nothing of the user's own move is left.
    menuItem(editor.filterMenu(), "Red Filter")->trigger();
    EXPECT_EQ(lab.layer(layer.id)->mono->mix, (std::vector<double>{45, 35, 10, -25, -40, -60, -30, 15}));
    EXPECT_EQ(editor.filterButton()->text(), "Red Filter");
    EXPECT_EQ(lab.steps(), (Steps{"Black & white mix", "Filter"}));
}

TEST(KindEditorsTest, ACurvesLayerWithoutCurvesOpensFlatAndItsFirstEditStoresAllFour) {
    InspectorLab lab;
    LookLayer layer("Curves", LayerKind::curves);
    layer.curves.reset();
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    // The inspector picks the editor by layer kind and returns it under a general type. The cast
    // gives null if another editor was built, which the assertion catches before any use.
    auto* editor = dynamic_cast<ColourCurvesEditor*>(inspector.kindEditor());
    ASSERT_NE(editor, nullptr);
    // Drag positions are pixels in this area, so its size has to be fixed first. At a height of
    // 150, y 75 is the flat middle and y 10 lies near the top, where a hue-to-hue handle reads 60.
    editor->area()->resize(240, 150);
    EXPECT_FALSE(editor->resetButton()->isEnabled());
    editor->dragChanged({10, 75}, {10, 10});
    ASSERT_TRUE(lab.layer(layer.id)->curves);
    const ColourCurves& c = *lab.layer(layer.id)->curves;
    EXPECT_EQ(c.hueHue[0], 60);
    // Only one hue sample was dragged, yet the other curves are stored at full length too: 12
    // samples along hue, 8 along luminance.
    EXPECT_EQ(c.hueSat.size(), 12u);
    EXPECT_EQ(c.lumSat.size(), 8u);
    EXPECT_TRUE(editor->resetButton()->isEnabled());
    EXPECT_EQ(lab.steps(), Steps{"Colour curves"});
}

TEST(ColourCurvesEditorTest, ADragKeepsItsHandleAndResetClearsOnlyTheCurveShown) {
    // No InspectorLab is made here, and its constructor is what otherwise sets up the application.
    // Qt needs one before the first widget is created.
    ensureApplication();
    ColourCurves curves;
    int writes = 0;
    // The binding stands in for the Lab's model. Both lambdas capture the locals by reference, so
    // curves and writes are declared before the editor and outlive it.
    ColourCurvesEditor editor(CurvesBinding{.get = [&] { return curves; },
                                            .set = [&](const ColourCurves& c) {
                                                curves = c;
                                                ++writes;
                                            }});
    editor.area()->resize(240, 150);
    editor.setWhich(ColourCurves::Curve::hueSat);
    EXPECT_EQ(editor.caption()->text(), "Hue → Saturation: makes each colour richer or quieter");
    editor.dragChanged({31, 75}, {31, 140});
    // The handle is chosen from the drag's start point, x 31, and only the height is taken from
    // the current one. The value thus follows the pointer to 100 while the neighbour at index 2
    // stays 0.
    editor.dragChanged({31, 75}, {90, 10});  // sideways: still the same handle
    EXPECT_EQ(editor.dragging(), 1);
    EXPECT_EQ(curves.hueSat[1], 100);
    EXPECT_EQ(curves.hueSat[2], 0);
    editor.dragEnded();
    EXPECT_FALSE(editor.dragging());
    // Written past the editor, so it does not count as a write. It has to survive both the double
    // click and the reset, which touch only the curve shown.
    curves.hueHue[3] = 20;
    editor.doubleClicked({31, 40});
    EXPECT_EQ(curves.hueSat[1], 0);
    curves.hueSat[4] = 12;
    // The sample at index 4 changed behind the editor's back. The refresh brings the reset button
    // up to date, and Qt ignores a click on a disabled button.
    editor.refresh();
    editor.resetButton()->click();
    EXPECT_EQ(curves.hueSat, std::vector<double>(12, 0.0));
    EXPECT_EQ(curves.hueHue[3], 20) << "the other curves keep their samples";
    // Two drag changes, one double click and one reset. Ending the drag, switching curves and
    // refreshing write nothing.
    EXPECT_EQ(writes, 4);
}

TEST(AdjustmentEditorTest, TabsByKindAndAFreshInspectorsState) {
    InspectorLab lab;
    Look look = makeLook("teal", "Teal", "Colour");
    looks_calls::setLooks(lab.t.model, {look});
    LookLayer adjust("Adjust", LayerKind::adjust), snapshot("Snap", LayerKind::snapshot);
    snapshot.lookID = "teal";
    // The line shows whole percents, so 62.5 is rounded up to 63.
    snapshot.recipe.strength = 62.5;
    lab.use({adjust, snapshot});
    LayerInspector a(lab.t.model, lab.builder, adjust.id), s(lab.t.model, lab.builder, snapshot.id);
    auto* ae = dynamic_cast<AdjustmentEditor*>(a.kindEditor());
    auto* se = dynamic_cast<AdjustmentEditor*>(s.kindEditor());
    ASSERT_TRUE(ae && se);
    EXPECT_EQ(ae->tabRow()->items(), (std::vector<QString>{"Basics", "Curve", "Wheels", "Mixer", "Calibration"}));
    EXPECT_EQ(se->tabRow()->items().size(), 4u);
    EXPECT_EQ(ae->tabRow()->selected(), 0);
    EXPECT_EQ(ae->channelPicker()->selected(), 0);
    EXPECT_EQ(ae->bandName()->text(), "Orange");
    // The inspectors are never shown, so isVisible() would be false for everything. isVisibleTo()
    // asks whether the line would appear if the editor did.
    EXPECT_FALSE(ae->snapshotLine()->isVisibleTo(ae));
    EXPECT_EQ(se->snapshotLine()->text(), "With the look Teal at 63%");

    std::vector<QString> basics;
    // The set holds the sliders of several tabs; the parent page tells which belong to Basics. A
    // snapshot has no Exposure there, unlike an adjustment layer.
    for (const auto& [slider, get] : se->sliders().all())
        if (slider->parentWidget() == se->page(lab::InspectorTab::basics)) basics.push_back(slider->title());
    EXPECT_EQ(basics, (std::vector<QString>{"Warmth", "Saturation", "Vibrance", "Fade"}));
    EXPECT_TRUE(se->page(lab::InspectorTab::basics)->findChildren<QLabel*>().empty()) << "no captions";
}

TEST(AdjustmentEditorTest, ControlsWriteTheRecipeAndBasicsUnderTheirStepNames) {
    InspectorLab lab;
    LookLayer layer("Adjust", LayerKind::adjust);
    layer.recipe.mixer.resize(3);  // as an older file may hold
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    auto* e = dynamic_cast<AdjustmentEditor*>(inspector.kindEditor());
    ASSERT_NE(e, nullptr);
    // The count drops only on a title match, because && skips it otherwise. With nth 1, the first
    // match compares 1 and leaves 0, and the second is returned. Too few matches give null.
    auto slider = [&](const SliderSet& set, const QString& title, int nth = 0) -> ValueSlider* {
        for (const auto& [s, get] : set.all())
            if (s->title() == title && nth-- == 0) return s;
        return nullptr;
    };
    ValueSlider* exposure = slider(e->sliders(), "Exposure");
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->shown(), "+0.00 EV");
    // A quarter of the range down gives -1.5, so the slider spans 6 EV in all.
    exposure->nudge(-25);
    EXPECT_EQ(lab.layer(layer.id)->basic.exposure, -1.5);
    EXPECT_EQ(exposure->shown(), "-1.50 EV");
    lab.tick(1);
    slider(e->sliders(), "Warmth")->nudge(5);
    EXPECT_EQ(lab.layer(layer.id)->recipe.warmth, 10);
    lab.tick(1);
    ValueSlider* blending = slider(e->sliders(), "Blending");
    EXPECT_EQ(blending->shown(), "50");
    blending->nudge(10);
    // Reset goes back to the default of 50, not to 0. The nudge before it moves the value away
    // first, and both fall into one "Blending" step.
    blending->reset();
    EXPECT_EQ(lab.layer(layer.id)->recipe.gradeBlending, 50);
    lab.tick(1);
    e->selectTab(lab::InspectorTab::mixer);
    EXPECT_TRUE(e->page(lab::InspectorTab::mixer)->isVisibleTo(e));
    EXPECT_FALSE(e->page(lab::InspectorTab::basics)->isVisibleTo(e));
    e->selectBand(6);
    EXPECT_EQ(e->bandName()->text(), "Purple");
    // The slider writes to the band selected above, index 6. With only three bands stored, the
    // list must grow before that entry exists.
    slider(e->mixerSliders(), "Luminance")->nudge(10);
    EXPECT_EQ(lab.layer(layer.id)->recipe.mixer.size(), 8u) << "a short mixer is filled out to eight bands";
    EXPECT_EQ(lab.layer(layer.id)->recipe.mixer[6].lum, 20);
    lab.tick(1);
    // "Hue" is also a title in the mixer, but those sliders live in a set of their own. The first
    // one in this set is the red primary's.
    ValueSlider* redHue = slider(e->sliders(), "Hue");
    redHue->nudge(5);
    EXPECT_EQ(lab.layer(layer.id)->basic.redHue, 10);
    lab.tick(1);
    e->selectChannel(CurveChannel::red);
    EXPECT_EQ(e->curveEditor()->points(), CurveSet::line());
    EXPECT_EQ(lab.steps(), (Steps{"Exposure", "Warmth", "Blending", "Mixer", "Red primary hue"}));
    // Tab, band and channel are kept in the inspector's state. Choosing them changes what is shown
    // and adds no history step.
    EXPECT_EQ(inspector.state().tab, lab::InspectorTab::mixer);
    EXPECT_EQ(inspector.state().mixerBand, 6);
    EXPECT_EQ(inspector.state().curveChannel, CurveChannel::red);
}

TEST(AdjustmentEditorTest, AWheelAndTheCurveWriteTheRecipeUnderTheirOwnNames) {
    InspectorLab lab;
    LookLayer layer("Adjust", LayerKind::adjust);
    lab.use({layer});
    LayerInspector inspector(lab.t.model, lab.builder, layer.id);
    auto* e = dynamic_cast<AdjustmentEditor*>(inspector.kindEditor());
    ASSERT_NE(e, nullptr);
    // Events are sent straight to the widget and handled before sendEvent returns, so no window
    // has to be shown and the result can be checked at once.
    auto press = [](QWidget* w, QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &up);
    };
    ColourWheel* highlights = e->wheels()[2];
    highlights->resize(120, 150);
    // The wheel is 120 wide, so x 100 lies 40 pixels right of its centre line; a press away from
    // the centre gives a saturation above zero.
    press(highlights, QPointF(100, 60));
    EXPECT_GT(lab.layer(layer.id)->recipe.gradeHighlights.sat, 0);
    lab.tick(1);
    e->selectTab(lab::InspectorTab::curve);
    e->selectChannel(CurveChannel::green);
    e->curveEditor()->resize(240, 240);
    // Halfway across and a quarter down from the top lies well above the straight diagonal. The
    // channel chosen before decides which curve receives the point.
    press(e->curveEditor(), QPointF(120, 60));
    EXPECT_GT(lab.layer(layer.id)->recipe.curve.green.size(), 2u) << "a point added on the green curve";
    EXPECT_EQ(lab.layer(layer.id)->recipe.curve.master, CurveSet::line());
    EXPECT_EQ(lab.steps(), (Steps{"Highlights", "Curve"}));
}

TEST(MixEditorTest, ThePuckTheWeightsAndTheCorners) {
    InspectorLab lab;
    LookLayer plain("Plain", LayerKind::adjust);
    LookLayer pad("Blend Pad", LayerKind::mix);
    pad.mix = LookMix{.corners = {LookStack("A", {LookLayer("One", LayerKind::adjust)}), LookStack("B")}, .x = 0.5, .y = 0.5};
    lab.use({plain, pad});
    MixEditor none(lab.t.model, lab.builder, plain.id);
    // Showing the editor gives the next check its meaning: in a widget never shown, isVisible() is
    // false whatever the layer holds.
    none.show();
    EXPECT_FALSE(none.weights()->isVisible()) << "a layer without a mix shows nothing";

    MixEditor editor(lab.t.model, lab.builder, pad.id);
    editor.resize(300, 600);
    editor.pad()->resize(240, 240);
    EXPECT_EQ(editor.weights()->text(), "↖ 25%   ↗ 25%   ↙ 25%   ↘ 25%");
    EXPECT_EQ(editor.cornerButton(2)->text(), "Empty");
    editor.movePuck({30, 120});
    // Each weight is the product of the puck's two shares. At x 30/240 = 0.125 and y 0.5, a left
    // corner gets 0.875 × 0.5 = 0.4375, shown as 44%, and a right one 0.0625, shown as 6%.
    EXPECT_EQ(editor.weights()->text(), "↖ 44%   ↗ 6%   ↙ 44%   ↘ 6%");
    lab.tick(0.2);
    // A puck dragged off the pad is held at its edge, here the lower left corner. Coming 0.2 s
    // after the last move, it joins the same "Blend pad" step.
    editor.movePuck({-50, 900});
    EXPECT_EQ(lab.layer(pad.id)->mix->x, 0);
    EXPECT_EQ(lab.layer(pad.id)->mix->y, 1);
    lab.tick(1);
    // The pad holds two corners, so writing index 3 also has to fill index 2, which becomes a
    // stack named "Empty".
    editor.setCorner(3, LookStack("D", {LookLayer("Two", LayerKind::adjust)}));
    ASSERT_EQ(lab.layer(pad.id)->mix->corners.size(), 4u);
    EXPECT_EQ(lab.layer(pad.id)->mix->corners[2].name, "Empty");
    EXPECT_EQ(lab.steps(), (Steps{"Blend pad", "Blend pad corner"}));

    lab.builder.addVariant(true);
    lab.builder.addLayer(LayerKind::adjust);  // B differs from A
    // Back to the first variant, so the menu greys out A and offers B. The step list was checked
    // before these edits, which would otherwise show up in it.
    lab.builder.switchVariant(0);
    QMenu* menu = editor.cornerMenu(0);
    EXPECT_EQ(menuTitles(menu), (Steps{"Variant A", "Variant B", "-", "Look", "-", "Empty (the picture as it comes in)"}));
    EXPECT_FALSE(menuItem(menu, "Variant A")->isEnabled()) << "the variant being edited";
    menuItem(menu, "Variant B")->trigger();
    EXPECT_EQ(editor.cornerButton(0)->text(), "Variant B");
    EXPECT_EQ(editor.cornerName(0), "Variant B");
    menuItem(editor.cornerMenu(0), "Empty (the picture as it comes in)")->trigger();
    EXPECT_EQ(editor.cornerButton(0)->text(), "Empty");
}

}  // namespace
}  // namespace kind_editors_test
}  // namespace k58::test
