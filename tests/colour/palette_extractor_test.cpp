/*
 * Checks the grouping of Lab colours into at most a requested number of families, each with a mean
 * colour, a share and a spread. The cases build inputs from repeated colours or from lightness,
 * chroma and hue, and compare the families that come back. They fix the lower limits on input and
 * share, the starting sample, the thinning of large inputs, the order by share and the handling of
 * hue as an angle.
 */
#include "colour/palette_extractor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace k58 {
namespace palette_extractor_test {
namespace {

std::vector<Vec3> repeated(const Vec3& c, std::size_t count) { return std::vector<Vec3>(count, c); }

// Centres are means of their members, so equal to a repeated colour up to summation rounding.
void expectNear(const Vec3& got, const Vec3& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

// Takes the hue in degrees and returns Lab: chroma 0.1 at hue 90 gives a = 0 and b = 0.1, up to
// rounding.
Vec3 fromLCh(double l, double c, double h) {
    const double r = h * 3.14159265358979323846 / 180;
    return {l, c * std::cos(r), c * std::sin(r)};
}

TEST(PaletteExtractor, NeedsFourColoursPerFamily) {
    // Six families need 6 × 4 = 24 colours; 23 give an empty palette rather than fewer families.
    EXPECT_TRUE(PaletteExtractor::extract(repeated({0.5, 0.1, 0}, 23), 6).empty());
    EXPECT_EQ(PaletteExtractor::extract(repeated({0.5, 0.1, 0}, 24), 6).size(), 1u);
    EXPECT_TRUE(PaletteExtractor::extract({}, 6).empty());
    EXPECT_TRUE(PaletteExtractor::extract(repeated({0.5, 0.1, 0}, 24), 0).empty());
}

TEST(PaletteExtractor, IdenticalColoursMakeOneFamily) {
    const Vec3 c = {0.6, 0.05, -0.08};
    const auto palette = PaletteExtractor::extract(repeated(c, 24), 6);
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(palette[0].id, 0);
    EXPECT_EQ(palette[0].share, 1.0);
    expectNear(palette[0].lab, c);
    expectNear(palette[0].spread, {0, 0, 0});
    EXPECT_NEAR(palette[0].lch[1], std::hypot(0.05, 0.08), 1e-15);
    // atan2 gives about -58° here, so 360 is added to reach the expected 302° within 0…360.
    EXPECT_NEAR(palette[0].lch[2], 360 + std::atan2(-0.08, 0.05) * 180 / 3.14159265358979323846, 1e-12);
}

TEST(PaletteExtractor, TwoColoursStartFromTheMiddleSample) {
    const Vec3 first = {0.3, 0.1, 0.0}, second = {0.8, -0.1, 0.1};
    std::vector<Vec3> colours = repeated(second, 12);
    colours.insert(colours.end(), 12, first);  // sample 12 (the middle) is `first`
    const auto palette = PaletteExtractor::extract(colours, 6);
    ASSERT_EQ(palette.size(), 2u);
    // Both shares are 0.5, so sorting by share cannot decide the order; the family started from
    // the middle sample has to come first.
    expectNear(palette[0].lab, first);
    expectNear(palette[1].lab, second);
    EXPECT_EQ(palette[0].share, 0.5);
    EXPECT_EQ(palette[1].share, 0.5);
    EXPECT_EQ(palette[1].id, 1);
}

TEST(PaletteExtractor, SmallFamiliesAreDroppedAtOnePointFivePercent) {
    // 200 samples: 3 of a far colour is exactly 1.5 % and stays; 2 (1 %) is dropped.
    for (const auto& [outliers, kept] : {std::pair{3, true}, std::pair{2, false}}) {
        std::vector<Vec3> colours = repeated({0.5, 0.0, 0.1}, std::size_t(200 - outliers));
        colours.insert(colours.end(), std::size_t(outliers), Vec3{0.9, 0.2, -0.2});
        const auto palette = PaletteExtractor::extract(colours, 6);
        ASSERT_FALSE(palette.empty());
        EXPECT_EQ(palette.size(), kept ? 2u : 1u) << outliers;
        EXPECT_GT(palette[0].share, 0.9);
    }
}

// Five groups 72° apart in hue, with lightness around 0.3 to 0.7 and chroma around 0.05 to 0.17,
// each spread a little by sines of the index. No random numbers are used, so equal counts give
// equal colours.
std::vector<Vec3> cloud(std::size_t count) {
    std::vector<Vec3> colours;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        const int family = static_cast<int>(i % 5);
        colours.push_back(fromLCh(0.3 + 0.1 * family + 0.02 * std::sin(t), 0.05 + 0.03 * family + 0.01 * std::cos(t * 1.7),
                                  family * 72.0 + 8 * std::sin(t * 0.3)));
    }
    return colours;
}

TEST(PaletteExtractor, SameInputSamePalette) {
    const std::vector<Vec3> colours = cloud(5000);
    const auto a = PaletteExtractor::extract(colours, 6);
    const auto b = PaletteExtractor::extract(colours, 6);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, std::int64_t(i));
        if (i > 0) {
            EXPECT_GE(a[i - 1].share, a[i].share);
        }
        EXPECT_GE(a[i].lch[2], 0.0);
        EXPECT_LT(a[i].lch[2], 360.0);
        total += a[i].share;
    }
    // Only an upper bound, which leaves room for dropped families; the margin is for rounding in
    // the sum.
    EXPECT_LE(total, 1.0 + 1e-12);
}

TEST(PaletteExtractor, LargeInputsAreSampled) {
    // 12000 colours: every second one is used, so a colour only at odd indices never shows.
    std::vector<Vec3> colours;
    for (int i = 0; i < 12000; ++i) colours.push_back(i % 2 ? Vec3{0.9, 0.2, 0.2} : Vec3{0.4, -0.05, 0.0});
    auto palette = PaletteExtractor::extract(colours, 6);
    ASSERT_EQ(palette.size(), 1u);
    expectNear(palette[0].lab, {0.4, -0.05, 0.0});
    // 11999 colours are all used.
    colours.pop_back();
    palette = PaletteExtractor::extract(colours, 6);
    // Without thinning, the 5999 colours at odd indices show up beside the 6000 at even ones,
    // hence two families.
    EXPECT_EQ(palette.size(), 2u);
}

TEST(PaletteExtractor, HueSpreadWeighsChromaAndWrapsAround) {
    // Near-grey members with hues all over the place: their hue spread stays small.
    std::vector<Vec3> greys;
    // Steps of 47° scatter the hues round the circle; an unweighted hue spread would be far above
    // 15°.
    for (int i = 0; i < 60; ++i) greys.push_back(fromLCh(0.5, 0.004, i * 47.0));
    const auto grey = PaletteExtractor::extract(greys, 1);
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_LT(grey[0].spread[2], 15.0);

    // Members at 350° and 30° around a centre near 10° are each 20° away, not 340°.
    std::vector<Vec3> reds = repeated(fromLCh(0.6, 0.15, 350), 20);
    reds.insert(reds.end(), 20, fromLCh(0.6, 0.15, 30));
    const auto red = PaletteExtractor::extract(reds, 1);
    ASSERT_EQ(red.size(), 1u);
    // 350° counts as -10°, so the middle is (-10 + 30) / 2 = 10°; averaging the raw angles would
    // give 190°.
    EXPECT_NEAR(red[0].lch[2], 10.0, 1e-9);
    EXPECT_NEAR(red[0].spread[2], 20.0, 1e-9);
}

}  // namespace
}  // namespace palette_extractor_test
}  // namespace k58
