// Floats to half samples and back a vector at a time, at each width: against the one-by-one
// conversion, bit for bit, on lengths that leave remainders past every vector, in buffers
// holding only the values read: either side of each tie between halves, the smallest halves,
// past the largest, values that are not numbers; every half back to a float; and the pixels
// without alpha unpremultiplied, for each kind of alpha. And where each stops.
#include "platform/half_lanes.h"
#include "support/vector_width.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace half_lanes_test {

#if defined(__FLT16_MAX__)

constexpr std::uint16_t kUntouched = 0x7777;

// The plain conversions the callers' own loops make.
std::uint16_t halfBits(float v) {
    const _Float16 h = _Float16(detail::inHalfRange(v));
    std::uint16_t bits;
    std::memcpy(&bits, &h, 2);
    return bits;
}
std::uint32_t floatBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// Values where a conversion can go wrong, then noise over the halves' whole range.
std::vector<float> awkwardValues(std::size_t n, std::uint32_t seed) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> edges = {0.0f, -0.0f, 1.0f, -1.0f, 65504.0f, -65504.0f, 65519.0f, 65520.0f, 1e30f, -1e30f,
                                nan, -nan, inf, -inf, 1e-30f, -1e-30f, 0x1p-24f, 0x1p-25f, 0x1.8p-25f, 0x1p-26f,
                                0x1p-14f, std::nextafter(0x1p-14f, 0.0f), 0x1.ffcp-15f};
    // Ties between neighbouring halves (to even), and a hair either side.
    for (const float h : {1.0f, 1.0f + 0x1p-10f, 1000.0f, 0x1p-20f, 2048.0f + 2.0f}) {
        const float tie = h + h * 0x1p-11f;
        edges.insert(edges.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1e9f), -tie});
    }
    std::vector<float> v = test::noise(n, seed, -1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = i % 3 == 0 ? edges[(i / 3) % edges.size()] : v[i] * std::exp2(float(int(i * 7 % 40) - 26));
    return v;
}

K58_AT_EACH_WIDER_VECTOR_WIDTH(HalfLanesAtEachWidth);

TEST_P(HalfLanesAtEachWidth, EachHalfIsTheOneByOneHalf) {
    const detail::HalfLanes lanes = detail::halfLanes();
    ASSERT_EQ(lanes.lanes, width() == cpu::VectorWidth::avx512 ? 16 : 8);
    const std::size_t k = std::size_t(lanes.lanes);
    for (const std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 33, 64, 101, 1000}) {
        SCOPED_TRACE(testing::Message() << n << " values");
        const std::vector<float> src = awkwardValues(n, std::uint32_t(n) + 5);
        std::vector<std::uint16_t> out(n, kUntouched);
        const std::size_t done = lanes.toHalves(src.data(), out.data(), n);
        ASSERT_EQ(done, n / k * k);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], i < done ? halfBits(src[i]) : kUntouched) << "value " << i << ": " << src[i];
    }
}

TEST_P(HalfLanesAtEachWidth, EveryHalfComesBackAsTheOneByOneFloat) {
    const detail::HalfLanes lanes = detail::halfLanes();
    ASSERT_NE(lanes.lanes, 0);
    const std::size_t k = std::size_t(lanes.lanes);
    std::vector<std::uint16_t> every(65536);
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = std::uint16_t(i * 40503u);  // each once, shuffled
    for (const std::size_t n : {0, 1, 7, 9, 17, 33, 65536}) {
        SCOPED_TRACE(testing::Message() << n << " halves");
        const std::vector<std::uint16_t> src(every.begin(), every.begin() + std::ptrdiff_t(n));
        std::vector<float> out(n, 7.0f);
        const std::size_t done = lanes.fromHalves(src.data(), out.data(), n);
        ASSERT_EQ(done, n / k * k);
        for (std::size_t i = 0; i < n; ++i) {
            _Float16 h;
            std::memcpy(&h, &src[i], 2);
            ASSERT_EQ(floatBits(out[i]), floatBits(i < done ? float(h) : 7.0f)) << "half " << std::hex << src[i];
        }
    }
}

TEST_P(HalfLanesAtEachWidth, PixelsWithoutAlphaAreTheOneByOneUnpremultipliedHalves) {
    const detail::HalfLanes lanes = detail::halfLanes();
    ASSERT_NE(lanes.lanes, 0);
    const std::size_t k = std::size_t(lanes.lanes) / 4;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Alphas kept (between 0 and 1) and not (0, 1, beyond, below, not a number).
    const float alphas[] = {0.5f, 0.0f, 1.0f, 0.25f, -0.0f, 1.5f, -0.5f, nan, std::nextafter(1.0f, 0.0f), 1e-30f, inf,
                            0.003f};
    for (const std::size_t pixels : {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 100}) {
        SCOPED_TRACE(testing::Message() << pixels << " pixels");
        std::vector<float> src = awkwardValues(pixels * 4, std::uint32_t(pixels) + 9);
        for (std::size_t x = 0; x < pixels; ++x) {
            src[x * 4 + 3] = alphas[x % std::size(alphas)];
            if (x % 5 == 1) src[x * 4] = 40000.0f;  // past the largest half once divided
        }
        std::vector<std::uint16_t> out(pixels * 3, kUntouched);
        const std::size_t done = lanes.rgbHalves(src.data(), out.data(), pixels);
        ASSERT_EQ(done, pixels / k * k);
        for (std::size_t x = 0; x < pixels; ++x) {
            const float* p = &src[x * 4];
            const float a = p[3] > 0 && p[3] < 1 ? p[3] : 1.0f;
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(out[x * 3 + c], x < done ? halfBits(p[c] / a) : kUntouched)
                    << "pixel " << x << " channel " << c << ": " << p[c] << " over " << p[3];
        }
    }
}

#endif

}  // namespace half_lanes_test
