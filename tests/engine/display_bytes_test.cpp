#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "support/vector_width.h"

#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace k58;

namespace display_bytes_test {
namespace {

// Every pixel different: ramps past both ends of 0…1, some pixels half or wholly
// transparent or nearly opaque, and a pending kernel so the draw runs the picture's own chain too.
Image ramps(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // Alpha a unit in the last place below 1 too, as a blur of an opaque alpha leaves it.
            const float a = (x + y) % 7 == 0 ? 0.5f : ((x * y) % 11 == 3 ? 0 : (x % 5 == 1 ? 0.99999994f : 1));
            const float t = float(y * w + x) / float(w * h);
            p[0] = (-0.1f + 1.3f * t) * a;
            p[1] = (1.2f - 1.3f * t) * a;
            p[2] = float(x % 64) / 63 * a;
            p[3] = a;
        }
    return Image::fromPixels({w, h}, std::move(px)).applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[i * 4 + 2] *= 0.9f;
    });
}

// What the draw must give: the Display P3 floats, each channel rounded half up, and whether
// a value lies so near a half that the float curve and the exact one may round it apart.
struct Wanted {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> nearHalf;
};

Wanted expected(const Image& image) {
    const std::vector<float> f = Offscreen::inSpace(image, PixelSpace::displayP3).readBack();
    Wanted out{std::vector<std::uint8_t>(f.size()), std::vector<bool>(f.size())};
    for (std::size_t i = 0; i < f.size(); ++i) {
        const float v = std::clamp(f[i], 0.0f, 1.0f) * 255.0f;
        out.bytes[i] = std::uint8_t(std::lround(v));
        out.nearHalf[i] = std::abs(v - std::floor(v) - 0.5f) < 1e-3f;
    }
    return out;
}

}  // namespace

TEST(DisplayBytes, MatchTheRoundedDisplayFloatsInEitherOrder) {
    const int w = 257, h = 67;  // rows not a whole number of bands
    const Image image = ramps(w, h);
    const Wanted want = expected(image);
    std::vector<std::uint8_t> rgba;
    for (bool bgra : {false, true}) {
        const std::size_t stride = std::size_t(w) * 4 + 12;  // padded rows keep their padding
        std::vector<std::uint8_t> got(stride * h, 0xAB);
        Offscreen::displayBytes(image, got.data(), w, h, stride, bgra);
        int wrong = 0, nearHalves = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 4;
                    const int from = bgra && c != 1 && c != 3 ? 2 - c : c;
                    const int g = got[std::size_t(y) * stride + std::size_t(x) * 4 + std::size_t(c)];
                    const int e = want.bytes[i + std::size_t(from)];
                    if (g == e) continue;
                    if (std::abs(g - e) == 1 && want.nearHalf[i + std::size_t(from)])
                        ++nearHalves;
                    else
                        ++wrong;
                }
            for (std::size_t pad = std::size_t(w) * 4; pad < stride; ++pad) EXPECT_EQ(got[std::size_t(y) * stride + pad], 0xAB);
        }
        EXPECT_EQ(wrong, 0) << (bgra ? "BGRA" : "RGBA");
        EXPECT_LT(nearHalves, 20);
        if (!bgra)
            for (int y = 0; y < h; ++y)
                rgba.insert(rgba.end(), got.begin() + std::ptrdiff_t(std::size_t(y) * stride),
                            got.begin() + std::ptrdiff_t(std::size_t(y) * stride + std::size_t(w) * 4));
    }
    // The bitmap of the window is the same bytes.
    const QImage bitmap = *Offscreen::render(image);
    ASSERT_EQ(bitmap.format(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(bitmap.constScanLine(y), rgba.data() + std::size_t(y) * w * 4, std::size_t(w) * 4), 0) << y;
}

