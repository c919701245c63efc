// Grade matching: analysis and resemblance of grades, recipes and pins, and the fit that
// brings a photo to a reference's grade through the real colour pipeline.
#include "colour/color_bands.h"
#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "support/delta_e.h"
#include "tools/grade_match.h"
#include "engine/engine.h"
#include "support/temp_dir.h"
#include "platform/codec.h"
#include "platform/image.h"
#include "engine/render_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>

using namespace k58;
using Lab = GradeMatch::Lab;

namespace grade_match_test {
namespace {

double decode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

Lab labOfEncoded(const Vec3& e) { return CS::toOKLab({decode(e[0]), decode(e[1]), decode(e[2])}); }

// A scene of many colours: muted and saturated ones across the tones, many near grey.
std::vector<Vec3> scene(unsigned seed, int count = 6000) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Vec3> out;
    for (int i = 0; i < count; ++i) {
        const double v = std::pow(u(random), 0.9), sat = i % 3 == 0 ? 0.04 * u(random) : 0.6 * u(random);
        const double h = u(random) * 6;
        Vec3 c{v, v, v};
        const int sector = int(h);
        const double f = h - sector;
        const double lo = v * (1 - sat), mid = v * (1 - sat * (sector % 2 ? f : 1 - f));
        switch (sector) {
            case 0: c = {v, mid, lo}; break;
            case 1: c = {mid, v, lo}; break;
            case 2: c = {lo, v, mid}; break;
            case 3: c = {lo, mid, v}; break;
            case 4: c = {mid, lo, v}; break;
            default: c = {v, lo, mid}; break;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<Lab> labs(const std::vector<Vec3>& encoded) {
    std::vector<Lab> out;
    for (const Vec3& e : encoded) out.push_back(labOfEncoded(e));
    return out;
}

std::vector<Vec3> graded(const std::vector<Vec3>& encoded, const EditSettings& s) {
    const ColorPipeline p(s, nullptr, LUTDomain::sRGB, true, false, nullptr);
    std::vector<Vec3> out;
    for (const Vec3& e : encoded) out.push_back(p.apply(e));
    return out;
}

// How far the match moves the photo's near-grey colours in a tone band.
double castMoved(const GradeMatch& match, std::size_t band) {
    const auto& want = match.wantNeutral[band];
    const auto& from = match.source.neutral[band];
    return std::hypot(want[0] - from[0], want[1] - from[1]);
}

// Matches a photo to another scene's reference and checks whether a band's greys took its cast
// (moved by more than `taken`) or were left as they are.
void expectCastFollowed(const std::vector<Lab>& photo, const std::vector<Lab>& reference, std::size_t band,
                        bool followed, double taken, const char* name) {
    const GradeMatch match(photo, reference);
    ASSERT_FALSE(match.mono) << name;
    ASSERT_LT(match.sameScene, 0.1) << name;
    const double moved = castMoved(match, band);
    if (followed) EXPECT_GT(moved, taken) << name;
    else EXPECT_LT(moved, 0.003) << name;
}

// Colours of one chroma from a black up to a white, in an order set by `step`.
std::vector<Lab> tones(double black, int count, int step, double white = 0.95) {
    std::vector<Lab> out;
    for (int i = 0; i < count; ++i) {
        const double L = black + (white - black) * ((i * step) % 101) / 100.0, h = i * 0.37;
        out.push_back({L, 0.06 * std::cos(h), 0.06 * std::sin(h)});
    }
    return out;
}

// Colours of one chroma round every hue, lightness 0.2 to 0.9, in an order set by `step`.
std::vector<Lab> ring(double chroma, int count, int step) {
    std::vector<Lab> out;
    for (int i = 0; i < count; ++i) {
        const double L = 0.2 + 0.7 * ((i * step) % 97) / 96.0, h = i * 0.37;
        out.push_back({L, chroma * std::cos(h), chroma * std::sin(h)});
    }
    return out;
}

}  // namespace

TEST(GradeMatch, HueFamiliesShareAHueBetweenNeighbouringCentres) {
    for (double h : {0.0, 29.0, 40.0, 100.0, 200.0, 330.0, 359.9}) {
        const auto w = GradeMatch::hueFamilyWeights(h);
        double sum = 0;
        for (double v : w) sum += v;
        EXPECT_NEAR(sum, 1, 1e-9) << h;
    }
    // A hue on a family's centre belongs to that family alone.
    const auto blue = GradeMatch::hueFamilyWeights(bandHues()[5]);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(blue[k], k == 5 ? 1 : 0, 1e-12);
}

TEST(GradeMatch, AnalysisOfEmptyOneAndNeutralSets) {
    const GradeMatch::Analysis none(std::vector<Lab>{});
    EXPECT_EQ(none, GradeMatch::Analysis());
    const GradeMatch::Analysis one({{0.6, 0.1, 0.05}});
    for (double q : one.q) EXPECT_EQ(q, 0.6);
    const GradeMatch::Analysis greys({{0.2, 0.01, 0}, {0.5, 0, 0.01}, {0.9, -0.01, 0.005}});
    for (double w : greys.weight) EXPECT_EQ(w, 0);
    EXPECT_EQ(greys.colourfulChroma, 0);
    for (double s : greys.neutralShare) EXPECT_EQ(s, 1);
    // Less than one colour's worth of family weight: raw sums, not shares.
    const GradeMatch::Analysis single({{0.6, 0.1, 0.05}});
    const auto f = GradeMatch::hueFamilyWeights(std::atan2(0.05, 0.1) * 180 / M_PI);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(single.weight[k], f[k] > 0.01 ? f[k] : 0, 1e-12) << k;
}

TEST(GradeMatch, ResemblanceIsSymmetricAndFullForTheSameGrade) {
    const GradeMatch::Analysis a(labs(scene(1, 2000))), b(labs(scene(2, 2000)));
    const auto same = GradeMatch::resemblance(a, a);
    EXPECT_NEAR(same.overall, 100, 1e-9);
    EXPECT_NEAR(same.tone, 100, 1e-9);
    EXPECT_NEAR(same.colour, 100, 1e-9);
    EXPECT_NEAR(same.saturation, 100, 1e-9);
    const auto ab = GradeMatch::resemblance(a, b), ba = GradeMatch::resemblance(b, a);
    EXPECT_NEAR(ab.overall, ba.overall, 1e-9);
    EXPECT_NEAR(ab.tone, ba.tone, 1e-9);
    EXPECT_NEAR(ab.colour, ba.colour, 1e-9);
    EXPECT_NEAR(ab.saturation, ba.saturation, 1e-9);
    GradeMatch::Analysis cast = a;
    for (auto& n : cast.neutral) n[0] += 0.025;
    EXPECT_NEAR(GradeMatch::resemblance(a, cast).colour, 100 * std::exp(-0.5), 1e-6);
}

TEST(GradeMatch, ARecipeIsWrittenAtItsStrengths) {
    GradeMatch::Recipe r;
    r.curve = {{0, 0.1}, {0.5, 0.6}, {1, 0.9}};
    r.wheels = {GradeWheel{30, 80}, GradeWheel{200, 10}, GradeWheel{90, 0}};
    for (auto& b : r.mixer) b = {20, -30, 5};
    r.saturation = 10;
    r.pins = {GradeMatch::pin({0.5, 0.1, 0}, {0.6, 0, 0.1})};
    struct Case {
        GradeMatch::Strengths st;
        bool straight;
        double shadowSat, mixerHue, saturation, lum;
    } cases[] = {
        {{0, 0, 0}, true, 0, 0, 0, 0},
        {{-1, -1, -1}, true, 0, 0, 0, 0},
        {{1.5, 1.5, 1.5}, false, 100, 30, 15, 7.5},
        {{9, 9, 9}, false, 100, 30, 15, 7.5},
    };
    for (const auto& c : cases) {
        EditSettings e;
        e.curve.red = {{0, 0.2}, {1, 1}};
        r.apply(e, c.st);
        EXPECT_EQ(e.curve.master == CurveSet::line(), c.straight);
        EXPECT_EQ(e.curve.red, CurveSet::line());
        EXPECT_EQ(e.gradeShadows.sat, c.shadowSat);
        EXPECT_EQ(e.mixer[3].hue, c.mixerHue);
        EXPECT_EQ(e.mixer[3].lum, c.lum);
        EXPECT_EQ(e.saturation, c.saturation);
        EXPECT_EQ(e.colour.pins.size(), 1u);  // pins go in full
    }
    EditSettings half;
    r.apply(half, {0.5, 1, 1});
    EXPECT_NEAR(half.curve.master[0].y, 0.05, 1e-12);
}

TEST(GradeMatch, APinMovesLightnessByFourFifthsAndHueOnlyBetweenColours) {
    const auto p = GradeMatch::pin({0.5, 0.1, 0}, {0.7, 0, 0.12});
    EXPECT_NEAR(p.dL, 0.16, 1e-12);
    EXPECT_NEAR(p.dC, 0.02, 1e-12);
    EXPECT_NEAR(p.dH, 90, 1e-9);
    EXPECT_EQ(p.name, "Match point");
    const auto grey = GradeMatch::pin({0.5, 0.01, 0.01}, {0.5, 0.1, 0});
    EXPECT_EQ(grey.dH, 0);
    EXPECT_EQ(grey.chromaWidth, 0.05);
    EXPECT_EQ(grey.lightWidth, 0.2);
}

// Black and white is told from colour by how far colours lie from the cast of their tone: a
// toned print is black and white, a muted colour photo is not.
TEST(GradeMatch, BlackAndWhiteReferencesAreToldFromColourOnes) {
    auto set = [](auto colourAt) {
        std::vector<Lab> out;
        for (int i = 0; i < 2000; ++i) out.push_back(colourAt(0.05 + 0.9 * i / 1999.0, i));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Lab> colours;
        bool mono;
    } cases[] = {
        {"grey", set([](double L, int) { return Lab{L, 0, 0}; }), true},
        {"sepia", set([](double L, int) { return Lab{L, 0.012 + 0.01 * L, 0.03 + 0.02 * L}; }), true},
        {"grey with a little colour", set([](double L, int i) { return Lab{L, i % 100 == 0 ? 0.1 : 0.0, 0}; }), true},
        {"muted colour", set([](double L, int i) { return Lab{L, 0.03 * std::cos(i * 0.7), 0.03 * std::sin(i * 0.7)}; }),
         false},
        {"a colour photo", labs(scene(3)), false},
        // Its colour follows its tone, but no print is toned so strongly.
        {"a clear blue sky", set([](double L, int) { return Lab{L, -0.02 - 0.02 * L, -0.09 - 0.03 * L}; }), false},
        // A dusk lake in one pale blue, as a colour look leaves it.
        {"a dusk lake", set([](double L, int) { return Lab{L, -0.02, -0.055}; }), false},
        // Pale, but at each tone the colours scatter.
        {"a grey street with a faint look", set([](double L, int i) { return Lab{L, 0.008 + 0.012 * std::cos(i * 2.1), 0.01 + 0.012 * std::sin(i * 2.1)}; }), false},
        // One yellow-brown per tone, as wood keeps it under a colour look, a little stronger and
        // greener than a sepia print.
        {"brown wood under a look", set([](double L, int i) { return Lab{L, -0.009 + 0.002 * std::cos(i * 1.3), 0.026 + 0.002 * std::sin(i * 1.3)}; }), false},
        // Selenium's purple brown, fading toward the highlights.
        {"selenium", set([](double L, int) { return Lab{L, 0.016 * (1 - L), -0.004 * (1 - L)}; }), true},
        // A scene without colour under colour looks: one pale colour per tone, but blue in the
        // shadows (warm in the highlights), or green through the mids, as no print is toned.
        {"a grey scene with blue shadows", set([](double L, int) { return Lab{L, -0.006 * (1 - L) + 0.004 * L, -0.01 * (1 - L) + 0.012 * L}; }), false},
        {"a grey scene with green mids", set([](double L, int) { return Lab{L, -0.007, 0.004 + 0.006 * L}; }), false},
        // A look that keeps greys near grey (Vivid 100 on a scene without colour) still leaves its
        // shadows faintly blue, where a neutral print's stay grey and a faint selenium's purple.
        {"a grey scene with faintly blue shadows", set([](double L, int) { return Lab{L, 0.0007 * (1 - L) - 0.0005 * L, -0.0026 * (1 - L) + 0.0018 * L}; }), false},
        {"a faint selenium print", set([](double L, int) { return Lab{L, 0.004 * (1 - L), -0.001 * (1 - L)}; }), true},
        // A grey street toned warm with two colours in a hundred from its lamps.
        {"a grey street with lit lamps", set([](double L, int i) { return i % 50 == 0 ? Lab{L, 0.05, 0.03} : Lab{L, 0.008, 0.017}; }), false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradeMatch::monochrome(c.colours, GradeMatch::Analysis(c.colours)), c.mono) << c.name;
}

// A snowfield under a colour look: white snow whose shadows take a faint blue of their own, a
// little more or less at each tone, with dark rocks. Its colours lie near one colour per tone,
// as a toned print's do, but the print (the same scene taken to grey and toned, edges blending
// tones) keeps them there to the rounding of an 8-bit file, where the snow's faint colour
// leaves half of them further off. From a lossy file, whose chroma noise reaches as far, the
// print with that noise is still a print.
TEST(GradeMatch, AToneDependentColourIsAPrintOnlyWhileItsSpreadIsAtTheLevelOfNoise) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 0.0018);
    struct Pixel {
        double tone, blue;
    };
    std::vector<Pixel> field;
    for (int i = 0; i < 6000; ++i) {
        if (i % 10 < 7) field.push_back({0.45 + 0.53 * u(random), u(random)});
        else field.push_back({0.05 + 0.35 * u(random), 0.3 * u(random)});
    }
    auto snowColour = [](const Pixel& p) {
        return Vec3{p.tone * (1 - 0.04 * p.blue), p.tone * (1 - 0.015 * p.blue), std::min(1.0, p.tone * (1 + 0.025 * p.blue))};
    };
    auto toGrey = [&](const Vec3& c) {
        const double y = 0.2126 * decode(c[0]) + 0.7152 * decode(c[1]) + 0.0722 * decode(c[2]);
        const double v = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
        return Vec3{v, v, v};
    };
    auto eightBit = [](std::vector<Vec3> v) {
        for (Vec3& c : v)
            for (double& x : c) x = std::round(std::clamp(x, 0.0, 1.0) * 255) / 255;
        return v;
    };
    EditSettings look;  // a colour look: teal shadows, warm highlights, a little more saturation
    look.gradeShadows = {200, 25};
    look.gradeHighlights = {45, 20};
    look.saturation = 15;
    EditSettings toning;  // a split toning of a grey print
    toning.gradeShadows = {30, 35};
    toning.gradeHighlights = {55, 25};
    std::vector<Vec3> snow, print;
    for (std::size_t i = 0; i < field.size(); ++i) {
        snow.push_back(snowColour(field[i]));
        Vec3 g = toGrey(snow.back());
        if (i % 5 == 0) {  // an edge: two tones blended in linear light
            const Vec3 h = toGrey(snowColour(field[(i * 7 + 3) % field.size()]));
            const double m = 0.5 * (decode(g[0]) + decode(h[0]));
            const double v = 1.055 * std::pow(m, 1 / 2.4) - 0.055;
            g = {v, v, v};
        }
        print.push_back(g);
    }
    const auto snowRef = labs(eightBit(graded(snow, look)));
    const auto printRef = labs(eightBit(graded(print, toning)));
    auto noisy = printRef;
    for (Lab& c : noisy) c[1] += noise(random), c[2] += noise(random);
    struct Case {
        const char* name;
        const std::vector<Lab>& colours;
        bool lossy, mono;
    } cases[] = {
        {"a snowfield under a colour look", snowRef, false, false},
        {"the snowfield as a toned print", printRef, false, true},
        {"the toned print from a lossy file", printRef, true, true},
        {"the toned print with a JPEG's chroma noise, from a lossy file", noisy, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradeMatch::monochrome(c.colours, GradeMatch::Analysis(c.colours), c.lossy), c.mono) << c.name;
    // The photo matched to the snowfield keeps its colour.
    const auto photo = labs(scene(9));
    const GradeMatch match(photo, snowRef);
    EXPECT_FALSE(match.mono);
}

// A grey scene under a toning-like look, given row by row: its tone's colour is one per tone with
// a little noise, as a print's, and a few bands of the picture keep a faint colour of their own
// (a blue awning, a green door, a rose wall). Each colour lies as near its tone's as a print's
// noise, but in patches, where a print's departures cancel between neighbours.
TEST(GradeMatch, FaintColourInPatchesIsNoPrintWhereThePixelsOrderIsKnown) {
    constexpr std::size_t width = 60, height = 40;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.0003);
    auto picture = [&](bool patches) {
        std::vector<Lab> out;
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) {
                const double L = 0.2 + 0.6 * double(x) / double(width - 1) + 0.05 * std::sin(double(y) / 5);
                Lab c{L, 0.012 + 0.01 * L + noise(random), 0.03 + 0.02 * L + noise(random)};
                if (patches && y >= 4 && y < 10) c[1] -= 0.001, c[2] -= 0.0035;
                if (patches && y >= 20 && y < 24) c[1] -= 0.003, c[2] += 0.001;
                if (patches && y >= 32 && y < 35) c[1] += 0.003, c[2] += 0.0005;
                out.push_back(c);
            }
        return out;
    };
    const auto faint = picture(true), print = picture(false);
    struct Case {
        const char* name;
        const std::vector<Lab>& colours;
        std::size_t width;
        bool lossy, mono;
    } cases[] = {
        {"faint colour in patches", faint, width, false, false},
        {"the same colours in no known order", faint, 0, false, true},
        {"the same colours from a lossy file, whose noise lies in blocks", faint, width, true, true},
        {"a toned print with noise", print, width, false, true},
        {"a toned print with noise, in no known order", print, 0, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradeMatch::monochrome(c.colours, GradeMatch::Analysis(c.colours), c.lossy, c.width), c.mono) << c.name;
    const auto photo = labs(scene(4));
    EXPECT_FALSE(GradeMatch(photo, faint, false, width).mono) << "a photo matched to the scene keeps its colour";
    EXPECT_TRUE(GradeMatch(photo, print, false, width).mono) << "a photo matched to the print is taken to a print";
}

TEST(GradeMatch, LossyFilesAreKnownByTheirNames) {
    const std::pair<const char*, bool> cases[] = {{"ref.jpg", true}, {"REF.JPEG", true}, {"a/b.heic", true}, {"x.webp", true},
                                                  {"ref.png", false}, {"ref.tif", false}, {"ref.dng", false}, {"ref", false}};
    for (const auto& [name, lossy] : cases) EXPECT_EQ(GradeMatch::lossyFile(name), lossy) << name;
}

// A grey street at night under a colour look: one warm cast per tone, and a few lamps that keep
// their colour (pale enough and warm, so neither strong nor cool). It is no toned print: a colour
// photo matched to it keeps its colour.
TEST(GradeMatch, AGreySceneWithAFewColouredLampsUnderAColourLookLeavesThePhotoItsColour) {
    std::vector<Lab> street;
    for (int i = 0; i < 4000; ++i) {
        const double L = 0.1 + 0.8 * i / 3999.0;
        street.push_back(i % 50 == 0 ? Lab{L, 0.05, 0.03} : Lab{L, 0.006 + 0.004 * L, 0.012 + 0.01 * L});
    }
    const auto photo = labs(scene(5));
    const GradeMatch match(photo, street);
    EXPECT_FALSE(match.mono);
    const auto out = GradeMatch::evaluate(photo, match.recipe, match.start());
    double before = 0, after = 0;
    for (std::size_t i = 0; i < photo.size(); ++i) {
        before += std::hypot(photo[i][1], photo[i][2]);
        after += std::hypot(out[i][1], out[i][2]);
    }
    EXPECT_GT(after, 0.8 * before) << "the photo's colour is kept";
}

// Another scene's highlights: a pale blue near-neutral peak beside its own bright blue sky. Where
// the photo's bright colours lie elsewhere (warm), the peak is that scene's sky and the photo's
// light greys keep their colour; where the photo's bright colours are blue as well, or the
// reference has no bright colour of its own, the peak is followed as a cast.
TEST(GradeMatch, AnotherScenesHighlightCastIsTakenOnlyWhereThePhotosOwnColoursAgree) {
    struct Case {
        const char* name;
        Lab photoColour, referenceColour;
        bool followed;
    };
    const Case cases[] = {
        {"a warm photo, a sky beside the peak", {0, 0.03, 0.07}, {0, -0.025, -0.07}, false},
        {"a blue photo, a sky beside the peak", {0, -0.025, -0.07}, {0, -0.025, -0.07}, true},
        {"a warm photo, a grey reference", {0, 0.03, 0.07}, {0, -0.012, -0.03}, true},
    };
    for (const Case& c : cases) {
        std::vector<Lab> photo, reference;
        for (int i = 0; i < 4000; ++i) {
            const double L = 0.15 + 0.8 * (i % 100) / 100.0, Lr = 0.15 + 0.8 * ((i * 37) % 100) / 100.0;
            photo.push_back(i % 3 == 0 ? Lab{L, c.photoColour[1], c.photoColour[2]} : Lab{L, 0.003, 0.004});
            reference.push_back(i % 3 == 0 ? Lab{Lr, c.referenceColour[1], c.referenceColour[2]} : Lab{Lr, -0.012, -0.03});
        }
        expectCastFollowed(photo, reference, 2, c.followed, 0.008, c.name);
    }
}

// Another scene's mids: a pale blue near-neutral peak beside its own blue colours (a lake, a
// bridge's sky). A grade casts the shadows and highlights the same way; a peak that sits in the
// mids alone, beside colours of its hue the photo does not hold, is that scene's light.
TEST(GradeMatch, AnotherScenesMidCastBesideItsOwnColoursIsTakenOnlyWhereOtherBandsShareIt) {
    struct Case {
        const char* name;
        Lab photoColour;
        double castFrom, castTo;  // the lightness over which the reference's greys are cast
        bool followed;
    };
    const Case cases[] = {
        {"a warm photo, the cast in the mids alone", {0, 0.03, 0.07}, 0.35, 0.7, false},
        {"a warm photo, the cast in every band", {0, 0.03, 0.07}, 0.0, 1.0, true},
        {"a blue photo, the cast in the mids alone", {0, -0.025, -0.07}, 0.35, 0.7, true},
    };
    for (const Case& c : cases) {
        std::vector<Lab> photo, reference;
        for (int i = 0; i < 6000; ++i) {
            const double L = 0.05 + 0.9 * (i % 100) / 100.0, Lr = 0.05 + 0.9 * ((i * 37) % 100) / 100.0;
            const bool cast = Lr >= c.castFrom && Lr <= c.castTo;
            photo.push_back(i % 3 == 0 ? Lab{L, c.photoColour[1], c.photoColour[2]} : Lab{L, 0.003, 0.004});
            reference.push_back(i % 3 == 0 ? Lab{Lr, -0.025, -0.07} : cast ? Lab{Lr, -0.012, -0.03} : Lab{Lr, 0.001, 0.001});
        }
        expectCastFollowed(photo, reference, 1, c.followed, 0.006, c.name);
    }
}

// From another scene a band's cast is read from the reference's near-grey colours. Where the two
// scenes hold very different shares of them (a fog valley against sunlit rock), the near-grey
// peak is the scenes' content and light, and the photo's greys are left as they are.
TEST(GradeMatch, AnotherScenesCastIsTakenOnlyWhereBothScenesHoldAlikeShareOfGreys) {
    struct Case {
        const char* name;
        int photoGreys, referenceGreys;  // in ten colours
        bool followed;
    };
    const Case cases[] = {
        {"both mostly grey", 7, 7, true},
        {"both mostly colourful", 2, 3, true},
        {"a colourful photo, a grey reference", 1, 9, false},
        {"a grey photo, a colourful reference", 9, 1, false},
    };
    auto mixed = [](int greys, GradeMatch::AB grey, int step) {
        std::vector<Lab> out;
        for (int i = 0; i < 4000; ++i) {
            const double L = 0.15 + 0.8 * ((i * step) % 100) / 100.0, h = i * 0.37;
            out.push_back(i % 10 < greys ? Lab{L, grey[0], grey[1]} : Lab{L, 0.1 * std::cos(h), 0.1 * std::sin(h)});
        }
        return out;
    };
    for (const Case& c : cases) {
        expectCastFollowed(mixed(c.photoGreys, {0.003, 0.004}, 1), mixed(c.referenceGreys, {-0.012, -0.03}, 37), 1,
                           c.followed, 0.006, c.name);
    }
}

// Where the photo's own mid and light greys already lean blue the way another scene's do (two
// skies), that lean is as likely the other scene's light as a look's and is not added to the
// photo's; greys near grey, leaning elsewhere, or warm the way a warm look casts, still take it,
// and so do the shadows, whose blue is as often a cool look's.
TEST(GradeMatch, AnotherScenesBlueCastThePhotosGreysAlreadyLeanIsTheScenesLight) {
    struct Case {
        const char* name;
        GradeMatch::AB photoGrey, referenceGrey;
        bool followed;
    };
    const GradeMatch::AB blue{-0.012, -0.03}, warm{0.012, 0.03};
    const Case cases[] = {
        {"greys near grey", {0.003, 0.004}, blue, true},
        {"greys leaning blue the reference's way", {-0.008, -0.014}, blue, false},
        {"greys leaning the other way", {0.008, 0.014}, blue, true},
        {"greys leaning across it", {0.014, -0.006}, blue, true},
        {"warm greys under a warm cast", {0.008, 0.014}, warm, true},
    };
    auto mixed = [](GradeMatch::AB grey, int step) {
        std::vector<Lab> out;
        for (int i = 0; i < 4000; ++i) {
            const double L = 0.15 + 0.8 * ((i * step) % 100) / 100.0, h = i * 0.37;
            out.push_back(i % 10 < 7 ? Lab{L, grey[0], grey[1]} : Lab{L, 0.1 * std::cos(h), 0.1 * std::sin(h)});
        }
        return out;
    };
    for (const Case& c : cases)
        for (std::size_t band = 0; band < 3; ++band)
            expectCastFollowed(mixed(c.photoGrey, 1), mixed(c.referenceGrey, 37), band, c.followed || band == 0, 0.006,
                               (std::string(c.name) + ", band " + std::to_string(band)).c_str());
}

// Another scene whose white is so dim that hardly any look leaves it from an ungraded photo's (a
// lake under cloud, dusk), holding none of the photo's hues, is lit by its own light: its greys'
// cast is that light, not a look's. Beside an ordinary white, or where the scenes share their
// hues, the dim white may be a dark look's and the cast is still taken.
TEST(GradeMatch, AnotherScenesCastBesideADimWhiteOfOtherHuesIsTheScenesLight) {
    struct Case {
        const char* name;
        double otherWhite;  // the reference's lightest tones
        double otherHue;    // its colourful colours' hue (radians)
        bool followed;
    };
    const double warm = 0.7, green = 2.6;
    const Case cases[] = {
        {"an ordinary white, other hues", 0.95, green, true},
        {"a dim white, which no look leaves, other hues", 0.55, green, false},
        {"a dim white beside the photo's own hues", 0.55, warm, true},
    };
    for (const Case& c : cases) {
        std::vector<Lab> photo, reference;
        for (int i = 0; i < 4000; ++i) {
            const double L = 0.15 + 0.8 * (i % 100) / 100.0;
            const double Lr = 0.1 + (c.otherWhite - 0.1) * ((i * 37) % 100) / 100.0;
            const double spread = 0.3 * std::sin(i * 0.37);
            const double h = warm + spread, hr = c.otherHue + spread;
            photo.push_back(i % 10 < 6 ? Lab{L, 0.003, 0.004} : Lab{L, 0.1 * std::cos(h), 0.1 * std::sin(h)});
            reference.push_back(i % 10 < 6 ? Lab{Lr, -0.012, -0.03} : Lab{Lr, 0.1 * std::cos(hr), 0.1 * std::sin(hr)});
        }
        expectCastFollowed(photo, reference, 1, c.followed, 0.006, c.name);
    }
}

// From another scene, how colourful the reference is says little about a look unless set
// against an ungraded photo's colourfulness: a muted photo matched to an ordinary, ungraded
// scene is not made more colourful, nor a vivid one duller, and both get the same saturation.
TEST(GradeMatch, AnotherScenesSaturationIsReadAgainstAnUngradedPhotosNotThePhotos) {
    const auto reference = ring(0.087, 3000, 13);  // an ungraded photo's colourfulness
    const GradeMatch muted(ring(0.05, 4000, 7), reference), vivid(ring(0.15, 4000, 7), reference);
    ASSERT_FALSE(muted.mono);
    ASSERT_LT(muted.sameScene, 0.1);
    EXPECT_LE(muted.recipe.saturation, 0) << "a muted photo is not made more colourful";
    EXPECT_NEAR(muted.recipe.saturation, vivid.recipe.saturation, 1e-9);
    EXPECT_GT(vivid.recipe.saturation, -10) << "a vivid photo keeps most of its colour";
}

// From another scene a reference far duller or more vivid than an ungraded photo carries most
// of that departure as the look's saturation: a scene's content rarely moves its colourfulness
// by half or double, where a pastel or a vivid look does.
TEST(GradeMatch, AnotherScenesColourfulnessFarFromAnUngradedPhotosCarriesTheLooksSaturation) {
    struct Case {
        const char* name;
        double referenceChroma, atLeast, atMost;
    };
    const Case cases[] = {
        {"half an ungraded photo's colourfulness (a pastel look's)", 0.0435, -25, -15},
        {"an ungraded photo's colourfulness", 0.087, -5, 0},
        {"twice an ungraded photo's colourfulness (a vivid look's)", 0.174, 10, 25},
    };
    const auto photo = ring(0.1, 4000, 7);
    for (const Case& c : cases) {
        const GradeMatch match(photo, ring(c.referenceChroma, 3000, 13));
        ASSERT_FALSE(match.mono) << c.name;
        ASSERT_LT(match.sameScene, 0.1) << c.name;
        EXPECT_GE(match.recipe.saturation, c.atLeast) << c.name;
        EXPECT_LE(match.recipe.saturation, c.atMost) << c.name;
    }
}

// From another scene a lifted black is read against the photo's own and the lift looks give on
// average, held within a few hundredths: a reference whose black sits a tenth above the photo's
// lifts it by 0.03, and however bright the other scene's black, never by more.
TEST(GradeMatch, AnotherScenesBlackLiftsThePhotosByAFewHundredthsAtMost) {
    const auto photo = tones(0.1, 4000, 7);
    const GradeMatch lifted(photo, tones(0.2, 3000, 13)), bright(photo, tones(0.5, 3000, 13));
    ASSERT_LT(lifted.sameScene, 0.1);
    EXPECT_NEAR(lifted.wantQ[0] - lifted.source.q[0], 0.03, 0.002);
    EXPECT_NEAR(bright.wantQ[0] - bright.source.q[0], 0.03, 0.002);
}

// From another scene the photo's median keeps its lightness: a photo three quarters of it a white
// ground (sweets on a white table) keeps its ground, its median and its upper quarter white while
// the ends move, as an ordinary photo keeps its median.
TEST(GradeMatch, AnotherScenesEndsLeaveThePhotosMedianWhereItLies) {
    auto photo = [](double groundShare) {
        std::vector<Lab> out;
        for (int i = 0; i < 4000; ++i) {
            if (i < groundShare * 4000) {
                out.push_back({0.985 + 0.015 * (i % 7) / 6.0, 0.002, 0.003});
            } else {
                const double L = 0.2 + 0.6 * ((i * 37) % 101) / 100.0, h = i * 0.37;
                out.push_back({L, 0.12 * std::cos(h), 0.12 * std::sin(h)});
            }
        }
        return out;
    };
    const auto reference = tones(0.16, 3000, 13);
    struct Case {
        const char* name;
        double ground;
    } const cases[] = {{"a white ground", 0.75}, {"an ordinary photo", 0.1}};
    for (const Case& c : cases) {
        const GradeMatch match(photo(c.ground), reference);
        ASSERT_LT(match.sameScene, 0.1) << c.name;
        EXPECT_NEAR(match.wantQ[4], match.source.q[4], 0.02) << c.name;
        EXPECT_NEAR(match.wantQ[3], match.source.q[3], 0.03) << c.name;
        const GradeMatch::Analysis out(GradeMatch::evaluate(photo(c.ground), match.recipe, match.start()));
        EXPECT_NEAR(out.q[3], match.source.q[3], 0.03) << c.name;
    }
}

// A pale black in another scene is a lifting look's only where that look could also have left
// its white: matte and faded looks soften the white to 0.95–0.97, so beside a white near 1 a
// pale black is the scene's own, left there by a look that keeps blacks (or deepens them).
TEST(GradeMatch, APaleBlackBesideABrightWhiteIsTheScenesNotALift) {
    struct Case {
        const char* name;
        double otherWhite, least, most;  // the reference's white; the lift the match may plan
    };
    const Case cases[] = {
        {"a white near 1, which no matte look leaves", 0.995, -0.02, 0.012},
        {"a softened white, as matte looks leave", 0.93, 0.025, 0.03},
    };
    for (const Case& c : cases) {
        const GradeMatch match(tones(0.15, 4000, 7), tones(0.27, 3000, 13, c.otherWhite));
        ASSERT_LT(match.sameScene, 0.1) << c.name;
        ASSERT_FALSE(match.mono) << c.name;
        EXPECT_LE(match.wantQ[0] - match.source.q[0], c.most) << c.name;
        EXPECT_GE(match.wantQ[0] - match.source.q[0], c.least) << c.name;
    }
}

// A look lifts a deep black by about a tenth and one a quarter of the way up by almost nothing,
// and the other scene's black says which looks could have made it: however bright that black,
// a photo's light black is lifted no more than those looks lift one as light, while a deep one
// still takes the lift looks give.
TEST(GradeMatch, ALightBlackIsLiftedNoFurtherThanTheLooksLiftOne) {
    struct Case {
        double black, otherBlack, least, most;  // the photo's black, the reference's; the lift the match may plan
    };
    const Case cases[] = {{0.1, 0.45, 0.028, 0.032}, {0.33, 0.45, 0, 0.02}, {0.38, 0.45, 0, 0.015}, {0.33, 0.3, 0, 0.015}};
    for (const Case& c : cases) {
        const GradeMatch match(tones(c.black, 4000, 7), tones(c.otherBlack, 3000, 13));
        ASSERT_LT(match.sameScene, 0.1) << c.black;
        EXPECT_LE(match.wantQ[0] - match.source.q[0], c.most) << c.black << " " << c.otherBlack;
        EXPECT_GE(match.wantQ[0] - match.source.q[0], c.least) << c.black << " " << c.otherBlack;
    }
}

// A black lighter than any look leaves from an ungraded photo's, beside a white no matte look
// softens (a hazy, sunlit scene's), is the scene's own: the photo's black is lifted little by it,
// where a black a matte look leaves, or one beside a softened white, still lifts it by the few
// hundredths looks give.
TEST(GradeMatch, ABlackNoLookLeavesFromAnUngradedPhotosLiftsThePhotoLittle) {
    struct Case {
        const char* name;
        double otherBlack, otherWhite, least, most;  // the reference's black and white; the lift the match may plan
    };
    const Case cases[] = {
        {"a matte look's black", 0.3, 0.975, 0.008, 0.02},
        {"a sunlit haze's black, which no look leaves", 0.6, 0.975, -0.001, 0.008},
        {"a light black beside a softened white, as a matte look leaves", 0.6, 0.95, 0.025, 0.032},
    };
    const auto photo = tones(0.28, 4000, 7);
    for (const Case& c : cases) {
        const GradeMatch match(photo, tones(c.otherBlack, 3000, 13, c.otherWhite));
        ASSERT_LT(match.sameScene, 0.1) << c.name;
        ASSERT_FALSE(match.mono) << c.name;
        EXPECT_LE(match.wantQ[0] - match.source.q[0], c.most) << c.name;
        EXPECT_GE(match.wantQ[0] - match.source.q[0], c.least) << c.name;
    }
}

// A photo whose darkest tones are already light (fog, haze) holds no black for a look to move:
// another scene's darker black is its content, so the match deepens an ordinary black by a
// little, a pale one by less and a black from half-way up the tones not at all.
TEST(GradeMatch, APalePhotosBlackIsLeftAloneByAnotherScenesDarkerBlack) {
    struct Case {
        double black, lowest, highest;  // the photo's black; the move of it the match may plan
    };
    const Case cases[] = {{0.3, -0.02, -0.015}, {0.45, -0.011, -0.009}, {0.5, 0, 0}, {0.7, 0, 0}};
    const auto reference = tones(0.02, 3000, 13);
    for (const Case& c : cases) {
        const GradeMatch match(tones(c.black, 4000, 7), reference);
        ASSERT_LT(match.sameScene, 0.1) << c.black;
        const double moved = match.wantQ[0] - match.source.q[0];
        EXPECT_GE(moved, c.lowest - 1e-9) << c.black;
        EXPECT_LE(moved, c.highest + 1e-9) << c.black;
    }
}

// From another scene the casts are held to what the library's colour looks cast: a reference
// whose near-grey shadows are magenta-red (no look turns shadows that way) moves the photo's by
// no more than the looks' own warmest shadows, and yellow shadows under blue mids (each a look's
// alone, the two together none's) are not both taken; a golden highlight or a cool shadow as
// film looks give them is taken as read.
TEST(GradeMatch, AnotherScenesCastIsHeldToWhatTheLibrarysLooksCast) {
    using AB = GradeMatch::AB;
    struct Case {
        const char* name;
        AB shadows, mids;  // the reference's near-grey colour below and above a lightness of 0.45
        std::size_t band;
        enum { taken, held, notBoth } outcome;
    };
    const Case cases[] = {
        {"magenta-red shadows", {0.03, 0.0}, {0.03, 0.0}, 0, Case::held},
        {"golden highlights", {0.004, 0.035}, {0.004, 0.035}, 2, Case::taken},
        {"cool shadows", {-0.008, -0.03}, {-0.008, -0.03}, 0, Case::taken},
        {"yellow shadows under blue mids", {0.0, 0.03}, {0.0, -0.03}, 0, Case::notBoth},
    };
    auto mixed = [](AB shadows, AB mids, int step) {
        std::vector<Lab> out;
        for (int i = 0; i < 4000; ++i) {
            const double L = 0.1 + 0.85 * ((i * step) % 100) / 100.0, h = i * 0.37;
            const AB& grey = L < 0.45 ? shadows : mids;
            out.push_back(i % 10 < 6 ? Lab{L, grey[0], grey[1]} : Lab{L, 0.1 * std::cos(h), 0.1 * std::sin(h)});
        }
        return out;
    };
    for (const Case& c : cases) {
        const GradeMatch match(mixed({0, 0}, {0, 0}, 1), mixed(c.shadows, c.mids, 37));
        ASSERT_FALSE(match.mono) << c.name;
        ASSERT_LT(match.sameScene, 0.1) << c.name;
        // How much of a band's read cast is taken: the band being as grey as the photo's, half
        // of its near-grey colour would be unheld.
        auto taken = [&](std::size_t band) {
            const AB& grey = match.reference.neutral[band];
            const double m = std::hypot(grey[0], grey[1]);
            return castMoved(match, band) / (0.5 * std::clamp((0.06 - m) / 0.03, 0.0, 1.0) * m);
        };
        if (c.outcome == Case::held) EXPECT_LT(taken(c.band), 0.5) << c.name;
        else if (c.outcome == Case::taken) EXPECT_NEAR(taken(c.band), 1.0, 0.1) << c.name;
        else EXPECT_LT(std::min(taken(0), taken(1)), 0.6) << c.name;
    }
}

// The looks that fit another scene's casts say how far its shadows were lifted: Teal & Orange's
// casts (teal shadows, orange highlights) come with shadows it lowers, so the photo's lower
// quartile keeps its place however far the black is lifted; grey casts, which looks lifting and
// looks lowering the shadows share, leave the shadows as the black's lift carries them.
TEST(GradeMatch, AnotherScenesShadowsAreLiftedNoFurtherThanTheLooksThatFitItsCastsLiftThem) {
    using AB = GradeMatch::AB;
    struct Case {
        const char* name;
        std::array<AB, 3> casts;  // the reference's near-grey colour in shadows, mids and highlights
        double referenceBlack, least, most;  // the lift the match may plan for the photo's lower quartile
    };
    const Case cases[] = {
        {"teal and orange casts", {{{-0.033, -0.02}, {-0.01, -0.004}, {0.005, 0.015}}}, 0.15, -0.01, 0.004},
        {"grey casts", {{{0, 0}, {0, 0}, {0, 0}}}, 0.2, 0.012, 0.03},
    };
    auto scene = [](double black, const std::array<AB, 3>& casts, int step) {
        std::vector<Lab> out;
        for (int i = 0; i < 5000; ++i) {
            const double L = black + (0.95 - black) * ((i * step) % 100) / 100.0, h = i * 0.37;
            const AB& grey = casts[L < 0.4 ? 0 : L < 0.7 ? 1 : 2];
            out.push_back(i % 10 < 6 ? Lab{L, grey[0], grey[1]} : Lab{L, 0.1 * std::cos(h), 0.1 * std::sin(h)});
        }
        return out;
    };
    for (const Case& c : cases) {
        const GradeMatch match(scene(0.08, {}, 1), scene(c.referenceBlack, c.casts, 37));
        ASSERT_FALSE(match.mono) << c.name;
        ASSERT_LT(match.sameScene, 0.1) << c.name;
        const double lifted = match.wantQ[3] - match.source.q[3];
        EXPECT_GE(lifted, c.least) << c.name;
        EXPECT_LE(lifted, c.most) << c.name;
    }
}

// A muted, warm scene whose graded copy washes every colour into one cool toning, a little of
// the photo's colour left in it: the mixer cannot turn warm into blue, so the match tones the
// photo as a black-and-white match does and comes near the copy.
TEST(GradeMatch, AGradedCopyWashedIntoOneToningIsMatchedAsAToning) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Lab> photo, copy;
    for (int i = 0; i < 4000; ++i) {
        const double L = 0.25 + 0.7 * u(random), h = 90 * u(random) * M_PI / 180, C = 0.03 + 0.04 * u(random);
        photo.push_back({L, C * std::cos(h), C * std::sin(h)});
        copy.push_back({L, -0.012 + 0.45 * C * std::cos(h), -0.035 + 0.45 * C * std::sin(h)});
    }
    const GradeMatch match(photo, copy);
    auto lin = [](const Lab& c) {
        const Vec3 l = CS::fromOKLab({c[0], c[1], c[2]});
        return test::Rgb{l[0], l[1], l[2]};
    };
    const auto out = GradeMatch::evaluate(photo, match.recipe, match.start());
    double unmatched = 0, matched = 0;
    for (std::size_t i = 0; i < photo.size(); ++i) {
        unmatched += test::deltaE00(lin(photo[i]), lin(copy[i])) / double(photo.size());
        matched += test::deltaE00(lin(out[i]), lin(copy[i])) / double(photo.size());
    }
    std::printf("washed into a toning, mean dE00 to the copy: unmatched %.2f, matched %.2f\n", unmatched, matched);
    EXPECT_FALSE(GradeMatch::monochrome(copy, GradeMatch::Analysis(copy)));
    EXPECT_TRUE(match.mono);
    EXPECT_LT(matched, 0.4 * unmatched);
}

TEST(GradeMatch, TamingKeepsEverySlopeWithinBounds) {
    const auto t = GradeMatch::tame({{0, 0}, {0.1, 0.5}, {0.2, 0.51}, {0.6, 0.52}, {1, 1}});
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        const double slope = (t[i + 1].y - t[i].y) / (t[i + 1].x - t[i].x);
        EXPECT_LE(slope, GradeMatch::maximumSlope + 1e-5);
        EXPECT_GE(slope, GradeMatch::minimumSlope - 1e-5);
        EXPECT_GE(t[i].y, 0);
        EXPECT_LE(t[i].y, 1);
    }
}

