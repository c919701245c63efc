// The networks' filter rows and 1 × 1 mix on the lane layer, at each width: against the sums and
// what follows them worked out one value at a time here, to the bit, on row widths past and short
// of every block of runs, channel counts past every block of rows, with no ends, a bias alone,
// and folded scales and shifts under each activation, the mix in the width's own block; in buffers
// holding only the values read (rows rounded up to whole runs of 8, as the filters lay them out).
#include "platform/vision_filter_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace vision_filter_lanes_test {
namespace {

using detail::Ends;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kinds of ends a layer folds in, for `channels` channels.
std::vector<Ends> endsOf(int channels, const std::vector<float>& bias) {
    std::vector<Ends> all(6);
    all[1].bias = bias.data();
    for (std::size_t k = 2; k < all.size(); ++k) {
        Ends& e = all[k];
        e.bias = k % 2 ? bias.data() : nullptr;
        e.steps = 2;
        e.kinds[0] = Ends::both, e.kinds[1] = k == 3 ? Ends::scale : Ends::shift;
        for (int s = 0; s < 2; ++s) {
            e.a[s] = test::noise(std::size_t(channels), std::uint32_t(k * 7 + std::size_t(s)), -1.5f, 2.0f);
            e.b[s] = test::noise(std::size_t(channels), std::uint32_t(k * 11 + std::size_t(s)), -0.5f, 0.5f);
        }
    }
    all[2].activation = Ends::relu, all[2].slope = 0.1f;
    all[3].activation = Ends::clip, all[3].lo = 0.0f, all[3].hi = 6.0f;
    all[4].activation = Ends::hardSwish;
    all[5].activation = Ends::relu, all[5].slope = 0.0f;
    return all;
}

// What the instructions' max and min give: a > b ? a : b, a < b ? a : b.
float maxOf(float a, float b) { return a > b ? a : b; }
float minOf(float a, float b) { return a < b ? a : b; }

float endOf(const Ends& e, float v, int c) {
    if (e.bias) v = v + e.bias[c];
    for (int k = 0; k < e.steps; ++k) {
        if (e.kinds[k] != Ends::shift) v = v * e.a[k][std::size_t(c)];
        if (e.kinds[k] != Ends::scale) v = v + e.b[k][std::size_t(c)];
    }
    if (e.activation == Ends::relu) v = v >= 0.0f ? v : v * e.slope;
    if (e.activation == Ends::clip) v = minOf(maxOf(v, e.lo), e.hi);
    if (e.activation == Ends::hardSwish) v = v * maxOf(minOf(v / 6.0f + 0.5f, 1.0f), 0.0f);
    return v;
}

std::size_t roundedUp(int n) { return (std::size_t(n) + 7) / 8 * 8; }

}  // namespace

K58_AT_EACH_WIDER_VECTOR_WIDTH(VisionFilterLanesAtEachWidth);

TEST_P(VisionFilterLanesAtEachWidth, AFilterRowIsItsTapsSummedOneByOne) {
    const detail::VisionFilterLanes* lanes = detail::visionFilterLanes();
    ASSERT_NE(lanes, nullptr);
    const int channels = 3;
    const std::vector<float> bias = test::noise(channels, 5, -1.0f, 1.0f);
    const std::vector<Ends> ends = endsOf(channels, bias);
    for (const int count : {1, 3, 9, 25})
        for (const int width : {1, 7, 8, 9, 63, 64, 65, 121, 130}) {
            // Each tap reads its own row, one more value along for each tap.
            const std::size_t room = roundedUp(width) + std::size_t(count);
            const std::vector<float> source = test::noise(room, std::uint32_t(width * 31 + count), -3.0f, 3.0f);
            const std::vector<float> weights = test::noise(std::size_t(count), std::uint32_t(count), -1.0f, 1.0f);
            std::vector<detail::Tap> taps;
            for (int t = 0; t < count; ++t) taps.push_back({source.data() + t, weights[std::size_t(t)]});
            for (std::size_t k = 0; k <= ends.size(); ++k) {
                const Ends* e = k == 0 ? nullptr : &ends[k - 1];
                const int c = int(k) % channels;
                SCOPED_TRACE(testing::Message() << count << " taps, " << width << " wide, ends " << k);
                std::vector<float> out(roundedUp(width), -9.0f);
                lanes->filterRow(taps.data(), count, out.data(), width, e, c);
                for (int x = 0; x < width; ++x) {
                    float sum = 0.0f;
                    for (int t = 0; t < count; ++t) sum = sum + weights[std::size_t(t)] * source[std::size_t(x + t)];
                    const float want = e ? endOf(*e, sum, c) : sum;
                    ASSERT_TRUE(sameBits(out[std::size_t(x)], want)) << "output " << x << ": " << out[std::size_t(x)] << " for " << want;
                }
            }
        }
}