TEST(DisplayBytes, WriteOnlyTheFrameTheyAreGivenAndNaNAsZero) {
    const Image image = Image::constant({10, 10}, NAN, 0.5f, 2.0f, 1);
    // A frame smaller than the picture takes its top-left corner; a larger one keeps the rest.
    std::vector<std::uint8_t> small(4 * 4 * 3, 7);
    Offscreen::displayBytes(image, small.data(), 4, 3, 16, false);
    for (std::size_t i = 0; i < small.size(); i += 4) {  // NaN spreads to every colour channel
        EXPECT_EQ(small[i], 0);
        EXPECT_EQ(small[i + 2], 0);
        EXPECT_EQ(small[i + 3], 255);
    }
    std::vector<std::uint8_t> large(12 * 4 * 12, 7);
    Offscreen::displayBytes(image, large.data(), 12, 12, 48, false);
    EXPECT_EQ(large[9 * 4 + 3], 255);
    EXPECT_EQ(large[10 * 4], 7);
    EXPECT_EQ(large[10 * 48], 7);
    std::vector<std::uint8_t> none(4, 7);
    Offscreen::displayBytes(Image(), none.data(), 1, 1, 4, false);
    EXPECT_EQ(none[0], 7);
}

// Long runs of opaque pixels, drawn eight or sixteen at a time where the vector width allows, against
// each pixel drawn alone (a frame one pixel wide is drawn pixel by pixel): the same bytes in
// either order and space, and the same histogram counts.
K58_AT_EACH_VECTOR_WIDTH(DisplayBytesAtEachWidth);

TEST_P(DisplayBytesAtEachWidth, OpaqueRunsDrawAsEachPixelAlone) {
    const int w = 203, h = 5;  // groups of sixteen and a remainder in each row
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
            const float t = float(y * w + x) / float(w * h);
            // Past both ends of 0…1, a NaN and an infinity now and then, and a few pixels not
            // quite opaque (or a hair off 1, which counts as opaque) breaking a run.
            p[0] = -0.05f + 1.2f * t;
            p[1] = x % 37 == 5 ? NAN : 1.1f - 1.15f * t;
            p[2] = x % 41 == 7 ? INFINITY : float(x % 64) / 63;
            p[3] = x == 70 ? 0.5f : x == 120 ? 0.99999994f : x == 150 ? 0.0f : 1.0f;
            if (p[3] != 1)
                for (int c = 0; c < 3; ++c) p[c] *= p[3];
        }
    const Image image = Image::fromPixels({w, h}, px);
    for (PixelSpace space : {PixelSpace::displayP3, PixelSpace::sRGB})
        for (bool bgra : {false, true}) {
            std::vector<std::uint8_t> whole(std::size_t(w) * h * 4);
            HistogramCounts counted;
            Offscreen::displayBytes(image, whole.data(), w, h, std::size_t(w) * 4, bgra, &counted, space);
            HistogramCounts alone;
            for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
                std::uint8_t one[4];
                const Image pixel = Image::fromPixels({1, 1}, std::vector<float>(px.begin() + std::ptrdiff_t(i * 4),
                                                                                 px.begin() + std::ptrdiff_t(i * 4 + 4)));
                Offscreen::displayBytes(pixel, one, 1, 1, 4, bgra, &alone, space);
                ASSERT_EQ(std::memcmp(one, whole.data() + i * 4, 4), 0) << "pixel " << i << (bgra ? " BGRA" : " RGBA");
            }
            EXPECT_EQ(counted.counts, alone.counts);
            EXPECT_EQ(counted.high, alone.high);
            EXPECT_EQ(counted.low, alone.low);
            EXPECT_EQ(counted.pixels, alone.pixels);
        }
}

