#include "colour/color_match.h"

#include "support/cube_checks.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

using namespace k58;
using Mat2 = ColorMatch::Mat2;
using AB = ColorMatch::AB;

namespace color_match_test {
namespace {

// OKLab colours of random sRGB colours: a cloud with spread in every direction.
std::vector<Vec3> cloud(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.03, 0.97);
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(CS::toOKLab(CS::toLinear(Vec3{unit(random), unit(random), unit(random)})));
    return out;
}

double distance(const AB& x, const AB& y) { return std::hypot(x[0] - y[0], x[1] - y[1]); }
double distance(const Mat2& x, const Mat2& y) {
    double s = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) s += (x[i][j] - y[i][j]) * (x[i][j] - y[i][j]);
    return std::sqrt(s);
}

void expectNear(const Mat2& m, const Mat2& expected, double tolerance, const std::string& what) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(m[i][j], expected[i][j], tolerance) << what << " [" << i << "][" << j << "]";
}

}  // namespace

TEST(ColorMatch, BandWeightsSplitLightnessSmoothlyIntoThreeBands) {
    struct Case {
        double lightness;
        std::array<double, 3> weights;
    };
    const Case cases[] = {
        {0.0, {1, 0, 0}}, {0.2, {1, 0, 0}}, {0.25, {1, 0, 0}}, {0.375, {0.5, 0.5, 0}}, {0.5, {0, 1, 0}},
        {0.55, {0, 1, 0}}, {0.675, {0, 0.5, 0.5}}, {0.8, {0, 0, 1}}, {0.9, {0, 0, 1}}, {1.2, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto w = ColorMatch::bandWeights(c.lightness);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], c.weights[k], 1e-12) << "L " << c.lightness << " band " << k;
    }
    // Shadows and highlights never overlap, so the weights always sum to 1.
    for (double l = -0.1; l <= 1.1; l += 0.01) {
        const auto w = ColorMatch::bandWeights(l);
        EXPECT_EQ(w[0] * w[2], 0) << l;
        EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-12) << l;
    }
}

TEST(ColorMatch, StatisticsOfACloud) {
    // Two colours: means, population spread and covariance (plus the 0.00001 diagonal).
    const auto s = ColorMatch::stats({{0.2, 0.1, -0.1}, {0.4, -0.1, 0.1}});
    EXPECT_NEAR(s.meanL, 0.3, 1e-12);
    EXPECT_NEAR(s.spreadL, 0.1, 1e-12);
    EXPECT_NEAR(s.meanAB[0], 0, 1e-12);
    EXPECT_NEAR(s.meanAB[1], 0, 1e-12);
    expectNear(s.covariance, Mat2{AB{0.01001, -0.01}, AB{-0.01, 0.01001}}, 1e-12, "covariance");
    // L 0.2 is all shadow and L 0.4 mostly midtone; no colour is a highlight, so that band
    // takes the global mean.
    const double w = ColorMatch::bandWeights(0.4)[0];
    EXPECT_NEAR(s.bandMeans[0][0], (0.1 - 0.1 * w) / (1 + w), 1e-12);
    EXPECT_NEAR(s.bandMeans[1][0], -0.1, 1e-12);
    EXPECT_EQ(s.bandMeans[2], s.meanAB);

    const auto empty = ColorMatch::stats({});
    EXPECT_EQ(empty.meanL, 0);
    EXPECT_EQ(empty.spreadL, 0);
    EXPECT_EQ(empty.meanAB, (AB{0, 0}));
    EXPECT_EQ(empty.covariance, (Mat2{AB{0.00001, 0}, AB{0, 0.00001}}));
    for (const AB& band : empty.bandMeans) EXPECT_EQ(band, (AB{0, 0}));
}

