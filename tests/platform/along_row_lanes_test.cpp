// The upsampler's pass along a row a vector at a time, at each width: against the one-by-one
// form, to the bit, on stretches that leave remainders past every vector, for reductions of
// several factors from odd columns, in buffers holding only the values read (past the last
// column, values that a lane picking them would show); and where it stops.
#include "platform/along_row_lanes.h"
#include "support/vector_width.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace along_row_lanes_test {

K58_AT_EACH_WIDER_VECTOR_WIDTH(AlongRowLanesAtEachWidth);

TEST_P(AlongRowLanesAtEachWidth, EachPixelIsTheOneByOnePixel) {
    const detail::AlongRowLanes lanes = detail::alongRowLanes();
    ASSERT_NE(lanes, nullptr);
    const std::size_t k = 8;  // at AVX-512 too
    for (const int factor : {1, 2, 3, 9})
        for (const int x0 : {0, 5})
            for (const int right : {1, 0})
                for (const std::size_t m : {0, 1, 7, 8, 9, 15, 16, 17, 33, 100, 256}) {
                    SCOPED_TRACE(testing::Message() << "factor " << factor << ", from " << x0 << ", right " << right << ", "
                                                    << m << " pixels");
                    // The columns and weights a reduction by `factor` gives full pixels x0 … x0 + m − 1.
                    std::vector<int> column(m);
                    std::vector<float> weight(m);
                    for (std::size_t x = 0; x < m; ++x) {
                        const double fx = std::max((double(x0 + int(x)) + 0.5) / factor - 0.5, 0.0);
                        column[x] = int(fx) + 11;  // as if the stretch began further along the row
                        weight[x] = float(fx - int(fx));
                    }
                    const int c0 = m ? column[0] : 0, c1 = m ? column[m - 1] + right : -1;
                    std::vector<float> between = test::noise(std::size_t(c1 - c0 + 1), std::uint32_t(m) + 7, -2, 3);
                    between.resize(between.size() + detail::kAlongRowSpare, std::numeric_limits<float>::quiet_NaN());
                    std::vector<float> out(m, -7.0f), want(m, -7.0f);
                    const std::size_t done = lanes(between.data(), column.data(), weight.data(), c0, right, m, out.data());
                    ASSERT_EQ(done, m / k * k);
                    detail::alongRowOneByOne(between.data(), column.data(), weight.data(), c0, right, 0, done, want.data());
                    for (std::size_t x = 0; x < m; ++x)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[x]), std::bit_cast<std::uint32_t>(want[x])) << "pixel " << x;
                }
}

}  // namespace along_row_lanes_test