// Values on either side of where each byte begins (the sRGB curve's half steps, a float below,
// on and above each), in every channel and lane of a run, drawn eight or sixteen at a time and
// each pixel alone: a step looked up for the wrong lane, or its next edge, is off by a byte there.
TEST_P(DisplayBytesAtEachWidth, OpaqueRunsDrawEveryBytesEdgeAsEachPixelAlone) {
    std::vector<float> values{0.0f, 1.0f, std::nextafter(1.0f, 2.0f)};
    for (int k = 1; k <= 255; ++k) {
        const double c = (k - 0.5) / 255;
        const float t = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        values.insert(values.end(), {std::nextafter(t, 0.0f), t, std::nextafter(t, 2.0f)});
    }
    const int w = int(values.size());
    std::vector<float> px(std::size_t(w) * 4);
    for (int x = 0; x < w; ++x)  // each channel a third of the way round from the last
        for (int c = 0; c < 3; ++c) px[std::size_t(x) * 4 + std::size_t(c)] = values[std::size_t((x + c * w / 3) % w)];
    for (int x = 0; x < w; ++x) px[std::size_t(x) * 4 + 3] = 1;
    const Image image = Image::fromPixels({w, 1}, px);
    for (PixelSpace space : {PixelSpace::sRGB, PixelSpace::displayP3}) {
        std::vector<std::uint8_t> whole(std::size_t(w) * 4);
        Offscreen::displayBytes(image, whole.data(), w, 1, whole.size(), false, nullptr, space);
        for (int x = 0; x < w; ++x) {
            std::uint8_t one[4];
            const Image pixel = Image::fromPixels({1, 1}, std::vector<float>(px.begin() + x * 4, px.begin() + x * 4 + 4));
            Offscreen::displayBytes(pixel, one, 1, 1, 4, false, nullptr, space);
            ASSERT_EQ(std::memcmp(one, whole.data() + std::size_t(x) * 4, 4), 0) << "pixel " << x;
        }
    }
}

