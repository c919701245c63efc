// The networks' plane mean and hard swish a vector at a time, at each width: against the
// one-by-one forms, to the bit, on lengths that leave remainders past every vector and past
// the running sums, in buffers holding only the values read.
#include "platform/vision_plane_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace vision_plane_lanes_test {
namespace {

std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

// Past 8, 16 and 32 floats and short of them.
const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 129, 1000};

// The lanes a width's kernels work in.
std::size_t lanesOf(cpu::VectorWidth width) { return width == cpu::VectorWidth::avx512 ? 16 : 8; }

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(VisionPlaneLanesAtEachWidth);

TEST_P(VisionPlaneLanesAtEachWidth, APlaneSumIsTheOneByOneSum) {
    const detail::VisionPlaneLanes* lanes = detail::visionPlaneLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " floats");
        // Values far apart in size, so that a sum taken in another order rounds differently.
        std::vector<float> values = test::noise(n, std::uint32_t(n) + 3, -1, 1);
        for (std::size_t i = 0; i < n; i += 5) values[i] *= 1e6f;
        EXPECT_EQ(bitsOf(lanes->planeSum(values.data(), n)), bitsOf(detail::planeSumOneByOne(values.data(), n)));
    }
}

TEST_P(VisionPlaneLanesAtEachWidth, HardSwishIsTheOneByOneValues) {
    const detail::VisionPlaneLanes* lanes = detail::visionPlaneLanes();
    if (!lanes) GTEST_SKIP() << "no vector kernels at the scalar width";
    const std::size_t k = lanesOf(width());
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " floats");
        std::vector<float> src = test::noise(n, std::uint32_t(n) * 7 + 1, -8, 8);
        // Each side of both bends, on them, signed zeros and a NaN.
        const float edges[] = {-3.0f, 3.0f, std::nextafter(-3.0f, 0.0f), std::nextafter(3.0f, 0.0f), 0.0f, -0.0f,
                               std::numeric_limits<float>::quiet_NaN()};
        for (std::size_t i = 0; i < n; i += 3) src[i] = edges[i / 3 % 7];
        std::vector<float> dst(n, -7.0f);
        const std::size_t done = lanes->hardSwish(src.data(), dst.data(), n);
        EXPECT_EQ(done, n / k * k);
        for (std::size_t i = 0; i < done; ++i) {
            // OpenCV's operations, as its own layer has them.
            const float x = src[i], theirs = x * std::max(0.0f, std::min(1.0f, x / 6.0f + 0.5f));
            ASSERT_EQ(bitsOf(dst[i]), bitsOf(detail::hardSwishOf(x))) << i;
            ASSERT_EQ(bitsOf(dst[i]), bitsOf(theirs)) << i;
        }
        for (std::size_t i = done; i < n; ++i) ASSERT_EQ(dst[i], -7.0f) << "past what it did, at " << i;
    }
}

}  // namespace vision_plane_lanes_test
