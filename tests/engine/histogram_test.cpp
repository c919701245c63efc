#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace k58;

namespace {
std::vector<float> solid(std::size_t n, float r, float g, float b) {
    std::vector<float> px(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        px[4 * i] = r;
        px[4 * i + 1] = g;
        px[4 * i + 2] = b;
        px[4 * i + 3] = 1;
    }
    return px;
}
}  // namespace

TEST(Histogram, WhiteBlackAndOutOfRange) {
    auto white = solid(100, 1, 1, 1);
    auto h = histogramOfPixels(white.data(), 100);
    EXPECT_EQ(h.clipHigh, 1);
    EXPECT_EQ(h.clipLow, 0);
    EXPECT_EQ(h.r[63], 1);
    EXPECT_EQ(h.g[63], 1);
    EXPECT_EQ(h.b[62], 0);

    auto black = solid(100, 0, 0, 0);
    h = histogramOfPixels(black.data(), 100);
    EXPECT_EQ(h.clipLow, 1);
    EXPECT_EQ(h.b[0], 1);

    auto bright = solid(10, 4, 2, 1.5f);
    h = histogramOfPixels(bright.data(), 10);
    EXPECT_EQ(h.r[63], 1);
}

TEST(Histogram, NotANumberCountsAsZero) {
    auto px = solid(4, NAN, 0.5f, 0.5f);
    auto h = histogramOfPixels(px.data(), 4);
    EXPECT_EQ(h.r[0], 1);
    EXPECT_EQ(h.g[32], 1);
    EXPECT_EQ(histogramOfPixels(nullptr, 0), Histogram{});
}

TEST(AutoLight, BlackPhotoRawAndNot) {
    auto black = solid(1000, 0, 0, 0);
    AutoLight a = autoLightOfPixels(black.data(), 1000, false);
    EXPECT_DOUBLE_EQ(a.exposure, 2.15);
    EXPECT_EQ(a.highlights, 0);
    EXPECT_EQ(a.shadows, 40);
    EXPECT_EQ(a.whites, 40);
    EXPECT_EQ(a.blacks, 0);
    EXPECT_DOUBLE_EQ(autoLightOfPixels(black.data(), 1000, true).exposure, 3.3);
}

TEST(AutoLight, MidGreyNeedsNoExposure) {
    auto grey = solid(1000, 0.16f, 0.16f, 0.16f);
    AutoLight a = autoLightOfPixels(grey.data(), 1000, false);
    EXPECT_EQ(a.exposure, 0);
    EXPECT_EQ(autoLightOfPixels(nullptr, 0, false), AutoLight{});
}

TEST(AutoWhiteBalance, NeutralAndTooFewPixels) {
    auto grey = solid(400, 0.3f, 0.3f, 0.3f);
    EXPECT_EQ(autoWhiteBalanceOfPixels(grey.data(), 400, 5500), (std::pair<double, double>{0, 0}));
    auto fewUsable = solid(50, 0.3f, 0.2f, 0.1f);
    EXPECT_EQ(autoWhiteBalanceOfPixels(fewUsable.data(), 50, 5500), (std::pair<double, double>{0, 0}));
    // A warm cast asks for a cooler temperature.
    auto warm = solid(400, 0.5f, 0.3f, 0.15f);
    auto [temp, tint] = autoWhiteBalanceOfPixels(warm.data(), 400, 5500);
    EXPECT_LT(temp, 0);
    (void)tint;
}