// A landscape of `width` × 40 pixels row by row: a blue sky fading into warm dark ground,
// with texture of its own drawn from `seed` (3 × 3-pixel patches, as leaves or rocks).
std::vector<Vec3> landscape(unsigned seed, std::size_t width) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-0.08, 0.08);
    std::vector<double> patch((width / 3 + 1) * 14);
    for (double& p : patch) p = u(random);
    std::vector<Vec3> out;
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const double v = std::clamp(0.85 - 0.65 * double(y) / 39 + patch[y / 3 * (width / 3 + 1) + x / 3], 0.0, 1.0);
            out.push_back(y < 20 ? Vec3{0.55 * v, 0.75 * v, v} : Vec3{v, 0.7 * v, 0.45 * v});
        }
    return out;
}

// A film grain of its own on every pixel.
std::vector<Vec3> grained(std::vector<Vec3> encoded, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> g(0, 0.04);
    for (Vec3& e : encoded) {
        const double d = g(random);
        for (int c = 0; c < 3; ++c) e[c] = std::clamp(e[c] + d, 0.0, 1.0);
    }
    return encoded;
}

// A graded copy of the photo is its own scene; another photo laid out alike (sky above, ground
// below) ranks its tones alike but is not, and the match then takes none of what only the same
// scene says (its colour families' turns).
TEST(GradeMatch, AnotherSceneLaidOutAlikeIsNoGradedCopy) {
    constexpr std::size_t width = 60;
    const auto photo = landscape(1, width);
    EditSettings grade;
    grade.curve.master = {{0, 0.06}, {0.5, 0.56}, {1, 0.96}};
    grade.gradeMidtones = {60, 25};
    grade.saturation = -15;
    struct Case {
        const char* name;
        std::vector<Vec3> reference;
        bool same;
    } cases[] = {
        {"the photo graded", graded(photo, grade), true},
        {"the photo graded, with a grain", grained(graded(photo, grade), 5), true},
        {"the photo as it is", photo, true},
        {"another landscape graded", graded(landscape(2, width), grade), false},
        {"another landscape", landscape(3, width), false},
    };
    for (const Case& c : cases) {
        const GradeMatch match(labs(photo), labs(c.reference), false, width);
        std::size_t turned = 0;
        for (const auto& h : match.wantHue) turned += h.has_value();
        if (c.same) {
            EXPECT_GT(match.sameScene, 0.9) << c.name;
            EXPECT_GT(turned, 0u) << c.name;
        } else {
            EXPECT_LT(match.sameScene, 0.1) << c.name;
            EXPECT_EQ(turned, 0u) << c.name << ": a family turned from another scene";
        }
        // In no known order only the tones' ranks are read.
        EXPECT_EQ(GradeMatch::sameSceneOf(labs(photo), labs(c.reference)) > 0.9, true) << c.name;
    }
}

