#include "engine/white_balance.h"

#include "engine/tone.h"
#include "platform/codec.h"
#include "support/vector_width.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace k58;

namespace {

// Each pixel of a row worked alone (a span of one pixel) and the row worked whole must give
// the same bits: the kernel's vector path and its pixel-by-pixel one.
K58_AT_EACH_VECTOR_WIDTH(WhiteBalanceAtEachWidth);

TEST_P(WhiteBalanceAtEachWidth, GainsBeneathBaseContrastAreTheSameManyAtATimeAsOneByOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Values either side of the curve's ends, on and between its table steps, and odd ones.
    const std::vector<float> values{0.0f,  -0.0f,  -0.25f, 1e-9f, 1e-6f, 0.00095f, 0.0625f, 0.18f,
                                    0.5f,  0.999f, 1.0f,   1.5f,  7.0f,  nan,      inf,     -inf,
                                    0.33f, 0.75f,  0.9999999f, 2e-3f, 0.42f};
    // Mostly opaque, a few groups holding a pixel that is not (premultiplied); all opaque, so
    // that every value goes through the widest path too; and alphas a few units in the last
    // place either side of 1 nearly everywhere, as a scaled photo's are, with odd ones among them.
    struct Alphas {
        const char* name;
        float (*of)(int i);
    };
    const Alphas patterns[] = {
        {"a few pixels translucent", [](int i) { return i == 9 ? 0.5f : i == 22 ? 0.0f : i == 30 ? 0.999f : 1.0f; }},
        {"every pixel opaque", [](int) { return 1.0f; }},
        {"alphas a hair off 1", [](int i) {
             const float odd[] = {0.9999996f, 1.0000001f, 1.0f, 0.99999994f, 1.0000002f};
             return i == 13   ? -0.25f
                    : i == 17 ? std::numeric_limits<float>::quiet_NaN()
                    : i == 26 ? 0.0f
                    : i == 33 ? 0.25f
                              : odd[i % 5];
         }},
    };
    for (const Alphas& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        std::vector<float> px;
        const int n = 37;  // not a whole number of groups of four or eight
        for (int i = 0; i < n; ++i) {
            const float a = pattern.of(i);
            for (int c = 0; c < 3; ++c) px.push_back(values[std::size_t(i * 3 + c) % values.size()] * (a > 0 ? a : 1));
            px.push_back(a);
        }
        const Image row = Image::fromPixels({n, 1}, px);
        for (const std::array<double, 3>& gains :
             {std::array<double, 3>{2.0, 1.0, 0.5}, std::array<double, 3>{0.7, 1.3, 4.0}}) {
            const std::vector<float> whole = gainedBeneathBaseContrast(row, gains).readBack();
            for (int i = 0; i < n; ++i) {
                const std::vector<float> one(px.begin() + i * 4, px.begin() + i * 4 + 4);
                const std::vector<float> alone = gainedBeneathBaseContrast(Image::fromPixels({1, 1}, one), gains).readBack();
                EXPECT_EQ(std::memcmp(alone.data(), whole.data() + i * 4, 4 * sizeof(float)), 0)
                    << "pixel " << i << ": " << alone[0] << " " << alone[1] << " " << alone[2] << " against "
                    << whole[std::size_t(i) * 4] << " " << whole[std::size_t(i) * 4 + 1] << " "
                    << whole[std::size_t(i) * 4 + 2];
            }
            // Inside the curve, close to undoing it, applying the gain and redoing it.
            for (int i = 0; i < n; ++i) {
                if (px[std::size_t(i) * 4 + 3] != 1) continue;
                for (int c = 0; c < 3; ++c) {
                    const float v = px[std::size_t(i) * 4 + std::size_t(c)];
                    if (!(v > 0.01f) || v >= 1) continue;
                    const float exact = rawBaseContrast(float(rawBaseContrastInverse(v) * gains[std::size_t(c)]));
                    EXPECT_NEAR(whole[std::size_t(i) * 4 + std::size_t(c)], exact, 2e-3) << v;
                }
            }
        }
    }
}

// Tone's roll-off worked in the gains' kernel gives the bits of the roll-off after them (a NaN
// a NaN): values below, on and above the knee, beyond the curve and not numbers, in rows of odd
// lengths (one pixel, a few, longer than a span), over opaque pixels and premultiplied ones,
// for gains apart and for one gain the three channels share.
TEST_P(WhiteBalanceAtEachWidth, TheRollOffInTheGainsKernelIsTheRollOffAfterIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{0.0f, -0.0f, -0.25f, 1e-7f, 0.18f, 0.42f, 0.6f,  0.85f, 0.8500001f, 0.9f,
                                    0.97f, 0.999f, 1.0f,  1.5f,  7.0f,  1e30f, nan,   inf,   -inf,       0.7f};
    const float alphas[] = {1.0f, 1.0f, 0.5f, 1.0f, 0.9999996f, 1.0f, 0.0f, 1.0f, 1.0000001f, 0.25f, 1.0f};
    for (const int n : {1, 7, 37, 301}) {
        for (const bool opaque : {true, false}) {
            std::vector<float> px;
            for (int i = 0; i < n; ++i) {
                const float a = opaque ? 1.0f : alphas[std::size_t(i) % std::size(alphas)];
                for (int c = 0; c < 3; ++c)
                    px.push_back(values[std::size_t(i * 3 + c + n) % values.size()] * (a > 0 ? a : 1));
                px.push_back(a);
            }
            const Image row = Image::fromPixels({n, 1}, px);
            for (const std::array<double, 3>& gains : {std::array<double, 3>{2.0, 1.0, 0.5},
                                                       std::array<double, 3>{0.7, 1.3, 4.0},
                                                       std::array<double, 3>{1.6, 1.6, 1.6}}) {
                SCOPED_TRACE(testing::Message() << n << " pixels, " << (opaque ? "opaque" : "premultiplied")
                                                << ", gains " << gains[0] << " " << gains[1] << " " << gains[2]);
                const std::vector<float> after =
                    Tone::tone(gainedBeneathBaseContrast(row, gains), 0, 0, true, 1).readBack();
                const std::vector<float> within = gainedBeneathBaseContrast(row, gains, true).readBack();
                ASSERT_EQ(after.size(), within.size());
                // A NaN stays one; its sign is not held, as tone's own kernels for long and short
                // runs do not hold it alike (which operand of a sum comes first is the compiler's).
                for (std::size_t i = 0; i < after.size(); ++i) {
                    if (std::isnan(within[i]) && std::isnan(after[i])) continue;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(within[i]), std::bit_cast<std::uint32_t>(after[i]))
                        << "float " << i << ": " << within[i] << " against " << after[i];
                }
            }
        }
    }
}