// A frame's histogram counted from its drawn bytes is the histogram of those bytes, the
// draw is the same with or without the counting, and every band of the frame is counted.
TEST(Histogram, CountedWhileDrawingIsThatOfTheDrawnBytes) {
    const int w = 67, h = 41;  // rows in several bands, a width no vector divides
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
            p[0] = float(x) / (w - 1) * 1.2f - 0.1f;  // past both ends of the range
            p[1] = float(y) / (h - 1);
            p[2] = (x + y) % 7 == 0 ? NAN : 0.5f * p[1];
            p[3] = (x * 3 + y) % 11 == 0 ? 0.5f : 1.0f;
            for (int c = 0; c < 3; ++c) p[c] *= p[3];
        }
    const k58::Image image = k58::Image::fromPixels({w, h}, px);
    for (bool bgra : {false, true}) {
        std::vector<std::uint8_t> plain(std::size_t(w) * h * 4), counted(plain.size());
        k58::Offscreen::displayBytes(image, plain.data(), w, h, std::size_t(w) * 4, bgra);
        k58::HistogramCounts counts;
        k58::Offscreen::displayBytes(image, counted.data(), w, h, std::size_t(w) * 4, bgra, &counts);
        EXPECT_EQ(counted, plain);
        EXPECT_EQ(counts.pixels, std::size_t(w) * h);
        std::vector<float> encoded(plain.size());
        for (std::size_t i = 0; i < plain.size(); i += 4) {
            const std::size_t r = bgra ? i + 2 : i, b = bgra ? i : i + 2;
            encoded[i] = float(plain[r]) / 255.0f;
            encoded[i + 1] = float(plain[i + 1]) / 255.0f;
            encoded[i + 2] = float(plain[b]) / 255.0f;
            encoded[i + 3] = 1;
        }
        EXPECT_EQ(counts.finished(), k58::histogramOfPixels(encoded.data(), std::size_t(w) * h)) << bgra;
    }
}

namespace {

// A photo-like picture: smooth ramps with fine noise and a bright patch that clips, so
// read-backs by different filters give slightly different bins.
Image photoLike(Extent e) {
    std::vector<float> px;
    std::uint32_t state = 12345;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return (float(state >> 8) / float(1u << 24) - 0.5f) * 0.04f;
    };
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            const float u = float(x) / e.width, v = float(y) / e.height;
            const bool patch = u > 0.7f && v < 0.2f;
            px.insert(px.end(), {patch ? 1.2f : 0.05f + 0.6f * u * u + noise(), 0.1f + 0.5f * v + noise(),
                                 0.3f * (1 - u) * v + 0.02f + noise(), 1});
        }
    return Image::fromPixels(e, px);
}

float largestBinDifference(const Histogram& a, const Histogram& b) {
    float d = 0;
    for (std::size_t i = 0; i < 64; ++i)
        d = std::max({d, std::abs(a.r[i] - b.r[i]), std::abs(a.g[i] - b.g[i]), std::abs(a.b[i] - b.b[i])});
    return d;
}

}  // namespace

namespace {

// Hard stripes one source row or column wide and a little noise: a mean that takes one row or
// column too many or too few, or sums in another order, lands in other bins.
Image stripes(Extent e) {
    std::vector<float> px;
    std::uint32_t state = 777;
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            state = state * 1664525u + 1013904223u;
            const float n = float(state >> 8) / float(1u << 24) * 1e-3f;
            const float row = (y * 7 % 13) / 12.0f, column = (x * 5 % 11) / 10.0f;
            px.insert(px.end(), {row * 0.9f + n, column * 0.9f + n, (row + column) * 0.45f + 3 * n, 1});
        }
    return Image::fromPixels(e, px);
}

// The read-back as a plain loop gives it: each result pixel's sum taken over its area row by
// row, left to right, on its own.
Histogram plainLiveHistogram(const Image& image) {
    const Image flat = image.flattened();
    const int w = flat.width(), h = flat.height();
    const double s = 320.0 / std::max(w, h);
    const int ow = int(std::floor(s * w)), oh = int(std::floor(s * h));
    const auto start = [](int i, int from, int to) { return int((std::int64_t(i) * from + to - 1) / to); };
    std::vector<float> small;
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = start(ox, w, ow), x1 = start(ox + 1, w, ow), y0 = start(oy, h, oh), y1 = start(oy + 1, h, oh);
            float sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c) sum[c] += flat.data()[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)];
            for (float v : sum) small.push_back(v / float(std::max(1, (x1 - x0) * (y1 - y0))));
        }
    const std::vector<float> px = Offscreen::inSpace(Image::fromPixels({ow, oh}, small), PixelSpace::displayP3).readBack();
    return histogramOfPixels(px.data(), px.size() / 4);
}

}  // namespace

// The live read-back's means are the plain loop's to the bit, whatever the ratio of the sides.
TEST(LiveHistogram, IsThePlainAreaMeansHistogram) {
    for (const Extent e : {Extent{1000, 600}, Extent{2401, 1599}, Extent{333, 1103}, Extent{321, 321}, Extent{960, 640}}) {
        const Image picture = stripes(e);
        EXPECT_EQ(Measure::liveHistogram(picture), plainLiveHistogram(picture)) << e.width << "x" << e.height;
    }
}