// A photo graded by a known edit is matched back: the fitted recipe brings the photo's
// colours near the graded ones, and the match's score rises well above the unmatched one.
TEST(GradeMatch, APhotoIsMatchedBackToItsGradedSelf) {
    const auto photo = scene(7);
    EditSettings grade;
    grade.curve.master = {{0, 0.08}, {0.5, 0.55}, {1, 0.95}};  // lifted blacks, softer whites
    grade.gradeMidtones = {60, 25};                             // warm midtones
    grade.saturation = -15;
    const auto reference = graded(photo, grade);
    const GradeMatch match(labs(photo), labs(reference));
    const auto before = GradeMatch::resemblance(match.source, match.reference);
    const auto after = match.score({1, 1, 1}, {});
    EditSettings fitted;
    match.recipe.apply(fitted, {1, 1, 1});
    const auto out = graded(photo, fitted);
    double unmatched = 0, matched = 0;
    for (std::size_t i = 0; i < photo.size(); ++i) {
        auto lin = [](const Vec3& e) { return test::Rgb{decode(e[0]), decode(e[1]), decode(e[2])}; };
        unmatched += test::deltaE00(lin(photo[i]), lin(reference[i])) / double(photo.size());
        matched += test::deltaE00(lin(out[i]), lin(reference[i])) / double(photo.size());
    }
    std::printf("grade match, mean dE00 to the reference: unmatched %.2f, matched %.2f; score %.0f -> %.0f\n", unmatched,
                matched, before.overall, after.overall);
    EXPECT_LT(matched, 0.5 * unmatched);
    EXPECT_LT(matched, 4.0);
    EXPECT_GT(after.overall, 80);
    // The fitted controls stay within what an edit would use.
    for (const auto& w : match.recipe.wheels) EXPECT_LE(w.sat, 30);
    for (const auto& b : match.recipe.mixer) {
        EXPECT_LE(std::abs(b.hue), 40);
        EXPECT_LE(std::abs(b.sat), 50);
    }
    EXPECT_GE(match.recipe.saturation, -20);
    EXPECT_LE(match.recipe.saturation, 25);
}

