#include "engine/histogram.h"

#include <cmath>
#include <gtest/gtest.h>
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
