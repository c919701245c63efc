// The rules of the Lab's layer editors, range editor, blend pad and colour curves, without a
// window.
#include "ui/lab/blend_pad_rules.h"
#include "ui/lab/colour_curves_geometry.h"
#include "ui/lab/lab_editor_rules.h"
#include "ui/lab/range_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace k58::lab {
namespace {

// Feeds fixed inputs to the editors' formatting, colour, mix and geometry rules and compares the
// answers with values worked out by hand. Most tests build a small LookLayer, LookStack or
// LayerRange, change it and read it back through the same rules the editors call, so no window or
// renderer is needed. Tables of cases run through one loop, with the input streamed into many
// checks to name the failing row. The tests share just the two constants below, the inputs that
// must come out as a dash or a neutral value, so they can run in any order.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Each row carries its formatter as a function pointer, so one loop covers them all. The sign is
// settled after rounding: -0.4 gives 0% without a minus and 0.4 degrees gives 0° without a plus,
// while 0.6 becomes +1°. Exposure differs in keeping two decimals and a plus even at zero. A value
// that isn't finite keeps its unit in the percent and EV texts, with a dash for the number.
TEST(LabEditorRulesTest, ValueTextsRoundHalvesAwayFromZeroAndNeverPrintANonNumber) {
    struct Case {
        std::string (*format)(double);
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {percentText, 100, "100%"},        {percentText, 62.5, "63%"},       {percentText, -2.5, "-3%"},
        {percentText, -0.4, "0%"},         {percentText, nan, "–%"},         {wholeText, 49.6, "50"},
        {wholeText, inf, "–"},             {degreesText, 0.4, "0°"},         {degreesText, 0.6, "+1°"},
        {degreesText, -30, "-30°"},        {signedValueText, 0.4, "0"},      {signedValueText, 1, "+1"},
        {signedValueText, -inf, "–"},      {exposureText, 0, "+0.00 EV"},    {exposureText, -1.5, "-1.50 EV"},
        {exposureText, 3, "+3.00 EV"},     {exposureText, nan, "– EV"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.format(c.value), c.shown) << c.value;
}

TEST(LabEditorRulesTest, SnapshotLayersHaveNoCalibrationAndNameTheirLook) {
    EXPECT_EQ(allowedTabs(LayerKind::adjust).size(), 5u);
    EXPECT_EQ(allowedTabs(LayerKind::snapshot).size(), 4u);
    // The mixer must close the snapshot list, so the tab that is left out is one of those that
    // adjust layers have beyond these four.
    EXPECT_EQ(allowedTabs(LayerKind::snapshot).back(), InspectorTab::mixer);

    LookLayer layer("Snap", LayerKind::snapshot);
    layer.lookID = "teal";
    layer.recipe.strength = 62.5;
    Look look;
    look.id = "teal";
    look.name = "Teal";
    EXPECT_EQ(snapshotLine(layer, look), "With the look Teal at 63%");
    EXPECT_EQ(snapshotLine(layer, std::nullopt), std::nullopt) << "no line when the look is gone";
    // Only the kind changes here. The layer still carries the look's id and the look is still
    // passed in, so the missing line comes from the kind alone.
    layer.kind = LayerKind::adjust;
    EXPECT_EQ(snapshotLine(layer, look), std::nullopt);
}

// A link holds a layer's id and the strengths at the two ends of the dial. Dial 1 at 50 over 0 to
// 80 gives 40%. The name and the number come from different places: the name from the dial that is
// passed in, the number from what the stack's dials give together.
TEST(LabEditorRulesTest, TheStrengthRowNamesTheFirstLinkedDialButShowsWhatTheDialsGive) {
    LookLayer layer("A", LayerKind::adjust);
    LookStack stack("S", {layer});
    CustomDial first{.name = "Dial 1", .value = 50, .links = {{layer.id, 0, 80}}};
    CustomDial second{.name = "Dial 2", .value = 100, .links = {{layer.id, 0, 30}}};
    stack.customDials = {first};
    // The pointer is dereferenced on the next line, so a null has to end the test here.
    ASSERT_NE(linkedDial(stack, layer.id), nullptr);
    EXPECT_EQ(linkedStrengthText(stack, layer, *linkedDial(stack, layer.id)), "Strength 40%, set by Dial 1");
    // Dial 2 at 100 over 0 to 30 gives 30, and that is the strength shown from now on, although
    // Dial 1 still supplies the name. linkedDial is called afresh after this line because
    // push_back may move the dials in memory.
    stack.customDials.push_back(second);
    EXPECT_EQ(linkedDial(stack, layer.id)->name, "Dial 1");
    EXPECT_EQ(linkedStrengthText(stack, layer, *linkedDial(stack, layer.id)), "Strength 30%, set by Dial 1");
    EXPECT_EQ(linkedDial(stack, Uuid::random()), nullptr);
}

// A wrong length and a bad channel are handled differently. Two numbers can't be matched to
// channels, so the whole colour turns grey, while in a colour of three each channel is clamped by
// itself and one that isn't a number becomes 0.5 and leaves its neighbours alone.
TEST(LabEditorRulesTest, ColoursOfTheWrongLengthShowGreyAndWritesAreAlwaysThree) {
    using C = std::array<double, 3>;
    EXPECT_EQ(shownColour({1.4, -0.2, 0.5}), (C{1, 0, 0.5}));
    EXPECT_EQ(shownColour({0.2, 0.3}), (C{0.5, 0.5, 0.5}));
    EXPECT_EQ(shownColour({0.2, nan, 0.3}), (C{0.2, 0.5, 0.3}));
    EXPECT_EQ(storedColour(0.1, 0.2, 0.3, true), (std::vector<double>{0.1, 0.2, 0.3}));
    // With the flag false the three numbers passed in are dropped and plain grey is stored, still
    // three long.
    EXPECT_EQ(storedColour(0.1, 0.2, 0.3, false), (std::vector<double>{0.5, 0.5, 0.5}));
    const std::vector<std::vector<double>> gradient{{0, 0, 0}, {1, 1, 1}};
    // The gradient has stops 0 and 1, so -1 and 2 are the nearest indices outside it on either
    // side.
    for (int i : {-1, 2}) EXPECT_EQ(shownStop(gradient, i), (C{0.5, 0.5, 0.5})) << i;
    EXPECT_EQ(shownStop(gradient, 1), (C{1, 1, 1}));
}

TEST(LabEditorRulesTest, TheMiddleStopIsTheMidpointAndOnlyTwoOrThreeStopsChange) {
    std::vector<std::vector<double>> g{{0, 0.25, 0.5}, {1, 0.75, 1}};
    EXPECT_STREQ(middleStopButtonTitle(g.size()), "Add a Middle Colour");
    toggleMiddleStop(g);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1], (std::vector<double>{0.5, 0.5, 0.75}));
    EXPECT_STREQ(stopLabel(1, 3), "Middle");
    EXPECT_STREQ(stopLabel(2, 3), "Highlights");
    EXPECT_STREQ(middleStopButtonTitle(g.size()), "Remove the Middle Colour");
    // Removing the middle must leave both end stops exactly as they were.
    toggleMiddleStop(g);
    EXPECT_EQ(g, (std::vector<std::vector<double>>{{0, 0.25, 0.5}, {1, 0.75, 1}}));
    // One and four are the lengths next to the two that can be toggled.
    for (std::size_t n : {1u, 4u}) {
        std::vector<std::vector<double>> other(n, {0.1, 0.1, 0.1});
        toggleMiddleStop(other);
        EXPECT_EQ(other.size(), n);
    }
}

