/*
 * Compiles edits into colour pipelines and checks three things: which stages an edit fills, what
 * colour comes out, and what cube the LUT builder bakes from it. Small helpers build the edits,
 * looks, camera matches and palette, and compile() passes them with fixed sources, so a test
 * depends only on what it sets. An early group asserts on the compiled fields and isIdentity(), a
 * later one on apply() at chosen colours, and the last on baked lattices. The order test takes one
 * full grade apart into one-stage pipelines and chains them, so it depends on a
 * default-constructed pipeline being the identity.
 */
#include "colour/color_pipeline.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "colour/camera_match.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"

using namespace k58;

namespace color_pipeline_test {
namespace {

using Edit = std::function<void(EditSettings&)>;

// A cube of n points a side holding f of each lattice colour, as looks and matches carry it.
std::shared_ptr<const std::vector<float>> cubeOf(int n, const std::function<Vec3(const Vec3&)>& f) {
    // The last argument of bake is the number of threads, where 0 means all cores; one is enough
    // for these small cubes. The shared pointer lets looks, matches and compiled pipelines hold
    // the same samples, which the sharing tests check by address.
    return std::make_shared<const std::vector<float>>(LUTBuilder::bake(n, f, 1));
}

// The looks baked here are linear in the channels, so interpolating between 9 lattice points a
// side reproduces them up to float rounding. That is why tests can compare a graded colour with
// warmLook or greyLook directly at a tolerance of 1e-6.
Look lookOf(const std::string& id, const std::function<Vec3(const Vec3&)>& f, bool mono = false) {
    Look look;
    look.id = id;
    look.cube = ColourCube(9, cubeOf(9, f));
    look.isMono = mono;
    return look;
}

// A warm, slightly darker look; channels stay inside 0…1.
Vec3 warmLook(const Vec3& c) { return {0.05 + 0.9 * c[0], 0.02 + 0.9 * c[1], 0.85 * c[2]}; }
// The weights add up to 1, so greys stay as they are and the result stays inside 0…1. For {0.3,
// 0.6, 0.45} it gives 0.09 + 0.36 + 0.045 = 0.495 in all three channels.
Vec3 greyLook(const Vec3& c) {
    const double y = 0.3 * c[0] + 0.6 * c[1] + 0.1 * c[2];
    return {y, y, y};
}

// Sources with no stored matches and a few looks of our own, so tests share no process state.
ColorPipeline::Sources testSources(std::vector<CameraMatch> matches = {}) {
    // The list is captured by value because the parameter is gone once this function returns,
    // while the pipeline calls the source later.
    return {[matches] { return matches; },
            [](const std::string& id) -> std::optional<Look> {
                // The look is baked anew on each call, so two lookups of "warm" have equal samples
                // at different addresses. Tests of sharing therefore need a source that hands out
                // one look. An id not listed here, such as "gone", stands for a look that no
                // longer exists.
                if (id == "warm") return lookOf("warm", warmLook);
                if (id == "grey") return lookOf("grey", greyLook, true);
                return std::nullopt;
            }};
}

// Film is switched on before the edit runs, so the edit sees it on and could still turn it off.
// The default edit is an empty std::function, which would throw if called, hence the check; it
// yields an edit with film on and nothing else changed.
EditSettings filmEdit(const Edit& edit = {}) {
    EditSettings s;
    s.filmOn = true;
    if (edit) edit(s);
    return s;
}

// Mind the order of arguments: the domain comes before the look here but after it in the
// constructor, and two bools stand side by side, creativeOnly first and filmColor second. The look
// is taken from the pointer alone: a test that passes one gets a look stage even when s.lookID is
// unset.
ColorPipeline compile(const EditSettings& s, LUTDomain domain = LUTDomain::sRGB, const Look* look = nullptr,
                      const Palette* palette = nullptr, bool creativeOnly = false, bool filmColor = true,
                      const ColorPipeline::Sources& sources = testSources()) {
    return ColorPipeline(s, look, domain, creativeOnly, filmColor, palette, sources);
}

// Eight hues 45 degrees apart, from 20 to 335, with equal chroma and with weights that add up to 1
// (8 · 0.125). Colour unity needs such a palette to take effect.
Palette samplePalette() {
    Palette p;
    for (int i = 0; i < 8; ++i) {
        p.hue[i] = 20 + 45 * i;
        p.chroma[i] = 0.08;
        p.weight[i] = 0.125;
    }
    return p;
}

// In-range colours spread over the cube, greys and saturated corners included.
std::vector<Vec3> sampleColours() {
    // 5 · 4 · 4 = 80 colours. The ends 0 and 1 are in all three lists, so black, white and the six
    // saturated corners of the cube are among them.
    std::vector<Vec3> out;
    for (double r : {0.0, 0.2, 0.5, 0.8, 1.0})
        for (double g : {0.0, 0.35, 0.65, 1.0})
            for (double b : {0.0, 0.3, 0.7, 1.0}) out.push_back({r, g, b});
    return out;
}

// EXPECT rather than ASSERT, so one call reports all the channels that are off and the test goes
// on.
void expectNear(const Vec3& a, const Vec3& b, double tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " channel " << i;
}

// The largest difference in a single channel. Tests use it where a stage has to change a colour
// visibly, while expectNear is for colours that have to agree.
double maxDifference(const Vec3& a, const Vec3& b) {
    return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

}  // namespace

// Colours are compared with EXPECT_EQ, not a tolerance: an identity grade has to hand back the
// same doubles, which a round trip through linear light or OKLab would not guarantee.
TEST(ColorPipeline, DefaultEditIsTheIdentity) {
    for (LUTDomain domain : {LUTDomain::displayP3, LUTDomain::sRGB})
        for (bool creativeOnly : {false, true})
            for (bool filmColor : {false, true}) {
                const ColorPipeline p = compile(EditSettings{}, domain, nullptr, nullptr, creativeOnly, filmColor);
                EXPECT_TRUE(p.isIdentity()) << int(domain) << creativeOnly << filmColor;
                for (const Vec3& c : sampleColours()) EXPECT_EQ(p.apply(c), c);
            }
    // With film on but every film setting at its default nothing changes either.
    EXPECT_TRUE(compile(filmEdit(), LUTDomain::displayP3).isIdentity());
    // The order test below builds its one-stage pipelines from a default-constructed one, so this
    // has to hold for that test to mean anything.
    EXPECT_TRUE(ColorPipeline().isIdentity());

    const ColorPipeline p = compile(EditSettings{});
    // Being the identity does not switch off the output limits: 1.2 comes out as 1 and −0.1 as 0,
    // while 0.5 passes through.
    EXPECT_EQ(p.apply({1.2, -0.1, 0.5}), (Vec3{1, 0, 0.5}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN comes out as 0 in its own channel and leaves the others alone. The expected value has to
    // be a plain number, since NaN does not compare equal even to itself.
    EXPECT_EQ(p.apply({nan, 0.25, nan}), (Vec3{0, 0.25, 0}));
}

TEST(ColorPipeline, IdentityBakesTheIdentityCube) {
    for (LUTDomain domain : {LUTDomain::displayP3, LUTDomain::sRGB}) {
        // Nine points a side put the lattice at multiples of 1/8, which a float holds exactly, so
        // the entries below can be compared without a tolerance.
        const int n = 9;
        const std::vector<float> cube = LUTBuilder::bake(compile(EditSettings{}, domain), n);
        // Four floats an entry: red, green, blue and an alpha of 1.
        ASSERT_EQ(cube.size(), 4u * n * n * n);
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    // cubeIndex gives the position of the entry's first float, already multiplied
                    // by four, so e[0] to e[3] are its four channels.
                    const float* e = &cube[cubeIndex(n, r, g, b)];
                    EXPECT_EQ(e[0], float(r / 8.0));
                    EXPECT_EQ(e[1], float(g / 8.0));
                    EXPECT_EQ(e[2], float(b / 8.0));
                    EXPECT_EQ(e[3], 1.0f);
                }
    }
}

// Each case makes one change, then checks both the compiled field and isIdentity(). The second
// check matters by itself: a stage that is filled but forgotten in isIdentity() would let a grade
// that changes colours pass for one that does nothing.
TEST(ColorPipeline, EachSettingFillsItsStage) {
    const Look look = lookOf("warm", warmLook);
    const Palette palette = samplePalette();
    // The expected numbers show how settings are scaled. Most amounts are divided by 100 (vibrance
    // 40 gives 0.4), fade 50 gives a black of 0.06, a shadow wheel at strength 50 a weight of
    // 0.15, and printer lights keep their number (−3 stays −3). Stock, toning and cross process
    // are given no amount, so their 0.6, 0.6 and 0.7 come from the defaults of EditSettings.
    const struct {
        const char* name;
        Edit edit;
        std::function<bool(const ColorPipeline&)> filled;
    } cases[] = {
        {"contrast", [](EditSettings& s) { s.contrast = 30; }, [](const ColorPipeline& p) { return bool(p.tone); }},
        {"whites", [](EditSettings& s) { s.whites = -20; }, [](const ColorPipeline& p) { return bool(p.tone); }},
        {"blacks", [](EditSettings& s) { s.blacks = 20; }, [](const ColorPipeline& p) { return bool(p.tone); }},
        {"vibrance", [](EditSettings& s) { s.vibrance = 40; }, [](const ColorPipeline& p) { return p.vibrance == 0.4; }},
        {"saturation", [](EditSettings& s) { s.saturation = -50; }, [](const ColorPipeline& p) { return p.saturation == -0.5; }},
        {"look", [](EditSettings& s) { s.lookID = "warm"; }, [](const ColorPipeline& p) { return bool(p.look); }},
        {"warmth", [](EditSettings& s) { s.warmth = 30; }, [](const ColorPipeline& p) { return bool(p.warmGains); }},
        {"fade", [](EditSettings& s) { s.fade = 50; }, [](const ColorPipeline& p) { return p.fadeBlack == 0.06; }},
        {"master curve", [](EditSettings& s) { s.curve.master = {{0, 0}, {0.5, 0.6}, {1, 1}}; },
         [](const ColorPipeline& p) { return bool(p.master); }},
        {"blue curve", [](EditSettings& s) { s.curve.blue = {{0, 0.1}, {1, 1}}; },
         [](const ColorPipeline& p) { return bool(p.blue) && !p.red && !p.green; }},
        {"shadow wheel", [](EditSettings& s) { s.gradeShadows = {200, 50}; },
         [](const ColorPipeline& p) { return p.grade[0].weight == 0.15; }},
        {"mixer", [](EditSettings& s) { s.mixer[3].sat = 20; },
         [](const ColorPipeline& p) { return p.mixer && (*p.mixer)[3] == Vec3{0, 0.2, 0}; }},
        {"colour unity", [](EditSettings& s) { s.colorUnity = 50; }, [](const ColorPipeline& p) { return p.unity == 0.5; }},
        {"density", [](EditSettings& s) { s.density = 40; }, [](const ColorPipeline& p) { return p.density == 0.4; }},
        {"dye", [](EditSettings& s) { s.dye = DyeResponse::negative; }, [](const ColorPipeline& p) { return bool(p.film); }},
        {"push", [](EditSettings& s) { s.push = 1; }, [](const ColorPipeline& p) { return bool(p.film); }},
        {"printer lights", [](EditSettings& s) { s.printerGreen = -3; },
         [](const ColorPipeline& p) { return p.printer == Vec3{0, -3, 0}; }},
        {"stock", [](EditSettings& s) { s.stock = FilmStock::portrait400; },
         [](const ColorPipeline& p) { return p.stock && p.stockAmount == 0.6; }},
        {"paper", [](EditSettings& s) { s.paper = Paper::matte; }, [](const ColorPipeline& p) { return bool(p.paper); }},
        {"roll-off", [](EditSettings& s) { s.rolloff = 50; }, [](const ColorPipeline& p) { return p.rolloff == 0.5; }},
        {"paper tone", [](EditSettings& s) { s.paperTone = -30; }, [](const ColorPipeline& p) { return p.paperTone == -0.3; }},
        {"print grade", [](EditSettings& s) { s.highlightGrade = 4; }, [](const ColorPipeline& p) { return bool(p.printGrade); }},
        {"toning", [](EditSettings& s) { s.toning = Toning::sepia; },
         [](const ColorPipeline& p) { return p.toning == Toning::sepia && p.toningAmount == 0.6; }},
        {"cross process", [](EditSettings& s) { s.crossProcess = CrossProcess::negativeAsSlide; },
         [](const ColorPipeline& p) { return p.cross && p.cross->amount == 0.7; }},
        {"expired", [](EditSettings& s) { s.expired = 40; }, [](const ColorPipeline& p) { return p.expiredAmount == 0.4; }},
        {"scanner", [](EditSettings& s) { s.scanner = Scanner::noritsu; },
         [](const ColorPipeline& p) { return p.scannerCurve && p.scannerTints; }},
        {"film exposure", [](EditSettings& s) { s.filmExposure = 1; },
         [](const ColorPipeline& p) { return bool(p.film) && p.filmSaturation == 1.03; }},
        {"look layer", [](EditSettings& s) { s.colour.layers.push_back({Uuid::random(), "warm", 40}); },
         [](const ColorPipeline& p) { return p.layers.size() == 1 && p.layers[0].amount == 0.4; }},
        {"colour pin", [](EditSettings& s) { s.colour.pins.push_back(ColorPin::at({0.5, 0.1, 40})); s.colour.pins[0].dH = 10; },
         [](const ColorPipeline& p) { return bool(p.colourStage); }},
        {"camera match", [](EditSettings& s) { s.cameraMatch = "Second body"; },
         [](const ColorPipeline& p) { return bool(p.inputMatch); }},
    };
    CameraMatch match;
    match.camera = "Second body";
    // n has to agree with the side of the cube below, because the cube itself is a flat list of
    // floats that does not carry its size.
    match.n = 9;
    match.cube = cubeOf(9, [](const Vec3& c) { return Vec3{c[0] * 0.9, c[1], c[2]}; });
    for (const auto& c : cases) {
        EditSettings s = filmEdit(c.edit);
        // Only the case that sets lookID gets the look. The pointer by itself turns the look stage
        // on, so passing it with the other cases would make isIdentity() false whatever their own
        // setting did, and the second check would prove nothing.
        const bool usesLook = s.lookID.has_value();
        const ColorPipeline p =
            compile(s, LUTDomain::displayP3, usesLook ? &look : nullptr, &palette, false, true, testSources({match}));
        EXPECT_TRUE(c.filled(p)) << c.name;
        EXPECT_FALSE(p.isIdentity()) << c.name;
    }
}

// The counterpart of the test above: settings that are present but can have no effect must leave
// the grade an identity. A stage kept at amount 0 could still move colours by rounding, so the
// output is compared exactly as well.
TEST(ColorPipeline, SettingsThatChangeNothingLeaveTheirStageOut) {
    const Look look = lookOf("warm", warmLook);
    const struct {
        const char* name;
        Edit edit;
        // Set only for the strength 0 case, where a look has to be there for its strength to drop
        // it.
        bool withLook;
    } cases[] = {
        {"a look at strength 0", [](EditSettings& s) { s.strength = 0; s.skin = 50; }, true},
        {"toning at amount 0", [](EditSettings& s) { s.toning = Toning::gold; s.toningAmount = 0; }, false},
        {"cross processing at amount 0", [](EditSettings& s) { s.crossProcess = CrossProcess::slideAsNegative; s.crossAmount = 0; }, false},
        {"a stock at amount 0", [](EditSettings& s) { s.stock = FilmStock::mono100; s.stockAmount = 0; }, false},
        {"no stock at full amount", [](EditSettings& s) { s.stockAmount = 100; }, false},
        {"a look layer at amount 0", [](EditSettings& s) { s.colour.layers = {{Uuid::random(), "warm", 0}}; }, false},
        {"a look layer whose look is gone", [](EditSettings& s) { s.colour.layers = {{Uuid::random(), "gone", 80}}; }, false},
        {"a camera match nobody stored", [](EditSettings& s) { s.cameraMatch = "Unknown body"; }, false},
        {"grade wheels with a hue but no strength", [](EditSettings& s) { s.gradeMidtones.hue = 120; s.gradeBalance = 40; s.gradeBlending = 90; }, false},
        {"split-toning hues without toning", [](EditSettings& s) { s.toneShadowHue = 10; s.toneHighlightHue = 300; }, false},
        {"film exposure and push at 0 with separation 0", [](EditSettings& s) { s.filmExposure = 0; s.push = 0; s.colorSeparation = 0; }, false},
        {"colour unity without a palette", [](EditSettings& s) { s.colorUnity = 80; }, false},
        {"a disabled moved pin", [](EditSettings& s) {
             ColorPin p = ColorPin::at({0.5, 0.1, 10}); p.dH = 30; p.enabled = false; s.colour.pins = {p}; }, false},
        {"other sections: exposure, white balance, detail, grain", [](EditSettings& s) {
             s.exposure = 1.5; s.temp = 30; s.tint = -10; s.highlights = 40; s.shadows = -30; s.sharpening = 80;
             s.clarity = 30; s.grain = 60; s.halation = 50; s.vignette = 40; }, false},
    };
    for (const auto& c : cases) {
        const ColorPipeline p = compile(filmEdit(c.edit), LUTDomain::displayP3, c.withLook ? &look : nullptr);
        EXPECT_TRUE(p.isIdentity()) << c.name;
        // ASSERT ends the test at the first colour that differs, instead of printing up to 80
        // failures for one cause.
        for (const Vec3& colour : sampleColours()) ASSERT_EQ(p.apply(colour), colour) << c.name;
    }
}

// Each edit is compiled three ways: film off, film on, and film on with the film-colour stages
// left out. Only the middle one may change colours.
TEST(ColorPipeline, FilmSettingsNeedTheFilmSwitch) {
    const Edit film[] = {
        [](EditSettings& s) { s.paper = Paper::glossy; },
        [](EditSettings& s) { s.stock = FilmStock::vivid100; },
        [](EditSettings& s) { s.dye = DyeResponse::slide; },
        [](EditSettings& s) { s.toning = Toning::selenium; },
        [](EditSettings& s) { s.scanner = Scanner::frontier; },
        [](EditSettings& s) { s.expired = 80; },
        [](EditSettings& s) { s.printerRed = 4; },
    };
    for (const Edit& edit : film) {
        EditSettings s;
        edit(s);
        // Guards the next check, which would say nothing about the switch if film were on by
        // default or an edit turned it on.
        ASSERT_FALSE(s.filmOn);
        EXPECT_TRUE(compile(s, LUTDomain::displayP3).isIdentity());
        // With film on but the film-colour stages left out, they stay out too.
        s.filmOn = true;
        // Shows that the edit does something once film is on. Without it, the identity results on
        // either side could come from a setting that has no effect at all.
        EXPECT_FALSE(compile(s, LUTDomain::displayP3).isIdentity());
        EXPECT_TRUE(compile(s, LUTDomain::displayP3, nullptr, nullptr, false, false).isIdentity());
    }
}

// A channel curve is left out only when its points are exactly {0, 0}, {1, 1} in that order. The
// same two points reversed, or a third point lying on the line at {0.5, 0.5}, still compile to a
// curve, so the rule compares points and does not judge the shape.
TEST(ColorPipeline, CurveRuleSkipsOnlyTheExactStraightLine) {
    const struct {
        std::vector<Point> points;
        bool curve;
    } cases[] = {
        {{{0, 0}, {1, 1}}, false},
        {{{1, 1}, {0, 0}}, true},
        {{{0, 0}, {0.5, 0.5}, {1, 1}}, true},
        {{{0, 0.2}, {1, 1}}, true},
    };
    for (const auto& c : cases) {
        EditSettings s;
        s.curve.red = c.points;
        EXPECT_EQ(compile(s).red.has_value(), c.curve) << c.points.size();
    }
}

TEST(ColorPipeline, CreativeOnlyDropsCameraMatchAndToneCurve) {
    CameraMatch match;
    match.camera = "Body";
    match.n = 2;
    // An identity cube with the smallest possible lattice. Only the presence of the stage is
    // tested, and a match that is found fills inputMatch even when its cube changes no colour.
    match.cube = cubeOf(2, [](const Vec3& c) { return c; });
    EditSettings s;
    s.cameraMatch = "Body";
    s.contrast = 40;
    s.saturation = 20;
    s.curve.master = {{0, 0.1}, {1, 1}};
    const ColorPipeline full = compile(s, LUTDomain::sRGB, nullptr, nullptr, false, true, testSources({match}));
    // The fifth argument is creativeOnly. The settings are the same as for the full pipeline, so
    // what differs is due to that flag: the match and the tone curve from contrast go, while the
    // master curve and the saturation of 20 / 100 stay.
    const ColorPipeline creative = compile(s, LUTDomain::sRGB, nullptr, nullptr, true, true, testSources({match}));
    EXPECT_TRUE(full.inputMatch && full.tone);
    EXPECT_FALSE(creative.inputMatch || creative.tone);
    EXPECT_TRUE(creative.master && creative.saturation == 0.2);
}

TEST(ColorPipeline, CompiledAmounts) {
    // Warmth +100: gains proportional to (1.15, 1, 0.85), scaled to luma 1.
    for (LUTDomain domain : {LUTDomain::sRGB, LUTDomain::displayP3}) {
        EditSettings s;
        s.warmth = 100;
        // The ratios to green are tested because the gains themselves depend on the luma weights
        // of the domain. A luma of 1 for the gains means a grey keeps its luma when warmed: y ·
        // dot(luma, g) = y.
        const Vec3 g = *compile(s, domain).warmGains;
        EXPECT_NEAR(g[0] / g[1], 1.15, 1e-12);
        EXPECT_NEAR(g[2] / g[1], 0.85, 1e-12);
        EXPECT_NEAR(dot(luma(domain), g), 1, 1e-12);
    }

    // Print grades: 2/2 is neutral; grade 5 in the shadows clamps the black point to 0.
    EXPECT_FALSE(compile(filmEdit()).printGrade);
    const auto shadow5 = compile(filmEdit([](EditSettings& s) { s.shadowGrade = 5; })).printGrade;
    // The curve is an optional, so the test has to stop here if it is empty; the lines below
    // dereference it.
    ASSERT_TRUE(shadow5);
    EXPECT_EQ(shadow5->value(0), 0);
    // Grade 5 makes the shadows harder, pulling 0.12 down by 0.072 to 0.048. The same pull at 0
    // would go negative, hence the clamp checked above, and at 0.5 the shadow grade has no
    // influence left.
    EXPECT_NEAR(shadow5->value(0.12), 0.12 - 0.072, 1e-5);
    EXPECT_NEAR(shadow5->value(0.5), 0.5, 1e-12);

    // Film exposure, expired film, cross process and scanner share one saturation factor, and
    // their parts multiply: expired 100 with the frontier scanner gives 0.7 · 1.12 = 0.784, and
    // negative as slide with the flat scanner 0.895 · 0.8 = 0.716. The last row sets no
    // crossAmount and so relies on the default of 70. Exposure stops counting at +3, so +5 gives
    // the same 0.76.
    const struct {
        const char* name;
        Edit edit;
        double filmSaturation;
    } saturations[] = {
        {"slide at +3", [](EditSettings& s) { s.dye = DyeResponse::slide; s.filmExposure = 3; }, 0.76},
        {"slide at +5 acts as +3", [](EditSettings& s) { s.dye = DyeResponse::slide; s.filmExposure = 5; }, 0.76},
        {"slide at −2", [](EditSettings& s) { s.dye = DyeResponse::slide; s.filmExposure = -2; }, 1.08},
        {"negative at −1", [](EditSettings& s) { s.dye = DyeResponse::negative; s.filmExposure = -1; }, 0.93},
        {"expired 100 with the frontier scanner", [](EditSettings& s) { s.expired = 100; s.scanner = Scanner::frontier; },
         0.7 * 1.12},
        {"slide as negative at 100", [](EditSettings& s) { s.crossProcess = CrossProcess::slideAsNegative; s.crossAmount = 100; },
         1.25},
        {"negative as slide at 70 with the flat scanner",
         [](EditSettings& s) { s.crossProcess = CrossProcess::negativeAsSlide; s.scanner = Scanner::flat; },
         (1 - 0.15 * 0.7) * 0.8},
    };
    for (const auto& c : saturations)
        EXPECT_NEAR(compile(filmEdit(c.edit)).filmSaturation, c.filmSaturation, 1e-12) << c.name;

    // The stock's contrast curve comes from its profile; amount 0 leaves the stock out.
    const ColorPipeline stocked = compile(filmEdit([](EditSettings& s) { s.stock = FilmStock::chrome50; }));
    // The next line reads the stock's profile through this optional, so an empty one has to end
    // the test here. The curve is then expected exactly when the profile has a contrast other than
    // 0.
    ASSERT_TRUE(stocked.stock);
    EXPECT_EQ(stocked.stockCurve.has_value(), stocked.stock->contrast != 0);
    EXPECT_FALSE(compile(filmEdit([](EditSettings& s) { s.stock = FilmStock::chrome50; s.stockAmount = 0; })).stock);

    // Unity needs the photo's palette.
    EXPECT_EQ(compile(filmEdit([](EditSettings& s) { s.colorUnity = 50; })).unity, 0);
}

TEST(ColorPipeline, CameraMatch) {
    CameraMatch other, body, second;
    other.camera = "Other";
    body.camera = "Body";
    second.camera = "Body";
    for (CameraMatch* m : {&other, &body, &second}) m->n = 9;
    other.cube = cubeOf(9, [](const Vec3& c) { return Vec3{c[0], c[1], c[2] * 0.5}; });
    body.cube = cubeOf(9, [](const Vec3& c) { return Vec3{c[0] + 0.1, c[1], c[2]}; });
    // Three cubes with results that cannot be confused: Other halves blue, the first Body adds 0.1
    // to red, and the second Body turns everything black. The output below therefore tells which
    // one was picked.
    second.cube = cubeOf(9, [](const Vec3& c) { return Vec3{0, 0, 0}; });
    const auto sources = testSources({other, body, second});

    // The only change is the match: the grade is not the identity, and the first match of
    // that camera adds its correction.
    EditSettings s;
    s.cameraMatch = "Body";
    const ColorPipeline p = compile(s, LUTDomain::sRGB, nullptr, nullptr, false, true, sources);
    EXPECT_FALSE(p.isIdentity());
    // 0.4 + 0.1 = 0.5 in red with the other channels unchanged, so the first record named Body was
    // used. Other would have given a blue of 0.3, and the second Body black.
    expectNear(p.apply({0.4, 0.5, 0.6}), {0.5, 0.5, 0.6}, 1e-6, "matched");
    // An unknown camera leaves the stage out.
    s.cameraMatch = "Nobody";
    EXPECT_TRUE(compile(s, LUTDomain::sRGB, nullptr, nullptr, false, true, sources).isIdentity());

    // An identity match changes nothing, in either domain, also where P3 colours leave the sRGB cube.
    CameraMatch identity;
    identity.camera = "Same";
    identity.n = 17;
    identity.cube = cubeOf(17, [](const Vec3& c) { return c; });
    s.cameraMatch = "Same";
    for (LUTDomain domain : {LUTDomain::sRGB, LUTDomain::displayP3}) {
        // Saturated Display P3 colours have no place inside an sRGB cube. A stage that returned
        // the cube's own value would pull them in to its edge; adding only the difference the
        // match makes leaves them where they are, which is what 1e-6 tests here.
        const ColorPipeline q = compile(s, domain, nullptr, nullptr, false, true, testSources({identity}));
        for (const Vec3& c : sampleColours()) expectNear(q.apply(c), c, 1e-6, "identity match");
    }
    // The match's cube is shared with the store's record, not copied.
    s.cameraMatch = "Body";
    // Compares addresses, not samples: an equal copy would fail. The pipeline is a temporary, but
    // the samples stay alive through body.cube.
    EXPECT_EQ(compile(s, LUTDomain::sRGB, nullptr, nullptr, false, true, sources).inputMatch->data(), body.cube->data());
}

TEST(ColorPipeline, ALooksCubeIsSharedNotCopied) {
    const Look warm = lookOf("warm", warmLook);
    EditSettings s;
    s.lookID = "warm";
    s.colour.layers = {{Uuid::random(), "warm", 50}};
    // The source returns copies of one captured look, and those copies point at the same samples.
    // testSources would bake a new cube for the layer, and the address check below could not hold.
    const ColorPipeline::Sources sources{[] { return std::vector<CameraMatch>{}; },
                                         [warm](const std::string&) -> std::optional<Look> { return warm; }};
    // The look reaches the pipeline by two routes, as the pointer passed here and by id through
    // the sources for the layer. Both have to end at the one set of samples.
    const ColorPipeline p = compile(s, LUTDomain::sRGB, &warm, nullptr, false, true, sources);
    ASSERT_TRUE(p.look.has_value());
    EXPECT_EQ(p.look->data(), warm.cube.data());
    ASSERT_EQ(p.layers.size(), 1u);
    EXPECT_EQ(p.layers[0].cube.data(), warm.cube.data());
}

TEST(ColorPipeline, LooksAndLayers) {
    const Look grey = lookOf("grey", greyLook, true);
    const Look warm = lookOf("warm", warmLook);
    const Vec3 in{0.3, 0.6, 0.45};

    // A black-and-white look at full strength gives the cube's own output.
    EditSettings s;
    // No lookID is set; the pointer is enough. A black-and-white look also sets expiredMono, so
    // both flags are checked.
    const ColorPipeline mono = compile(s, LUTDomain::sRGB, &grey);
    EXPECT_TRUE(mono.lookIsMono && mono.expiredMono);
    expectNear(mono.apply(in), greyLook(in), 1e-6, "mono look");

    // Strength 0.5 lands halfway between the input and the graded colour.
    s.strength = 50;
    // The look turns {0.3, 0.6, 0.45} into {0.32, 0.56, 0.3825}; the mean with the input is {0.31,
    // 0.58, 0.41625}.
    expectNear(compile(s, LUTDomain::sRGB, &warm).apply(in), (Vec3{(0.3 + 0.32) / 2, (0.6 + 0.56) / 2, (0.45 + 0.3825) / 2}),
               1e-6, "half strength");
    // Strength 0 drops the look.
    s.strength = 0;
    EXPECT_TRUE(compile(s, LUTDomain::sRGB, &warm).isIdentity());

    // Skin protection gives skin its hue and chroma back under the look.
    s.strength = 100;
    s.skin = 100;
    const Vec3 skinTone{0.8, 0.6, 0.5};
    const Vec3 protectedSkin = compile(s, LUTDomain::sRGB, &warm).apply(skinTone);
    s.skin = 0;
    const Vec3 bare = compile(s, LUTDomain::sRGB, &warm).apply(skinTone);
    // Asks only that protection makes a visible difference to a skin colour, not how large it is
    // or which way it goes.
    EXPECT_GT(maxDifference(protectedSkin, bare), 0.005);

    // Layers come from the sources in order; missing looks and zero amounts are skipped.
    EditSettings layered;
    // Four layers, of which two survive: "gone" is not in the sources and the first "grey" has
    // amount 0. The monochrome flags below confirm that the remaining two keep their order.
    layered.colour.layers = {{Uuid::random(), "warm", 100}, {Uuid::random(), "gone", 100}, {Uuid::random(), "grey", 0},
                             {Uuid::random(), "grey", 50}};
    const ColorPipeline p = compile(layered);
    ASSERT_EQ(p.layers.size(), 2u);
    EXPECT_FALSE(p.layers[0].isMono);
    EXPECT_TRUE(p.layers[1].isMono);
    // A layer works on the result of the one before. Warm at 100 gives {0.32, 0.56, 0.3825}; its
    // grey is 0.47025, and grey at 50 lands halfway, at {0.395125, 0.515125, 0.426375}. Taking the
    // grey from the input instead would give 0.495 and miss.
    const Vec3 w = warmLook(in), g = greyLook(w);
    expectNear(p.apply(in), {(w[0] + g[0]) / 2, (w[1] + g[1]) / 2, (w[2] + g[2]) / 2}, 1e-6, "layers");
    // Layers are stored in the colour settings beside the pins, but they are a stage of their own
    // and must not bring the Colour-tab stage into being.
    EXPECT_FALSE(p.colourStage);
}

TEST(ColorPipeline, ToneStagesAtTheirEdges) {
    // The channels of one input often probe several points at once. Roll-off gets 1.0, 0.68 and
    // 0.3: white drops to 0.68 + 0.32 · 0.62 = 0.8784, while the start of the shoulder and a value
    // below it stay. Fade maps 0…1 onto 0.12…0.96, so 0.5 becomes 0.12 + 0.5 · 0.84 = 0.54.
    const struct {
        const char* name;
        Edit edit;
        Vec3 in;
        Vec3 out;
    } cases[] = {
        {"roll-off 1 compresses white and leaves 0.68 alone", [](EditSettings& s) { s.rolloff = 100; },
         {1.0, 0.68, 0.3}, {0.68 + 0.32 * 0.62, 0.68, 0.3}},
        {"paper tone +1 leaves black alone", [](EditSettings& s) { s.paperTone = 100; }, {0, 0, 0}, {0, 0, 0}},
        {"paper tone +1 warms white", [](EditSettings& s) { s.paperTone = 100; }, {1, 1, 1}, {1, 1, 0.968}},
        {"paper tone −1 cools white", [](EditSettings& s) { s.paperTone = -100; }, {0.9, 0.9, 0.9},
         {0.87, 0.906, 0.936}},
        {"fade lifts black", [](EditSettings& s) { s.fade = 100; }, {0, 0.5, 1}, {0.12, 0.12 + 0.5 * 0.84, 0.96}},
    };
    for (const auto& c : cases) expectNear(compile(filmEdit(c.edit)).apply(c.in), c.out, 1e-9, c.name);

    // The print grade scales the channels of a colour with some luma and lifts a near-black evenly.
    const ColorPipeline p = compile(filmEdit([](EditSettings& s) { s.shadowGrade = 0; s.highlightGrade = 4; }));
    const Vec3 dark{0.001, 0.001, 0.001};
    const Vec3 darkOut = p.apply(dark);
    // For a near-black the same amount is added to each channel. Scaling would mean dividing by a
    // luma close to 0.
    EXPECT_NEAR(darkOut[0] - dark[0], darkOut[1] - dark[1], 1e-15);
    EXPECT_NEAR(darkOut[0] - dark[0], darkOut[2] - dark[2], 1e-15);
    const Vec3 mid{0.6, 0.45, 0.3};
    const Vec3 midOut = p.apply(mid);
    // One common factor for the three channels keeps their proportions, so the 2 : 1 of red to
    // blue is still 2 : 1 after the grade and only the brightness moves.
    EXPECT_NEAR(midOut[0] / mid[0], midOut[2] / mid[2], 1e-12);
    EXPECT_NEAR(midOut[1] / mid[1], midOut[2] / mid[2], 1e-12);
}

TEST(ColorPipeline, ColourPartsAndTheColourTab) {
    EditSettings s;
    ColorPin pin = ColorPin::at({0.6, 0.12, 40});
    pin.dH = 40;
    // With the range set to all, the pin acts on the test colour wherever that lies relative to
    // the pin's own position.
    pin.range = PinRange::all;
    s.colour.pins = {pin};
    s.colour.curves.hueSat = {{0.0, 0.5}, {0.5, 0.5}};
    const ColorPipeline p = compile(s);
    const Vec3 in{0.8, 0.5, 0.35};
    // The three parts peel the Colour tab away in steps: everything, then the hue curve without
    // the pin, then neither. No other stage is on, so the last one has to return the input
    // exactly.
    const Vec3 all = p.apply(in, ColourPart::all);
    const Vec3 noPins = p.apply(in, ColourPart::withoutPins);
    EXPECT_EQ(p.apply(in, ColourPart::withoutColourStage), in);
    EXPECT_GT(maxDifference(noPins, in), 0.01);
    EXPECT_GT(maxDifference(all, noPins), 0.01);
    // prePinLab is the colour the pins are measured against: graded up to and including the Colour
    // tab's curves, but before the pins, and in OKLab. The tolerance of 1e-15 allows for no more
    // than rounding.
    expectNear(p.prePinLab(in), CS::toOKLab(CS::toLinear(noPins)), 1e-15, "pre-pin colour");

    // Out-of-gamut moves are brought back inside the domain.
    ColorPin boost = ColorPin::at({0.5, 0.2, 30});
    boost.dC = 0.3;
    boost.range = PinRange::all;
    EditSettings b;
    b.colour.pins = {boost};
    b.colour.keepNeutrals = false;
    const ColorPipeline bp = compile(b);
    const Vec3 red{0.9, 0.2, 0.2};
    // Calling the stage directly gives the colour as the pin asks for it, before it is fitted into
    // the domain. The checks below compare this with what apply() returns: chroma may fall, but
    // lightness and hue have to survive, so clipping the channels one by one would not do.
    const Vec3 wanted = CS::labToLCh(bp.colourStage->apply(CS::toOKLab(CS::toLinear(red)), true));
    const Vec3 got = CS::labToLCh(CS::toOKLab(CS::toLinear(bp.apply(red))));
    EXPECT_GT(wanted[1], got[1] + 0.05) << "the move leaves the gamut";
    EXPECT_NEAR(got[0], wanted[0], 1e-3) << "lightness kept";
    EXPECT_NEAR(got[2], wanted[2], 0.5) << "hue kept";

    // A move below 1e-5 in OKLab leaves the colour bit for bit as it was.
    ColorPin tiny = ColorPin::at({0.5, 0.0, 0});
    tiny.range = PinRange::all;
    tiny.dL = 5e-6;
    EditSettings t;
    t.colour.pins = {tiny};
    const ColorPipeline q = compile(t, LUTDomain::displayP3);
    // Makes sure the stage exists. Otherwise the equality below would hold because the pin had
    // been left out, and the threshold for tiny moves would go untested.
    ASSERT_TRUE(q.colourStage);
    for (const Vec3& c : sampleColours()) EXPECT_EQ(q.apply(c), c);

    // Smoothing alone changes no colour.
    EditSettings smooth;
    // Smoothing acts on a baked cube, across neighbouring entries, so a single colour sent through
    // apply() has nothing to be smoothed with. The LUTBuilder test further down covers its effect.
    smooth.colour.smoothing = 80;
    EXPECT_TRUE(compile(smooth).isIdentity());
}

TEST(ColorPipeline, StagesRunInTheirFixedOrder) {
    // A grade with every stage on, taken apart into one-stage pipelines: running those one
    // after another in the fixed order gives the whole grade, and the reverse order does not.
    CameraMatch match;
    match.camera = "Body";
    match.n = 9;
    match.cube = cubeOf(9, [](const Vec3& c) { return Vec3{c[0] * 0.95 + 0.02, c[1], c[2] * 0.97}; });
    const Look look = lookOf("look", warmLook);
    const Palette palette = samplePalette();
    // Each stage has to be on here, and gently: the amounts are moderate so that the test colours
    // stay away from 0 and 1, where clamping would hide differences in order.
    EditSettings s = filmEdit([](EditSettings& e) {
        e.cameraMatch = "Body";
        e.contrast = 15;
        e.saturation = 10;
        e.vibrance = 10;
        e.colorUnity = 30;
        e.strength = 60;
        e.skin = 40;
        e.colour.layers = {{Uuid::random(), "warm", 30}};
        e.density = 30;
        e.dye = DyeResponse::negative;
        e.crossProcess = CrossProcess::slideAsNegative;
        e.crossAmount = 20;
        e.expired = 20;
        e.scanner = Scanner::noritsu;
        e.warmth = 20;
        e.fade = 20;
        e.curve.master = {{0, 0.02}, {0.5, 0.52}, {1, 0.98}};
        e.curve.red = {{0, 0}, {0.5, 0.53}, {1, 1}};
        e.curve.green = {{0, 0.01}, {1, 0.99}};
        e.curve.blue = {{0, 0.02}, {0.5, 0.48}, {1, 1}};
        e.gradeShadows = {220, 30};
        e.gradeMidtones = {40, 20};
        e.gradeHighlights = {60, 25};
        e.mixer[1].hue = 20;
        e.mixer[5].sat = -20;
        e.stock = FilmStock::portrait160;
        e.printerRed = 2;
        e.printerBlue = -2;
        e.paper = Paper::neutral;
        e.rolloff = 30;
        e.shadowGrade = 3;
        e.toning = Toning::split;
        e.toningAmount = 40;
        e.paperTone = 20;
        ColorPin pin = ColorPin::at({0.6, 0.1, 50});
        pin.dH = 15;
        e.colour.pins = {pin};
    });
    const ColorPipeline full = compile(s, LUTDomain::displayP3, &look, &palette, false, true, testSources({match}));

    using Copy = std::function<void(const ColorPipeline&, ColorPipeline&)>;
    // The list is in the order in which the pipeline runs its stages. An entry copies all the
    // fields its stage reads, for instance strength and skin along with the look; leaving one out
    // would run that stage with a default value. A new stage has to be switched on in the edit
    // above and inserted here at its place, or the chained result no longer equals the full grade.
    const std::vector<std::pair<const char*, Copy>> stages = {
        {"camera match", [](const ColorPipeline& f, ColorPipeline& p) { p.inputMatch = f.inputMatch; }},
        {"tone", [](const ColorPipeline& f, ColorPipeline& p) { p.tone = f.tone; }},
        {"vibrance", [](const ColorPipeline& f, ColorPipeline& p) { p.vibrance = f.vibrance; p.saturation = f.saturation; }},
        {"unity", [](const ColorPipeline& f, ColorPipeline& p) { p.unity = f.unity; p.palette = f.palette; }},
        {"look", [](const ColorPipeline& f, ColorPipeline& p) {
             p.look = f.look; p.lookIsMono = f.lookIsMono; p.strength = f.strength; p.skin = f.skin; }},
        {"layers", [](const ColorPipeline& f, ColorPipeline& p) { p.layers = f.layers; }},
        {"density", [](const ColorPipeline& f, ColorPipeline& p) { p.density = f.density; }},
        {"film", [](const ColorPipeline& f, ColorPipeline& p) { p.film = f.film; }},
        {"cross", [](const ColorPipeline& f, ColorPipeline& p) { p.cross = f.cross; }},
        {"expired", [](const ColorPipeline& f, ColorPipeline& p) { p.expiredAmount = f.expiredAmount; }},
        {"scanner curve", [](const ColorPipeline& f, ColorPipeline& p) { p.scannerCurve = f.scannerCurve; }},
        {"scanner tints", [](const ColorPipeline& f, ColorPipeline& p) { p.scannerTints = f.scannerTints; }},
        {"film saturation", [](const ColorPipeline& f, ColorPipeline& p) { p.filmSaturation = f.filmSaturation; }},
        {"warmth", [](const ColorPipeline& f, ColorPipeline& p) { p.warmGains = f.warmGains; }},
        {"fade", [](const ColorPipeline& f, ColorPipeline& p) { p.fadeBlack = f.fadeBlack; p.fadeWhite = f.fadeWhite; }},
        {"master", [](const ColorPipeline& f, ColorPipeline& p) { p.master = f.master; }},
        {"channels", [](const ColorPipeline& f, ColorPipeline& p) { p.red = f.red; p.green = f.green; p.blue = f.blue; }},
        {"wheels", [](const ColorPipeline& f, ColorPipeline& p) {
             p.grade = f.grade; p.gradeBalance = f.gradeBalance; p.gradeExp = f.gradeExp; }},
        {"mixer", [](const ColorPipeline& f, ColorPipeline& p) { p.mixer = f.mixer; }},
        {"stock", [](const ColorPipeline& f, ColorPipeline& p) {
             p.stock = f.stock; p.stockAmount = f.stockAmount; p.stockCurve = f.stockCurve; }},
        {"printer", [](const ColorPipeline& f, ColorPipeline& p) { p.printer = f.printer; }},
        {"paper", [](const ColorPipeline& f, ColorPipeline& p) { p.paper = f.paper; }},
        {"roll-off", [](const ColorPipeline& f, ColorPipeline& p) { p.rolloff = f.rolloff; }},
        {"print grade", [](const ColorPipeline& f, ColorPipeline& p) { p.printGrade = f.printGrade; }},
        {"toning", [](const ColorPipeline& f, ColorPipeline& p) {
             p.toning = f.toning; p.toningAmount = f.toningAmount; p.toneHues = f.toneHues; }},
        {"paper tone", [](const ColorPipeline& f, ColorPipeline& p) { p.paperTone = f.paperTone; }},
        {"colour tab", [](const ColorPipeline& f, ColorPipeline& p) { p.colourStage = f.colourStage; }},
    };
    std::vector<ColorPipeline> single;
    for (const auto& [name, copy] : stages) {
        ColorPipeline p;  // identity, Display P3 like the full grade
        copy(full, p);
        // A stage that is off in the full grade would copy over as an identity and pass in any
        // position, so its place in the order would go untested.
        EXPECT_FALSE(p.isIdentity()) << name << " is on in the full grade";
        single.push_back(std::move(p));
    }

    int orderMatters = 0;
    // Mid-tones, because each one-stage pipeline returns colours limited to 0…1. A channel pushed
    // past the ends by one stage would be cut off before the next one sees it.
    for (const Vec3& c : {Vec3{0.45, 0.4, 0.35}, Vec3{0.3, 0.5, 0.6}, Vec3{0.6, 0.35, 0.4}, Vec3{0.5, 0.5, 0.5}}) {
        Vec3 forward = c, backward = c;
        for (const ColorPipeline& p : single) forward = p.apply(forward);
        for (auto it = single.rbegin(); it != single.rend(); ++it) backward = it->apply(backward);
        expectNear(full.apply(c), forward, 1e-9, "stages in order");
        // The threshold is far above the 1e-9 allowed for the forward chain, so rounding cannot
        // count as a difference in order. All four colours have to show it, the neutral grey
        // included.
        if (maxDifference(full.apply(c), backward) > 1e-4) ++orderMatters;
    }
    EXPECT_EQ(orderMatters, 4);
}

TEST(ColorPipeline, AnyRecipeEvaluatesToColoursInRange) {
    // Every closed choice and extreme settings, alone and together; no evaluation may give
    // a number outside 0…1 (or not a number), in either domain, for any input.
    std::vector<std::pair<std::string, EditSettings>> recipes;
    EditSettings everything = filmEdit();
    // Each edit is used twice: on a fresh film edit as a recipe of its own, and on top of all
    // earlier edits in the combined one. The edits therefore have to work on settings that are
    // already changed, not just on defaults.
    const auto add = [&](const std::string& name, const Edit& edit) {
        recipes.emplace_back(name, filmEdit(edit));
        edit(everything);  // later edits overwrite earlier choices
    };
    // The loops turn numbers into enum values so that each choice gets its own recipe. Nothing
    // ties the bounds to the enums: when one of them gains a value, its bound here has to be
    // raised as well.
    for (int i = 0; i < 3; ++i) add("dye " + std::to_string(i), [i](EditSettings& s) { s.dye = DyeResponse(i); s.push = 3; });
    for (int i = 0; i < 13; ++i) add("stock " + std::to_string(i), [i](EditSettings& s) { s.stock = FilmStock(i); s.stockAmount = 100; });
    for (int i = 0; i < 4; ++i) add("paper " + std::to_string(i), [i](EditSettings& s) { s.paper = Paper(i); s.paperTone = -100; });
    for (int i = 0; i < 5; ++i) add("toning " + std::to_string(i), [i](EditSettings& s) { s.toning = Toning(i); s.toningAmount = 100; });
    for (int i = 0; i < 3; ++i) add("cross " + std::to_string(i), [i](EditSettings& s) { s.crossProcess = CrossProcess(i); s.crossAmount = 100; });
    for (int i = 0; i < 4; ++i) add("scanner " + std::to_string(i), [i](EditSettings& s) { s.scanner = Scanner(i); s.expired = 100; });
    add("light and white balance", [](EditSettings& s) {
        s.exposure = 4; s.contrast = 100; s.whites = -100; s.blacks = -100; s.temp = -100; s.tint = 100;
        s.vibrance = 100; s.saturation = 100; });
    add("curves and wheels", [](EditSettings& s) {
        s.curve.master = {{0, 1}, {1, 0}};
        // Two points share x = 0.2 with different heights. A slope between them would divide by
        // zero, so the curve has to cope with a segment of no width.
        s.curve.red = {{0.2, 0.9}, {0.2, 0.1}, {0.9, 0.95}};
        s.gradeShadows = {10, 100}; s.gradeMidtones = {130, 100}; s.gradeHighlights = {250, 100};
        s.gradeBalance = -100; s.gradeBlending = 0; });
    add("mixer at its ends", [](EditSettings& s) {
        for (auto& b : s.mixer) b = {100, -100, 100};
        // One band gets the opposite signs of the others, so it meets its neighbours with the
        // largest possible jump.
        s.mixer[2] = {-100, 100, -100}; });
    add("printer lights", [](EditSettings& s) { s.printerRed = 12; s.printerGreen = -12; s.printerBlue = 12; });
    add("print grades", [](EditSettings& s) { s.shadowGrade = -1; s.highlightGrade = 5; s.rolloff = 100; });
    add("colour tab", [](EditSettings& s) {
        // Four pins spread over lightness 0.3 to 0.75, chroma 0.02 to 0.17 and hue 0 to 270, each
        // with a different PinRange and all with large moves, so that their effects pile up.
        for (int i = 0; i < 4; ++i) {
            ColorPin p = ColorPin::at({0.3 + 0.15 * i, 0.02 + 0.05 * i, 90.0 * i});
            p.dL = 0.3; p.dC = 0.2; p.dH = 60; p.gather = 100; p.contrast = -100;
            p.range = PinRange(i);
            s.colour.pins.push_back(p);
        }
        s.colour.curves.hueHue = {{0.1, 1}, {0.5, -1}};
        s.colour.curves.hueSat = {{0.3, 1}};
        s.colour.curves.hueLum = {{0.7, -1}};
        s.colour.curves.lumSat = {{0, 1}, {1, -1}};
        s.colour.curves.satSat = {{0.5, 1}};
        s.colour.harmony = {HarmonyScheme::triadic, 30, 100, true, {{40, 70, 18}, {200, -70, 50}}};
        s.colour.skinEven = 100;
        s.colour.smoothing = 100; });
    add("look layers", [](EditSettings& s) {
        s.colour.layers = {{Uuid::random(), "warm", 150}, {Uuid::random(), "grey", 100}}; });
    // Numbers far beyond those in the other recipes, as a settings file changed by hand might
    // hold. The pin starts from the plain default instead of ColorPin::at and has a negative
    // softness and hue width. The result has to stay in range all the same.
    add("hand-edited numbers", [](EditSettings& s) {
        s.fade = 400; s.warmth = -300; s.density = 500; s.expired = 300; s.toningAmount = 500; s.toning = Toning::selenium;
        s.filmExposure = -40; s.colorSeparation = 900; s.dye = DyeResponse::slide;
        s.colour.skinEven = 300;
        ColorPin p; p.softness = -50; p.dL = 1; p.hueWidth = -10; s.colour.pins.push_back(p); });
    // Has to come after the last add(): the combined settings are copied here, and edits made
    // later would not reach this recipe.
    recipes.emplace_back("everything at once", everything);

    const Look look = lookOf("look", warmLook);
    const Palette palette = samplePalette();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Vec3> inputs = sampleColours();
    // Inputs outside 0…1 on both sides and one with NaN, since the promise covers whatever colour
    // is passed in.
    inputs.insert(inputs.end(), {{-0.3, 0.5, 1.4}, {2, 2, 2}, {nan, 0.5, 0.5}, {-1, -1, -1}});
    for (const auto& [name, r] : recipes)
        for (LUTDomain domain : {LUTDomain::sRGB, LUTDomain::displayP3}) {
            // The look and the palette go with all the recipes, so each one is also tested on top
            // of a look, and colour unity would find its palette.
            const ColorPipeline p = compile(r, domain, &look, &palette);
            for (const Vec3& c : inputs)
                for (ColourPart part : {ColourPart::all, ColourPart::withoutPins, ColourPart::withoutColourStage}) {
                    const Vec3 out = p.apply(c, part);
                    // Both comparisons are false for NaN, so this one condition also catches a
                    // result that is not a number.
                    for (double v : out) ASSERT_TRUE(v >= 0 && v <= 1) << name << " gave " << v;
                }
        }

    // The white balance applied beside the cubes stays finite where the black-body white
    // loses its blue (as shot 3000 K, temperature −100).
    for (double v : CS::whiteBalanceGains(3000, -100, 0)) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(v, 0);
    }
}

TEST(LUTBuilder, BakesThePipeline) {
    EditSettings s;
    s.contrast = 30;
    s.saturation = 20;
    const ColorPipeline p = compile(s, LUTDomain::displayP3);
    const int n = 5;
    const std::vector<float> cube = LUTBuilder::bake(p, n, 1);
    // The lattice has 5 points a side, so entry (1, 2, 3) lies at 1/4, 2/4 and 3/4, the colour
    // passed to apply(). The entry has to be that result rounded to float, with no further change.
    const Vec3 expected = p.apply({0.25, 0.5, 0.75});
    const float* e = &cube[cubeIndex(n, 1, 2, 3)];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i], float(expected[i]));
    // The same cube on all cores.
    EXPECT_EQ(LUTBuilder::bake(p, n, 0), cube);

