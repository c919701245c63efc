// The Colour tab's rules without a widget: pin texts, which parts of the tab show, section
// resets, the precise and hue sliders' maths, hue-curve edits, palette widths, the harmony
// wheel and the pin overlay's arrows and hits.
#include <gtest/gtest.h>
#include "model/edit_model.h"
#include "model/colour_model.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"

#include "model_fixture.h"
#include "ui/colour/colour_view_rules.h"

#include <cmath>

using namespace k58;
using namespace k58::test;

namespace {

// Every pin sits on the same base colour, so the cases differ only in their moves. Hue moves are
// in degrees; chroma and lightness moves are in stored units, a hundredth of what the texts show.
ColorPin pinWith(double dH, double dC, double dL, double contrast, double gather) {
    ColorPin p;
    p.l = 0.6;
    p.c = 0.1;
    p.h = 50;
    p.dH = dH;
    p.dC = dC;
    p.dL = dL;
    p.contrast = contrast;
    p.gather = gather;
    return p;
}

}  // namespace

// Chroma and lightness are shown times 100, so -0.021 reads -2.1. Moves too small to show are left
// out: a hue move of 0.4 or a chroma move of 0.0004 is dropped, while a hue move of -0.5 and a
// lightness move of -0.0005 are just large enough to be named. If nothing is left, the text asks
// the user to drag the pin.
TEST(PinTexts, SummaryNamesOnlyTheMovesThatShow) {
    struct Case {
        ColorPin pin;
        const char* text;
    } cases[] = {
        {pinWith(12.3, -0.021, 0, 0, 40), "hue +12\u00B0 \u00B7 sat -2.1 \u00B7 gather 40"},
        {pinWith(0.4, 0, 0, 0, 0), "Not moved yet: drag it"},
        {pinWith(0, 0.0004, -0.0005, 0.4, 0.49), "light -0.1"},
        {pinWith(-0.5, 0, 0, -30, 0), "hue -0\u00B0 \u00B7 contrast -30"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinSummary(c.pin), c.text);
}

TEST(PinTexts, RowTitleAndReadout) {
    ColorPin p;
    // The index counts from 0 and the title from 1. A name replaces the numbered part but the
    // range still follows it.
    EXPECT_EQ(pinRowTitle(2, p), "Pin 3 \u00B7 Colour");
    p.name = "Sky";
    p.range = PinRange::tone;
    EXPECT_EQ(pinRowTitle(2, p), "Sky \u00B7 Tone");
    ColorPin placed;
    placed.l = 0.62;
    placed.c = 0.081;
    placed.h = 54.6;
    // The pin has no moves, so both sides of the arrow read the same. The hue is rounded to a
    // whole degree, 54.6 to 55, while chroma keeps three decimals.
    EXPECT_EQ(pinReadout(placed), "Placed on L 0.62 \u00B7 C 0.081 \u00B7 h 55\u00B0   \u2192   L 0.62 \u00B7 C 0.081 "
                                  "\u00B7 h 55\u00B0");
}

TEST(PinTexts, WholeNumbersRoundHalvesAwayFromZero) {
    EXPECT_EQ(k58::wholeText(37.6), "38");
    EXPECT_EQ(k58::wholeText(42.4), "42");
    EXPECT_EQ(k58::wholeText(2.5), "3");
    EXPECT_EQ(k58::wholeText(-2.5), "-3");
    // NaN has no whole number to round to and is shown as 0.
    EXPECT_EQ(k58::wholeText(std::nan("")), "0");
    EXPECT_EQ(snapshotsNote(0), "Snapshots are at the foot of the Looks column, on the left: 0 for this photo.");
}

TEST(LookGroups, GroupsFollowFirstAppearance) {
    std::vector<Look> looks(4);
    // "A" comes back after "B", so its two looks have to be gathered into one group, in their
    // original order, without moving the group from its place.
    const char* groups[] = {"A", "B", "A", "C"};
    for (int i = 0; i < 4; ++i) {
        looks[i].id = std::to_string(i);
        looks[i].group = groups[i];
    }
    auto g = lookGroups(looks);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].first, "A");
    ASSERT_EQ(g[0].second.size(), 2u);
    EXPECT_EQ(g[0].second[0].id, "0");
    EXPECT_EQ(g[0].second[1].id, "2");
    EXPECT_EQ(g[1].first, "B");
    EXPECT_EQ(g[2].first, "C");
}