// Reading is lenient and changes nothing, while the first write makes the mix full length. That
// lets a recipe with a short or absent mix be shown as it is and grow only when a band is edited.
TEST(LabEditorRulesTest, ShortMixesArePaddedToEightAndReadAsZeroBeyondTheirEnd) {
    std::optional<MonoMix> none;
    EXPECT_EQ(filterTitle(none), "Your Own Mix");
    EXPECT_EQ(monoBand(none, 3), 0);
    // Writing to an absent mix creates one, so the optional holds a value from here on despite its
    // name.
    setMonoBand(none, 5, -20);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->mix.size(), 8u);
    EXPECT_EQ(none->mix[5], -20);
    EXPECT_EQ(filterTitle(none), "Your Own Mix");

    std::optional<MonoMix> shortMix = MonoMix{};
    shortMix->mix = {1, 2, 3, 4, 5};
    EXPECT_EQ(monoBand(shortMix, 6), 0);
    // Band 7 lies two past the next free place of a five-band mix, so bands 5 and 6 have to be
    // filled with zeros before the 9 is written.
    setMonoBand(shortMix, 7, 9);
    EXPECT_EQ(shortMix->mix, (std::vector<double>{1, 2, 3, 4, 5, 0, 0, 9}));
    setMonoBand(shortMix, 8, 1);
    EXPECT_EQ(shortMix->mix.size(), 8u) << "a band outside 0…7 writes nothing";

    // A mix that is present but untouched reads as No Filter, unlike the absent mix above, which
    // reads as Your Own Mix. Code that treats the two as equal would show the wrong title.
    std::optional<MonoMix> zero = MonoMix{};
    EXPECT_EQ(filterTitle(zero), "No Filter");

    LookRecipe recipe;
    recipe.mixer.resize(3);
    // The recipe has three bands, so band 6 reads as a default band instead of reaching past the
    // end. The write below extends the list to eight first.
    EXPECT_EQ(mixerBand(recipe, 6), MixerBand{});
    setMixerBand(recipe, 6, MixerBand{10, 20, 30});
    EXPECT_EQ(recipe.mixer.size(), 8u);
    EXPECT_EQ(mixerBand(recipe, 6), (MixerBand{10, 20, 30}));
}