    // With smoothing on a Colour-tab edit, the cube is smoothed and clamped; colours the tab
    // does not reach keep the grade without it.
    ColorPin pin = ColorPin::at({0.6, 0.15, 30});
    pin.dH = 60;
    pin.dC = 0.1;
    s.colour.pins = {pin};
    s.colour.smoothing = 100;
    const ColorPipeline q = compile(s, LUTDomain::displayP3);
    const int m = 17;
    const std::vector<float> smooth = LUTBuilder::bake(q, m);
    for (float v : smooth) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
    // Pure blue is far from the pin's hue of 30 degrees. Its entry has to equal the grade without
    // the Colour tab, although contrast and saturation are on, so smoothing may work only on what
    // the tab changes. Smoothing the whole cube would shift this corner too.
    const Vec3 far = q.apply({0, 0, 1}, ColourPart::withoutColourStage);
    const float* blue = &smooth[cubeIndex(m, 0, 0, m - 1)];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(blue[i], far[i], 1e-6);
}

TEST(LUTBuilder, RangeCubeShowsThePinsReach) {
    EditSettings s;
    ColorPin pin = ColorPin::at({0.5, 0.1, 30});
    pin.dH = 20;
    s.colour.pins = {pin};
    const ColorPipeline p = compile(s, LUTDomain::sRGB);
    const int n = 9;
    // rangeCube returns a picture of the pin's weight instead of a grade: equal red, green and
    // blue in each entry, and an alpha of 1.
    const std::vector<float> cube = LUTBuilder::rangeCube(p, pin, n);
    bool someNone = false;
    for (std::size_t i = 0; i < cube.size(); i += 4) {
        EXPECT_EQ(cube[i], cube[i + 1]);
        EXPECT_EQ(cube[i], cube[i + 2]);
        EXPECT_EQ(cube[i + 3], 1.0f);
        // At least one entry has to have a weight of exactly 0. A cube that was the same grey all
        // over would pass the other checks in this loop.
        someNone |= cube[i] == 0.0f;
    }
    EXPECT_TRUE(someNone);
    // The grey of a lattice colour is its weight at its pre-pin colour, sRGB-encoded.
    const Vec3 c{0.5, 0.25, 0.125};
    // The weight is taken at the colour before the pins act, so the picture does not shift when
    // the pin moves colours. The last argument falls as softness rises, from 0.95 at softness 0 to
    // 0 at softness 100. It has to be the same expression rangeCube uses, since the next line
    // compares exactly.
    const double w = ColorStage::weight(pin, CS::labToLCh(p.prePinLab(c)), (1 - pin.softness / 100) * 0.95);
    // With 9 points a side, entry (4, 2, 1) lies at 4/8, 2/8 and 1/8, which is the colour c above.
    EXPECT_EQ(cube[cubeIndex(n, 4, 2, 1)], float(CS::toEncoded(w)));
}

