/*
 * Checks the CS colour maths against identities, closed formulas and bounds; the tests share
 * constants but no changing state. A list of encoded colours is made linear, sent through XYZ,
 * OKLab, OKLCh, Display P3 and Adobe RGB and back, and compared in encoded form. The matrices are
 * checked against their inverses and against white. Hue tint, black-body locus and white balance
 * gains are compared with formulas written out in the tests or with limits they must keep.
 * Tolerances range from exact equality to the precision of rounded constants.
 */
#include "colour/color_space.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace k58 {
namespace color_space_test {
namespace {

// EXPECT rather than ASSERT lets a failing channel be reported without hiding the others. A
// tolerance of 0 demands equal values.
void expectNear(const Vec3& got, const Vec3& want, double tol, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i;
}

// Encoded colours, including some outside 0…1 as they occur between stages.
const std::vector<Vec3> colours = {
    {0, 0, 0},       {1, 1, 1},        {0.5, 0.5, 0.5}, {1, 0, 0},          {0, 1, 0},
    {0, 0, 1},       {1, 1, 0},        {0, 1, 1},       {1, 0, 1},          {0.8, 0.55, 0.4},
    {0.02, 0.03, 0.01}, {0.25, 0.6, 0.9}, {1.3, -0.2, 0.5}, {-0.5, 0.2, 1.4}, {0.0404, 0.0031308, 0.9999},
};

TEST(ColorSpace, TransferCurveIsOddAndInvertible) {
    EXPECT_DOUBLE_EQ(CS::toLinear(-0.5), -CS::toLinear(0.5));
    EXPECT_DOUBLE_EQ(CS::toEncoded(-0.5), -CS::toEncoded(0.5));
    // The threshold itself belongs to the linear segment. The power segment gives a slightly
    // different number there, which this near-exact comparison would reject.
    EXPECT_DOUBLE_EQ(CS::toLinear(0.04045), 0.04045 / 12.92);
    EXPECT_DOUBLE_EQ(CS::toEncoded(0.0031308), 12.92 * 0.0031308);
    // The steps land near 0.04 and 0.05, on either side of the knee at 0.04045, so 1e-12 can hold
    // here while the knee needs the looser check below.
    for (double x = -2.0; x <= 2.0; x += 0.01) EXPECT_NEAR(CS::toEncoded(CS::toLinear(x)), x, 1e-12) << x;
    // The standard curve's two thresholds do not quite meet (0.04045 / 12.92 > 0.0031308), so
    // right at the knee the round trip is only good to the size of that gap.
    EXPECT_NEAR(CS::toEncoded(CS::toLinear(0.04045)), 0.04045, 1e-7);
}

TEST(ColorSpace, RoundTripsThroughEverySpace) {
    for (const Vec3& c : colours) {
        // The matrices and OKLab work on linear values, so each colour is decoded first and
        // encoded again before it is compared.
        const Vec3 lin = CS::toLinear(c);
        expectNear(CS::toEncoded(lin), c, 1e-9, "sRGB transfer");
        expectNear(CS::toEncoded(CS::xyzToSRGB * (CS::srgbToXYZ * lin)), c, 1e-9, "sRGB ↔ XYZ");
        const Vec3 lab = CS::toOKLab(lin);
        expectNear(CS::toEncoded(CS::fromOKLab(lab)), c, 1e-9, "sRGB ↔ OKLab");
        const Vec3 lch = CS::labToLCh(lab);
        EXPECT_GE(lch[2], 0.0);
        // The range is half open: an angle that wraps must come back as 0, not 360.
        EXPECT_LT(lch[2], 360.0);
        expectNear(CS::lchToLab(lch), lab, 1e-12, "OKLab ↔ OKLCh");
        expectNear(CS::toEncoded(CS::fromOKLab(CS::lchToLab(lch))), c, 1e-9, "sRGB ↔ OKLCh");
        // The same colour read as Display P3 and as Adobe RGB.
        expectNear(CS::toEncoded(CS::srgbToP3 * (CS::p3ToSRGB * lin)), c, 1e-9, "P3 ↔ sRGB");
        // Linear sRGB becomes P3 through the computed inverse, then XYZ, then sRGB again. This
        // fails if p3ToXYZ and p3ToSRGB disagree.
        expectNear(CS::toEncoded(CS::xyzToSRGB * (CS::p3ToXYZ * (CS::p3ToSRGB.inverse() * lin))), c, 1e-9,
                   "P3 via XYZ");
        expectNear(CS::toEncoded(CS::srgbToAdobe * (CS::adobeToSRGB * lin)), c, 1e-9, "Adobe ↔ sRGB");
    }
}

TEST(ColorSpace, DerivedMatricesInvertTheStoredOnes) {
    const Mat3 pairs[][2] = {{CS::srgbToXYZ, CS::xyzToSRGB}, {CS::p3ToSRGB, CS::srgbToP3},
                             {CS::adobeToSRGB, CS::srgbToAdobe}, {CS::okM1, CS::okM1inv},
                             {CS::okM2, CS::okM2inv}};
    // For square matrices a product equal to the identity in one order is so in the other too, so
    // one order is enough.
    for (const auto& p : pairs) {
        const Mat3 prod = p[0] * p[1];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(prod(r, c), r == c ? 1.0 : 0.0, 1e-12);
    }
    // Luma weights are the Y rows of the XYZ matrices.
    EXPECT_EQ(CS::srgbToXYZ.row(1), CS::lumaSRGB);
    // Compared exactly: if row and weights differed, luma and Y would no longer be the same
    // quantity.
    EXPECT_EQ(CS::p3ToXYZ.row(1), CS::lumaP3);
}

TEST(ColorSpace, OKLabOfWhiteAndBlack) {
    expectNear(CS::toOKLab({1, 1, 1}), {1, 0, 0}, 1e-4, "white");
    expectNear(CS::toOKLab({0, 0, 0}), {0, 0, 0}, 0, "black");
    // A grey stays on the neutral axis.
    const Vec3 grey = CS::toOKLab({0.18, 0.18, 0.18});
    EXPECT_NEAR(grey[1], 0, 1e-4);
    EXPECT_NEAR(grey[2], 0, 1e-4);
}

TEST(ColorSpace, DisplayP3WhiteAndRed) {
    // Both spaces have the same D65 white, so white maps to white. P3 red lies outside sRGB, hence
    // one channel above 1 and two below 0.
    expectNear(CS::p3ToSRGB * Vec3{1, 1, 1}, {1, 1, 1}, 1e-9, "P3 white");
    const Vec3 red = CS::p3ToSRGB * Vec3{1, 0, 0};
    EXPECT_GT(red[0], 1.0);
    EXPECT_LT(red[1], 0.0);
    EXPECT_LT(red[2], 0.0);
    expectNear(CS::adobeToSRGB * Vec3{1, 1, 1}, {1, 1, 1}, 1e-9, "Adobe white");
}

TEST(ColorSpace, HueTintPointsAtTheHueWithZeroLuma) {
    const Vec3 red = CS::hueTint(0, CS::lumaSRGB);
    // Hue 0 is the pure colour (1, 0, 0), whose luma is just the red weight. The tint is that
    // colour minus its luma in each channel.
    const double y = CS::lumaSRGB[0];
    expectNear(red, {1 - y, -y, -y}, 1e-15, "red");
    for (double h : {360.0, -360.0, 720.0}) EXPECT_EQ(CS::hueTint(h, CS::lumaSRGB), red) << h;

    // Last sector (1, 0, X) just below 360°.
    const Vec3 last = CS::hueTint(359.9, CS::lumaP3);
    // 359.9 / 60 is about 5.9983, so X is about 0.0017. Green is 0 and adds nothing to the luma
    // below.
    const double x = 1 - std::fabs(std::fmod(359.9 / 60, 2.0) - 1);
    const double yl = CS::lumaP3[0] + CS::lumaP3[2] * x;
    expectNear(last, {1 - yl, -yl, x - yl}, 1e-12, "359.9");

    struct Case { double hue; Vec3 rgb; };
    // The last two rows cover a point inside a sector, where 30° gives half green, and a negative
    // hue, where −60° must equal 300°.
    const Case cases[] = {{60, {1, 1, 0}}, {120, {0, 1, 0}}, {180, {0, 1, 1}},
                          {240, {0, 0, 1}}, {300, {1, 0, 1}}, {30, {1, 0.5, 0}}, {-60, {1, 0, 1}}};
    for (const Case& c : cases) {
        const Vec3 t = CS::hueTint(c.hue, CS::lumaSRGB);
        const double yc = dot(CS::lumaSRGB, c.rgb);
        expectNear(t, {c.rgb[0] - yc, c.rgb[1] - yc, c.rgb[2] - yc}, 1e-12, "sector");
    }
    // A hue that is not finite gives no tint at all, so NaN cannot spread into the colours.
    EXPECT_EQ(CS::hueTint(std::nan(""), CS::lumaSRGB), (Vec3{0, 0, 0}));
    EXPECT_EQ(CS::hueTint(std::numeric_limits<double>::infinity(), CS::lumaSRGB), (Vec3{0, 0, 0}));
    for (double h = -400; h < 800; h += 7.3) {
        // Zero up to the rounding of the stored weights, which sum to 1 only to ten decimals.
        EXPECT_NEAR(dot(CS::lumaSRGB, CS::hueTint(h, CS::lumaSRGB)), 0, 1e-9) << h;
        EXPECT_NEAR(dot(CS::lumaP3, CS::hueTint(h, CS::lumaP3)), 0, 1e-9) << h;
    }
}

TEST(ColorSpace, BlackBodyLocus) {
    // This is the black-body point at 6504 K, not the D65 white itself, whose y of about 0.3290
    // would miss the tolerance.
    const Chromaticity d65 = CS::planckXY(6504);
    EXPECT_NEAR(d65.x, 0.3134, 0.002);
    EXPECT_NEAR(d65.y, 0.3236, 0.002);
    // Temperatures outside 1667…25000 K are clamped to the nearest end of that range.
    EXPECT_EQ(CS::planckXY(1000), CS::planckXY(1667));
    EXPECT_EQ(CS::planckXY(40000), CS::planckXY(25000));

    // 4000 K itself: low-temperature x with the middle y row.
    const double t = 4000, x = -2.661239e8 / (t * t * t) - 234358.9 / (t * t) + 877.6956 / t + 0.17991;
    const Chromaticity c = CS::planckXY(4000);
    EXPECT_DOUBLE_EQ(c.x, x);
    EXPECT_DOUBLE_EQ(c.y, -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867);
    // 2222 K uses the lowest row, just above it the middle one.
    const Chromaticity lo = CS::planckXY(2222);
    EXPECT_DOUBLE_EQ(lo.y, -1.1063814 * lo.x * lo.x * lo.x - 1.3481102 * lo.x * lo.x + 2.18555832 * lo.x - 0.20219683);
    const Chromaticity mid = CS::planckXY(2222.5);
    EXPECT_DOUBLE_EQ(mid.y,
                     -0.9549476 * mid.x * mid.x * mid.x - 1.37418593 * mid.x * mid.x + 2.09137015 * mid.x - 0.16748867);
}

TEST(ColorSpace, WhiteBalanceGains) {
    EXPECT_EQ(CS::whiteBalanceGains(5500, 0, 0), (Vec3{1, 1, 1}));

    const Vec3 warmer = CS::whiteBalanceGains(5500, 30, 0);
    EXPECT_LT(warmer[2], warmer[0]);
    const Vec3 plain = CS::whiteBalanceGains(5500, 10, 0);
    const Vec3 tinted = CS::whiteBalanceGains(5500, 10, 40);
    EXPECT_LT(tinted[1], plain[1]);

    // With weights and gains summing to 1, a grey (v, v, v) multiplied by the gains keeps its luma
    // v.
    for (const Vec3& g : {warmer, plain, tinted, CS::whiteBalanceGains(5500, 0, -50)})
        EXPECT_NEAR(dot(CS::lumaSRGB, g), 1.0, 1e-12);
}

TEST(ColorSpace, WhiteBalanceGainsStayFiniteAtTheColdEnd) {
    // A 1667 K target has no real blue in sRGB; the gains must still be usable numbers.
    struct Case { double asShot, temp, tint; };
    // Covers as-shot temperatures beyond both ends of the locus, sliders at their extremes, and
    // NaN in either slider.
    const Case cases[] = {{3000, -100, 0}, {1667, -100, 100}, {1000, 50, 0}, {40000, 100, -100},
                          {5500, std::nan(""), 0}, {5500, 20, std::nan("")}};
    for (const Case& c : cases) {
        const Vec3 g = CS::whiteBalanceGains(c.asShot, c.temp, c.tint);
        for (double v : g) {
            EXPECT_TRUE(std::isfinite(v)) << c.asShot << " " << c.temp;
            // A gain of 0 would erase its channel and a negative one would flip its sign.
            EXPECT_GT(v, 0.0);
        }
    }
}

}  // namespace
}  // namespace color_space_test
}  // namespace k58
