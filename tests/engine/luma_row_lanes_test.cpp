// Tone's row lumas a vector of pixels at a time, at each width: against luma()'s sum written out
// here, to the bit, on lengths that leave remainders past every vector, in buffers no longer
// than the pixels read and the lumas the kernel says it wrote.
#include "engine/luma_row_lanes.h"
#include "support/vector_width.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace luma_row_lanes_test {

K58_AT_EACH_VECTOR_WIDTH(LumaRowLanesAtEachWidth);

TEST_P(LumaRowLanesAtEachWidth, LumasAreThePixelByPixelSumsAndTheRestIsLeft) {
    const detail::LumaRowLanes lanes = detail::lumaRowLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    const std::size_t vector = width() == cpu::VectorWidth::avx512 ? 16 : 8;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {-0.0f, -0.3f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.0e38f, 1.0e-40f};
    for (const std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100, 257}) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<float> px(4 * n);
        std::uint32_t seed = std::uint32_t(n) + 11;
        for (std::size_t i = 0; i < px.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            px[i] = seed % 5 == 0 ? odd[(seed >> 8) % 7] : 4.0f * float(seed >> 8) / float(1 << 24) - 1.0f;
        }
        const std::size_t done = n - n % vector;
        std::vector<float> y(done);  // the kernel writes no further than it says
        ASSERT_EQ(lanes(px.data(), y.data(), n), done);
        for (std::size_t i = 0; i < done; ++i) {
            const float* p = &px[4 * i];
            const float want = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(y[i]), std::bit_cast<std::uint32_t>(want)) << "pixel " << i;
        }
    }
}

}  // namespace luma_row_lanes_test