// A photo matched to itself, as read from its own file, a lossless copy or a JPEG made again
// from it, is left as it is within the file's noise: no cast in its greys, no curve, no colour
// family moved. A warm photo's near-grey peak lies off grey (coffee's brown table, a cat's
// fur); read one way in the photo and another in the reference, it became a cast.
TEST(GradeMatch, APhotoMatchedToItselfIsLeftAsItIs) {
    const std::filesystem::path fixtures = std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision";
    const k58::test::TempDir dir;
    auto samples = [](const std::filesystem::path& file, int* width) {
        std::vector<Lab> out;
        for (const auto& c : Offscreen::labSamples(readImage(file), width)) out.push_back(c);
        return out;
    };
    auto copied = [&](const std::filesystem::path& file, ImageFormat format) {
        WriteOptions options;
        options.format = format;
        options.quality = 0.85;
        const auto to = dir.path() / (file.stem().string() + (format == ImageFormat::png ? ".png" : ".jpg"));
        writeImage(readImage(file), to, options);
        return to;
    };
    auto lin = [](const Lab& c) {
        const Vec3 l = CS::fromOKLab({c[0], c[1], c[2]});
        return test::Rgb{l[0], l[1], l[2]};
    };
    for (const char* name : {"coffee.jpg", "chelsea.jpg", "astronaut.jpg"}) {
        const auto file = fixtures / name;
        int width = 0;
        const auto photo = samples(file, &width);
        ASSERT_FALSE(photo.empty()) << name;
        struct Case {
            std::string what;
            std::filesystem::path reference;
            bool lossy;
            bool exact;  // the same pixels, or within a file's rounding of them
        };
        for (const Case& c : {Case{"itself", file, true, true},
                              Case{"a lossless copy", copied(file, ImageFormat::png), false, true},
                              Case{"a JPEG made again", copied(file, ImageFormat::jpeg), true, false}}) {
            int refWidth = 0;
            const auto reference = samples(c.reference, &refWidth);
            const GradeMatch match(photo, reference, c.lossy, std::size_t(refWidth));
            const std::string what = std::string(name) + " matched to " + c.what;
            EXPECT_GT(match.sameScene, 0.9) << what;
            EXPECT_FALSE(match.mono) << what;
            const auto out = GradeMatch::evaluate(photo, match.recipe, match.start());
            const auto unmatched = GradeMatch::evaluate(photo, GradeMatch::Recipe{}, match.start());
            double moved = 0, copy = 0;  // mean dE00 the match moves the photo; the copy lies off it
            std::array<double, 3> shift{};
            for (std::size_t i = 0; i < photo.size(); ++i) {
                moved += test::deltaE00(lin(out[i]), lin(unmatched[i])) / double(photo.size());
                copy += test::deltaE00(lin(reference[i]), lin(photo[i])) / double(photo.size());
                for (int k = 0; k < 3; ++k) shift[k] += (out[i][k] - unmatched[i][k]) / double(photo.size());
            }
            std::printf("%s: moved dE00 %.3f (the copy lies %.3f off), mean shift L %+.4f a %+.4f b %+.4f\n", what.c_str(),
                        moved, copy, shift[0], shift[1], shift[2]);
            // A JPEG made again moves colours of its own (its chroma bleeds into neighbouring
            // greys), which the match may follow as far as the copy's mean lies off.
            EXPECT_LT(moved, c.exact ? 0.02 : 0.35) << what;
            EXPECT_LT(std::hypot(shift[1], shift[2]), c.exact ? 0.0002 : 0.0015) << what << ": a cast";
            EXPECT_LT(std::abs(shift[0]), c.exact ? 0.0002 : 0.003) << what;
            for (const auto& w : match.recipe.wheels) EXPECT_LT(w.sat, c.exact ? 0.5 : 6) << what;
            for (const Point& p : match.recipe.curve) EXPECT_NEAR(p.y, p.x, c.exact ? 0.002 : 0.006) << what << " at " << p.x;
            if (!c.exact) continue;
            for (const auto& b : match.recipe.mixer) EXPECT_LT(std::abs(b.hue) + std::abs(b.sat), 1) << what;
            EXPECT_LT(std::abs(match.recipe.saturation), 0.5) << what;
        }
    }
}

