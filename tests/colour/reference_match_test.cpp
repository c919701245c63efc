// Matching to a reference photo: pins between the nearest colour families, a tone curve
// between lightness quantiles, and the reference's thinned cloud.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "colour/reference_match.h"
#include "colour/volume_projection.h"

using namespace k58;

namespace {

// A few OKLCh colours, `counts` of each, each its own family (scattered a little when asked).
std::vector<Vec3> families(const std::vector<Vec3>& centres, const std::vector<int>& counts, unsigned seed = 1,
                           double scatter = 0) {
    // A fixed seed makes the samples the same on each run, so the tolerances below can't fail by
    // chance now and then.
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, scatter);
    std::vector<Vec3> out;
    for (std::size_t k = 0; k < centres.size(); ++k)
        for (int i = 0; i < counts[k]; ++i) {
            Vec3 c = volumeLab(centres[k]);
            // Scatter is at full size in lightness and at 0.3 of it on the other two axes: 0.05
            // gives deviations of 0.05 and 0.015, which spreads the tones while each family keeps
            // its colour.
            out.push_back({c[0] + n(rng), c[1] + n(rng) * 0.3, c[2] + n(rng) * 0.3});
        }
    return out;
}

}  // namespace

TEST(ReferenceMatch, TheSamePictureNeedsNothing) {
    const auto s = families({{0.4, 0.1, 40}, {0.7, 0.08, 220}}, {800, 800});
    const auto r = ReferenceMatch::make(s, s, nullptr, 0.75);
    EXPECT_TRUE(r.pins.empty());
    EXPECT_FALSE(r.curve);
}

TEST(ReferenceMatch, FamiliesMoveTowardsTheNearestReferenceFamily) {
    const auto s = families({{0.5, 0.1, 40}, {0.7, 0.08, 220}}, {800, 800});
    const auto ref = families({{0.55, 0.14, 60}, {0.7, 0.08, 220}}, {800, 800}, 2);
    const auto r = ReferenceMatch::make(s, ref, nullptr, 0.75);
    // The second family is the same in both pictures, so only the first needs a pin.
    ASSERT_EQ(r.pins.size(), 1u);
    const ColorPin& p = r.pins[0];
    EXPECT_EQ(p.name, "Match 1");
    // Strength 0.75 scales each difference: hue 60 − 40 = 20° gives 15°, chroma 0.04 gives 0.03.
    // Lightness is damped by a further 0.6, so 0.05 gives 0.0225.
    EXPECT_NEAR(p.dH, 0.75 * 20, 2);
    EXPECT_NEAR(p.dC, 0.75 * 0.04, 0.01);
    EXPECT_NEAR(p.dL, 0.6 * 0.75 * 0.05, 0.01);
    EXPECT_GE(p.hueWidth, 14);
    EXPECT_LE(p.lightWidth, 0.45);
    EXPECT_TRUE(ReferenceMatch::isMatchPin(p));
    // Only the name differs in this copy, so a pin stops counting as a match pin once it is
    // renamed.
    ColorPin renamed = p;
    renamed.name = "Skin";
    EXPECT_FALSE(ReferenceMatch::isMatchPin(renamed));
}

TEST(ReferenceMatch, HueAcrossZeroAndNearGreysDoNotTurn) {
    // 350° against 10°: a difference of 20° the short way, not 340°.
    const auto r = ReferenceMatch::make(families({{0.6, 0.1, 350}}, {1000}), families({{0.6, 0.1, 10}}, {1000}, 3),
                                        nullptr, 1);
    ASSERT_EQ(r.pins.size(), 1u);
    EXPECT_NEAR(r.pins[0].dH, 20, 3);
    // Two near greys: no hue move however far apart their hues are.
    const auto g = ReferenceMatch::make(families({{0.6, 0.02, 40}}, {1000}), families({{0.6, 0.02, 200}}, {1000}, 4),
                                        nullptr, 1);
    // The zero is exact, with no tolerance. The loop also passes when no pin is made at all.
    for (const ColorPin& p : g.pins) EXPECT_EQ(p.dH, 0);
}

TEST(ReferenceMatch, ToneCurveFollowsTheQuantilesAndStaysMonotone) {
    const auto dark = families({{0.3, 0.05, 40}, {0.45, 0.05, 200}}, {800, 800}, 1, 0.05);
    const auto light = families({{0.6, 0.05, 40}, {0.75, 0.05, 200}}, {800, 800}, 5, 0.05);
    const auto r = ReferenceMatch::make(dark, light, nullptr, 0.75);
    ASSERT_TRUE(r.curve);
    const auto& c = *r.curve;
    EXPECT_EQ(c.front(), (Point{0, 0}));
    EXPECT_EQ(c.back(), (Point{1, 1}));
    // The loop covers inner points only, as the fixed ends (0, 0) and (1, 1) lie on the diagonal
    // and would fail the strict test of y against x.
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        EXPECT_GT(c[i].y, c[i].x);  // lifted towards the lighter reference
        EXPECT_GT(c[i].x, c[i - 1].x + 0.04);
        // The 1e-12 allows for rounding when a step is exactly 0.01.
        EXPECT_GE(c[i].y, c[i - 1].y + 0.01 - 1e-12);
        EXPECT_LE(c[i].y, 0.99);
        EXPECT_LT(c[i].x, 0.97);
    }
    EXPECT_FALSE(ReferenceMatch::make({}, light, nullptr, 0.75).curve);
}

TEST(ReferenceMatch, TheReferenceCloudIsThinned) {
    struct Case { std::size_t samples, kept; };
    // The counts fit a whole-number stride of samples / 9000, at least 1: 30000 keeps every third
    // (10000), 18000 every second (9000), while 12000 still has stride 1 and stays whole.
    for (const Case c : {Case{30000, 10000}, Case{12000, 12000}, Case{8999, 8999}, Case{18000, 9000}}) {
        const auto cloud = ReferenceMatch::cloud("ref.jpg", std::vector<Vec3>(c.samples, Vec3{0.5, 0, 0}));
        EXPECT_EQ(cloud.labs.size(), c.kept) << c.samples;
        EXPECT_EQ(cloud.rgb.size(), c.kept);
    }
    const auto white = ReferenceMatch::cloud("w", {{1, 0, 0}});
    EXPECT_EQ(white.name, "w");
    EXPECT_EQ(white.rgb[0], 0xFFFFFFFFu);
}