TEST(ColorMatch, ClampStretchKeepsTheAxesAndLimitsTheEigenvalues) {
    const double c = std::cos(0.4), s = std::sin(0.4);
    // R · diag(l1, l2) · Rᵀ for a turn of 0.4 radians.
    auto turned = [&](double l1, double l2) {
        return Mat2{AB{l1 * c * c + l2 * s * s, (l1 - l2) * s * c}, AB{(l1 - l2) * s * c, l1 * s * s + l2 * c * c}};
    };
    struct Case {
        const char* what;
        Mat2 in;
        Mat2 out;
    };
    const Case cases[] = {
        {"within the limits", Mat2{AB{1.2, 0}, AB{0, 0.7}}, Mat2{AB{1.2, 0}, AB{0, 0.7}}},
        {"both limits", Mat2{AB{2.5, 0}, AB{0, 0.2}}, Mat2{AB{1.8, 0}, AB{0, 0.55}}},
        {"a turned ellipse", turned(3, 0.1), turned(1.8, 0.55)},
        {"the symmetric part of a skewed matrix", Mat2{AB{1, 0.4}, AB{0, 1}}, Mat2{AB{1, 0.2}, AB{0.2, 1}}},
        {"a negative eigenvalue", Mat2{AB{-1, 0}, AB{0, 1}}, Mat2{AB{0.55, 0}, AB{0, 1}}},
    };
    for (const Case& k : cases) expectNear(ColorMatch::clampStretch(k.in, 0.55, 1.8), k.out, 1e-12, k.what);
}

TEST(ColorMatch, IdenticalCloudsChangeNothing) {
    const auto colours = cloud(500, 3);
    for (bool keep : {false, true}) {
        const ColorMatch match(colours, colours, keep);
        expectNear(match.transform, Mat2{AB{1, 0}, AB{0, 1}}, 1e-9, "transform");
        for (const AB& shift : match.shifts) EXPECT_NEAR(std::hypot(shift[0], shift[1]), 0, 1e-12);
        EXPECT_NEAR(match.lightGain, 1, 1e-12);
        for (std::size_t i = 0; i < colours.size(); i += 50) {
            const Vec3 out = match.apply(colours[i]);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], colours[i][k], 1e-9);
        }
    }
}

TEST(ColorMatch, LimitsOfTheLearntTransfer) {
    const auto ref = cloud(400, 5);
    std::vector<Vec3> doubled;
    for (const Vec3& c : ref) doubled.push_back({c[0], 2 * c[1], 2 * c[2]});
    // Twice the saturation in every direction: T = 2I, held back to 1.85I, clamped to 1.8I.
    expectNear(ColorMatch(ref, doubled, false).transform, Mat2{AB{1.8, 0}, AB{0, 1.8}}, 1e-3, "twice as saturated");
    // Half: T = 0.5I, held back to 0.575I, within the limits.
    std::vector<Vec3> halved;
    for (const Vec3& c : ref) halved.push_back({c[0], 0.5 * c[1], 0.5 * c[2]});
    expectNear(ColorMatch(ref, halved, false).transform, Mat2{AB{0.575, 0}, AB{0, 0.575}}, 1e-3, "half as saturated");

    // A source with no lightness spread.
    const std::vector<Vec3> level(10, Vec3{0.5, 0, 0});
    struct Case {
        std::vector<Vec3> reference;
        double gain;
    };
    const Case gains[] = {
        {{{0.5, 0, 0}, {0.5003, 0, 0}}, 1.35},  // spread 0.00015
        {level, 0.75},
        {ref, 1.35},
    };
    for (const Case& c : gains) EXPECT_DOUBLE_EQ(ColorMatch(level, c.reference, false).lightGain, c.gain);
    // Empty clouds: neutral statistics and a transfer that still works.
    const ColorMatch none({}, {}, false);
    EXPECT_DOUBLE_EQ(none.lightGain, 0.75);
    const Vec3 out = none.apply({0.6, 0.01, -0.02});
    EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]));
}

