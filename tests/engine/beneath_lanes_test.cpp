// The gains beneath the raw base contrast a vector of pixels at a time, at each width: the
// kernel against the one-by-one form, to the bit (a NaN a NaN once rolled off), on lengths that
// leave remainders past every vector, in buffers no longer than the pixels read, in place and
// from one buffer to another; and where it stops.
#include "engine/beneath_lanes.h"
#include "engine/roll_off.h"
#include "engine/white_balance.h"
#include "support/vector_width.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;
using detail::BeneathCurve;

namespace beneath_lanes_test {
namespace {

// One pixel as the caller's loop works it.
void oneByOne(const BeneathCurve* rgb, int steps, bool roll, const float* in, float* out) {
    const float a = in[3];
    for (int c = 0; c < 3; ++c) {
        float v = in[c];
        if (a == 1) v = detail::beneathOf(rgb[c], steps, v);
        else if (a > 0) v = detail::beneathOf(rgb[c], steps, v / a) * a;
        out[c] = roll ? roll_off::rolled(v) : v;
    }
    out[3] = a;
}

const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 64, 101};

}  // namespace

K58_AT_EACH_WIDER_VECTOR_WIDTH(BeneathLanesAtEachWidth);

TEST_P(BeneathLanesAtEachWidth, EachPixelIsTheOneByOnePixel) {
    const detail::BeneathLanes* lanes = detail::beneathLanes();
    ASSERT_NE(lanes, nullptr);
    const std::size_t k = width() == cpu::VectorWidth::avx512 ? 16 : 8;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each side of the curve's ends, on a step, around the knee, beyond the curve, not numbers.
    const float values[] = {0.0f, -0.0f, -0.25f, 1e-9f, 0.0625f, 0.18f, 0.5f, 0.85f, 0.8500001f, 0.97f,
                            std::nextafter(1.0f, 0.0f), 1.0f, 1.5f, 7.0f, 1e30f, nan, inf, -inf, 0.42f};
    // Opaque, translucent, none, below none, a hair off 1 either side, not a number.
    const float alphas[] = {1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f, -0.25f, 0.9999999f, 1.0000001f, 1.0f, nan, 0.25f};
    const int steps = beneathSteps;
    // Any values serve as the table, the last sample read as a step's far end.
    const std::size_t samples = std::size_t(steps) + 1;
    const std::vector<float> table[3] = {test::noise(samples, 1, 0, 1), test::noise(samples, 2, -1, 2),
                                         test::noise(samples, 3, 0, 0.5f)};
    const BeneathCurve rgb[3] = {{table[0].data(), 1.7f}, {table[1].data(), 0.6f}, {table[2].data(), 1.0f}};
    for (const std::size_t n : kLengths)
        for (const bool opaque : {true, false})
            for (const bool roll : {false, true})
                for (const bool inPlace : {false, true}) {
                    SCOPED_TRACE(testing::Message() << n << " pixels"
                                                    << (opaque ? ", opaque" : ", premultiplied")
                                                    << (roll ? ", rolled off" : "") << (inPlace ? ", in place" : ""));
                    std::vector<float> in;
                    for (std::size_t i = 0; i < n; ++i) {
                        const float a = opaque ? 1.0f : alphas[i % std::size(alphas)];
                        for (std::size_t c = 0; c < 3; ++c) {
                            const float v = values[(3 * i + c + n) % std::size(values)];
                            in.push_back(opaque || !(a > 0) ? v : v * a);
                        }
                        in.push_back(a);
                    }
                    // The kernel's output; past what it did, what was there before.
                    std::vector<float> out = inPlace ? in : std::vector<float>(4 * n, -7.0f);
                    const std::size_t done =
                        (roll ? lanes->rolled : lanes->plain)(inPlace ? out.data() : in.data(), out.data(), n, rgb);
                    ASSERT_EQ(done, n / k * k);
                    for (std::size_t i = 0; i < 4 * n; ++i) {
                        float want[4];
                        if (i < 4 * done) oneByOne(rgb, steps, roll, &in[i & ~std::size_t(3)], want);
                        const float w = i < 4 * done ? want[i & 3] : inPlace ? in[i] : -7.0f;
                        if (roll && std::isnan(w) && std::isnan(out[i])) continue;  // its sign is the compiler's
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(w))
                            << "float " << i << " of " << in[i] << ": " << out[i] << " against " << w;
                    }
                }
}

}  // namespace beneath_lanes_test