TEST(ColourTabParts, ALeftOverTargetHidesNothingAndKeepsThePicker) {
    TestModel t;
    ModelState& m = t.model;
    // The first flag is the picker, the second the sections of the main grade. With no masks and
    // no target there is no picker.
    EXPECT_EQ(colourTabParts(m), (ColourTabParts{false, true}));
    EXPECT_EQ(targetTitle(m), "The whole photo");

    EditSettings s = core_calls::settings(m);
    s.masks.resize(1);
    s.masks[0].name = "Sky";
    core_calls::setSettings(m, s);
    EXPECT_EQ(colourTabParts(m), (ColourTabParts{true, true}));
    core_calls::colourModel(m).setColourTarget(s.masks[0].id);
    EXPECT_EQ(colourTabParts(m), (ColourTabParts{true, false}));
    EXPECT_EQ(targetTitle(m), "Inside \u201CSky\u201D");

    // Another photo's edit without that layer: the target names nothing here.
    core_calls::setSettings(m, EditSettings{});
    // There are no masks here either, but unlike at the start a target is still set, and that
    // alone keeps the picker. It matches no layer, so the main grade's sections show and the title
    // falls back to the whole photo.
    EXPECT_EQ(colourTabParts(m), (ColourTabParts{true, true}));
    EXPECT_EQ(targetTitle(m), "The whole photo");
}

TEST(ColourTabResets, PinsResetKeepsTheRestAndIsOneUndoStep) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::setHasPhoto(m, true);
    EditSettings s = core_calls::settings(m);
    // Every value is set away from its default, so the checks can tell what the reset clears from
    // what it leaves alone.
    s.colour.pins.resize(3);
    s.colour.skinEven = 30;
    s.colour.smoothing = 20;
    s.colour.keepNeutrals = false;
    s.colour.curves.hueSat = {{0.2, 0.5}};
    core_calls::setSettings(m, s);
    // Committed so that the undo further down has the state with three pins to return to.
    core_calls::editModel(m).commit();
    core_calls::colourModel(m).setSelectedPinID(s.colour.pins[1].id);
    core_calls::colourModel(m).setSoloPinID(s.colour.pins[1].id);
    core_calls::colourModel(m).setShowRange(true);

    // Skin evening is reset together with the pins, while smoothing and the neutrals switch stay.
    // Selection, solo and the range display must go as well, since they refer to pins that no
    // longer exist.
    resetPins(m);
    EXPECT_TRUE(core_calls::settings(m).colour.pins.empty());
    EXPECT_EQ(core_calls::settings(m).colour.skinEven, 0);
    EXPECT_EQ(core_calls::settings(m).colour.smoothing, 20);
    EXPECT_FALSE(core_calls::settings(m).colour.keepNeutrals);
    EXPECT_FALSE(core_calls::colourModel(m).selectedPinID());
    EXPECT_FALSE(core_calls::colourModel(m).soloPinID());
    EXPECT_FALSE(core_calls::colourModel(m).showRange());
    // One undo has to bring back all three pins, so the reset may not be split into several steps.
    core_calls::editModel(m).undo();
    EXPECT_EQ(core_calls::settings(m).colour.pins.size(), 3u);

    resetCurves(m);
    EXPECT_TRUE(core_calls::settings(m).colour.curves.isNeutral());
}

TEST(ColourTabResets, HarmonyAndLayersResetTheMainGradeEvenWithALayerTarget) {
    TestModel t;
    ModelState& m = t.model;
    EditSettings s = core_calls::settings(m);
    s.colour.harmony.scheme = HarmonyScheme::triadic;
    s.colour.harmony.amount = 20;
    s.colour.layers.resize(2);
    s.masks.resize(1);
    // The mask gets a curve of its own, because curves are the part here that follows the target.
    s.masks[0].adjust.colour.curves.hueHue = {{0.5, 0.4}};
    core_calls::setSettings(m, s);
    core_calls::colourModel(m).setColourTarget(s.masks[0].id);
    // Harmony and layers belong to the main grade alone, so both resets have to reach it although
    // a mask is the target.
    resetHarmony(m);
    resetLayers(m);
    EXPECT_EQ(core_calls::settings(m).colour.harmony, Harmony{});
    EXPECT_TRUE(core_calls::settings(m).colour.layers.empty());
    // This reset does follow the target, and has to clear the mask's curves.
    resetCurves(m);
    EXPECT_TRUE(core_calls::settings(m).masks[0].adjust.colour.curves.isNeutral());
}