// A photo with a colour cast, transferred to the reference, comes out with the reference's
// statistics as far as the transfer goes: 70 % of the lightness move, most of the chroma.
TEST(ColorMatch, ACastPhotoTakesTheReferencesStatistics) {
    struct Cast {
        const char* what;
        double lift, contrast;  // L' = mean + (L − mean) · contrast + lift
        double saturation;      // (a, b) scaled about 0
        AB tint;                // then moved
    };
    const Cast casts[] = {
        {"warm", 0, 1, 1, {0.03, 0.05}},
        {"green", 0, 1, 1, {-0.04, 0.01}},
        {"muted and magenta", 0, 1, 0.7, {0.03, -0.01}},
        {"faded and flat", 0.06, 0.8, 0.6, {0.01, 0.0}},
        {"dark and punchy", -0.08, 1.2, 1.4, {0, -0.02}},
        {"cold and washed out", 0.03, 0.9, 0.7, {-0.01, -0.04}},
    };
    const std::vector<Vec3> reference = cloud(3000, 11);
    const auto r = ColorMatch::stats(reference);
    auto bandDistance = [&](const ColorMatch::Stats& x) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += distance(x.bandMeans[k], r.bandMeans[k]);
        return d;
    };
    for (const Cast& cast : casts) {
        std::vector<Vec3> source;
        for (const Vec3& c : reference)
            source.push_back({r.meanL + (c[0] - r.meanL) * cast.contrast + cast.lift,
                              cast.saturation * c[1] + cast.tint[0], cast.saturation * c[2] + cast.tint[1]});
        const ColorMatch match(source, reference, false);
        std::vector<Vec3> out;
        for (const Vec3& c : source) out.push_back(match.apply(c));
        const auto s = ColorMatch::stats(source), o = ColorMatch::stats(out);

        // Lightness: exactly 30 % of the mean's distance left; the spread likewise while the
        // gain is within its limits (it is for every cast here).
        EXPECT_NEAR(std::fabs(o.meanL - r.meanL), 0.3 * std::fabs(s.meanL - r.meanL), 1e-9) << cast.what;
        EXPECT_LE(std::fabs(o.spreadL - r.spreadL), 0.3 * std::fabs(s.spreadL - r.spreadL) + 1e-9) << cast.what;
        // Chroma: the spread of the a/b plane and the band means mostly matched.
        EXPECT_LT(distance(o.covariance, r.covariance),
                  0.15 * distance(s.covariance, r.covariance) + 0.02 * distance(r.covariance, Mat2{}))
            << cast.what;
        EXPECT_LT(bandDistance(o), 0.3 * bandDistance(s)) << cast.what;
        // With the lightness left alone the bands hold the same colours in both clouds, so
        // the overall tint goes too. (Where the lightness moves, colours change bands and
        // the band shifts need not add up to the overall tint.)
        if (cast.lift == 0 && cast.contrast == 1) {
            EXPECT_LT(distance(o.meanAB, r.meanAB), 0.15 * distance(s.meanAB, r.meanAB)) << cast.what;
        }

        // Keeping the brightness leaves the source's mean lightness.
        const ColorMatch kept(source, reference, true);
        double mean = 0;
        for (const Vec3& c : source) mean += kept.apply(c)[0];
        EXPECT_NEAR(mean / double(source.size()), s.meanL, 1e-9) << cast.what;
    }
}

TEST(ColorMatch, CubeStaysInRangeWithOpaqueEntries) {
    // A strong transfer (a dark, dull source to a bright, vivid reference) pushes many
    // lattice colours out of gamut; the cube clamps them.
    std::vector<Vec3> dull;
    for (const Vec3& c : cloud(500, 2)) dull.push_back({0.4 * c[0], 0.3 * c[1], 0.3 * c[2]});
    ASSERT_NO_FATAL_FAILURE(test::expectCubeInRange(ColorMatch(dull, cloud(500, 4), false).cube(9), 9));
    // The identity transfer bakes the identity cube.
    const auto same = cloud(300, 8);
    const auto identity = ColorMatch(same, same, false).cube(5);
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r) {
                const float* e = &identity[4 * (r + 5 * (g + 5 * b))];
                EXPECT_NEAR(e[0], r / 4.0, 1e-6);
                EXPECT_NEAR(e[1], g / 4.0, 1e-6);
                EXPECT_NEAR(e[2], b / 4.0, 1e-6);
            }
}

TEST(ColorMatch, DebugLinesWhenAsked) {
    setenv("QUILLFERN_DEBUG", "1", 1);
    testing::internal::CaptureStdout();
    ColorMatch(cloud(20, 1), cloud(30, 2), false);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("QUILLFERN_DEBUG");
    std::istringstream lines(out);
    std::string src, ref, transfer;
    std::getline(lines, src);
    std::getline(lines, ref);
    std::getline(lines, transfer);
    EXPECT_EQ(src.rfind("src L ", 0), 0u) << out;
    EXPECT_NE(src.find(" sd "), std::string::npos);
    EXPECT_NE(src.find(" cov "), std::string::npos);
    EXPECT_EQ(ref.rfind("ref L ", 0), 0u) << out;
    EXPECT_EQ(transfer.rfind("A ", 0), 0u) << out;
    EXPECT_NE(transfer.find("  lGain "), std::string::npos);
    EXPECT_NE(transfer.find("  shifts "), std::string::npos);
    EXPECT_NE(transfer.find("  n 20/30"), std::string::npos);

    testing::internal::CaptureStdout();
    ColorMatch(cloud(20, 1), cloud(30, 2), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
}  // namespace color_match_test