// The gains read the source's pixels where they lie, first in a chain, and give the bits of
// the same kernel run over the picture's own buffer in place: rows of odd lengths (a few pixels,
// whole vectors and a rest, longer than a span), opaque and premultiplied, with the roll-off and
// without, and with another kernel after them.
TEST_P(WhiteBalanceAtEachWidth, GainsReadFromTheSourceAsTheyRunInPlace) {
    for (const int n : {3, 8, 29, 301}) {
        for (const bool opaque : {true, false}) {
            std::vector<float> px;
            for (int i = 0; i < n; ++i) {
                const float a = opaque || i % 5 != 2 ? 1.0f : 0.5f;
                for (int c = 0; c < 3; ++c) px.push_back(float((i * 7 + c * 3) % 23) / 17 * a);
                px.push_back(a);
            }
            for (const bool roll : {false, true})
                for (const bool after : {false, true}) {
                    SCOPED_TRACE(testing::Message() << n << " pixels, " << (opaque ? "opaque" : "premultiplied")
                                                    << (roll ? ", rolled off" : "") << (after ? ", then a gain" : ""));
                    const std::array<double, 3> gains{1.7, 1.0, 0.6};
                    const auto chain = [&](const Image& source) {
                        const Image g = gainedBeneathBaseContrast(source, gains, roll);
                        return after ? gained(g, {0.5, 2.0, 1.0}) : g;
                    };
                    const Image source = Image::fromPixels({n, 1}, px);
                    const std::vector<float> read = chain(source).readBack();  // a new buffer, read from the source
                    Image own = chain(Image::fromPixels({n, 1}, px));
                    ASSERT_TRUE(own.ownsBuffer());
                    const Image inPlace = std::move(own).flattened();
                    const std::vector<float> run(inPlace.data(), inPlace.data() + std::size_t(n) * 4);
                    ASSERT_EQ(read.size(), run.size());
                    EXPECT_EQ(std::memcmp(read.data(), run.data(), run.size() * sizeof(float)), 0);
                    EXPECT_EQ(source.readBack(), px) << "the source is untouched";
                }
        }
    }
}

// The curve's tables are kept for the latest gains: each set of gains, new or met again after
// others have pushed it out, gives its own curve, channel by channel, channels of one gain
// among them (a table made once serves them).
TEST(WhiteBalance, GainsBeneathBaseContrastFollowEachSetOfGains) {
    const std::vector<float> values{0.02f, 0.18f, 0.5f, 0.9f};
    std::vector<float> px;
    for (float v : values) px.insert(px.end(), {v, v, v, 1.0f});
    const Image row = Image::fromPixels({int(values.size()), 1}, px);
    const std::array<double, 3> a{2.0, 1.0, 0.5}, b{0.5, 1.0, 2.0}, c{1.5, 1.5, 1.5}, d{0.8, 1.2, 1.1},
        e{0.8, 1.2, 1.2}, f{1.2, 0.8, 1.2}, g{1.2, 1.2, 0.8};
    for (const std::array<double, 3>& gains : {a, b, a, c, d, b, e, f, g, c, a, a}) {
        const std::vector<float> out = gainedBeneathBaseContrast(row, gains).readBack();
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const float exact = rawBaseContrast(float(rawBaseContrastInverse(values[i]) * gains[ch]));
                EXPECT_NEAR(out[i * 4 + ch], exact, 2e-3) << "value " << values[i] << ", channel " << ch << ", gain "
                                                          << gains[ch];
            }
    }
}

}  // namespace