// All results are fractions of the track. The fill runs between zero and the knob: over -100 to
// 100 zero lies at 0.5, so -30 puts the knob at 70 / 200 = 0.35 and fills 0.15 from there. Over 0
// to 100 the fill starts at the left end.
TEST(PreciseSlider, TrackGrowsFromZero) {
    struct Case {
        double value, lower, upper, knob, start, width;
    } cases[] = {
        {-30, -100, 100, 0.35, 0.35, 0.15},
        {50, -100, 100, 0.75, 0.5, 0.25},
        {40, 0, 100, 0.4, 0, 0.4},
        {500, -100, 100, 1, 0.5, 0.5},  // drawn at the nearest end
    };
    for (const auto& c : cases) {
        auto f = preciseTrack(c.value, c.lower, c.upper);
        EXPECT_NEAR(f.knob, c.knob, 1e-9) << c.value;
        EXPECT_NEAR(f.start, c.start, 1e-9) << c.value;
        EXPECT_NEAR(f.width, c.width, 1e-9) << c.value;
    }
}

TEST(PreciseSlider, DragsSnapToTheDefaultAndStepsStayInTheRange) {
    // 200 wide over -100…100: 1 point is 1 unit; 2.4 is the snap.
    EXPECT_EQ(preciseDragValue(102.3, 200, -100, 100, 0), 0);
    // 102.3 is 2.3 units from the default and snaps to it, while 102.5 is 2.5 away, just past the
    // snap, and keeps its value.
    EXPECT_NEAR(preciseDragValue(102.5, 200, -100, 100, 0), 2.5, 1e-9);
    EXPECT_EQ(preciseDragValue(-40, 200, -100, 100, 0), -100);
    EXPECT_EQ(preciseDragValue(400, 200, -100, 100, 0), 100);
    // A step is a hundredth of this range, so 0.995 + 0.01 would pass the end and is held at 1.
    EXPECT_EQ(preciseStep(0.995, 0, 1, true), 1);
    EXPECT_NEAR(preciseStep(0.5, 0, 1, false), 0.49, 1e-12);
    EXPECT_EQ(clampToRange(250, -180, 180), 180);
    EXPECT_EQ(preciseValueText(12.5, 2, "\u00B0"), "12.50\u00B0");
    EXPECT_EQ(preciseValueText(-3, 1, ""), "-3.0");
}

TEST(HueSlider, DragStepsAndLabels) {
    // A drag is clamped to the track and can reach 360 itself: 50 of 200 points gives 90, and
    // anything past the right end gives 360.
    EXPECT_EQ(hueDragValue(500, 200), 360);
    EXPECT_EQ(hueDragValue(-5, 200), 0);
    EXPECT_EQ(hueDragValue(50, 200), 90);
    // Steps are 5 degrees and wrap round the circle, unlike drags: 2 - 5 becomes 357, 357 + 5
    // becomes 2, and 355 + 5 becomes 0 rather than 360.
    EXPECT_EQ(hueStep(2, false), 357);
    EXPECT_EQ(hueStep(357, true), 2);
    EXPECT_EQ(hueStep(355, true), 0);
    // The label rounds, so 359.6 reads 360, but the accessible text drops the fraction, so 57.9
    // reads 57.
    EXPECT_EQ(hueLabel(359.6), "360\u00B0");
    EXPECT_EQ(hueAccessibleValue(57.9), "57 degrees");
}

TEST(HueCurveEdits, AClickOnAnEmptyCurveWritesTheAnchorsAndOnePointOnIt) {
    const CurvePlot plot{{310, 200}};
    // Only the click's x counts: 155 / 310 = 0.5. Its height of 40 is ignored and the point is
    // placed on the curve, here at 0, so adding a point never changes the curve's shape by itself.
    auto [points, index] = addCurvePoint({}, HueCurveKind::hueSat, {155, 40}, plot);
    ASSERT_EQ(points.size(), 9u);
    EXPECT_DOUBLE_EQ(points[std::size_t(index)].x, 0.5);
    for (const auto& p : points) EXPECT_EQ(p.y, 0);
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].x, points[i].x);

    // This kind has five anchors rather than eight. The click is at 31 / 310 = 0.1, which puts the
    // new point second.
    auto lum = addCurvePoint({}, HueCurveKind::lumSat, {31, 40}, plot);
    EXPECT_EQ(lum.first.size(), 6u);
    EXPECT_EQ(lum.second, 1);  // after the anchor at 0
}

