/*
 * Checks how a ColorEdit is compiled into a ColorStage and what that stage does to single OKLab
 * colours. Small helpers build pins and edits, stageOf compiles them through ColorStage::make, and
 * apply returns a colour whose hue and chroma are read back in degrees and OKLab units. Further
 * tests call the pin weight, the gamut mapping and the hue curve evaluator directly. The last ones
 * cover the harmony functions, which turn a palette into the kind of hue shifts that an edit
 * carries.
 */
#include "colour/color_stage.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace k58;

namespace color_stage_test {
namespace {

// Degrees times this give radians; dividing by it goes back.
constexpr double radians = std::numbers::pi / 180.0;

// Written out instead of calling CS::lchToLab, so an error there cannot cancel itself out in these
// tests.
Vec3 lchToLab(double l, double c, double h) { return {l, c * std::cos(h * radians), c * std::sin(h * radians)}; }
double chroma(const Vec3& lab) { return std::hypot(lab[1], lab[2]); }
// atan2 gives −180…180°, so negative angles are moved up by 360: −130 becomes 230. An exact grey
// reads as hue 0.
double hue(const Vec3& lab) {
    double h = std::atan2(lab[2], lab[1]) / radians;
    return h < 0 ? h + 360 : h;
}

// The remaining fields keep their defaults. Until a test sets a move, such a pin does nothing and
// is not compiled into a stage.
ColorPin pinAt(double l, double c, double h) {
    ColorPin p;
    p.l = l;
    p.c = c;
    p.h = h;
    return p;
}

ColorEdit withPin(const ColorPin& p) {
    ColorEdit e;
    e.pins.push_back(p);
    return e;
}

// A stage that must exist.
ColorStage stageOf(const ColorEdit& e) {
    // A function that returns a value cannot use ASSERT, so a missing stage is recorded as a
    // failure and an empty stage is handed back.
    auto s = ColorStage::make(e);
    EXPECT_TRUE(s.has_value());
    return s.value_or(ColorStage{});
}

// A curve with the same value at every point, so the result does not depend on where a colour
// falls on it.
std::vector<Point> flatAt(double y) { return {{0.0, y}, {0.25, y}, {0.5, y}, {0.75, y}, {1.0, y}}; }

}  // namespace

TEST(ColorStage, ExistsOnlyWhenTheColourTabChangesAColour) {
    ColorPin moved = pinAt(0.5, 0.1, 30);
    moved.dH = 10;
    ColorPin disabled = moved;
    // Still carries its hue move, so this case shows that the enabled flag alone rules a pin out.
    disabled.enabled = false;
    ColorPin onlyReach = pinAt(0.5, 0.1, 30);
    onlyReach.hueWidth = 60;
    onlyReach.range = PinRange::hue;
    onlyReach.softness = 10;

    ColorEdit lookLayer;
    lookLayer.layers.push_back(LUTLayer{Uuid::random(), "some-look", 30});
    ColorEdit flatCurve;
    // The second value is not 0 but 5e-7, small enough to count as flat.
    flatCurve.curves.hueSat = {{0.2, 0.0}, {0.7, 5e-7}};
    ColorEdit bentCurve;
    bentCurve.curves.lumSat = {{0.2, 0.3}};
    ColorEdit idleHarmony;
    idleHarmony.harmony.scheme = HarmonyScheme::triadic;
    // The three numbers are hue, shift and width. Here the shift is 0, so the scheme alone must
    // not create a stage.
    idleHarmony.harmony.shifts = {{100, 0, 30}};
    ColorEdit harmony = idleHarmony;
    harmony.harmony.shifts = {{100, -20, 30}};
    ColorEdit skin;
    skin.skinEven = 40;
    ColorEdit onlySmoothing;
    onlySmoothing.smoothing = 50;
    // Both settings differ from an edit that does something only in how they affect it; neither
    // creates a stage by itself.
    onlySmoothing.keepNeutrals = false;

    const struct {
        const char* name;
        ColorEdit edit;
        bool exists;
    } cases[] = {
        {"default edit", ColorEdit{}, false},
        {"only a look layer", lookLayer, false},
        {"one disabled moved pin", withPin(disabled), false},
        {"a pin with only its reach changed", withPin(onlyReach), false},
        {"curves with values below 1e-6", flatCurve, false},
        {"harmony whose shifts are all 0", idleHarmony, false},
        {"only smoothing and keepNeutrals", onlySmoothing, false},
        {"one moved pin", withPin(moved), true},
        {"one bent curve", bentCurve, true},
        {"an active harmony", harmony, true},
        {"skin evening", skin, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorStage::make(c.edit).has_value(), c.exists) << c.name;
}

TEST(ColorStage, CompilesOnlyWorkingPinsAndBentCurves) {
    ColorEdit e;
    ColorPin a = pinAt(0.6, 0.12, 40);
    a.dC = 0.04;
    ColorPin off = a;
    off.enabled = false;
    ColorPin idle = pinAt(0.3, 0.0, 0);
    ColorPin b = pinAt(0.4, 0.01, 200);
    // No dL, dC or dH is set here: gather and contrast are enough to make a pin count as working.
    b.gather = 30;
    b.softness = 100;
    b.contrast = 50;
    e.pins = {a, off, idle, b};
    e.curves.hueLum = {{0.1, 0.5}};
    // The amount is set without any shifts, so the compiled harmony stays empty although its
    // amount is still scaled from 80 to 0.8.
    e.harmony.amount = 80;
    e.skinEven = 25;

    const ColorStage s = stageOf(e);
    // Must stop the test on failure, since the lines below index both pins. The working pins keep
    // their order from the edit.
    ASSERT_EQ(s.pins.size(), 2u);
    EXPECT_EQ(s.pins[0].pin, a);
    EXPECT_EQ(s.pins[1].pin, b);
    EXPECT_FALSE(s.curves[0] || s.curves[1] || s.curves[3] || s.curves[4]);
    // Slot 2 holds hue against lightness, the one curve with a point. The other slots stay empty
    // rather than holding flat tables.
    ASSERT_TRUE(s.curves[2]);
    EXPECT_EQ(s.curves[2]->table.size(), 1025u);
    // A curve with a single point is constant, so 0.9 reads the value set at 0.1.
    EXPECT_DOUBLE_EQ(s.curves[2]->value(0.9), 0.5);
    EXPECT_TRUE(s.harmony.empty());
    EXPECT_DOUBLE_EQ(s.harmonyAmount, 0.8);
    EXPECT_DOUBLE_EQ(s.skinEven, 0.25);

    // Pin a: chromatic, chroma ratio (0.12 + 0.04)/0.12, default softness 60.
    EXPECT_DOUBLE_EQ(s.pins[0].chromatic, 1);
    EXPECT_DOUBLE_EQ(s.pins[0].ratio, 0.16 / 0.12);
    // The core is the unsoftened part times 0.95: softness 60 leaves 0.4, giving 0.38.
    EXPECT_DOUBLE_EQ(s.pins[0].core, 0.4 * 0.95);
    // The target is the pin's colour after its move: chroma 0.12 + 0.04 = 0.16 at the unchanged
    // hue of 40°.
    EXPECT_NEAR(s.pins[0].targetAB[0], 0.16 * std::cos(40 * radians), 1e-15);
    // Pin b: grey, near-zero chroma keeps ratio 1, softness 100 has no core.
    EXPECT_DOUBLE_EQ(s.pins[1].chromatic, 0);
    EXPECT_DOUBLE_EQ(s.pins[1].ratio, 1);
    EXPECT_DOUBLE_EQ(s.pins[1].core, 0);
    // A contrast of 50 compiles to 0.4, not 0.5, so it is not a plain percentage.
    EXPECT_DOUBLE_EQ(s.pins[1].contrast, 0.4);
}

TEST(ColorStage, PinOnItsOwnColourTurnsItsHue) {
    ColorPin p = pinAt(0.6, 0.1, 100);
    p.dH = 20;
    const ColorStage s = stageOf(withPin(p));
    // weight takes lightness, chroma and hue, whereas apply below takes OKLab. The pin's own
    // colour lies in its core and gets the full weight.
    EXPECT_DOUBLE_EQ(ColorStage::weight(p, {0.6, 0.1, 100}, s.pins[0].core), 1);
    // The second argument decides whether the pins take part.
    const Vec3 out = s.apply(lchToLab(0.6, 0.1, 100), true);
    EXPECT_NEAR(hue(out), 120, 1e-9);
    EXPECT_NEAR(chroma(out), 0.1, 1e-12);
    EXPECT_NEAR(out[0], 0.6, 1e-12);
    // Without pins the stage has nothing else to do.
    const Vec3 bare = s.apply(lchToLab(0.6, 0.1, 100), false);
    EXPECT_NEAR(hue(bare), 100, 1e-9);
}

TEST(ColorStage, OverlappingPinsShareTheirMove) {
    // Lightness moves read the share R each pin acts with: dL · R · edge(L), edge 1 at L 0.5.
    ColorPin a = pinAt(0.5, 0.0, 0);
    a.range = PinRange::all;
    a.dL = 0.1;
    ColorPin b = a;
    b.dL = 0.3;
    ColorEdit both;
    both.pins = {a, b};
    // Both pins reach the colour fully and get a share of 0.5 each: 0.5 + 0.05 + 0.15 = 0.7.
    // Adding the full moves would give 0.9.
    EXPECT_NEAR(stageOf(both).apply({0.5, 0, 0}, true)[0], 0.5 + 0.5 * 0.1 + 0.5 * 0.3, 1e-12);

    // One pin reaching the colour with weight w < 1 acts with R = w.
    ColorPin t = pinAt(0.3, 0.0, 0);
    t.range = PinRange::tone;
    t.dL = 0.1;
    const ColorStage s = stageOf(withPin(t));
    const double w = ColorStage::weight(t, {0.5, 0, 0}, s.pins[0].core);
    // The weight has to be clearly partial; at 0 or 1 the check below could not tell a scaled move
    // from a missing or full one.
    ASSERT_GT(w, 0.05);
    ASSERT_LT(w, 0.95);
    EXPECT_NEAR(s.apply({0.5, 0, 0}, true)[0], 0.5 + w * 0.1, 1e-12);

    // The order of the pins does not matter.
    ColorPin c = pinAt(0.55, 0.12, 40);
    c.dH = 15;
    c.dC = 0.03;
    c.range = PinRange::hue;
    ColorEdit forward, backward;
    forward.pins = {a, c, t};
    backward.pins = {t, c, a};
    const Vec3 in = lchToLab(0.52, 0.1, 50);
    // The tolerance is not 0 because adding the same shares in another order may round
    // differently.
    const Vec3 f = stageOf(forward).apply(in, true), g = stageOf(backward).apply(in, true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[i], g[i], 1e-14);
}

TEST(ColorStage, GreysStayGrey) {
    ColorEdit curves;
    curves.curves.hueHue = flatAt(0.8);
    curves.curves.hueSat = flatAt(1);
    curves.curves.hueLum = flatAt(1);
    curves.curves.lumSat = flatAt(1);
    curves.curves.satSat = flatAt(1);
    const ColorStage s = stageOf(curves);
    for (double l : {0.0, 0.3, 0.5, 1.0}) {
        const Vec3 out = s.apply({l, 0, 0}, true);
        // Exact equality: although the lightness curve is at its maximum, a colour without chroma
        // has no hue to look up and must pass through unchanged.
        EXPECT_EQ(out[0], l);
        EXPECT_EQ(chroma(out), 0);
    }

    // Pins whose range ignores hue still move a grey's lightness.
    for (PinRange range : {PinRange::tone, PinRange::all}) {
        ColorPin p = pinAt(0.5, 0, 0);
        p.range = range;
        p.dL = 0.1;
        EXPECT_NEAR(stageOf(withPin(p)).apply({0.5, 0, 0}, true)[0], 0.6, 1e-12) << int(range);
    }

    // With keepNeutrals a chromatic pin leaves a grey exactly grey, whatever it moves.
    ColorPin strong = pinAt(0.5, 0.15, 30);
    // This range reaches every colour, so the grey below is inside the pin and keepNeutrals alone
    // holds back its tint.
    strong.range = PinRange::all;
    strong.dH = 90;
    strong.dC = 0.1;
    strong.dL = 0.1;
    strong.gather = 100;
    const Vec3 out = stageOf(withPin(strong)).apply({0.4, 0, 0}, true);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    // The neutral protection covers the a and b axes; the lightness move still acts.
    EXPECT_GT(out[0], 0.4);

    // Without it, the same pin does tint the grey.
    ColorEdit loose = withPin(strong);
    loose.keepNeutrals = false;
    EXPECT_GT(chroma(stageOf(loose).apply({0.4, 0, 0}, true)), 0.01);
}

TEST(ColorStage, HueVsLightnessFadesAtBlackAndWhite) {
    ColorEdit e;
    e.curves.hueLum = flatAt(1);
    const ColorStage s = stageOf(e);
    // A curve value of 1 adds 0.18 in mid-tones, so 0.5 becomes 0.68. The move is 0 at black and
    // white and half as strong at 0.03, giving 0.12. Without the fade, white would be pushed past
    // 1.
    const struct {
        double l;
        double expected;
    } cases[] = {{0.5, 0.68}, {0.0, 0.0}, {1.0, 1.0}, {0.03, 0.03 + 0.18 * 0.5}};
    for (const auto& c : cases) EXPECT_NEAR(s.apply(lchToLab(c.l, 0.1, 200), true)[0], c.expected, 1e-9) << c.l;
}

TEST(ColorStage, HueCurvesHarmonyAndSkinEvening) {
    // Hue vs hue of +0.5 turns a chromatic colour by 30°; chroma curves scale chroma.
    ColorEdit e;
    e.curves.hueHue = flatAt(0.5);
    // A curve value v scales chroma by 1 + v, so −0.5 halves 0.1 to 0.05.
    e.curves.satSat = flatAt(-0.5);
    const Vec3 out = stageOf(e).apply(lchToLab(0.6, 0.1, 200), true);
    EXPECT_NEAR(hue(out), 230, 1e-6);
    EXPECT_NEAR(chroma(out), 0.05, 1e-6);

    // A colour on a family's hue takes its whole move (times the amount).
    ColorEdit h;
    h.harmony.scheme = HarmonyScheme::complementary;
    h.harmony.amount = 50;
    // At an amount of 50 the shift of −40° counts half, taking hue 100 to 80. A colour at 280 is
    // 180° away, far outside the width of 30.
    h.harmony.shifts = {{100, -40, 30}};
    EXPECT_NEAR(hue(stageOf(h).apply(lchToLab(0.6, 0.1, 100), true)), 80, 1e-9);
    // Far from every family the move fades away.
    EXPECT_NEAR(hue(stageOf(h).apply(lchToLab(0.6, 0.1, 280), true)), 280, 1e-9);

    // Skin evening pulls skin toward the skin hue and chroma; non-skin colours are left alone.
    ColorEdit skin;
    skin.skinEven = 100;
    skin.skinHue = 50;
    skin.skinChroma = 0.05;
    const ColorStage s = stageOf(skin);
    // Hue 58 and chroma 0.1 both lie above the skin target of 50 and 0.05, so evening must lower
    // both. How far is left open.
    const Vec3 face = s.apply(lchToLab(0.7, 0.1, 58), true);
    EXPECT_LT(hue(face), 58);
    EXPECT_LT(chroma(face), 0.1);
    const Vec3 sky = s.apply(lchToLab(0.7, 0.1, 250), true);
    EXPECT_NEAR(hue(sky), 250, 1e-9);
    EXPECT_NEAR(chroma(sky), 0.1, 1e-12);
}

TEST(ColorStage, PinWeights) {
    ColorPin p = pinAt(0.5, 0.1, 30);
    // The core that a softness of 60 compiles to; weights are 1 inside it and fall off towards the
    // edge of the reach.
    const double core = 0.4 * 0.95;
    const struct {
        const char* name;
        PinRange range;
        Vec3 lch;
        double expected;  // negative: strictly between 0 and 1
    } cases[] = {
        {"colour: the pin's own colour", PinRange::colour, {0.5, 0.1, 30}, 1},
        {"colour: far in hue", PinRange::colour, {0.5, 0.1, 210}, 0},
        {"colour: far in lightness", PinRange::colour, {0.95, 0.1, 30}, 0},
        {"colour: at the edge of the reach", PinRange::colour, {0.5, 0.1, 30 + 0.8 * 28}, -1},
        {"colour: grey hue counts little", PinRange::colour, {0.5, 0.0, 200}, 0},
        {"hue: any lightness", PinRange::hue, {0.05, 0.2, 30}, 1},
        {"hue: a grey", PinRange::hue, {0.5, 0.0, 30}, 0},
        {"hue: far in hue", PinRange::hue, {0.5, 0.2, 100}, 0},
        {"tone: any colour at its lightness", PinRange::tone, {0.5, 0.3, 250}, 1},
        {"tone: far in lightness", PinRange::tone, {0.9, 0.0, 0}, 0},
        {"all", PinRange::all, {0.0, 0.3, 123}, 1},
    };
    for (const auto& c : cases) {
        // The same pin is reused with another range, so the rows differ in range and colour but
        // not in the pin's position.
        p.range = c.range;
        const double w = ColorStage::weight(p, c.lch, core);
        if (c.expected < 0) {
            EXPECT_GT(w, 0) << c.name;
            EXPECT_LT(w, 1) << c.name;
        } else {
            EXPECT_NEAR(w, c.expected, 1e-12) << c.name;
        }
    }
    // The hue distance wraps around 0/360.
    p.range = PinRange::hue;
    p.h = 355;
    // Hues 5 and 345 are both 10° from 355. Without wrapping, 5 would count as 350° away and get
    // no weight.
    EXPECT_DOUBLE_EQ(ColorStage::weight(p, {0.5, 0.2, 5}, core), ColorStage::weight(p, {0.5, 0.2, 345}, core));
    // A softness below 0 (hand-edited) still gives a number.
    EXPECT_TRUE(std::isfinite(ColorStage::weight(p, {0.5, 0.2, 5}, 1.0)));
}

TEST(ColorStage, GamutMapKeepsLightnessAndHue) {
    // The mapping receives the conversion to the target space as a function, and judges by its
    // result whether a colour fits.
    const auto srgb = [](const Vec3& lab) { return CS::fromOKLab(lab); };
    const auto inside = [](const Vec3& rgb) {
        // Allows a slack of 1e-4 at both ends, as the mapped colour may land a hair outside the
        // gamut.
        for (double v : rgb)
            if (v < -0.0001 || v > 1.0001) return false;
        return true;
    };

    const Vec3 inGamut = CS::toOKLab({0.2, 0.5, 0.7});
    // A colour that already fits must come back bit for bit, not merely close.
    EXPECT_EQ(ColorStage::gamutMap(inGamut, srgb), inGamut);
    EXPECT_EQ(ColorStage::gamutMap(Vec3{-0.2, 0, 0}, srgb), (Vec3{0, 0, 0}));

    // Chroma is reduced by scaling a and b together. That keeps the hue, so a b of 0 stays exactly
    // 0.
    const Vec3 mapped = ColorStage::gamutMap(Vec3{0.5, 0.4, 0}, srgb);
    EXPECT_EQ(mapped[0], 0.5);
    EXPECT_EQ(mapped[2], 0);
    EXPECT_GT(mapped[1], 0);
    EXPECT_LT(mapped[1], 0.4);
    EXPECT_TRUE(inside(srgb(mapped)));

    const Vec3 bright = ColorStage::gamutMap(Vec3{1.2, 0.05, 0.05}, srgb);
    // Lightness above 1 is clamped to white. Equal a and b afterwards show that the 45° hue was
    // kept.
    EXPECT_EQ(bright[0], 1);
    EXPECT_TRUE(inside(srgb(bright)));
    EXPECT_NEAR(bright[1], bright[2], 1e-15);
}

TEST(HueCurveEvaluator, PassesThroughItsPointsAndStaysInRange) {
    // Given out of order on purpose of the check: the evaluator has to sort the points by x
    // itself.
    const std::vector<Point> points{{0.6, -0.5}, {0.1, 0.5}};
    const HueCurveEvaluator periodic(points, true);
    EXPECT_NEAR(periodic(0.1), 0.5, 1e-12);
    EXPECT_NEAR(periodic(0.6), -0.5, 1e-12);
    EXPECT_NEAR(periodic(1.1), periodic(0.1), 1e-12);
    EXPECT_NEAR(periodic(-0.3), periodic(0.7), 1e-12);
    // Smooth across 0/1: the values just either side of the seam meet.
    EXPECT_NEAR(periodic(0.999999), periodic(0.000001), 1e-5);
    // Runs from −0.5 to 1.5, so inputs on both sides of the 0…1 period are covered.
    for (int i = 0; i <= 200; ++i) {
        const double v = periodic(i / 100.0 - 0.5);
        EXPECT_GE(v, -1);
        EXPECT_LE(v, 1);
    }

    // An open curve does not wrap: left of its first point and right of its last it holds that
    // point's value.
    const HueCurveEvaluator open(points, false);
    EXPECT_EQ(open(0.05), 0.5);
    EXPECT_EQ(open(0.0), 0.5);
    EXPECT_EQ(open(0.7), -0.5);
    EXPECT_EQ(open(1.0), -0.5);
    // 0.35 is halfway between the points at 0.1 and 0.6, and by symmetry the curve crosses 0
    // there.
    EXPECT_NEAR(open(0.35), 0.0, 1e-12);

    // Overshooting data is clamped to −1…1.
    const HueCurveEvaluator steep({{0.1, -1}, {0.2, 1}, {0.3, 1}, {0.4, -1}}, false);
    for (int i = 0; i <= 100; ++i) EXPECT_LE(steep(i / 100.0), 1);

    // No points means no change anywhere, and one point means its value everywhere.
    EXPECT_EQ(HueCurveEvaluator({}, true)(0.3), 0);
    EXPECT_EQ(HueCurveEvaluator({{0.4, 0.25}}, true)(0.9), 0.25);
}

namespace {

// Fills lch and lab from the same numbers, so both describe one colour whichever of them is read.
PaletteColor family(double l, double c, double h, double share, double hueSpread = 20) {
    PaletteColor p;
    p.lch = {l, c, h};
    p.lab = lchToLab(l, c, h);
    p.share = share;
    p.spread = {0.05, 0.02, hueSpread};
    return p;
}

}  // namespace

TEST(Harmony, ShiftsFromThePalette) {
    // Complementary around 30: targets 30 and 210; a family at 100 is 70° from 30.
    const std::vector<PaletteColor> palette{family(0.6, 0.1, 100, 0.5), family(0.5, 0.02, 300, 0.3),
                                            family(0.7, 0.08, 200, 0.2, 40)};
    const auto shifts = harmonyShifts(palette, HarmonyScheme::complementary, 30, false);
    // The family with chroma 0.02 is skipped, so shifts[1] belongs to the third palette entry, not
    // the second.
    ASSERT_EQ(shifts.size(), 2u) << "the near-grey family gets no move";
    EXPECT_DOUBLE_EQ(shifts[0].hue, 100);
    EXPECT_NEAR(shifts[0].shift, -70, 1e-12);
    EXPECT_DOUBLE_EQ(shifts[0].width, 32);
    // Hue 200 goes to the nearer target, 210, rather than to 30.
    EXPECT_NEAR(shifts[1].shift, 10, 1e-12);
    EXPECT_DOUBLE_EQ(shifts[1].width, 50);

    // A move beyond 70° is limited; the narrowest reach is 18°.
    const auto far = harmonyShifts({family(0.6, 0.1, 120, 1, 2)}, HarmonyScheme::complementary, 30, false);
    // Hue 120 is 90° from both targets, 30 and 210. The tie goes to 30, and the move of −90 is
    // then cut to −70.
    EXPECT_DOUBLE_EQ(far[0].shift, -70);
    EXPECT_DOUBLE_EQ(far[0].width, 18);

    // Skin-like families move a quarter as far with protectSkin.
    const std::vector<PaletteColor> skin{family(0.7, 0.1, 58, 1)};
    const double free = harmonyShifts(skin, HarmonyScheme::analogous, 100, false)[0].shift;
    const double kept = harmonyShifts(skin, HarmonyScheme::analogous, 100, true)[0].shift;
    EXPECT_NEAR(free, 10, 1e-12);
    // Protected skin moves about 2.5° instead of 10°.
    EXPECT_NEAR(kept, free * 0.25, 1e-3);

    EXPECT_TRUE(harmonyShifts(palette, HarmonyScheme::none, 30, true).empty());
}

TEST(Harmony, KeyHueIsTheMostProminentColourfulFamily) {
    // A share of 0.9 does not help a family with chroma 0.03: it is too grey to give a key hue, so
    // the result is empty.
    EXPECT_FALSE(harmonyKeyHue({family(0.5, 0.03, 40, 0.9), family(0.5, 0.01, 200, 0.1)}));
    EXPECT_FALSE(harmonyKeyHue({}));
    // Share alone does not decide: hue 250 wins with 0.3 because its chroma is 0.2, against two
    // families with a share of 0.6 but less chroma.
    EXPECT_EQ(harmonyKeyHue({family(0.5, 0.05, 40, 0.6), family(0.5, 0.2, 250, 0.3), family(0.5, 0.1, 120, 0.6)}), 250);
    // When two families are equally prominent, the one listed first wins.
    EXPECT_EQ(harmonyKeyHue({family(0.5, 0.1, 40, 0.5), family(0.5, 0.1, 250, 0.5)}), 40);
}
}  // namespace color_stage_test
