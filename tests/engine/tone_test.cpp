#include "engine/engine.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;

namespace {
float red(const Image& img, int x = 4, int y = 4) { return img.pixel(x, y)[0]; }
Image flat(float v) { return Image::constant({64, 48}, v, v, v, 1); }
}  // namespace

TEST(Tone, RollOffAloneBendsOnlyAboveTheKnee) {
    Image same = Engine::tone(flat(2.0f), 0, 0, false, 1);
    EXPECT_EQ(red(same), 2.0f);
    EXPECT_NEAR(red(Engine::tone(flat(2.0f), 0, 0, true, 1)), 0.85 + 0.15 * (1 - std::exp(-7.6667)), 1e-5);
    EXPECT_EQ(red(Engine::tone(flat(0.5f), 0, 0, true, 1)), 0.5f);
}

TEST(Tone, ShadowsAndHighlightsFollowLocalBrightness) {
    const float deep = 0.18f * std::exp2(-6.0f);
    EXPECT_NEAR(red(Engine::tone(flat(deep), 0, 1, false, 1)) / deep, std::exp2(1.3), 1e-3);
    EXPECT_NEAR(red(Engine::tone(flat(0.18f), -1, 0, false, 1)), 0.18f, 1e-4);
    // Recovery pulls a bright flat region down; a boost lifts light tones.
    EXPECT_LT(red(Engine::tone(flat(1.5f), -1, 0, false, 1)), 1.5f);
    EXPECT_GT(red(Engine::tone(flat(0.5f), 1, 0, false, 1)), 0.5f);
    // A black map is read as 0.00001, never minus infinity.
    EXPECT_TRUE(std::isfinite(red(Engine::tone(flat(0), 0, 1, false, 1))));
}

TEST(Tone, BrightnessMapKeepsEdges) {
    // Left half dark, right half bright: the map stays close to each side's own level.
    std::vector<float> px(128 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 4; ++c) px[(size_t(y) * 128 + size_t(x)) * 4 + size_t(c)] = c == 3 ? 1 : (x < 64 ? 0.02f : 0.8f);
    Image img = Image::fromPixels({128, 64}, std::move(px));
    Image map = Engine::brightnessMap(img, 0.08);
    EXPECT_EQ(map.extent(), img.extent());
    EXPECT_LT(red(map, 60, 32), 0.2f);
    EXPECT_GT(red(map, 68, 32), 0.6f);
}