TEST(HueCurveEdits, APointAddedToABentCurveLiesOnIt) {
    const CurvePlot plot{{310, 200}};
    // A curve that already has points gets no anchors. The new point lands between the two, at the
    // curve's own height of 0.5, although the click was at the very top.
    auto [points, index] = addCurvePoint({{0.2, 0.5}, {0.8, 0.5}}, HueCurveKind::lumSat, {155, 0}, plot);
    ASSERT_EQ(index, 1);
    EXPECT_NEAR(points[1].y, 0.5, 1e-9);
}

TEST(HueCurveEdits, DragsStopShortOfNeighboursAndSnapToZero) {
    const CurvePlot plot{{310, 214}};  // plot height 200: the zero line at 100, y = 1 at 8
    const std::vector<Point> three{{0.2, 0}, {0.5, 0}, {0.8, 0}};
    // Neighbours keep a gap of 0.01, so next to a point at 0.8 the furthest position is 0.79.
    auto moved = dragCurvePoint(three, 1, {0.79 * 310, 8}, plot);
    EXPECT_NEAR(moved[1].x, 0.79, 1e-9);
    EXPECT_NEAR(moved[1].y, 1, 1e-9);
    // The x of 300 / 310 is about 0.97 and is held at 0.79. One unit of height is 92 points, so
    // this y stands for 0.02, which is near enough to zero to snap.
    moved = dragCurvePoint(three, 1, {300, 100 - 0.02 * 92}, plot);
    EXPECT_NEAR(moved[1].x, 0.79, 1e-9);
    EXPECT_EQ(moved[1].y, 0);
    // The first point has no neighbour on its left, so it is held by the plot's edge at 0, and its
    // height stops at -1.
    moved = dragCurvePoint(three, 0, {-50, 400}, plot);
    EXPECT_EQ(moved[0].x, 0);
    EXPECT_EQ(moved[0].y, -1);
    // An index that names no point returns the curve unchanged.
    EXPECT_EQ(dragCurvePoint(three, 7, {0, 0}, plot), three);
}

TEST(HueCurveEdits, NearestTakesTheFirstOfEqualsAndRemovingTheLastBendEmpties) {
    const CurvePlot plot{{300, 114}};  // zero line at 50
    // The points lie at x = 30 and x = 50, so a click at 40 is 10 away from each and the earlier
    // one wins. At 49 the second is nearer. The click at (40, 70) is about 22 away from both,
    // which is out of reach.
    const std::vector<Point> two{{0.1, 0}, {0.1 + 20.0 / 300, 0}};
    EXPECT_EQ(nearestCurvePoint(two, {40, 50}, plot), 0);
    EXPECT_EQ(nearestCurvePoint(two, {49, 50}, plot), 1);
    EXPECT_EQ(nearestCurvePoint(two, {40, 70}, plot), std::nullopt);

    std::vector<Point> bent{{0.2, 0}, {0.5, 0.4}, {0.8, 0}};
    // Without the middle point only zeros are left, and a flat curve is stored as an empty one.
    // Removing an outer point keeps the bend, so the other two stay.
    EXPECT_TRUE(removeCurvePoint(bent, 1).empty());
    EXPECT_EQ(removeCurvePoint(bent, 0).size(), 2u);
}

TEST(PaletteBar, WidthsFillTheRowWithAFloorBeforeScaling) {
    // The share is relative: a single colour fills the row even at 0.4.
    auto one = paletteWidths({0.4}, 300);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 300, 1e-9);

    // One gap of 3 between two bars leaves 200 of the 203 points. The small bar would be 0.2 wide
    // and is raised to 20, but the scaling afterwards brings it to about 18.2, so the floor is not
    // a minimum for the final width.
    auto w = paletteWidths({0.999, 0.001}, 203);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0] + w[1], 200, 1e-9);
    // 199.8 and 20 before scaling by 200 / 219.8.
    EXPECT_NEAR(w[1], 20 * 200 / 219.8, 1e-9);
    EXPECT_TRUE(paletteWidths({}, 100).empty());
}

// The amount scales each shift: at 50, a shift of 20 moves 40.4 to 50.4, and a shift of -10 moves
// 0.1 to -4.9. That hue belongs to the family at 359.8 because distance is measured round the
// circle, and the result is not wrapped back into 0 to 360. Hue 120 is in no family and stays.
TEST(HarmonyWheel, FamiliesMoveByTheirOwnShiftOnly) {
    Harmony h;
    h.scheme = HarmonyScheme::complementary;
    h.amount = 50;
    h.shifts = {{40, 20, 30}, {359.8, -10, 30}};
    EXPECT_DOUBLE_EQ(harmonyShiftedHue(h, 40.4), 50.4);
    EXPECT_DOUBLE_EQ(harmonyShiftedHue(h, 0.1), -4.9);  // across 0°
    EXPECT_DOUBLE_EQ(harmonyShiftedHue(h, 120), 120);
    EXPECT_DOUBLE_EQ(harmonyRadius(0.06, 100), 36);
    // Strong chroma is held at 85 of the 100, so its dot stays inside the wheel.
    EXPECT_DOUBLE_EQ(harmonyRadius(0.5, 100), 85);
}

