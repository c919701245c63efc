#include "engine/fast_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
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

namespace {

// The quick logarithm as first written: the mantissa halved by a choice between floats.
float quickLogByChoice(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    float e = float(int(bits >> 23) - 127);
    float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
    const bool high = m >= 1.5f;
    m = high ? m * 0.5f : m;
    e = high ? e + 1 : e;
    const float t = m - 1;
    const float log2m =
        t * (1.44249458f + t * (-0.721482388f + t * (0.490977226f + t * (-0.371430024f + t * 0.190116956f))));
    return (log2m + e) * 0.693147181f;
}

}  // namespace

// The quick logarithm picks its mantissa's half in integers: the bits of the choice between
// floats, for positive floats across the whole range and every neighbour of the split.
TEST(FastMath, QuickLogHalvesItsMantissaAsTheChoiceDid) {
    for (std::uint32_t bits = 0x00800000u; bits < 0x7F800000u; bits += 4093u) {
        const float x = std::bit_cast<float>(bits);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fastmath::quickLog(x)), std::bit_cast<std::uint32_t>(quickLogByChoice(x)))
            << x;
    }
    for (float split : {0.75f, 1.5f, 3.0f, 1.5e-20f, 1.5e20f})
        for (float x : {std::nextafter(split, 0.0f), split, std::nextafter(split, 10.0f * split)})
            EXPECT_EQ(std::bit_cast<std::uint32_t>(fastmath::quickLog(x)), std::bit_cast<std::uint32_t>(quickLogByChoice(x)))
                << x;
}

// The quick exponential without its clamps, within its range, has quickExp's bits: every 389th
// float of either sign there, the ends and both zeros, and the non-positive form's powers
// from −126 up to 0.
TEST(FastMath, QuickExpInItsRangeIsQuickExpsBits) {
    const float log2e = 1.44269504f;
    auto expectSame = [](float x, auto inRange) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(inRange(x)), std::bit_cast<std::uint32_t>(fastmath::quickExp(x))) << x;
    };
    const auto any = [](float x) { return fastmath::quickExpInRange<false>(x); };
    const auto nonPositive = [](float x) { return fastmath::quickExpInRange<true>(x); };
    for (float sign : {1.0f, -1.0f}) {
        for (std::uint32_t bits = 0; std::bit_cast<float>(bits) * log2e < 125.9f; bits += 389) {
            const float x = sign * std::bit_cast<float>(bits);
            expectSame(x, any);
            if (sign < 0) expectSame(x, nonPositive);
        }
    }
    for (float x : {0.0f, -0.0f, 126.0f / 1.44269505f, -126.0f / 1.44269505f, 0.5f / 1.44269504f, -0.5f / 1.44269504f})
        expectSame(x, any);
    for (float x : {0.0f, -0.0f, -126.0f / 1.44269505f, -0.5f / 1.44269504f, -1.5f / 1.44269504f}) expectSame(x, nonPositive);
}

// The exponentials near 0 have their general forms' bits wherever the power of two lies
// within ±kNearZero: every 37th float of either sign there, both zeros and the floats at the ends.
TEST(FastMath, ExpNearZeroIsTheGeneralFormsBits) {
    const float end = fastmath::kNearZero / 1.44269504f;
    ASSERT_LE(end * 1.44269504f, fastmath::kNearZero);
    auto expectSame = [](float x) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fastmath::quickExpNearZero(x)), std::bit_cast<std::uint32_t>(fastmath::quickExp(x)))
            << x << " quick";
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fastmath::expNearZero(x)), std::bit_cast<std::uint32_t>(fastmath::exp(x)))
            << x;
    };
    for (float x : {0.0f, -0.0f, end, -end, std::nextafter(end, 0.0f), -std::nextafter(end, 0.0f)}) expectSame(x);
    for (std::uint32_t bits = 1; std::bit_cast<float>(bits) <= end; bits += 37) {
        expectSame(std::bit_cast<float>(bits));
        expectSame(-std::bit_cast<float>(bits));
    }
}
