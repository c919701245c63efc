// The grain noise's weighted sums a vector at a time, at each width: against the tap by tap
// sums written out here, to the bit, on lengths that leave remainders past every vector, in
// buffers holding only the values read; and the noise made at each width against the scalar
// noise.
#include "engine/grain_noise.h"
#include "engine/grain_noise_lanes.h"
#include "platform/row_sum_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace grain_noise_lanes_test {
namespace {

std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

// Past 8, 16, 32 and 64 floats and short of them.
const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129, 200};

// Σ_q w[q] · rows[q · pitch + i], in the order of q.
float rowSum(const float* rows, std::size_t pitch, const float* w, int taps, std::size_t i) {
    float acc = 0.0f;
    for (int q = 0; q < taps; ++q) acc += w[q] * rows[std::size_t(q) * pitch + i];
    return acc;
}

// The lanes a width's kernels work in.
std::size_t lanesOf(cpu::VectorWidth width) { return width == cpu::VectorWidth::avx512 ? 16 : 8; }

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(GrainNoiseLanesAtEachWidth);

TEST_P(GrainNoiseLanesAtEachWidth, WeightedRowsAreTheTapByTapSums) {
    const detail::SumRows lanes = detail::sumRowsLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    ASSERT_EQ(detail::grainNoiseLanes() == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    const std::size_t k = lanesOf(width());
    for (const int taps : {1, 3, 6})
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE(testing::Message() << n << " floats, " << taps << " taps");
            const std::size_t pitch = n + 3;
            // The last row ends at the last float read.
            const std::vector<float> rows = test::noise(std::size_t(taps - 1) * pitch + n, std::uint32_t(n) + 5, -1, 2);
            const std::vector<float> w = test::noise(std::size_t(taps), std::uint32_t(taps), -0.2f, 0.7f);
            std::vector<const float*> at(static_cast<std::size_t>(taps));
            for (int q = 0; q < taps; ++q) at[std::size_t(q)] = rows.data() + std::size_t(q) * pitch;
            std::vector<float> out(n, -7.0f);
            const std::size_t done = lanes(at.data(), w.data(), taps, n, out.data());
            EXPECT_EQ(done, n / k * k);
            for (std::size_t i = 0; i < done; ++i)
                ASSERT_EQ(bitsOf(out[i]), bitsOf(rowSum(rows.data(), pitch, w.data(), taps, i))) << i;
            for (std::size_t i = done; i < n; ++i) ASSERT_EQ(out[i], -7.0f) << "past what it did, at " << i;
        }
}

TEST_P(GrainNoiseLanesAtEachWidth, ARowPairIsEachRowsOwnSums) {
    const detail::GrainNoiseLanes* lanes = detail::grainNoiseLanes();
    if (!lanes) GTEST_SKIP() << "no vector kernels at the scalar width";
    const std::size_t k = lanesOf(width());
    struct Case {
        int na, d, nb;
    };
    // b inside a, b past a's end, b starting where a does, and single taps.
    for (const Case c : {Case{5, 1, 3}, Case{3, 2, 4}, Case{4, 0, 4}, Case{1, 0, 1}, Case{2, 5, 1}})
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE(testing::Message() << n << " floats, a " << c.na << " taps, b " << c.nb << " from " << c.d);
            const int u = std::max(c.na, c.d + c.nb);
            const std::size_t pitch = n + 1;
            const std::vector<float> rows = test::noise(std::size_t(u - 1) * pitch + n, std::uint32_t(n) * 3 + 1, -1, 2);
            const std::vector<float> wa = test::noise(std::size_t(c.na), 11, -0.2f, 0.7f);
            const std::vector<float> wb = test::noise(std::size_t(c.nb), 12, -0.2f, 0.7f);
            std::vector<float> oa(n, -7.0f), ob(n, -7.0f);
            const std::size_t done = lanes->weightedRowPair(rows.data(), pitch, wa.data(), c.na, wb.data(), c.d, c.nb,
                                                            oa.data(), ob.data(), n);
            EXPECT_EQ(done, n / (4 * k) * (4 * k));
            for (std::size_t i = 0; i < done; ++i) {
                ASSERT_EQ(bitsOf(oa[i]), bitsOf(rowSum(rows.data(), pitch, wa.data(), c.na, i))) << i;
                ASSERT_EQ(bitsOf(ob[i]), bitsOf(rowSum(rows.data() + std::size_t(c.d) * pitch, pitch, wb.data(), c.nb, i)))
                    << i;
            }
            for (std::size_t i = done; i < n; ++i) ASSERT_TRUE(oa[i] == -7.0f && ob[i] == -7.0f) << i;
        }
}