TEST(GradeMatchBench, SteepestSegment) {
    struct Case {
        std::vector<Point> points;
        double steepest;
    } cases[] = {
        {{}, 1},
        {{{0.5, 0.5}}, 1},
        {{{0, 0}, {0.5, 0.25}, {1, 1}}, 1.5},
        {{{0, 1}, {1, 0}}, -1},
        {{{0.3, 0.2}, {0.3, 0.4}}, 0.2 / 0.000001},  // no width: the least width stands in
    };
    for (const auto& c : cases) EXPECT_NEAR(GradeMatch::steepest(c.points), c.steepest, 1e-9) << c.points.size();
}

TEST(GradeMatchBench, AFolderWithoutTwoPhotosAndASharedLookGivesNoRows) {
    const k58::test::TempDir dir;
    const Engine engine;
    EXPECT_TRUE(GradeMatch::benchmark(dir.path() / "missing", engine).empty());
    for (const char* name : {"a-original.jpg", "a-warm.jpg", "b-original.jpg", "b-cool.jpg", "notes.txt"})
        std::ofstream(dir.path() / name) << "x";
    EXPECT_TRUE(GradeMatch::benchmark(dir.path(), engine).empty()) << "no look both photos have";
    std::ofstream(dir.path() / "b-warm.jpg") << "x";
    EXPECT_TRUE(GradeMatch::benchmark(dir.path(), engine).empty()) << "files that don't decode give no samples";
}

