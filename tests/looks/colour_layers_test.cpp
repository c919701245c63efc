#include "looks/colour_shift.h"
#include "looks/mono_mix.h"

#include "platform/json_read.h"
#include "support/oklab_checks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

using namespace k58;
using nlohmann::json;

namespace colour_layers_test {
namespace {

using test::labOf;
using test::chromaOf;
double hueOf(const Vec3& encoded) {
    auto lab = labOf(encoded);
    double h = std::atan2(lab[2], lab[1]) * 180 / std::numbers::pi;
    return h < 0 ? h + 360 : h;
}
// An encoded colour of the given OKLCh values (not clamped).
Vec3 fromLCh(double L, double C, double h) {
    double r = h * std::numbers::pi / 180;
    return CS::toEncoded(CS::fromOKLab({L, C * std::cos(r), C * std::sin(r)}));
}
void expectNear(const Vec3& a, const Vec3& b, double tol, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

}  // namespace

TEST(ColourShift, MovesHueChromaAndLightness) {
    const Vec3 orange{0.85, 0.5, 0.25}, grey{0.5, 0.5, 0.5};
    expectNear(ColourShift{}.apply(orange), orange, 1e-9, "zero shift");
    EXPECT_TRUE(ColourShift{}.isNeutral());
    for (double sat : {-100.0, -150.0}) EXPECT_NEAR(chromaOf(ColourShift{0, sat, 0}.apply(orange)), 0, 1e-7) << sat;
    auto turnedGrey = ColourShift{180, 0, 0}.apply(grey);
    EXPECT_NEAR(chromaOf(turnedGrey), 0, 1e-7);
    expectNear(ColourShift{0, 0, 100}.apply({1, 1, 1}), {1, 1, 1}, 1e-6, "white stays white");
    auto midGrey = fromLCh(0.5, 0, 0);
    EXPECT_NEAR(labOf(ColourShift{0, 0, 100}.apply(midGrey))[0], 0.75, 1e-9);
    EXPECT_NEAR(hueOf(ColourShift{40, 0, 0}.apply(orange)), std::fmod(hueOf(orange) + 40, 360), 1e-6);
}

TEST(ColourShift, OutOfRangeInputIsClampedAndAddedBack) {
    ColourShift s{0, -100, 0};
    Vec3 in{1.2, 0.5, -0.1};
    auto out = s.apply(in);
    auto clampedOut = s.apply({1.0, 0.5, 0.0});
    EXPECT_NEAR(out[0], clampedOut[0] + 0.2, 1e-12);
    EXPECT_NEAR(out[1], clampedOut[1], 1e-12);
    EXPECT_NEAR(out[2], clampedOut[2] - 0.1, 1e-12);
}

TEST(ColourCurves, CatmullRomValues) {
    EXPECT_DOUBLE_EQ(ColourCurves::value({10, 20}, 0.25, false), 12.03125);
    EXPECT_EQ(ColourCurves::value({}, 0.3, false), 0);
    EXPECT_EQ(ColourCurves::value({7}, 0.3, true), 7);
    std::vector<double> twelve(12, 0.0);
    twelve[0] = 5;
    twelve[1] = 20;
    twelve[4] = -8;
    EXPECT_DOUBLE_EQ(ColourCurves::value(twelve, 1.25, true), ColourCurves::value(twelve, 0.25, true));
    EXPECT_DOUBLE_EQ(ColourCurves::value(twelve, 1.0, true), 5);
    EXPECT_DOUBLE_EQ(ColourCurves::value(twelve, -0.75, true), ColourCurves::value(twelve, 0.25, true));
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(ColourCurves::value(twelve, k / 12.0, true), twelve[k], 1e-12) << k;
    // Non-finite positions never index outside the values.
    EXPECT_TRUE(std::isfinite(ColourCurves::value(twelve, std::nan(""), true)));
    EXPECT_TRUE(std::isfinite(ColourCurves::value(twelve, INFINITY, false)));
}

TEST(ColourCurves, HueCurveTurnsOnlyItsHues) {
    ColourCurves curves;
    curves.hueHue[1] = 20;  // hue 30
    EXPECT_FALSE(curves.isNeutral());
    EXPECT_NEAR(hueOf(curves.apply(fromLCh(0.6, 0.1, 30))), 50, 1e-6);
    EXPECT_NEAR(hueOf(curves.apply(fromLCh(0.6, 0.1, 60))), 60, 1e-6);
    EXPECT_NEAR(hueOf(curves.apply(fromLCh(0.6, 0.1, 0.001))), 0.001, 1e-3);
    double least = 0, at = 0;
    for (double h = 0; h < 360; h += 0.5) {
        double v = ColourCurves::value(curves.hueHue, h / 360, true);
        if (v < least) least = v, at = h;
    }
    EXPECT_NEAR(least, -1.48, 0.01);
    EXPECT_TRUE(std::fabs(at - 70) < 1 || std::fabs(at - 350) < 1) << at;
}

TEST(ColourCurves, SaturationCurves) {
    const Vec3 grey{0.4, 0.4, 0.4};
    ColourCurves hueSat;
    hueSat.hueSat.assign(12, -100);
    EXPECT_NEAR(chromaOf(hueSat.apply(fromLCh(0.6, 0.05, 120))), 0, 1e-6);
    double faded = chromaOf(hueSat.apply(fromLCh(0.6, 0.02, 120)));
    EXPECT_GT(faded, 0.001);
    EXPECT_LT(faded, 0.02);
    EXPECT_NEAR(chromaOf(hueSat.apply(grey)), 0, 1e-7);

    ColourCurves lumSat;
    lumSat.lumSat.assign(8, -100);
    EXPECT_NEAR(chromaOf(lumSat.apply({0.9, 0.1, 0.2})), 0, 1e-6);
    ColourCurves empty;
    empty.lumSat.clear();
    EXPECT_TRUE(empty.isNeutral());
}

TEST(ColourLayers, StrictJson) {
    ColourCurves c;
    c.hueLum[3] = 12;
    c.lumSat = {1, 2, 3};
    EXPECT_EQ(fromJson(toJson(c), static_cast<ColourCurves*>(nullptr)), c);
    ColourShift s{10, -20, 5};
    EXPECT_EQ(fromJson(toJson(s), static_cast<ColourShift*>(nullptr)), s);
    json missing = toJson(c);
    missing.erase("lumSat");
    EXPECT_THROW(fromJson(missing, static_cast<ColourCurves*>(nullptr)), jsonread::JsonDecodeError);
    EXPECT_THROW(fromJson(json{{"hue", 1}, {"saturation", 2}}, static_cast<ColourShift*>(nullptr)),
                 jsonread::JsonDecodeError);
    EXPECT_STREQ(ColourCurves::title(ColourCurves::Curve::hueHue), "Hue → Hue");
    EXPECT_STREQ(ColourCurves::title(ColourCurves::Curve::lumSat), "Brightness → Saturation");
}

TEST(MonoMix, ZeroWeightsGiveTheGreyOfLightness) {
    MonoMix mix;
    EXPECT_EQ(mix.filter(), MonoMix::Filter::none);
    auto red = mix.apply({1, 0, 0});
    EXPECT_EQ(red[0], red[1]);
    EXPECT_EQ(red[1], red[2]);
    EXPECT_NEAR(labOf(red)[0], 0.628, 1e-3);
    expectNear(mix.apply({1, 1, 1}), {1, 1, 1}, 1e-6, "white");
    expectNear(mix.apply({0, 0, 0}), {0, 0, 0}, 1e-12, "black");
    MonoMix red45;
    red45.mix = MonoMix::preset(MonoMix::Filter::red);
    expectNear(red45.apply({0.3, 0.3, 0.3}), {0.3, 0.3, 0.3}, 1e-6, "greys are not moved");
}

TEST(MonoMix, BandWeightsEaseAroundTheCircle) {
    MonoMix m;
    m.mix = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_DOUBLE_EQ(m.amountAtHue(25), 1);
    EXPECT_DOUBLE_EQ(m.amountAtHue(255), 6);
    const double s = 0.625 * 0.625 * (3 - 2 * 0.625);
    EXPECT_NEAR(m.amountAtHue(10), 8 + s * (1 - 8), 1e-12);
    EXPECT_NEAR(m.amountAtHue(0), m.amountAtHue(360), 1e-12);
}

TEST(MonoMix, FilterMovesLightnessByChroma) {
    MonoMix m;
    m.mix = MonoMix::preset(MonoMix::Filter::red);
    EXPECT_EQ(m.filter(), MonoMix::Filter::red);
    auto grey = m.apply(fromLCh(0.5, 0.16, 25));
    EXPECT_NEAR(labOf(grey)[0], 0.5 + 1.25 * 0.45 * 0.22, 1e-6);
    m.mix[3] += 1;
    EXPECT_EQ(m.filter(), std::nullopt);

    MonoMix dark;
    dark.mix.assign(8, -100);
    EXPECT_EQ(dark.apply(fromLCh(0.05, 0.15, 140)), (Vec3{0, 0, 0}));
    EXPECT_STREQ(MonoMix::title(MonoMix::Filter::none), "No Filter");
    EXPECT_STREQ(MonoMix::names[7], "Magenta");
}

TEST(MonoMix, ReaderAlwaysGivesEightWeights) {
    auto read = [](const json& j) { return fromJson(j, static_cast<MonoMix*>(nullptr)).mix; };
    EXPECT_EQ(read(json{{"mix", {10, 20}}}), std::vector<double>(8, 0.0));
    EXPECT_EQ(read(json::object()), std::vector<double>(8, 0.0));
    EXPECT_EQ(read(json{{"mix", "loud"}}), std::vector<double>(8, 0.0));
    EXPECT_EQ(read(json{{"mix", {1, 2, 3, 4, 5, 6, 7, 8}}}), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_THROW(read(json::array()), jsonread::JsonDecodeError);
}
}  // namespace colour_layers_test
