/*
 * Checks the analysis that sorts Lab samples into eight hue families and gives each a weight, a
 * hue and a chroma. Several cases place samples at or between the centres from `bandHues`, so the
 * expected family follows from that table rather than from fixed angles. Families that gain no
 * sample stay at zero.
 */
#include "colour/palette.h"

#include "colour/color_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace k58 {
namespace palette_test {
namespace {

Vec3 fromLCh(double l, double c, double h) { return CS::lchToLab({l, c, h}); }

TEST(Palette, NothingColourfulGivesZeros) {
    const Palette zero;
    EXPECT_EQ(Palette::analyse({}), zero);
    // Chroma 0, 0.03 and 0.02 are all too close to grey to count, whatever the hue.
    EXPECT_EQ(Palette::analyse({{0.5, 0, 0}, fromLCh(0.4, 0.03, 120), fromLCh(0.9, 0.02, 250)}), zero);
}

TEST(Palette, OneColourAtAFamilyCentre) {
    for (int j = 0; j < 8; ++j) {
        const double centre = bandHues()[j];
        // Ten equal samples, so the family's hue and chroma must come back as put in and the
        // others must be exactly zero.
        const Palette p = Palette::analyse(std::vector<Vec3>(10, fromLCh(0.6, 0.12, centre)));
        for (int i = 0; i < 8; ++i) {
            if (i == j) {
                EXPECT_NEAR(p.weight[i], 1.0, 1e-12);
                EXPECT_NEAR(p.chroma[i], 0.12, 1e-12);
                EXPECT_NEAR(p.hue[i], centre, 1e-9);
            } else {
                EXPECT_EQ(p.weight[i], 0.0);
                EXPECT_EQ(p.hue[i], 0.0);
                EXPECT_EQ(p.chroma[i], 0.0);
            }
        }
    }
}

TEST(Palette, HalfWaySamplesJoinNeitherFamily) {
    // Yellow and green: their midpoint gives memberships of exactly 0.5 each.
    const auto& z = bandHues();
    const double mid = (z[2] + z[3]) / 2;
    const BandWeights e = bandWeights(mid);
    ASSERT_EQ(e[2], 0.5);
    ASSERT_EQ(e[3], 0.5);
    EXPECT_EQ(Palette::analyse({CS::lchToLab({0.6, 0.1, mid})}).weight, Palette{}.weight);
    // Either side of it, the nearer family takes the sample.
    const Palette before = Palette::analyse({fromLCh(0.6, 0.1, mid - 1)});
    const Palette after = Palette::analyse({fromLCh(0.6, 0.1, mid + 1)});
    EXPECT_GT(before.weight[2], 0.5);
    EXPECT_EQ(before.weight[3], 0.0);
    EXPECT_GT(after.weight[3], 0.5);
    EXPECT_EQ(after.weight[2], 0.0);
}

TEST(Palette, WeightsAreSharesOfAllSamples) {
    std::vector<Vec3> samples(90, Vec3{0.5, 0.0, 0.0});
    samples.insert(samples.end(), 10, fromLCh(0.6, 0.1, bandHues()[5]));
    const Palette p = Palette::analyse(samples);
    // 10 of 100 samples give 0.1; dividing by the colourful samples alone would give 1.
    EXPECT_NEAR(p.weight[5], 0.1, 1e-12);
    EXPECT_LT(std::accumulate(p.weight.begin(), p.weight.end(), 0.0), 0.2);
}

TEST(Palette, AnyDifferenceMakesPalettesUnequal) {
    const std::vector<Vec3> samples = {fromLCh(0.6, 0.1, 40), fromLCh(0.5, 0.2, 200)};
    const Palette a = Palette::analyse(samples);
    EXPECT_EQ(a, Palette::analyse(samples));
    Palette b = a;
    // Moves one value by the smallest representable step, so equality has to be exact, without a
    // tolerance.
    b.chroma[3] = std::nextafter(b.chroma[3], 1.0);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace palette_test
}  // namespace k58