// Hue counts 0.8 points per degree: 50 gives 40, 150 would give 120 and is cut to 90, and 4 gives
// 3.2, too short to draw. The last case shows that a chroma move adds nothing sideways and that
// lightness has the same limit of 90.
TEST(PinOverlay, ArrowsAreClampedAndShortOnesLeftOut) {
    struct Case {
        ColorPin pin;
        std::optional<Point> arrow;
    } cases[] = {
        {pinWith(50, 0, 0, 0, 0), Point{40, 0}},
        {pinWith(150, 0, 0, 0, 0), Point{90, 0}},
        {pinWith(0, 0, 0, 0, 60), std::nullopt},  // gather alone: no length
        {pinWith(4, 0, 0, 0, 0), std::nullopt},   // 3.2 points
        {pinWith(0, 0.01, 0.5, 0, 0), Point{0, 90}},
    };
    for (const auto& c : cases) {
        auto a = pinArrow(c.pin);
        // Checked first with an ASSERT, because the block below reads both optionals.
        ASSERT_EQ(a.has_value(), c.arrow.has_value());
        if (a) {
            EXPECT_NEAR(a->x, c.arrow->x, 1e-9);
            EXPECT_NEAR(a->y, c.arrow->y, 1e-9);
        }
    }
}

TEST(PinOverlay, HitsTheNearestWithin16) {
    // The empty entry is a pin that is not on screen. It can't be hit but keeps its place, so the
    // result is still an index into the full list.
    std::vector<std::optional<Point>> at{Point{100, 100}, Point{110, 100}, std::nullopt};
    EXPECT_EQ(hitPin(at, {107, 100}), 1);
    EXPECT_EQ(hitPin(at, {105, 100}), 0);  // equal: the earlier
    // 20 points from the nearest pin, beyond the reach of 16.
    EXPECT_EQ(hitPin(at, {130, 100}), std::nullopt);
    EXPECT_EQ(hitPin({}, {0, 0}), std::nullopt);
}

TEST(PinOverlay, PinsShowWhereTheirSpotIsAndNotFarOutside) {
    TestModel t;
    ModelState& m = t.model;
    ColorPin p;
    p.spot = Point{0.25, 0.5};
    EXPECT_EQ(pinViewPosition(m, p, {400, 200}), std::nullopt);  // no source facts
    SourceInfo info;
    // The photo and the view are both 2:1, so the photo fills the view and the spot maps to 0.25 ×
    // 400 = 100 and 0.5 × 200 = 100.
    info.pixelSize = {600, 300};
    core_calls::setInfo(m, info);
    auto v = pinViewPosition(m, p, {400, 200});
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->x, 100, 1e-6);
    EXPECT_NEAR(v->y, 100, 1e-6);
    p.spot = Point{1.01, 0.5};  // 4 points outside
    EXPECT_TRUE(pinViewPosition(m, p, {400, 200}));
    p.spot = Point{1.02, 0.5};  // 8 points outside
    EXPECT_EQ(pinViewPosition(m, p, {400, 200}), std::nullopt);
    // A pin that was never given a spot has nowhere to be drawn.
    p.spot.reset();
    EXPECT_EQ(pinViewPosition(m, p, {400, 200}), std::nullopt);
}

TEST(DisplayColour, GreysStayGreyAndOutOfGamutClamps) {
    // With zero chroma the three channels have to come out exactly equal, without a tint from
    // rounding.
    QColor grey = displayColour(0.5, 0, 0);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    QColor vivid = displayColour(0.7, 0.5, 30);
    EXPECT_LE(vivid.redF(), 1.0f);
    EXPECT_GE(vivid.blueF(), 0.0f);
    QColor white = displayColour(1, 0, 0);
    EXPECT_EQ(white.red(), 255);
    // A NaN lightness still has to give an opaque colour that can be painted.
    EXPECT_EQ(displayColour(std::nan(""), 0.1, 20).alpha(), 255);
}
