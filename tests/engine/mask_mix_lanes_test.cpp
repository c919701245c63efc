// The mask layers' mix a vector of pixels at a time, at each width: against the mix written out
// here channel by channel and against the scalar run, to the bit, on lengths that leave
// remainders past every vector, weights and pixels at the ends of their ranges, and buffers no
// longer than the pixels read.
#include "engine/mask_mix_lanes.h"
#include "support/vector_width.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace mask_mix_lanes_test {
namespace {

const std::size_t kLengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 101};

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(MaskMixLanesAtEachWidth);

TEST_P(MaskMixLanesAtEachWidth, TheMixIsTheChannelByChannelOne) {
    ASSERT_EQ(detail::mixRunLanes() == nullptr, width() == cpu::VectorWidth::scalar);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Weights: none, the ends of the range, NaN, below 0 and past 1; pixels: zeros of both signs,
    // NaN, the infinities (kept where the weight is 0, NaN where it mixes), the largest float.
    const float weights[] = {0.0f, -0.0f, 1.0f, nan, -0.25f, 1.25f, 0.5f, std::numeric_limits<float>::denorm_min()};
    const float samples[] = {0.0f, -0.0f, nan, inf, -inf, std::numeric_limits<float>::max(), 1.0f, -2.0f};
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::uint32_t seed = std::uint32_t(n) * 7 + 1;
        auto unit = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
        std::vector<float> q(4 * n), p(4 * n), m(n);
        // Every odd weight from the table, between ordinary ones (so vectors that mix and vectors
        // that do not meet), each sample now and then from its table, the infinities among them
        // where a weight of 0 must leave them be; and whole vectors of 0, which a kernel may pass over.
        for (std::size_t c = 0; c < 4 * n; ++c) {
            q[c] = c % 5 == 0 ? samples[c / 5 % 8] : 3 * unit() - 1;
            p[c] = c % 3 == 0 ? samples[c / 3 % 8] : 3 * unit() - 1;
        }
        for (std::size_t i = 0; i < n; ++i) m[i] = i / 16 % 3 == 1 ? 0.0f : i % 2 ? weights[i / 2 % 8] : unit();
        std::vector<float> out = q, scalar = q;
        detail::mixRunOf(out.data(), p.data(), m.data(), n);
        test::atWidth(cpu::VectorWidth::scalar, [&] { detail::mixRunOf(scalar.data(), p.data(), m.data(), n); });
        for (std::size_t c = 0; c < 4 * n; ++c) {
            const float t = m[c / 4];
            const float want = t > 0 ? q[c] + (p[c] - q[c]) * t : q[c];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(scalar[c]), std::bit_cast<std::uint32_t>(want)) << "scalar, float " << c;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[c]), std::bit_cast<std::uint32_t>(want)) << "float " << c;
        }
    }
}

}  // namespace mask_mix_lanes_test
