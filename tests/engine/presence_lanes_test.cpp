// The presence stage's lumas a vector of pixels at a time, at each width: against the pixel
// by pixel sum written out here, to the bit, on lengths that leave remainders past every
// vector, in buffers no longer than the pixels read.
#include "engine/presence_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace presence_lanes_test {
namespace {

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 33, 100, 255, 256};

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(PresenceLanesAtEachWidth);

TEST_P(PresenceLanesAtEachWidth, LumasAreThePixelByPixelSums) {
    const detail::LumasOf lanes = detail::lumasOfLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    const float odd[] = {-0.0f, -0.3f, std::numeric_limits<float>::quiet_NaN(), 7.5f, 0.0f};
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<float> px(4 * n);
        std::uint32_t seed = std::uint32_t(n) + 3;
        for (std::size_t i = 0; i < px.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            px[i] = seed % 7 == 0 ? odd[(seed >> 8) % 5] : 1.3f * float(seed >> 8) / float(1 << 24) - 0.1f;
        }
        std::vector<float> y(256, -1.0f);
        lanes(px.data(), n, y.data());
        for (std::size_t i = 0; i < n; ++i) {
            const float* p = &px[4 * i];
            const float want = 0.2126f * std::max(p[0], 0.0f) + 0.7152f * std::max(p[1], 0.0f) + 0.0722f * std::max(p[2], 0.0f);
            ASSERT_EQ(bitsOf(y[i]), bitsOf(want)) << i;
        }
        for (std::size_t i = n; i < 256; ++i) ASSERT_EQ(y[i], 0.5f) << "past the pixels, at " << i;
    }
}

TEST_P(PresenceLanesAtEachWidth, ColoursTimesGainsAreThePixelByPixelProducts) {
    ASSERT_EQ(detail::scaleColoursLanes() == nullptr, width() == cpu::VectorWidth::scalar);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Gains and samples a product can go wrong on: zeros of both signs, NaN, the infinities, the
    // ends of the floats (their product overflows or goes below the normals).
    const float odd[] = {0.0f, -0.0f, nan, inf, -inf, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::min(), 1.0f, -1.0f};
    constexpr std::size_t kOdd = sizeof odd / sizeof odd[0];
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<float> px(4 * n), gain(n);
        std::uint32_t seed = std::uint32_t(n) + 11;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (float& v : px) v = next() % 3 == 0 ? odd[(seed >> 8) % kOdd] : 4.0f * float(next() >> 8) / float(1 << 24) - 1.0f;
        for (float& g : gain) g = next() % 3 == 0 ? odd[(seed >> 8) % kOdd] : 3.0f * float(next() >> 8) / float(1 << 24);
        std::vector<float> out = px, plain = px;
        detail::scaleColoursOf(out.data(), gain.data(), n);
        test::atWidth(cpu::VectorWidth::scalar, [&] { detail::scaleColoursOf(plain.data(), gain.data(), n); });
        for (std::size_t i = 0; i < 4 * n; ++i) {
            const float want = i % 4 == 3 ? px[i] : px[i] * gain[i / 4];  // alpha kept as it was
            ASSERT_EQ(bitsOf(plain[i]), bitsOf(want)) << "scalar, float " << i;
            ASSERT_EQ(bitsOf(out[i]), bitsOf(want)) << "float " << i;
        }
    }
}

}  // namespace presence_lanes_test