TEST(LabEditorRulesTest, TheLookMenuGroupsLooksInTheOrderOfEachGroupsFirstLook) {
    auto look = [](std::string id, std::string group) {
        Look l;
        l.id = id;
        l.name = id;
        l.group = std::move(group);
        return l;
    };
    // The second Film look comes after Mono, yet it must join the first section instead of opening
    // a new one. The sections therefore come out as Film with a and c, then Mono, then My Looks.
    const std::vector<Look> looks{look("a", "Film"), look("b", "Mono"), look("c", "Film"), look("d", "My Looks")};
    const auto sections = lookSections(looks);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].group, "Film");
    ASSERT_EQ(sections[0].looks.size(), 2u);
    EXPECT_EQ(sections[0].looks[1]->id, "c");
    EXPECT_EQ(sections[2].group, "My Looks");
    EXPECT_EQ(lookPickerTitle(std::nullopt), "Choose a look");
}

TEST(LabEditorRulesTest, OnlyTheFourStrengthsCountAsExtras) {
    LookExtras e;
    EXPECT_FALSE(hasExtras(e));
    // The sizes only shape an effect whose strength is still zero, so changing them alone doesn't
    // count as using extras.
    e.grainSize = 80;
    e.halationSize = 10;
    EXPECT_FALSE(hasExtras(e));
    e.bloom = 20;
    EXPECT_TRUE(hasExtras(e));
    int sliders = 0;
    for (const auto& g : extrasGroups())
        for (const auto& s : g.sliders) {
            // Each slider holds a pointer to its LookExtras member. Comparing that member in a
            // fresh LookExtras with the slider's own default keeps the two from drifting apart,
            // since they are stated in separate places.
            EXPECT_EQ(LookExtras{}.*s.field, s.defaultValue) << s.title;
            ++sliders;
        }
    // Counting the sliders also ensures that the loop above compared something.
    EXPECT_EQ(sliders, 7);
}