TEST_P(GrainNoiseLanesAtEachWidth, WindowedTapsAreTheTapByTapSums) {
    const detail::GrainNoiseLanes* lanes = detail::grainNoiseLanes();
    if (!lanes) GTEST_SKIP() << "no vector kernels at the scalar width";
    constexpr int taps = 8;
    for (const std::size_t length : kLengths) {
        const int n = int(length);
        SCOPED_TRACE(testing::Message() << n << " positions");
        // Position x reads 3 + x % 6 values from x / 2 on: every sixteen from a multiple of 16
        // within sixteen values of their first's first; padding taps weigh 0 and read the last.
        std::vector<int> first(length), count(length);
        for (int x = 0; x < n; ++x) first[std::size_t(x)] = x / 2, count[std::size_t(x)] = 3 + x % 6;
        int last = 0;
        for (int x = 0; x < n; ++x) last = std::max(last, first[std::size_t(x)] + count[std::size_t(x)] - 1);
        std::vector<float> w(std::size_t(taps) * length, 0.0f);
        std::vector<int> v(w.size(), 0);
        const std::vector<float> weights = test::noise(w.size(), 21, 0.01f, 0.5f);
        for (int q = 0; q < taps; ++q)
            for (int x = 0; x < n; ++x) {
                const std::size_t at = std::size_t(q) * length + std::size_t(x);
                if (q < count[std::size_t(x)]) w[at] = weights[at];
                v[at] = std::min(first[std::size_t(x)] + q, last);
            }
        // Sixteen readable values from every position's first, no more.
        const std::vector<float> grid = test::noise(std::size_t(n == 0 ? 16 : first.back() + 16), 31, 0, 1);
        std::vector<float> out(length, -7.0f);
        const int done = lanes->windowedTaps(grid.data(), w.data(), v.data(), taps, out.data(), n);
        EXPECT_EQ(done, n / 16 * 16);
        for (int x = 0; x < done; ++x) {
            float want = 0.0f;
            for (int q = 0; q < taps; ++q) {
                const std::size_t at = std::size_t(q) * length + std::size_t(x);
                want += w[at] * grid[std::size_t(v[at])];
            }
            ASSERT_EQ(bitsOf(out[std::size_t(x)]), bitsOf(want)) << x;
        }
        for (int x = done; x < n; ++x) ASSERT_EQ(out[std::size_t(x)], -7.0f) << "past what it did, at " << x;
    }
}

// The whole noise, one, three and four channels (four through grainNoise), coarse and fine
// grids, bands of an odd number of rows, widths inside a run of vector lanes.
TEST_P(GrainNoiseLanesAtEachWidth, TheNoiseIsTheScalarNoiseToTheBit) {
    if (width() == cpu::VectorWidth::scalar) GTEST_SKIP() << "the reference itself";
    struct Case {
        int width, height;
        double scale, soft;
        int y0, y1;
    } cases[] = {{150, 40, 5.77, 0.6, 0, 40}, {133, 37, 1.5, 0.3, 5, 30}, {97, 50, 8, 0.5, 11, 50},
                 {61, 20, 2.1, 1.9, 0, 19},   {300, 24, 0.7, 0.6, 3, 9},  {17, 9, 12, 0.6, 0, 9},
                 {259, 33, 16, 0.4, 1, 32}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, scale " << c.scale << ", soft " << c.soft);
        const Extent e{c.width, c.height};
        const auto four = [&] { return grainNoise(e, c.scale, 4242, c.soft, c.y0, c.y1).readBack(); };
        EXPECT_EQ(four(), test::atWidth(cpu::VectorWidth::scalar, four));
        for (int channels : {1, 3}) {
            const auto packed = [&] {
                std::vector<float> px(std::size_t(c.width) * std::size_t(c.y1 - c.y0) * std::size_t(channels), -1.0f);
                grainNoiseInto(e, c.scale, 4242, c.soft, c.y0, c.y1, channels, channels, px.data());
                return px;
            };
            const std::vector<float> got = packed(), want = test::atWidth(cpu::VectorWidth::scalar, packed);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << channels << " channels";
        }
    }
}

}  // namespace grain_noise_lanes_test