namespace {

// "NAME-original.jpg" (a sweep of hues across, tones down) and its grading "NAME-LOOK.jpg",
// the look a warm cast with the shadows lifted.
void writeGradedPhoto(const std::filesystem::path& dir, const std::string& name, const std::string& look, double phase) {
    const int w = 48, h = 32;
    auto write = [&](const std::string& file, bool graded) {
        std::vector<float> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double t = 0.08 + 0.84 * y / (h - 1.0), hue = 6.2832 * (x / double(w) + phase);
                double c[3] = {t * (1 + 0.35 * std::cos(hue)), t * (1 + 0.35 * std::cos(hue - 2.094)),
                               t * (1 + 0.35 * std::cos(hue + 2.094))};
                if (graded) c[0] = 0.1 + 0.9 * c[0] * 1.08, c[1] = 0.08 + 0.92 * c[1], c[2] = 0.05 + 0.8 * c[2];
                for (double v : c) rgba.push_back(float(std::clamp(v, 0.0, 1.0)));
                rgba.push_back(1);
            }
        WriteOptions options;
        options.format = ImageFormat::jpeg;
        options.quality = 0.95;
        writeImage(Image::fromPixels(Extent{w, h}, std::move(rgba)), dir / file, options);
    };
    write(name + "-original.jpg", false);
    write(name + "-" + look + ".jpg", true);
}