TEST(LUTBuilder, NoNumberThatIsNotANumberReachesACube) {
    // Recipes carrying NaN (possible in memory, for instance from a blend) still bake cubes
    // of real numbers in 0…1, with or without the smoothed Colour tab.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Film is on for all of these, because the stock, paper tone and expired settings would
    // otherwise be left out and their NaN would not reach a stage.
    const Edit edits[] = {
        [nan](EditSettings& s) { s.contrast = nan; },
        [nan](EditSettings& s) { s.gradeShadows = {nan, 40}; s.warmth = nan; },
        [nan](EditSettings& s) { s.stock = FilmStock::vivid100; s.stockAmount = 100; s.paperTone = nan; s.expired = nan; },
        [nan](EditSettings& s) {
            ColorPin p = ColorPin::at({0.5, 0.1, 30});
            p.dH = nan;
            s.colour.pins = {p};
            // Smoothing mixes neighbouring entries, so a single NaN could spread through the cube
            // if it were still there when smoothing runs.
            s.colour.smoothing = 50;
        },
    };
    for (const Edit& edit : edits) {
        const std::vector<float> cube = LUTBuilder::bake(compile(filmEdit(edit), LUTDomain::displayP3), 9);
        // NaN fails both comparisons, so it is caught here together with numbers out of range. The
        // alpha of 1 lies within the range and needs no exception.
        for (float v : cube) ASSERT_TRUE(v >= 0 && v <= 1);
    }
}
}  // namespace color_pipeline_test
