/*
 * Checks the eight hue bands, the skin measure and the conversion between encoded colours and LCh.
 * Hues are in degrees and wrap at 360; a hue's weight is shared between the bands on either side
 * of it, which works because the band hues rise strictly from first to last.
 */
#include "colour/color_bands.h"

#include <gtest/gtest.h>

#include <numeric>

namespace k58 {
namespace {

TEST(ColorBands, BandHuesAreTheOKLChHuesOfTheEightColours) {
    const double want[8] = {29.23, 52.78, 109.77, 142.50, 194.77, 264.05, 293.77, 328.36};
    const auto& hues = bandHues();
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(hues[i], want[i], 0.01) << i;
        if (i > 0) {
            EXPECT_GT(hues[i], hues[i - 1]);
        }
    }
}

TEST(ColorBands, WeightsOnAndBetweenBandHues) {
    const auto& hues = bandHues();
    for (int i = 0; i < 8; ++i) {
        const BandWeights on = bandWeights(hues[i]);
        for (int j = 0; j < 8; ++j) EXPECT_NEAR(on[j], i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;

        const int next = (i + 1) % 8;
        // Half the way forward to the next band, across 360 for the last one: 29.23 - 328.36 + 360
        // = 60.87, half of it added to 328.36 gives about 358.8. Without the added 360 the
        // difference would be negative.
        double mid = hues[i] + std::fmod(hues[next] - hues[i] + 360, 360.0) / 2;
        if (mid >= 360) mid -= 360;
        const BandWeights half = bandWeights(mid);
        EXPECT_NEAR(half[i], 0.5, 1e-9) << i;
        EXPECT_NEAR(half[next], 0.5, 1e-9) << i;
    }
}

TEST(ColorBands, WeightsAlwaysSumToOne) {
    // Two full turns either side of zero, so negative hues and hues beyond 360 must be wrapped as
    // well.
    for (double h = -720; h <= 720; h += 0.37) {
        const BandWeights w = bandWeights(h);
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-12) << h;
        for (double v : w) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
    }
}

TEST(ColorBands, SkinLikeness) {
    struct Case { Vec3 lch; double low, high; const char* what; };
    // Chroma and lightness shut the measure off to exactly 0, while hue only fades it: 20 degrees
    // from 58 leaves about exp(-1) = 0.368, and the opposite hue leaves a tiny value that need not
    // be 0.
    const Case cases[] = {
        {{0.7, 0.1, 58}, 0.99, 1.0, "skin tone"},
        {{0.7, 0.0, 58}, 0.0, 0.0, "grey"},
        {{0.7, 0.24, 58}, 0.0, 0.0, "chroma 0.24"},
        {{0.7, 0.3, 58}, 0.0, 0.0, "chroma 0.3"},
        {{0.2, 0.1, 58}, 0.0, 0.0, "too dark"},
        {{0.7, 0.1, 238}, 0.0, 1e-20, "opposite hue"},
        {{0.7, 0.1, 78}, 0.36, 0.37, "one width off the hue"},
    };
    for (const Case& c : cases) {
        const double k = skinLikeness(c.lch);
        EXPECT_GE(k, c.low) << c.what;
        EXPECT_LE(k, c.high) << c.what;
    }
    // The hue distance wraps: 58° is as close to 38° as to 78°, and 359° is near 1°.
    EXPECT_NEAR(skinLikeness({0.7, 0.1, 38}), skinLikeness({0.7, 0.1, 78}), 1e-15);
}

TEST(ColorBands, LChRoundTripInBothDomains) {
    const Vec3 colours[] = {{0.8, 0.55, 0.4}, {0.1, 0.9, 0.3}, {1, 1, 1}, {0.3, 0.2, 0.9}};
    for (const Vec3& c : colours) {
        // Each pair must hold a matrix and its inverse: the first leads into the conversion, the
        // second back out of it.
        for (const auto& [to, from] : {std::pair{Mat3::identity(), Mat3::identity()},
                                       std::pair{CS::p3ToSRGB, CS::srgbToP3}}) {
            const Vec3 back = lchToEncoded(encodedToLCh(c, to), from);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 1e-9);
        }
    }
    // A negative chroma counts as none (neutral up to the rounding of the stored OKLab matrices).
    const Vec3 grey = lchToEncoded({0.5, -0.2, 90}, Mat3::identity());
    EXPECT_NEAR(grey[0], grey[1], 1e-7);
    EXPECT_NEAR(grey[1], grey[2], 1e-7);
}

}  // namespace
}  // namespace k58
