// The networks' 8-bit codes of linear light, value by value (the sanitized core runs these; the
// finders on 8-bit pictures are in vision_rgb_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/vision_internal.h"

namespace k58::vision {
namespace vision_codes_test {
namespace {

// A linear value's code is that of the nearest of 4,097 steps, a half step rounded up: at, just
// below and just above every half step, and outside 0…1.
TEST(VisionCodes, ALinearValueTakesTheCodeOfItsNearestStep) {
    const auto codeOfStep = [](long n) {
        const double v = double(n) / 4096.0;
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        return int(std::lround(std::clamp(e, 0.0, 1.0) * 255));
    };
    const auto want = [&](float v) {
        v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        return codeOfStep(std::lround(v * 4096));
    };
    for (int n = 0; n < 4096; ++n) {
        const float half = (float(n) + 0.5f) / 4096.0f;
        for (const float v : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1.0f), float(n) / 4096.0f})
            ASSERT_EQ(int(encodeSrgb(v)), want(v)) << "step " << n << ", value " << v;
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (const float v : {-0.0f, -1e-30f, -2.0f, 1.0f, 1.5f, inf, -inf, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(int(encodeSrgb(v)), want(v)) << v;
    // Just below the first half step rounds down: a sum with a half would round it up.
    EXPECT_EQ(int(encodeSrgb(std::nextafter(0.5f / 4096.0f, 0.0f))), 0);
}

}  // namespace
}  // namespace vision_codes_test
}  // namespace k58::vision