// Counted from a picture's rows as a render shows them, in bands of any height, in order, out
// of order or from several threads at once, shown again after a new begin (or after another
// picture's rows, never finished, were shown): the live histogram. The picture itself is read
// only where some rows never came, or it is not averaged at all.
TEST(LiveHistogram, CountedFromTheRowsAsShownIsTheLiveHistogram) {
    struct Case {
        const char* name;
        Extent extent;
        int band;
        bool reversed, parallel, otherFirst = false, gap = false, reads = false;
    };
    const std::vector<Case> cases{
        {"in order, bands of 4", {2401, 1599}, 4, false, false},
        {"in order, bands of 13", {1000, 600}, 13, false, false},
        {"bottom up", {333, 1103}, 5, true, false},
        {"chunks in parallel", {2401, 1599}, 4, false, true},
        {"smaller than the read-back", {300, 200}, 7, false, false, false, false, true},
        {"after another picture's rows", {1000, 600}, 6, false, false, true},
        {"a band never shown", {1000, 600}, 6, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image picture = stripes(c.extent);
        const float* px = picture.data();
        const int w = c.extent.width, h = c.extent.height;
        LiveHistogramRows rows;
        auto show = [&](int y0, int y1) {
            if (c.gap && y0 <= 301 && y1 > 301) return;
            rows.rows(y0, y1, px + std::size_t(y0) * std::size_t(w) * 4);
        };
        for (int again = 0; again < 2; ++again) {
            if (c.otherFirst) {
                const Image other = Image::constant(c.extent, 0.9f, 0.2f, 0.6f);
                rows.begin(w, h);
                for (int y = 0; y < h; y += 10) rows.rows(y, std::min(h, y + 10), other.data() + std::size_t(y) * std::size_t(w) * 4);
            }
            rows.begin(w, h);
            if (c.parallel) {
                // Chunks of 57 rows, each worked down in bands on a thread of its own.
                std::vector<std::thread> threads;
                for (int y = 0; y < h; y += 57)
                    threads.emplace_back([&, y] {
                        for (int b = y; b < std::min(h, y + 57); b += c.band) show(b, std::min({h, y + 57, b + c.band}));
                    });
                for (std::thread& t : threads) t.join();
            } else if (c.reversed) {
                for (int y1 = h; y1 > 0; y1 -= c.band) show(std::max(0, y1 - c.band), y1);
            } else {
                for (int y = 0; y < h; y += c.band) show(y, std::min(h, y + c.band));
            }
            const Image later = Image::deferred(c.extent, [&](float* rgba) {
                std::copy(px, px + c.extent.pixelCount() * 4, rgba);
            });
            EXPECT_EQ(rows.finished(later), Measure::liveHistogram(picture)) << "showing " << again;
            EXPECT_EQ(!later.pixelsDeferred(), c.reads) << "showing " << again;
        }
    }
}

// A drag's live histogram reads back the same 320 pixels by averaging areas: the same bins
// where no reduction is made or the picture is even, and close ones otherwise.
TEST(LiveHistogram, MatchesTheSettledReadBack) {
    struct Case {
        const char* name;
        Image picture;
        bool same;
    };
    const std::vector<float> grey = solid(1000 * 600, 0.25f, 0.5f, 0.75f);
    const Case cases[] = {
        {"smaller than the read-back", photoLike({300, 200}), true},
        {"even colour", Image::fromPixels({1000, 600}, grey), true},
        {"reduced", photoLike({1000, 600}), false},
        {"tall, reduced", photoLike({480, 1100}), false},
    };
    for (const Case& c : cases) {
        const Histogram settled = Measure::histogram(c.picture), live = Measure::liveHistogram(c.picture);
        if (c.same) {
            EXPECT_EQ(live, settled) << c.name;
            continue;
        }
        EXPECT_NE(live, settled) << c.name << ": another filter";
        EXPECT_LT(largestBinDifference(live, settled), 0.05f) << c.name;
        EXPECT_NEAR(live.clipHigh, settled.clipHigh, 0.01) << c.name;
        EXPECT_NEAR(live.clipLow, settled.clipLow, 0.01) << c.name;
    }
    EXPECT_EQ(Measure::liveHistogram(Image()), Histogram{});
}