TEST_P(VisionFilterLanesAtEachWidth, AMixIsEachChannelsChainOfFusedMultiplyAdds) {
    const detail::VisionFilterLanes* lanes = detail::visionFilterLanes();
    ASSERT_NE(lanes, nullptr);
    // A block is three vectors: 24 pixels at AVX2, 48 at AVX-512.
    const int P = lanes->mixPixels;
    EXPECT_TRUE(P == 24 || P == 48) << P;
    const std::size_t align = std::size_t(lanes->vectorBytes), lanesOf = align / sizeof(float);
    for (const int inputs : {1, 3, 17})
        for (const int rows : {1, 2, 3, 4, 5, 9}) {
            const std::vector<float> bias = test::noise(std::size_t(rows), std::uint32_t(rows), -1.0f, 1.0f);
            const std::vector<Ends> ends = endsOf(rows, bias);
            const std::vector<float> w = test::noise(std::size_t(rows * inputs), std::uint32_t(inputs * 13 + rows), -1.0f, 1.0f);
            const std::vector<float> in = test::noise(std::size_t(inputs * P), std::uint32_t(inputs + rows * 3), -4.0f, 4.0f);
            for (std::size_t k = 0; k <= ends.size(); ++k)
                for (const bool stream : {false, true}) {
                    const Ends* e = k == 0 ? nullptr : &ends[k - 1];
                    SCOPED_TRACE(testing::Message() << inputs << " inputs, " << rows << " rows, ends " << k << (stream ? ", streamed" : ""));
                    // A row of the output a block and a vector more apart, aligned to a vector for
                    // the stream.
                    const std::size_t stride = std::size_t(P) + lanesOf;
                    std::unique_ptr<float[]> room(new float[std::size_t(rows) * stride + lanesOf]);
                    float* out = room.get();
                    while (reinterpret_cast<std::uintptr_t>(out) % align != 0) ++out;
                    std::fill(out, out + std::size_t(rows) * stride, -9.0f);
                    lanes->mix(w.data(), inputs, rows, in.data(), P, out, stride, e, stream);
                    for (int r = 0; r < rows; ++r) {
                        for (int p = 0; p < P; ++p) {
                            float sum = 0.0f;
                            for (int i = 0; i < inputs; ++i) sum = std::fma(w[std::size_t(r * inputs + i)], in[std::size_t(i * P + p)], sum);
                            const float want = e ? endOf(*e, sum, r) : sum;
                            const float got = out[std::size_t(r) * stride + std::size_t(p)];
                            ASSERT_TRUE(sameBits(got, want)) << "row " << r << ", pixel " << p << ": " << got << " for " << want;
                        }
                        for (std::size_t p = std::size_t(P); p < stride; ++p) ASSERT_EQ(out[std::size_t(r) * stride + p], -9.0f) << "past the block";
                    }
                }
        }
}

TEST_P(VisionFilterLanesAtEachWidth, ABlockOfOneValueIsToldAndItsOnePixelMixedAsTheBlock) {
    const detail::VisionFilterLanes* lanes = detail::visionFilterLanes();
    ASSERT_NE(lanes, nullptr);
    const int P = lanes->mixPixels;
    const int inputs = 5, rows = 11;
    std::vector<float> in(std::size_t(inputs * P));
    for (int i = 0; i < inputs; ++i) std::fill(in.begin() + i * P, in.begin() + (i + 1) * P, 0.37f * float(i) - 0.6f);
    EXPECT_TRUE(lanes->sameAcross(in.data(), inputs));
    // Any one value off, in any vector of the block (the last one's last lane too), even by its
    // sign alone or a NaN's payload.
    const float nanA = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t bits = 0x7FC00001u;
    float nanB;
    std::memcpy(&nanB, &bits, 4);
    struct Off {
        int input, pixel;
        float first, other;
    };
    for (const Off& o : {Off{0, 1, 0.5f, 0.25f}, Off{4, 23, 0.5f, 0.75f}, Off{2, 8, 0.0f, -0.0f}, Off{3, 16, nanA, nanB},
                         Off{1, 7, 1.0f, nanA}, Off{2, P - 1, 0.5f, 0.25f}, Off{0, P * 2 / 3 + 1, -0.0f, 0.0f}}) {
        std::vector<float> odd = in;
        std::fill(odd.begin() + o.input * P, odd.begin() + (o.input + 1) * P, o.first);
        odd[std::size_t(o.input * P + o.pixel)] = o.other;
        EXPECT_FALSE(lanes->sameAcross(odd.data(), inputs)) << "input " << o.input << ", pixel " << o.pixel;
    }
    std::vector<float> nans = in;
    std::fill(nans.begin(), nans.begin() + P, nanB);
    EXPECT_TRUE(lanes->sameAcross(nans.data(), inputs)) << "one NaN throughout is one value";

    const std::vector<float> bias = test::noise(std::size_t(rows), 3, -1.0f, 1.0f);
    const std::vector<Ends> ends = endsOf(rows, bias);
    const std::vector<float> w = test::noise(std::size_t(rows * inputs), 9, -1.0f, 1.0f);
    for (std::size_t k = 0; k <= ends.size(); ++k) {
        const Ends* e = k == 0 ? nullptr : &ends[k - 1];
        std::vector<float> block(static_cast<std::size_t>(rows * P)), one(static_cast<std::size_t>(rows));
        lanes->mix(w.data(), inputs, rows, in.data(), P, block.data(), P, e, false);
        lanes->mixOne(w.data(), inputs, rows, in.data(), one.data(), e);
        for (int r = 0; r < rows; ++r)
            EXPECT_TRUE(sameBits(one[std::size_t(r)], block[std::size_t(r * P)])) << "ends " << k << ", row " << r;
    }
}

}  // namespace vision_filter_lanes_test
