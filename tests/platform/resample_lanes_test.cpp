// The resampler's passes across many rows at a time, at each width: against each row's outputs
// summed one by one, written out here, to the bit, on row widths and output counts that leave
// remainders past every vector and every group, fewer rows than a vector holds (the rows past
// them given again, their outputs never written), windows cut by both edges, in buffers holding
// only the values read and written, infinities and a NaN among the values.
#include "platform/resample_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace resample_lanes_test {
namespace {

// Windows of `taps` neighbours clamped to a row of `width`, starting before the row, inside it
// and past its end; weights of either sign.
struct Window {
    std::vector<int> index;
    std::vector<float> weight;
    int taps = 0;
    detail::AcrossTaps view() const { return {index.data(), weight.data(), taps}; }
};

Window windowOf(int width, int outputs, int taps, std::uint32_t seed) {
    Window w;
    w.taps = taps;
    for (int x = 0; x < outputs; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int first = int(seed >> 16) % (width + taps + 2) - taps;
        for (int t = 0; t < taps; ++t) {
            w.index.push_back(std::clamp(first + t, 0, width - 1));
            seed = seed * 1664525u + 1013904223u;
            w.weight.push_back(float(seed >> 8 & 0xFFFF) / 65536.0f - 0.3f);
        }
    }
    return w;
}

// The weights of each whole group of outputs, tap by tap, output by output.
std::vector<float> grouped(const Window& w, int outputs) {
    std::vector<float> g;
    for (int x0 = 0; x0 + detail::kAcrossGroup <= outputs; x0 += detail::kAcrossGroup)
        for (int t = 0; t < w.taps; ++t)
            for (int j = 0; j < detail::kAcrossGroup; ++j) g.push_back(w.weight[std::size_t(x0 + j) * std::size_t(w.taps) + std::size_t(t)]);
    return g;
}

// Channel c of output x of a row of `channels` floats a position, as the plain loop sums it.
float oneByOne(const std::vector<float>& row, const Window& w, int channels, int x, int c) {
    float acc = 0.0f;
    for (int t = 0; t < w.taps; ++t) {
        const std::size_t at = std::size_t(x) * std::size_t(w.taps) + std::size_t(t);
        acc += w.weight[at] * row[std::size_t(w.index[at]) * std::size_t(channels) + std::size_t(c)];
    }
    return acc;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Rows of `floats` values, every one different, with infinities and a NaN among them.
std::vector<std::vector<float>> rowsOf(int count, std::size_t floats, std::uint32_t seed) {
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < count; ++r) {
        rows.push_back(test::noise(floats, seed + std::uint32_t(r) * 977u, -2.0f, 3.0f));
        rows.back()[std::size_t(r) % floats] = r % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        if (r == 1 && floats > 3) rows.back()[3] = std::numeric_limits<float>::quiet_NaN();
    }
    return rows;
}

struct Case {
    int width, outputs, taps;
};
// Widths and outputs a vector's worth and a group's worth off by one each way, a lone position,
// windows of one tap to wider than the row.
const Case kCases[] = {{1, 1, 1},   {1, 3, 3},   {7, 9, 3},     {8, 8, 7},    {9, 16, 7},   {15, 17, 13},
                       {16, 5, 1},  {17, 33, 7}, {33, 24, 13},  {40, 31, 49}, {5, 40, 9},   {63, 18, 25}};

}  // namespace

K58_AT_EACH_WIDER_VECTOR_WIDTH(ResampleLanesAtEachWidth);

TEST_P(ResampleLanesAtEachWidth, PlaneRowsAreEachRowsOutputsOneByOne) {
    const detail::ResampleLanes lanes = detail::resampleLanes();
    ASSERT_NE(lanes.planeRows, nullptr);
    const int k = lanes.lanes;
    ASSERT_EQ(k, width() == cpu::VectorWidth::avx512 ? 16 : 8);
    for (const Case& c : kCases)
        for (const int count : {1, 2, k - 1, k}) {
            SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.outputs << " outputs, " << c.taps << " taps, "
                                            << count << " rows");
            const Window w = windowOf(c.width, c.outputs, c.taps, std::uint32_t(c.width * 131 + c.outputs));
            const std::vector<std::vector<float>> rows = rowsOf(count, std::size_t(c.width), std::uint32_t(count * 7 + c.taps));
            std::vector<std::vector<float>> out(std::size_t(count), std::vector<float>(std::size_t(c.outputs), -9.0f));
            std::vector<float> spare(std::size_t(c.outputs), -9.0f);
            const float* in[16];
            float* to[16];
            for (int r = 0; r < k; ++r) {
                in[r] = rows[std::size_t(std::min(r, count - 1))].data();
                to[r] = r < count ? out[std::size_t(r)].data() : spare.data();
            }
            std::vector<float> scratch(std::size_t(c.width) * std::size_t(k));
            lanes.planeRows(in, c.width, w.view(), c.outputs, to, count, scratch.data());
            for (int r = 0; r < count; ++r)
                for (int x = 0; x < c.outputs; ++x) {
                    const float want = oneByOne(rows[std::size_t(r)], w, 1, x, 0);
                    ASSERT_TRUE(sameBits(out[std::size_t(r)][std::size_t(x)], want))
                        << "row " << r << ", output " << x << ": " << out[std::size_t(r)][std::size_t(x)] << " for " << want;
                }
            EXPECT_EQ(std::count(spare.begin(), spare.end(), -9.0f), std::ptrdiff_t(c.outputs)) << "a row past the count was written";
        }
}

TEST_P(ResampleLanesAtEachWidth, PixelRowsAreEachRowsOutputsOneByOne) {
    const detail::ResampleLanes lanes = detail::resampleLanes();
    ASSERT_NE(lanes.pixelRows, nullptr);
    const int k = lanes.lanes, group = k / 4;
    for (const Case& c : kCases)
        for (int count = 1; count <= group; ++count) {
            SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.outputs << " outputs, " << c.taps << " taps, "
                                            << count << " rows");
            const Window w = windowOf(c.width, c.outputs, c.taps, std::uint32_t(c.width * 17 + c.taps));
            const std::vector<float> weights = grouped(w, c.outputs);
            const std::vector<std::vector<float>> rows = rowsOf(count, std::size_t(c.width) * 4, std::uint32_t(count * 5 + c.outputs));
            const std::size_t outFloats = std::size_t(c.outputs) * 4;
            std::vector<std::vector<float>> out(std::size_t(count), std::vector<float>(outFloats, -9.0f));
            std::vector<float> spare(outFloats, -9.0f);
            const float* in[4];
            float* to[4];
            for (int r = 0; r < group; ++r) {
                in[r] = rows[std::size_t(std::min(r, count - 1))].data();
                to[r] = r < count ? out[std::size_t(r)].data() : spare.data();
            }
            std::vector<float> scratch(std::size_t(c.width) * std::size_t(k));
            lanes.pixelRows(in, c.width, w.view(), weights.data(), c.outputs, to, count, scratch.data());
            for (int r = 0; r < count; ++r)
                for (int x = 0; x < c.outputs; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        const float got = out[std::size_t(r)][std::size_t(x) * 4 + std::size_t(ch)];
                        const float want = oneByOne(rows[std::size_t(r)], w, 4, x, ch);
                        ASSERT_TRUE(sameBits(got, want))
                            << "row " << r << ", output " << x << ", channel " << ch << ": " << got << " for " << want;
                    }
            EXPECT_EQ(std::count(spare.begin(), spare.end(), -9.0f), std::ptrdiff_t(outFloats)) << "a row past the count was written";
        }
}

}  // namespace resample_lanes_test