// Pixels with one channel not finite or a signed zero, in runs long enough for the vector draw,
// drawn as each pixel alone in either space: in sRGB the matrix is the identity, and a channel
// is still itself plus the others times zero, so an infinity elsewhere makes it NaN (byte 0)
// while its own infinity stays at 255.
TEST_P(DisplayBytesAtEachWidth, ChannelsNotFiniteDrawAsEachPixelAlone) {
    struct Case {
        const char* name;
        float r, g, b;
        std::uint8_t srgb[3];  // the sRGB bytes
    };
    const float inf = INFINITY;
    const std::vector<Case> cases{{"red infinite", inf, 0.5f, 0.25f, {255, 0, 0}},
                                  {"green infinite", 0.5f, inf, 0.25f, {0, 255, 0}},
                                  {"blue below all", 0.5f, 0.25f, -inf, {0, 0, 0}},
                                  {"red NaN", NAN, 0.5f, 0.25f, {0, 0, 0}},
                                  {"negative zeros", -0.0f, 0.5f, -0.0f, {0, 188, 0}},
                                  {"finite", 0.5f, 0.25f, 1.5f, {188, 137, 255}}};
    const int w = 37;  // two runs of sixteen and a remainder
    for (const Case& c : cases)
        for (PixelSpace space : {PixelSpace::sRGB, PixelSpace::displayP3}) {
            std::vector<float> px(std::size_t(w) * 4);
            for (int x = 0; x < w; ++x) {
                float* p = &px[std::size_t(x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 1;
            }
            std::vector<std::uint8_t> whole(std::size_t(w) * 4);
            Offscreen::displayBytes(Image::fromPixels({w, 1}, px), whole.data(), w, 1, whole.size(), false, nullptr, space);
            std::uint8_t one[4];
            Offscreen::displayBytes(Image::fromPixels({1, 1}, std::vector<float>(px.begin(), px.begin() + 4)), one, 1, 1, 4,
                                    false, nullptr, space);
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(std::memcmp(one, whole.data() + std::size_t(x) * 4, 4), 0) << c.name << " pixel " << x;
            if (space == PixelSpace::sRGB) {
                for (int k = 0; k < 3; ++k) EXPECT_EQ(int(one[k]), int(c.srgb[k])) << c.name << " channel " << k;
            }
        }
}

// The draw says whether every alpha it wrote is 255: one pixel not quite opaque anywhere in a
// row (in a vector run, past the last whole run, on the last row) is seen, one a hair off 1 is
// drawn opaque, at each vector width.
TEST_P(DisplayBytesAtEachWidth, SayWhetherEveryAlphaDrawnIsOpaque) {
    const int w = 37, h = 9;  // two runs of sixteen and a remainder a row
    struct Case {
        const char* name;
        int x, y;
        float alpha;
    };
    const std::vector<Case> cases{{"all opaque", 0, 0, 1.0f},      {"first pixel", 0, 0, 0.5f},
                                  {"inside a run", 5, 3, 0.98f},   {"second run", 20, 4, 0.0f},
                                  {"past the runs", 35, 2, 0.75f}, {"last pixel", w - 1, h - 1, 0.9f},
                                  {"a hair off 1", 9, 6, 0.99999994f}};
    for (const Case& c : cases) {
        std::vector<float> px(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            const float t = float(i) / float(px.size());
            px[i] = t, px[i + 1] = 1 - t, px[i + 2] = 0.3f, px[i + 3] = 1;
        }
        float* p = &px[(std::size_t(c.y) * w + std::size_t(c.x)) * 4];
        for (int k = 0; k < 3; ++k) p[k] *= c.alpha;
        p[3] = c.alpha;
        const Image image = Image::fromPixels({w, h}, px);
        for (bool bgra : {false, true}) {
            std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
            bool opaque = false;
            Offscreen::displayBytes(image, bytes.data(), w, h, std::size_t(w) * 4, bgra, nullptr, PixelSpace::sRGB, &opaque);
            bool every = true;
            for (std::size_t i = 3; i < bytes.size(); i += 4) every = every && bytes[i] == 255;
            EXPECT_EQ(opaque, every) << c.name;
            EXPECT_EQ(opaque, c.alpha == 1.0f || c.alpha == 0.99999994f) << c.name;
        }
    }
}

// Rows drawn a range at a time on the caller's thread are the rows of the whole draw, in either
// order and space, with the picture's pending kernel and without.
TEST(DisplayBytes, RowRangesAreTheWholeDrawsRows) {
    const int w = 203, h = 23;
    const Image pending = ramps(w, h), flat = pending.flattened();
    struct Range {
        int y0, y1;
    };
    const std::vector<Range> ranges{{0, 1}, {0, h}, {5, 9}, {21, h}, {20, h + 4}};  // the last past the end
    for (const Image* image : {&pending, &flat})
        for (bool bgra : {false, true})
            for (PixelSpace space : {PixelSpace::displayP3, PixelSpace::sRGB}) {
                const std::size_t stride = std::size_t(w) * 4 + 8;
                std::vector<std::uint8_t> whole(stride * h, 0);
                Offscreen::displayBytes(*image, whole.data(), w, h, stride, bgra, nullptr, space);
                for (const Range& r : ranges) {
                    std::vector<std::uint8_t> rows(stride * std::size_t(r.y1 - r.y0), 0x5A);
                    Offscreen::displayRows(*image, r.y0, r.y1, rows.data(), stride, bgra, space);
                    for (int y = r.y0; y < std::min(r.y1, h); ++y)
                        ASSERT_EQ(std::memcmp(rows.data() + std::size_t(y - r.y0) * stride,
                                              whole.data() + std::size_t(y) * stride, std::size_t(w) * 4),
                                  0)
                            << y << " of " << r.y0 << "-" << r.y1 << (bgra ? " BGRA" : " RGBA");
                    for (int y = h; y < r.y1; ++y)  // rows past the picture are left alone
                        EXPECT_EQ(rows[std::size_t(y - r.y0) * stride], 0x5A);
                }
            }
}
}  // namespace display_bytes_test
