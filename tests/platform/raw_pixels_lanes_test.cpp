// The raw decoder's colour scaling and conversion many pixels at a time, at each width: against
// the decoder's sample by sample sums written out here, to the bit, on pixel counts that leave
// remainders past every vector, in buffers holding only the pixels done, with samples and
// factors that clip at both ends.
#include "platform/raw_pixels_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace raw_pixels_lanes_test {
namespace {

using Pixels = std::vector<std::array<std::uint16_t, 4>>;

std::uint16_t clippedSample(int v) { return std::uint16_t(std::clamp(v, 0, 65535)); }

const std::size_t kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 17, 33};

// Samples over the whole range, zeros and the top among them.
Pixels pixelsOf(std::size_t n, std::uint32_t seed) {
    Pixels p(n);
    for (auto& px : p)
        for (auto& s : px) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned pick = seed >> 28;
            s = pick == 0 ? 0 : pick == 1 ? 65535 : std::uint16_t(seed >> 12);
        }
    return p;
}

std::size_t pixelsOfWidth(cpu::VectorWidth width) { return width == cpu::VectorWidth::avx512 ? 4 : 2; }

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(RawPixelsLanesAtEachWidth);

TEST_P(RawPixelsLanesAtEachWidth, ScaledSamplesAreTheDecodersProducts) {
    const detail::RawPixelsLanes* lanes = detail::rawPixelsLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    const std::size_t k = pixelsOfWidth(width());
    // Gains above and below one, so that samples clip at the top; one far past the top.
    const float scale[4] = {2.13f, 1.0f, 0.57f, 9.5f};
    for (const std::size_t n : kCounts) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        const Pixels before = pixelsOf(n, std::uint32_t(n) + 1);
        // Only the pixels it does are in the buffer; the rest stay the caller's.
        const std::size_t whole = n / k * k;
        Pixels image(before.begin(), before.begin() + std::ptrdiff_t(whole));
        const std::size_t done =
            lanes->scaled(reinterpret_cast<std::uint16_t(*)[4]>(image.data()), whole, scale);
        ASSERT_EQ(done, whole);
        for (std::size_t i = 0; i < done; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(image[i][std::size_t(c)], clippedSample(int(float(before[i][std::size_t(c)]) * scale[c])))
                    << "pixel " << i << ", sample " << c;
        // With the count left as it is, the pixels past the last vector are not touched.
        Pixels all = before;
        EXPECT_EQ(lanes->scaled(reinterpret_cast<std::uint16_t(*)[4]>(all.data()), n, scale), whole);
        for (std::size_t i = whole; i < n; ++i) EXPECT_EQ(all[i], before[i]) << "pixel " << i;
    }
}

TEST_P(RawPixelsLanesAtEachWidth, ConvertedSamplesAreTheDecodersSumsAndTheFourthStays) {
    const detail::RawPixelsLanes* lanes = detail::rawPixelsLanes();
    if (!lanes) GTEST_SKIP() << "no vector kernels at the scalar width";
    const std::size_t k = pixelsOfWidth(width());
    // Negative terms clip at zero, large ones at the top.
    const float m[3][4] = {{1.71f, -0.52f, -0.19f, 0.33f}, {-0.27f, 1.49f, -0.22f, 0.61f}, {0.04f, -0.61f, 1.57f, -0.9f}};
    for (const int colours : {3, 4})
        for (const std::size_t n : kCounts) {
            SCOPED_TRACE(testing::Message() << n << " pixels, " << colours << " colours");
            const Pixels before = pixelsOf(n, std::uint32_t(n) * 5 + std::uint32_t(colours));
            Pixels image = before;
            const std::size_t done = lanes->converted(reinterpret_cast<std::uint16_t(*)[4]>(image.data()), n, m, colours);
            ASSERT_EQ(done, n / k * k);
            for (std::size_t i = 0; i < n; ++i) {
                const auto& px = before[i];
                for (int c = 0; c < 3; ++c) {
                    if (i >= done) {
                        ASSERT_EQ(image[i][std::size_t(c)], px[std::size_t(c)]) << "past what it did, pixel " << i;
                        continue;
                    }
                    float sum = m[c][0] * px[0] + m[c][1] * px[1];
                    sum = sum + m[c][2] * px[2];
                    if (colours == 4) sum = sum + m[c][3] * px[3];
                    ASSERT_EQ(image[i][std::size_t(c)], clippedSample(int(sum))) << "pixel " << i << ", sample " << c;
                }
                ASSERT_EQ(image[i][3], px[3]) << "pixel " << i;
            }
        }
}

}  // namespace raw_pixels_lanes_test
