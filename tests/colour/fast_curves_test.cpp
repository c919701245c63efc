// The grade's fast transfer curves, cube root and hue wrapping against the library forms.
#include "colour/color_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace k58 {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Inputs across the whole double range: both sides of each curve's linear foot, far outside
// 0…1, and the ends where the fast forms hand over to the library.
std::vector<double> inputs() {
    std::vector<double> xs = {0.0, -0.0, 0.0031308, 0.04045, 0.0404500001, 1.0, 1e-320, 1e-70, 1e60, 1e200, 7.25e100};
    for (double x = 1e-6; x < 1e6; x *= 1.0137) xs.push_back(x);
    const std::size_t positive = xs.size();
    for (std::size_t i = 0; i < positive; ++i) xs.push_back(-xs[i]);
    return xs;
}

void expectClose(double got, double want, double x, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " at " << x;
        return;
    }
    if (std::isinf(want)) {
        EXPECT_EQ(got, want) << what << " at " << x;
        return;
    }
    // The library curves raise to 2.4 and 1/2.4 as rounded doubles, which parts from the
    // exact powers in proportion to the log of the input; far from 0…1 that is allowed for.
    const double ax = std::fabs(x);
    const double tol = 4e-15 * (1 + (ax > 0 ? std::fabs(std::log(ax)) : 0.0) / 8);
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << " at " << x;
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << what << " at " << x;
}

TEST(FastCurves, AgreeWithTheLibraryToAFewUnitsInTheLastPlace) {
    for (double x : inputs()) {
        expectClose(CS::toLinearFast(x), CS::toLinear(x), x, "toLinear");
        expectClose(CS::toEncodedFast(x), CS::toEncoded(x), x, "toEncoded");
        expectClose(CS::cbrtFast(x), std::cbrt(x), x, "cbrt");
    }
}

TEST(FastCurves, NonFiniteInputsBehaveAsTheLibrary) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {nan, inf, -inf}) {
        expectClose(CS::toLinearFast(x), CS::toLinear(x), x, "toLinear");
        expectClose(CS::toEncodedFast(x), CS::toEncoded(x), x, "toEncoded");
        expectClose(CS::cbrtFast(x), std::cbrt(x), x, "cbrt");
    }
}

TEST(FastCurves, HueWrappingIsTheLibraryFmodToTheBit) {
    std::vector<double> xs = {0.0, -0.0, 360.0, -360.0, 720.0, -720.0, 359.99999999999994, 1e300, -1e-300, inf, -inf,
                              std::numeric_limits<double>::quiet_NaN()};
    for (double x = -1500; x <= 1500; x += 0.73) xs.push_back(x);
    for (double x : xs) {
        const double want = std::fmod(x, 360.0), got = CS::fmod360(x);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << x;
        } else {
            EXPECT_EQ(got, want) << x;
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << x;
        }
    }
}

}  // namespace
}  // namespace k58
