// Display values to 0–255 codes a vector at a time, at each width: against the one-by-one
// form, byte for byte, on lengths that leave remainders past every vector, in buffers holding
// only the values read: either side of each half a code, white and black, values that are
// not numbers; and where it stops.
#include "platform/byte_codes_lanes.h"
#include "support/vector_width.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace byte_codes_lanes_test {

K58_AT_EACH_WIDER_VECTOR_WIDTH(ByteCodesLanesAtEachWidth);

TEST_P(ByteCodesLanesAtEachWidth, EachCodeIsTheOneByOneCode) {
    const detail::ByteCodesLanes lanes = detail::byteCodesLanes();
    ASSERT_NE(lanes, nullptr);
    const std::size_t k = width() == cpu::VectorWidth::avx512 ? 16 : 8;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Where a sum of floats would round up to the next code and a double does not (a half
    // less a hair), on halves, at and past the ends.
    std::vector<float> edges = {0.0f, -0.0f, -1e-30f, 1e-30f, 1.0f, std::nextafter(1.0f, 0.0f), 1.5f, 1e30f, -2.0f,
                                nan, -nan, inf, -inf, std::nextafter(0.5f / 255, 0.0f), 0.5f / 255};
    for (int c = 0; c < 255; c += 17) {
        const float h = (float(c) + 0.5f) / 255;
        edges.insert(edges.end(), {h, std::nextafter(h, 0.0f), std::nextafter(h, 1.0f)});
    }
    for (const std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 33, 64, 101, 1000}) {
        SCOPED_TRACE(testing::Message() << n << " values");
        std::vector<float> src = test::noise(n, std::uint32_t(n) + 11, -0.1f, 1.1f);
        for (std::size_t i = 0; i < n; i += 2) src[i] = edges[(i / 2) % edges.size()];
        std::vector<std::uint8_t> out(n, 77);
        const std::size_t done = lanes(src.data(), out.data(), n);
        ASSERT_EQ(done, n / k * k);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(int(out[i]), i < done ? int(detail::byteCodeOf(src[i])) : 77) << "value " << i << ": " << src[i];
    }
}

}  // namespace byte_codes_lanes_test
