#include "engine/fast_math.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace k58;

TEST(FastMath, ExpLogAndPowerAgreeWithTheLibraryOverTheirRanges) {
    for (float x = -87.0f; x <= 88.0f; x += 0.37f)
        EXPECT_NEAR(fastmath::exp(x) / std::exp(x), 1.0f, 1e-6f + 5e-8f * std::fabs(x)) << x;
    for (float x : {1.2e-38f, 1e-20f, 0.001f, 0.5f, 1.0f, 1.5f, 1e10f, 3e38f})
        EXPECT_NEAR(fastmath::log(x), std::log(x), 3e-7f + 1.5e-7f * std::fabs(std::log(x))) << x;
    for (float x : {1e-6f, 0.01f, 0.18f, 0.5f, 0.99f, 1.0f})
        EXPECT_NEAR(fastmath::powUnit(x, 0.4545f), std::pow(x, 0.4545f), 2e-6f) << x;
}

TEST(FastMath, ExpOutsideItsRangeStaysDefinedAndKeepsNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(fastmath::exp(std::nanf(""))));
    EXPECT_EQ(fastmath::exp(inf), inf);
    EXPECT_EQ(fastmath::exp(1000.0f), inf);
    for (float x : {-inf, -1000.0f, -3e9f}) {
        EXPECT_GE(fastmath::exp(x), 0.0f) << x;
        EXPECT_LT(fastmath::exp(x), 1e-37f) << x;
    }
}

// The live frame's cheaper forms hold their stated errors across their ranges, mantissas on
// either side of the log's split at 1.5 included.
TEST(FastMath, QuickFormsKeepTheirStatedErrors) {
    for (float x = -87.0f; x <= 88.0f; x += 0.37f)
        EXPECT_NEAR(fastmath::quickExp(x) / std::exp(x), 1.0f, 1e-5f + 5e-8f * std::fabs(x)) << x;
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
        EXPECT_NEAR(fastmath::quickLog(x), std::log(x), 1e-5f + 1.5e-7f * std::fabs(std::log(x))) << x;
    for (float x : {1.4999f, 1.5f, 1.5001f, 0.7499f, 0.75f, 2.9999f, 3.0f})
        EXPECT_NEAR(fastmath::quickLog(x), std::log(x), 1e-5f) << x;
    for (float x : {1e-6f, 0.003f, 0.01f, 0.18f, 0.5f, 0.99f, 1.0f})
        EXPECT_NEAR(fastmath::quickPowUnit(x, 0.4545f), std::pow(x, 0.4545f), 2e-5f) << x;
    EXPECT_EQ(fastmath::quickExp(1000.0f), std::numeric_limits<float>::infinity());
    EXPECT_LT(fastmath::quickExp(-1000.0f), 1e-37f);
}