struct ScopedEnv {
    explicit ScopedEnv(const char* n) : name(n) { setenv(n, "", 1); }
    ~ScopedEnv() { unsetenv(name); }
    const char* name;
};

}  // namespace

// The two diagnostics print, in order, the best twelve of the strengths grid and thirteen
// lines after each row, and change neither the rows nor the tuning shares.
TEST(GradeMatchBench, TheGridAndTheDiagnosticsPrintWithoutChangingTheRows) {
    const k58::test::TempDir dir;
    const Engine engine;
    writeGradedPhoto(dir.path(), "a", "warm", 0);
    writeGradedPhoto(dir.path(), "b", "warm", 0.3);
    std::vector<std::string> quiet, told;
    const auto plain = GradeMatch::benchmark(dir.path(), engine, [&](const std::string& l) { quiet.push_back(l); });
    std::vector<GradeMatch::BenchRow> diagnosed;
    {
        ScopedEnv grid("QUILLFERN_MATCH_GRID"), debug("QUILLFERN_MATCH_DEBUG");
        diagnosed = GradeMatch::benchmark(dir.path(), engine, [&](const std::string& l) { told.push_back(l); });
    }
    EXPECT_TRUE(quiet.empty());
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(diagnosed.size(), 2u);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(diagnosed[i].name, plain[i].name);
        EXPECT_EQ(diagnosed[i].now, plain[i].now);
        EXPECT_EQ(diagnosed[i].old, plain[i].old);
        EXPECT_EQ(diagnosed[i].recipe, plain[i].recipe);
    }
    EXPECT_EQ(GradeMatch::castShare, 1.0);
    EXPECT_EQ(GradeMatch::hueShare, 0.6);
    EXPECT_EQ(GradeMatch::chromaShare, 0.7);
    EXPECT_EQ(GradeMatch::saturationShare, 0.5);

    ASSERT_EQ(told.size(), 12u + 2 * 18u);
    double last = -1;
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string& l = told[i];
        ASSERT_EQ(l.rfind("  grid strengths tone ", 0), 0u) << l;
        const auto arrow = l.find("\u2192 ");
        ASSERT_NE(arrow, std::string::npos) << l;
        const double mean = std::stod(l.substr(arrow + 4));
        EXPECT_GE(mean, last) << "best first: " << l;
        last = mean;
        EXPECT_NE(l.find(" (worst vs unmatched "), std::string::npos) << l;
    }
    const std::vector<std::string> starts{
        "    RECIPE %s: wheels [\"", "    RECIPE curve [\"", "    SCORE %t off    overall ", "    SCORE %t start  overall ",
        "    SCORE %t full   overall ", "    SCORE %t tone   overall ", "    SCORE %t colour overall ",
        "    SCORE %t sat    overall ", "    tone ", "    q photo ", "    neutral photo (", "    chroma photo ",
        "    ORACLE neutral want [\"(", "    ORACLE hue    photo ", "    ORACLE chroma photo ", "    ORACLE weight photo ",
        "    ORACLE recipe wheels [\"", "    ORACLE curve [\""};
    const std::pair<std::string, std::string> cases[] = {{"a \u2190 b warm", "a\u2190b warm"}, {"b \u2190 a warm", "b\u2190a warm"}};
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < starts.size(); ++i) {
            std::string start = starts[i];
            if (auto at = start.find("%s"); at != std::string::npos) start.replace(at, 2, cases[c].first);
            if (auto at = start.find("%t"); at != std::string::npos) start.replace(at, 2, cases[c].second);
            const std::string& l = told[12 + c * starts.size() + i];
            EXPECT_EQ(l.rfind(start, 0), 0u) << l;
        }
    const std::string& q = told[12 + 9];
    EXPECT_EQ(std::count(q.begin(), q.end(), '\n'), 3) << "four lines in one print";
    EXPECT_NE(q.find("\n    q ref   "), std::string::npos);
    EXPECT_NE(q.find("\n    want    "), std::string::npos);
    const std::string& hue = told[12 + 13];
    EXPECT_NE(hue.find("\n                  want "), std::string::npos);
    EXPECT_NE(hue.find("\n                  truth"), std::string::npos);
}

// The grid takes every case, also those whose files give no samples: it prints its lines
// with means that are not numbers.
TEST(GradeMatchBench, TheGridPrintsOverCasesWithoutSamples) {
    const k58::test::TempDir dir;
    const Engine engine;
    for (const char* name : {"a-original.jpg", "a-warm.jpg", "b-original.jpg", "b-warm.jpg"}) std::ofstream(dir.path() / name) << "x";
    std::vector<std::string> told;
    ScopedEnv grid("QUILLFERN_MATCH_GRID");
    EXPECT_TRUE(GradeMatch::benchmark(dir.path(), engine, [&](const std::string& l) { told.push_back(l); }).empty());
    ASSERT_EQ(told.size(), 12u);
    EXPECT_NE(told[0].find("\u2192 nan (worst vs unmatched +0.00)"), std::string::npos) << told[0];
}
}  // namespace grade_match_test
