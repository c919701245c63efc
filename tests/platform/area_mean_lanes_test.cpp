// The area mean's four-channel rows many floats at a time, at each width: against the plain
// loops' sums written out here, to the bit, on output and float counts that leave remainders
// past every vector, outputs of uneven tap counts side by side (the longer one first and
// last), in buffers holding only the values read and written, infinities among the values.
#include "platform/area_mean_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace area_mean_lanes_test {
namespace {

// Taps of outputs whose counts run through `counts` (none among them), reading sources across
// the row out of order and twice.
struct Axis {
    std::vector<detail::AreaTap> taps;
    std::vector<int> first;
    int sources = 1;
};

Axis axisOf(int outputs, const std::vector<int>& counts, std::uint32_t seed) {
    Axis a;
    for (int x = 0; x < outputs; ++x) {
        a.first.push_back(int(a.taps.size()));
        const int n = counts[std::size_t(x) % counts.size()];
        for (int k = 0; k < n; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const int source = int(seed >> 20) % (2 * outputs + 3);
            a.taps.push_back({source, float(seed >> 8 & 0xFFFF) / 65536.0f - 0.2f});
            a.sources = std::max(a.sources, source + 1);
        }
    }
    a.first.push_back(int(a.taps.size()));
    return a;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

K58_AT_EACH_WIDER_VECTOR_WIDTH(AreaMeanLanesAtEachWidth);

TEST_P(AreaMeanLanesAtEachWidth, AcrossSumsAreThePlainLoopsSums) {
    const detail::AreaAcross across = detail::areaAcrossLanes();
    ASSERT_NE(across, nullptr);
    const std::vector<std::vector<int>> tapCounts = {{3}, {2, 3}, {3, 2}, {4, 1, 2, 5}, {1, 0, 3}, {6, 2, 2, 2, 1}};
    for (const std::vector<int>& counts : tapCounts)
        for (const int outputs : {1, 2, 3, 4, 5, 7, 9, 17}) {
            SCOPED_TRACE(testing::Message() << outputs << " outputs, tap counts from " << counts[0] << " of "
                                            << counts.size());
            const Axis a = axisOf(outputs, counts, std::uint32_t(outputs * 31) + std::uint32_t(counts.size()));
            std::vector<float> row = test::noise(std::size_t(a.sources) * 4, std::uint32_t(outputs) + 7, -2.0f, 3.0f);
            row[1] = std::numeric_limits<float>::infinity();
            if (row.size() > 6) row[6] = -std::numeric_limits<float>::infinity();
            std::vector<float> got(std::size_t(outputs) * 4, -9.0f);
            across(row.data(), a.taps.data(), a.first.data(), outputs, got.data());
            for (int x = 0; x < outputs; ++x)
                for (int c = 0; c < 4; ++c) {
                    float want = 0.0f;
                    for (int k = a.first[std::size_t(x)]; k < a.first[std::size_t(x) + 1]; ++k) {
                        const detail::AreaTap t = a.taps[std::size_t(k)];
                        want = want + row[std::size_t(t.source) * 4 + std::size_t(c)] * t.weight;
                    }
                    ASSERT_TRUE(sameBits(got[std::size_t(x) * 4 + std::size_t(c)], want))
                        << "output " << x << ", channel " << c << ": " << got[std::size_t(x) * 4 + std::size_t(c)]
                        << " for " << want;
                }
        }
}

TEST_P(AreaMeanLanesAtEachWidth, DownSumsAreThePlainLoopsAndLeaveTheRest) {
    const detail::AreaDown down = detail::areaDownLanes();
    ASSERT_NE(down, nullptr);
    const std::size_t k = width() == cpu::VectorWidth::avx512 ? 16 : 8;
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(9),
                                std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(33), std::size_t(100)}) {
        SCOPED_TRACE(testing::Message() << n << " floats");
        std::vector<float> buf = test::noise(n, std::uint32_t(n) + 3, -4.0f, 4.0f);
        const std::vector<float> before = test::noise(n, std::uint32_t(n) + 11, -1.0f, 1.0f);
        if (n > 2) buf[2] = std::numeric_limits<float>::infinity();
        std::vector<float> sum = before;
        const float weight = 0.3719f;
        const std::size_t done = down(sum.data(), buf.data(), weight, n);
        ASSERT_EQ(done, n / k * k);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_TRUE(sameBits(sum[i], i < done ? weight * buf[i] + before[i] : before[i])) << "float " << i;
    }
}

}  // namespace area_mean_lanes_test