// A limited range shows its controls even when open is false, so a limit can't be hidden. Without
// a limit the open flag decides. Softness and hue don't make a range limited while the widths keep
// their defaults, which is why the soft range behaves like an untouched one.
TEST(RangeRulesTest, TheHeaderFollowsWhetherTheRangeIsLimited) {
    LayerRange soft;
    soft.softness = 0.4;
    soft.hue = 200;
    LayerRange limited;
    limited.tonesLow = 0.5;
    struct Case {
        LayerRange range;
        bool open, pick, where;
        RangeRules::Header expected;
    };
    const Case cases[] = {
        {{}, false, true, true, {false, false, true, false, false}},
        {{}, true, true, true, {true, true, true, false, false}},
        {soft, false, false, true, {false, false, false, false, false}},
        {limited, false, true, true, {true, true, true, true, true}},
        {limited, false, true, false, {true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        const auto h = RangeRules::header(c.range, c.open, c.pick, c.where);
        EXPECT_EQ(h.controls, c.expected.controls);
        EXPECT_EQ(h.chevronDown, c.expected.chevronDown);
        EXPECT_EQ(h.pickButton, c.expected.pickButton);
        EXPECT_EQ(h.eyeButton, c.expected.eyeButton);
        EXPECT_EQ(h.everywhereButton, c.expected.everywhereButton);
    }
}

// Shown and stored chroma differ by a factor of 0.0015: 0.0075 / 0.0015 = 5 and 40 × 0.0015 =
// 0.06. Hue widths change meaning at 1: below it the text says all and the around control is
// hidden, and from 1 on both treat the width as a real limit.
TEST(RangeRulesTest, ScalesAndTexts) {
    EXPECT_NEAR(RangeRules::chromaShown(0.0075), 5, 1e-9);
    EXPECT_NEAR(RangeRules::chromaStored(40), 0.06, 1e-12);
    EXPECT_EQ(RangeRules::chromaText(0.9), "off");
    EXPECT_EQ(RangeRules::chromaText(5), "5");
    EXPECT_EQ(RangeRules::hueWidthText(0.9), "all");
    EXPECT_EQ(RangeRules::hueWidthText(1), "±1°");
    EXPECT_EQ(RangeRules::hueWidthText(nan), "–");
    LayerRange r;
    r.hueWidth = 0.9;
    EXPECT_FALSE(RangeRules::showsAround(r));
    r.hueWidth = 1;
    EXPECT_TRUE(RangeRules::showsAround(r));
}

// A veil of 0 leaves a band clear and 0.75 is the darkest it gets, for a band the tonal window
// shuts out completely.
TEST(RangeRulesTest, TheTonesBarDarkensOnlyWhereTheTonalWindowShutsTheLayerOut) {
    LayerRange neutral;
    for (int i = 0; i < RangeRules::toneBands; ++i) EXPECT_NEAR(RangeRules::bandVeil(neutral, i), 0, 1e-9) << i;
    LayerRange upper;
    upper.tonesLow = 0.5;
    upper.hueWidth = 20;    // the colour window plays no part in the bar
    upper.minChroma = 0.1;
    EXPECT_NEAR(RangeRules::bandVeil(upper, 0), 0.75, 1e-9);
    EXPECT_NEAR(RangeRules::bandVeil(upper, 63), 0, 1e-9);
    // Band 32 lies where the window's lower edge fades, so its veil must fall strictly between the
    // two extremes.
    const double edge = RangeRules::bandVeil(upper, 32);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 0.75);
}

// A corner's weight is the product of its shares along x and y, with y growing downwards. At x
// 0.125 and y 0.5 the top left gets 0.875 × 0.5 = 43.75%, shown as 44, and the top right 0.125 ×
// 0.5 = 6.25%, shown as 6.
TEST(BlendPadRulesTest, WeightsPuckAndSide) {
    struct Case {
        double x, y;
        const char* text;
    };
    const Case cases[] = {{0, 0, "↖ 100%   ↗ 0%   ↙ 0%   ↘ 0%"},
                          {0.125, 0.5, "↖ 44%   ↗ 6%   ↙ 44%   ↘ 6%"},
                          {1, 1, "↖ 0%   ↗ 0%   ↙ 0%   ↘ 100%"}};
    for (const Case& c : cases) {
        LookMix mix;
        mix.x = c.x;
        mix.y = c.y;
        EXPECT_EQ(BlendPadRules::weightsText(mix), c.text);
    }
    // The puck divides the pointer by the pad's side and holds the result within 0 to 1, so a drag
    // may leave the pad: -40 stays at 0 and 150 of 300 gives 0.5.
    EXPECT_EQ(BlendPadRules::puck(-40, 150, 300), (std::pair<double, double>{0, 0.5}));
    EXPECT_EQ(BlendPadRules::puck(400, 600, 300), (std::pair<double, double>{1, 1}));
    EXPECT_EQ(BlendPadRules::puck(10, 10, 0), (std::pair<double, double>{0.5, 0.5})) << "no pad, no move";
    EXPECT_EQ(BlendPadRules::side(250, 900), 250);
    EXPECT_EQ(BlendPadRules::side(400, 900), 300);
}

TEST(BlendPadRulesTest, SettingACornerPadsTheMixToFourEmptyCornersFirst) {
    LookMix mix;
    mix.corners = {LookStack("A"), LookStack("B")};
    BlendPadRules::setCorner(mix, 3, LookStack("D"));
    ASSERT_EQ(mix.corners.size(), 4u);
    EXPECT_EQ(mix.corners[2].name, "Empty");
    EXPECT_TRUE(mix.corners[2].layers.empty());
    EXPECT_EQ(mix.corners[3].name, "D");
    // Passing no stack empties the corner in place. Erasing it would shift the later corners to
    // other positions on the pad.
    BlendPadRules::setCorner(mix, 0, std::nullopt);
    EXPECT_EQ(mix.corners[0].name, "Empty");

    // A variant used as a corner loses its solo layer and its own alternatives. The alternatives
    // end up as a present but empty list, hence the check on both the optional and its contents.
    LookStack variant("V", {LookLayer("L", LayerKind::adjust)});
    variant.solo = variant.layers[0].id;
    variant.alternatives = std::vector<LookStack>{LookStack("other")};
    const LookStack corner = BlendPadRules::variantCorner(variant);
    EXPECT_FALSE(corner.solo);
    EXPECT_TRUE(corner.alternatives && corner.alternatives->empty());
    const LookStack look = BlendPadRules::lookCorner("teal", "Teal");
    ASSERT_EQ(look.layers.size(), 1u);
    EXPECT_EQ(look.layers[0].kind, LayerKind::look);
    EXPECT_EQ(look.layers[0].lookID, "teal");
    EXPECT_EQ(look.name, "Teal");
}

// Values run from the top margin of 10 points to the bottom one. At a height of 150 the middle is
// 75 and the half is 65, so y 10 gives the full 60 of hueHue and y 0 is held there. Results snap
// to halves: 12.3 becomes 12.5, 12.2 becomes 12, and -0.25, midway between two steps, goes away
// from zero to -0.5.
TEST(ColourCurvesGeometryTest, PointerHeightsBecomeValuesWithinTheSpanInHalfSteps) {
    using Curve = ColourCurves::Curve;
    struct Case {
        Curve curve;
        double height, y, value;
    };
    // At a height of 220 the middle is 110 and a point is one percent.
    const Case cases[] = {
        {Curve::hueHue, 150, 10, 60},   {Curve::hueHue, 150, 0, 60},   {Curve::hueSat, 150, 10, 100},
        {Curve::hueSat, 150, 140, -100}, {Curve::hueSat, 220, 110 - 12.3, 12.5}, {Curve::hueSat, 220, 110 - 12.2, 12},
        {Curve::hueSat, 220, 110.25, -0.5}, {Curve::lumSat, 150, 75, 0},
        {Curve::hueSat, 10, 4, 100},     // an area under 22 points uses half = 1
    };
    for (const Case& c : cases) {
        CurveArea area{200, c.height, c.curve};
        EXPECT_EQ(area.valueAt(c.y), c.value) << CurveArea::segmentLabel(c.curve) << " y " << c.y;
    }
    CurveArea area{200, 150, Curve::hueHue};
    // The way back from value to height uses the same margins, so a handle is drawn where a
    // pointer would set its value.
    EXPECT_EQ(area.y(60), 10);
    EXPECT_EQ(area.y(-60), 140);
}

TEST(ColourCurvesGeometryTest, HandlesTheNearestHandleAndTheWrappedCurve) {
    using Curve = ColourCurves::Curve;
    CurveArea hue{240, 150, Curve::hueHue};
    // Twelve hue handles split 240 points into cells of 20 and stand in the middle of each, at 10,
    // 30 and so on up to 230.
    EXPECT_EQ(hue.handleX(0, 12), 10);
    EXPECT_EQ(hue.handleX(11, 12), 230);
    const std::vector<double> twelve(12, 0.0);
    EXPECT_EQ(hue.nearest(twelve, 31), 1);
    EXPECT_EQ(hue.nearest(twelve, 20), 0) << "exactly halfway goes to the lower index";
    EXPECT_EQ(hue.nearest({}, 20), std::nullopt);
    std::vector<double> samples(12, 0.0);
    samples[0] = 30;
    EXPECT_NEAR(hue.curveValue(samples, hue.handleX(0, 12)), 30, 1e-9);
    // At 240 the position is midway between the last handle at 230 and the first one repeated at
    // 250, so the 30 of sample 0 must already pull the curve up.
    EXPECT_GT(hue.curveValue(samples, 240), 10) << "past the last handle the curve runs on to the first";

    CurveArea bright{240, 150, Curve::lumSat};
    // Brightness has two ends instead of a circle, so its handles run from edge to edge with an
    // inset of 8: seven gaps of 32 take them from 8 to 232.
    EXPECT_EQ(bright.handleX(0, 8), 8);
    EXPECT_EQ(bright.handleX(7, 8), 232);
    std::vector<double> eight(8, 0.0);
    eight[0] = 40;
    EXPECT_NEAR(bright.curveValue(eight, 0), 40, 1e-9) << "flat beyond the first handle";
    EXPECT_EQ(bright.handleX(0, 1), 120) << "a single sample stands in the middle";
    EXPECT_EQ(bright.curveValue({7}, 3), 7);
    EXPECT_EQ(CurveArea::caption(Curve::hueSat), "Hue → Saturation: makes each colour richer or quieter");
}

}  // namespace
}  // namespace k58::lab
