// Noise reduction of non-raw photos: noise on flat areas goes, edges and fine detail stay.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/noise_reduction.h"

namespace k58 {
namespace {

constexpr int side = 96;

// A grey scene (its linear value at x, y) with Gaussian noise of `sigma` in square-root
// units, as a sensor's noise grows with the signal.
Image noisy(double (*scene)(int x, int y), double sigma, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<float> px(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double e = std::sqrt(scene(x, y));
            float* p = &px[(std::size_t(y) * side + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                const double v = e + noise(random);
                p[c] = float(v * v);
            }
            p[3] = 1;
        }
    return Image::fromPixels({side, side}, std::move(px));
}

double flat(int, int) { return 0.18; }
double step(int x, int) { return x < side / 2 ? 0.04 : 0.5; }
double checker(int x, int y) { return ((x / 2 + y / 2) % 2) ? 0.36 : 0.09; }

// Spread of the green channel's square roots over a window of the middle.
double spread(const Image& image, int x0, int x1) {
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = 20; y < side - 20; ++y)
        for (int x = x0; x < x1; ++x) {
            const double e = std::sqrt(std::max(0.0f, image.pixel(x, y)[1]));
            sum += e, sq += e * e, ++n;
        }
    const double mean = sum / n;
    return std::sqrt(std::max(sq / n - mean * mean, 0.0));
}

double columnMean(const Image& image, int x) {
    double sum = 0;
    for (int y = 10; y < side - 10; ++y) sum += image.pixel(x, y)[1];
    return sum / (side - 20);
}

TEST(NoiseReduction, FlatAreasLoseMostOfTheirNoiseAndStrongerMeansSmoother) {
    const Image input = noisy(flat, 0.02);
    const double before = spread(input, 20, side - 20);
    const double light = spread(noiseReduced(input, 0.008, 0.45), 20, side - 20);
    const double full = spread(noiseReduced(input, 0.04, 0.45), 20, side - 20);
    EXPECT_LT(light, before);
    EXPECT_LT(full, light);
    EXPECT_LT(full, before / 4) << "noise at the slider's full strength";
}

TEST(NoiseReduction, EdgesAndFineDetailStay) {
    const Image edge = noisy(step, 0.02);
    const Image edgeOut = noiseReduced(edge, 0.04, 0.45);
    // The columns either side of the step keep their levels: the edge is not smeared.
    for (int x : {side / 2 - 2, side / 2 - 1}) EXPECT_NEAR(columnMean(edgeOut, x), 0.04, 0.01) << x;
    for (int x : {side / 2, side / 2 + 1}) EXPECT_NEAR(columnMean(edgeOut, x), 0.5, 0.04) << x;
    // And the noise beside it still goes.
    EXPECT_LT(spread(edgeOut, side / 2 + 6, side - 10), spread(edge, side / 2 + 6, side - 10) / 2.5);

    // A 2-pixel checker far above the noise keeps nearly all its contrast.
    const Image fine = noisy(checker, 0.005);
    const Image fineOut = noiseReduced(fine, 0.04, 0.45);
    double contrast = 0, kept = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 20; x < 70; ++x) {
            const double sign = ((x / 2 + y / 2) % 2) ? 1 : -1;
            contrast += sign * fine.pixel(x, y)[1];
            kept += sign * fineOut.pixel(x, y)[1];
        }
    EXPECT_GT(kept / contrast, 0.85);
}

TEST(NoiseReduction, NoLevelChangesNothingAndAlphaIsKept) {
    const Image input = noisy(flat, 0.02);
    const Image same = noiseReduced(input, 0, 0.45);
    EXPECT_EQ(same.pixel(5, 7), input.pixel(5, 7));
    std::vector<float> px(std::size_t(side) * side * 4, 0.1f);
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 0.5f;  // premultiplied: colour 0.2
    const Image half = noiseReduced(Image::fromPixels({side, side}, std::move(px)), 0.04, 0.45);
    EXPECT_FLOAT_EQ(half.pixel(40, 40)[3], 0.5f);
    EXPECT_NEAR(half.pixel(40, 40)[0], 0.1f, 1e-5);
}

}  // namespace
}  // namespace k58
