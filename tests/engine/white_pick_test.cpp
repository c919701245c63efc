// Measuring a spot and finding the white balance that makes it neutral.
#include "engine/white_pick.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k58;

namespace {

// The colour a grey turns into under the sliders (T, t): the inverse of their gains.
Vec3 castBy(double asShot, double T, double t) {
    const Vec3 g = CS::whiteBalanceGains(asShot, T, t);
    return {0.4 / g[0], 0.4 / g[1], 0.4 / g[2]};
}

}  // namespace

TEST(WhitePick, TheSearchUndoesAKnownCast) {
    struct Case {
        double asShot, T, t;
    };
    for (const auto& k : {Case{5500, 0, 0}, Case{5500, 30, -12}, Case{4000, -57.3, 8.8}, Case{6500, 100, 0}}) {
        auto found = neutralisingWhiteBalance(castBy(5500, k.T, k.t), 5500);
        ASSERT_TRUE(found) << k.T;
        EXPECT_NEAR(found->first, k.T, 0.31) << k.T << "," << k.t;
        EXPECT_NEAR(found->second, k.t, 0.31) << k.T << "," << k.t;
        // One decimal.
        EXPECT_DOUBLE_EQ(found->first, std::round(found->first * 10) / 10);
    }
    // A neutral grey needs nothing.
    auto grey = neutralisingWhiteBalance({0.3, 0.3, 0.3}, 5500);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->first, 0);
    EXPECT_EQ(grey->second, 0);
}

TEST(WhitePick, ColoursWithoutAnAnswer) {
    for (const Vec3& c : {Vec3{0, 0.4, 0.4}, Vec3{0.00001, 0.4, 0.4}, Vec3{NAN, 0.4, 0.4}, Vec3{INFINITY, 0.4, 0.4}})
        EXPECT_FALSE(neutralisingWhiteBalance(c, 5500)) << c[0];
    // Beyond the sliders' reach the search stops at their end.
    auto far = neutralisingWhiteBalance({0.9, 0.3, 0.05}, 5500);
    ASSERT_TRUE(far);
    EXPECT_LE(std::abs(far->first), 100);
    EXPECT_LE(std::abs(far->second), 100);
}

TEST(WhitePick, TheSpotIsCutToTheImage) {
    // A 10 × 10 image whose red is its column and green its row.
    std::vector<float> px(400);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            float* p = &px[4 * (y * 10 + x)];
            p[0] = float(x), p[1] = float(y), p[2] = 1, p[3] = 1;
        }
    const Image image = Image::fromPixels({10, 10}, px);
    struct Case {
        Point at;
        int radius;
        std::optional<Vec3> want;
    };
    const Case cases[] = {
        {{0.55, 0.25}, 2, Vec3{5, 2, 1}},       // 5 × 5 around (5.5, 2.5): columns 3…7, rows 0…4
        {{0, 0}, 1, Vec3{0.5, 0.5, 1}},         // the corner: 2 × 2 of the 3 × 3 lie inside
        {{0.99, 0.99}, 1, Vec3{8.5, 8.5, 1}},   // columns 8…10 cut to 8…9
        {{5, 5}, 2, std::nullopt},              // far outside
        {{NAN, 0.5}, 2, std::nullopt},
    };
    for (const auto& k : cases) {
        auto got = averageSpot(image, k.at, k.radius);
        ASSERT_EQ(bool(got), bool(k.want)) << k.at.x;
        if (k.want) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got)[i], (*k.want)[i], 1e-6) << k.at.x << " " << i;
        }
    }
}
