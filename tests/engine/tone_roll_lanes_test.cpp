// Tone's roll-off a vector of pixels at a time, at each width: against roll_off::rolled value by
// value and against the scalar run, to the bit, on lengths that leave remainders past every
// vector, colours at and around the knee, zeros of both signs, NaN and the infinities, alpha
// of every kind kept, and buffers no longer than the pixels read.
#include "engine/roll_off.h"
#include "engine/tone_roll_lanes.h"
#include "support/vector_width.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace tone_roll_lanes_test {
namespace {

const std::size_t kLengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 101};

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(ToneRollLanesAtEachWidth);

TEST_P(ToneRollLanesAtEachWidth, EachColourIsRolledAndAlphaKept) {
    ASSERT_EQ(detail::rollRunLanes() == nullptr, width() == cpu::VectorWidth::scalar);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float knee = roll_off::kKnee;
    const float samples[] = {0.0f,  -0.0f, nan, inf, -inf, std::numeric_limits<float>::max(), knee,
                             std::nextafter(knee, 2.0f), std::nextafter(knee, 0.0f), 1.0f, -2.0f, 40.0f,
                             std::numeric_limits<float>::denorm_min(), -nan};
    constexpr std::size_t kSamples = sizeof samples / sizeof samples[0];
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::uint32_t seed = std::uint32_t(n) * 7 + 1;
        auto unit = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
        // Runs of pixels all below the knee (colours of -0 among them, which a run passed over
        // must still give +0) between runs with a sample from the table now and then: so vectors
        // rolled and vectors passed over, and alpha of every sample in both.
        std::vector<float> px(4 * n);
        for (std::size_t c = 0; c < 4 * n; ++c) {
            const bool dim = c / 4 / 8 % 3 == 1;
            if (c % 4 == 3) px[c] = samples[c / 4 % kSamples];
            else if (dim) px[c] = c % 7 == 0 ? -0.0f : knee * unit();
            else px[c] = c % 5 == 0 ? samples[c / 5 % kSamples] : 1.6f * unit();
        }
        std::vector<float> out = px, scalar = px;
        detail::rollRunOf(out.data(), n);
        test::atWidth(cpu::VectorWidth::scalar, [&] { detail::rollRunOf(scalar.data(), n); });
        for (std::size_t c = 0; c < 4 * n; ++c) {
            // A NaN colour keeps its own NaN (quieted).
            const float v = px[c];
            const float want = c % 4 == 3 ? v : std::isnan(v) ? std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) | 0x400000u)
                                                              : roll_off::rolled(v);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(scalar[c]), std::bit_cast<std::uint32_t>(want)) << "scalar, float " << c;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[c]), std::bit_cast<std::uint32_t>(want)) << "float " << c;
        }
    }
}

}  // namespace tone_roll_lanes_test
