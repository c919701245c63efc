// RGBA rows filtered across by taps of their own for each output, a vector of outputs at a
// time, at each width: against the tap by tap sums written out here, to the bit, on widths
// that leave remainders past every vector, with tap counts that change where a vector's
// pixels would straddle them, in buffers holding only the values read.
#include "platform/across_taps_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace across_taps_lanes_test {
namespace {

std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

// Taps as a frame's edges make them: a count for each output, its first pixel and weights.
struct Taps {
    std::vector<int> first, count, offset;
    std::vector<float> weight;
    int pixels = 0;  // the pixels of the row any tap reads
    detail::AcrossTaps view() const { return {first.data(), count.data(), offset.data(), weight.data()}; }
};

// `counts` taps for each output, outputs moving on by `step` pixels.
Taps tapsOf(const std::vector<int>& counts, int step, std::uint32_t seed) {
    Taps t;
    for (std::size_t x = 0; x < counts.size(); ++x) {
        t.first.push_back(int(x) * step);
        t.count.push_back(counts[x]);
        t.offset.push_back(int(t.weight.size()));
        const std::vector<float> w = test::noise(std::size_t(counts[x]), seed + std::uint32_t(x), -0.3f, 0.9f);
        t.weight.insert(t.weight.end(), w.begin(), w.end());
        t.pixels = std::max(t.pixels, int(x) * step + counts[x]);
    }
    return t;
}

float tapSum(const Taps& t, const std::vector<float>& row, std::size_t x, int c) {
    float acc = 0;
    for (int k = 0; k < t.count[x]; ++k)
        acc += t.weight[std::size_t(t.offset[x] + k)] * row[std::size_t(t.first[x] + k) * 4 + std::size_t(c)];
    return acc;
}

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(AcrossTapsLanesAtEachWidth);

TEST_P(AcrossTapsLanesAtEachWidth, RowsAcrossAreTheTapByTapSums) {
    const detail::AcrossRow lanes = detail::acrossRowLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    constexpr int perVector = 2;  // eight lanes at either width
    struct Case {
        const char* name;
        std::vector<int> counts;
    };
    auto edged = [](int n, int inner) {
        // Fewer taps at both edges, as a frame's edges cut them.
        std::vector<int> c(std::size_t(n), inner);
        for (int i = 0; i < std::min(n, 3); ++i) c[std::size_t(i)] = c[std::size_t(n - 1 - i)] = inner - 3 + i;
        return c;
    };
    const Case cases[] = {
        {"one output", {6}},
        {"two", {6, 6}},
        {"three", {5, 5, 5}},
        {"five, one count", std::vector<int>(5, 7)},
        {"nine, edges cut", edged(9, 6)},
        {"seventeen, edges cut", edged(17, 12)},
        {"a count changing inside each vector", {4, 4, 4, 5, 5, 5, 5, 6, 6, 4, 4, 4, 4, 4, 3}},
        {"alternating counts", {3, 4, 3, 4, 3, 4, 3, 4, 3}},
        {"no taps at all", {0, 0, 0, 0, 0}},
        {"one tap each", std::vector<int>(11, 1)},
    };
    for (const int step : {1, 3})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
            const Taps t = tapsOf(c.counts, step, 17);
            // The row ends at the last pixel read.
            const std::vector<float> row = test::noise(std::size_t(t.pixels) * 4, std::uint32_t(c.counts.size()), -1, 3);
            const int width = int(c.counts.size());
            std::vector<float> out(std::size_t(width) * 4, -7.0f);
            const int done = lanes(row.data(), t.view(), width, out.data());
            EXPECT_LE(width - done, perVector - 1) << "it leaves at most a vector's pixels less one";
            for (int x = 0; x < done; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(bitsOf(out[std::size_t(x) * 4 + std::size_t(ch)]), bitsOf(tapSum(t, row, std::size_t(x), ch)))
                        << "output " << x << ", channel " << ch;
            for (std::size_t i = std::size_t(done) * 4; i < out.size(); ++i) ASSERT_EQ(out[i], -7.0f) << "past what it did, at " << i;
        }
}

}  // namespace across_taps_lanes_test
