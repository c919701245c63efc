/*
 * Checks a one-dimensional curve stored as a table of 1025 samples, where entry i holds the value
 * at x = i / 1024. Curves are built from a function, from control points or by toneCurve, and the
 * assertions then read the table directly or through value(). One test works on the monotone cubic
 * itself, before it is sampled. The 1024 steps are written into the tests, so a different table
 * size breaks them.
 */
#include "colour/curve_1d.h"

#include "edit/sub_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace k58 {
namespace {

using Points = std::vector<Point>;

// Equal neighbours pass, so flat runs count as monotone.
bool nonDecreasing(const Curve1D& c) {
    for (std::size_t i = 1; i < c.table.size(); ++i)
        if (c.table[i] < c.table[i - 1]) return false;
    return true;
}

TEST(Curve1D, SamplesAFunctionAtBothEnds) {
    const Curve1D c([](double x) { return x * x; });
    ASSERT_EQ(c.table.size(), 1025u);
    EXPECT_EQ(c.table.front(), 0.0);
    EXPECT_EQ(c.table.back(), 1.0);
    EXPECT_EQ(c.table[512], 0.25);
}

TEST(Curve1D, TwoEndPointsGiveTheIdentity) {
    const Curve1D c(CurveSet::line());
    ASSERT_EQ(c.table.size(), 1025u);
    for (std::size_t i = 0; i <= 1024; ++i) EXPECT_DOUBLE_EQ(c.table[i], i / 1024.0) << i;
}

TEST(Curve1D, PointsAreSortedByX) {
    EXPECT_EQ(Curve1D(Points{{1, 1}, {0.5, 0.7}, {0, 0}}), Curve1D(Points{{0, 0}, {0.5, 0.7}, {1, 1}}));
}

TEST(Curve1D, FewPointsGiveFlatCurves) {
    const Curve1D one(Points{{0.3, 0.6}});
    const Curve1D none(Points{});
    for (std::size_t i = 0; i <= 1024; i += 64) {
        EXPECT_EQ(one.table[i], 0.6);
        EXPECT_EQ(none.table[i], 0.0);
    }
}

TEST(Curve1D, MonotoneDataStaysMonotone) {
    const Curve1D c(Points{{0, 0}, {0.5, 0.9}, {1, 1}});
    EXPECT_TRUE(nonDecreasing(c));
    for (double v : c.table) EXPECT_LE(v, 1.0);

    // A steep run next to a flat one: a natural spline would overshoot here.
    const Curve1D s(Points{{0, 0}, {0.1, 0.0}, {0.2, 0.95}, {0.3, 1.0}, {1, 1}});
    EXPECT_TRUE(nonDecreasing(s));
    for (double v : s.table) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(Curve1D, LocalExtremumGetsAFlatTangent) {
    const MonotoneCubic f = Curve1D::monotone({{0, 0}, {0.5, 1}, {1, 0}});
    EXPECT_EQ(f(0.5), 1.0);
    // A flat tangent at the peak: the curve never rises above it and is symmetric about it.
    for (double d = 0.01; d < 0.5; d += 0.01) {
        EXPECT_LE(f(0.5 - d), 1.0);
        EXPECT_NEAR(f(0.5 - d), f(0.5 + d), 1e-12);
    }
    // A central difference over a width of 2e-6 estimates the slope at the peak. A kink there
    // could still be symmetric, so the symmetry check alone does not prove the tangent flat.
    EXPECT_NEAR((f(0.5 + 1e-6) - f(0.5 - 1e-6)) / 2e-6, 0.0, 1e-6);
}

TEST(Curve1D, CoincidentXDoesNotDivideByZero) {
    const Curve1D c(Points{{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}});
    for (double v : c.table) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(nonDecreasing(c));
}

TEST(Curve1D, ValueReadsTheTable) {
    const Curve1D c([](double x) { return x * x; });
    struct Case { double x, want; };
    // Inputs outside 0…1 take the nearest end entry. The last case lands a quarter of the way from
    // entry 10 to entry 11 and so checks the linear interpolation.
    const Case cases[] = {{-0.3, c.table[0]}, {1.7, c.table[1024]}, {0.5, c.table[512]}, {1.0, c.table[1024]},
                          {0.0, c.table[0]},  {(10.25) / 1024, c.table[10] + 0.25 * (c.table[11] - c.table[10])}};
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(c.value(k.x), k.want) << k.x;
    EXPECT_TRUE(std::isfinite(c.value(std::nan(""))));
}

TEST(ToneCurve, NeutralIsTheIdentity) {
    const Curve1D c = toneCurve(0, 0, 0);
    for (std::size_t i = 0; i <= 1024; ++i) EXPECT_NEAR(c.table[i], i / 1024.0, 1e-12) << i;
}

TEST(ToneCurve, EndPointsFollowBlacksAndWhites) {
    // The arguments are contrast, whites and blacks, in that order.
    const Curve1D crushed = toneCurve(0, 0, -1);
    // 0.12 × 1024 = 122.88, so entries 0 to 122 must be exactly black.
    for (std::size_t i = 0; i <= 1024 && i / 1024.0 <= 0.12; ++i) EXPECT_EQ(crushed.table[i], 0.0) << i;
    EXPECT_GT(crushed.value(0.13), 0.0);

    EXPECT_DOUBLE_EQ(toneCurve(0, 0, 1).value(0), 0.1);
    const Curve1D bright = toneCurve(0, 1, 0);
    EXPECT_LT(bright.value(0.87), 1.0);
    // 0.88 × 1024 = 901.12, so the walk down from the white end stops after entry 902.
    for (std::size_t i = 1024; i / 1024.0 >= 0.88; --i) EXPECT_EQ(bright.table[i], 1.0) << i;
    EXPECT_DOUBLE_EQ(toneCurve(0, -1, 0).value(1), 0.9);
}

TEST(ToneCurve, ContrastIsAnSCurveAboutTheMidPivot) {
    const Curve1D c = toneCurve(1, 0, 0);
    EXPECT_LT(c.value(0.23), 0.23);
    EXPECT_GT(c.value(0.73), 0.73);
    // 0.46 × 1024 = 471.04 falls between two entries, so the pivot is read by interpolation and
    // gets a tolerance.
    EXPECT_NEAR(c.value(0.46), 0.46, 1e-6);
    EXPECT_TRUE(nonDecreasing(c));
    const Curve1D flat = toneCurve(-1, 0, 0);
    EXPECT_GT(flat.value(0.23), 0.23);
    EXPECT_LT(flat.value(0.73), 0.73);
}

}  // namespace
}  // namespace k58
