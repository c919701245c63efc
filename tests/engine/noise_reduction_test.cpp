// Noise reduction of non-raw photos: noise on flat areas goes, edges and fine detail stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/noise_reduction.h"

#include <opencv2/imgproc.hpp>

namespace k58 {
namespace noise_reduction_test {
namespace {

// Every helper leaves out a margin of this square: spread() drops 20 rows at the top and bottom,
// columnMean() 10, so the picture's borders stay out of the statistics.
constexpr int side = 96;

// A grey scene (its linear value at x, y) with Gaussian noise of `sigma` in square-root
// units, as a sensor's noise grows with the signal.
Image noisy(double (*scene)(int x, int y), double sigma, unsigned seed = 7) {
    // The fixed seed makes each run draw the same noise, so the limits below are compared with the
    // same numbers.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<float> px(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double e = std::sqrt(scene(x, y));
            float* p = &px[(std::size_t(y) * side + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                // Noise is added to the square root and then squared: 0.18 has root 0.424, and a
                // draw of +0.02 gives 0.444² = 0.197. Each channel draws its own value, so the
                // noise is coloured, not just a change of lightness.
                const double v = e + noise(random);
                p[c] = float(v * v);
            }
            p[3] = 1;
        }
    return Image::fromPixels({side, side}, std::move(px));
}

double flat(int, int) { return 0.18; }
// The light half starts at column 48, so 47 is the last dark column and 48 the first light one.
double step(int x, int) { return x < side / 2 ? 0.04 : 0.5; }
double checker(int x, int y) { return ((x / 2 + y / 2) % 2) ? 0.36 : 0.09; }

// Spread of the green channel's square roots over a window of the middle.
double spread(const Image& image, int x0, int x1) {
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = 20; y < side - 20; ++y)
        for (int x = x0; x < x1; ++x) {
            // The clamp keeps a slightly negative sample from turning the whole sum into NaN.
            const double e = std::sqrt(std::max(0.0f, image.pixel(x, y)[1]));
            sum += e, sq += e * e, ++n;
        }
    const double mean = sum / n;
    // On a nearly even window rounding can bring the difference just below zero, hence the clamp
    // before the root.
    return std::sqrt(std::max(sq / n - mean * mean, 0.0));
}

double columnMean(const Image& image, int x) {
    double sum = 0;
    // Averaging 76 rows cuts the noise about 8.7 times, so what remains is the level of the
    // column.
    for (int y = 10; y < side - 10; ++y) sum += image.pixel(x, y)[1];
    return sum / (side - 20);
}

TEST(NoiseReduction, FlatAreasLoseMostOfTheirNoiseAndStrongerMeansSmoother) {
    const Image input = noisy(flat, 0.02);
    const double before = spread(input, 20, side - 20);
    const double light = spread(noiseReduced(input, 0.008, 0.45), 20, side - 20);
    // By the formula in referenceFilter(), the level acts through its square: 0.04 gives 0.0016,
    // well above the luma's noise variance of about 0.0002, so the fitted slopes are small. 0.008
    // gives 0.000064, which lets much more of the noise through.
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
    // The light side gets a wider tolerance because equal noise in the roots is larger in linear
    // values there: 0.02 becomes about 0.028 at 0.5 but 0.008 at 0.04.
    for (int x : {side / 2, side / 2 + 1}) EXPECT_NEAR(columnMean(edgeOut, x), 0.5, 0.04) << x;
    // And the noise beside it still goes.
    EXPECT_LT(spread(edgeOut, side / 2 + 6, side - 10), spread(edge, side / 2 + 6, side - 10) / 2.5);

    // A 2-pixel checker far above the noise keeps nearly all its contrast.
    const Image fine = noisy(checker, 0.005);
    // The squares have roots 0.3 and 0.6, a variance of about 0.0225 against a squared level of
    // 0.0016. The slope is then near 0.0225 / 0.0241 = 0.93, which is why the contrast survives
    // even at this level.
    const Image fineOut = noiseReduced(fine, 0.04, 0.45);
    double contrast = 0, kept = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 20; x < 70; ++x) {
            // Light squares count as plus and dark ones as minus, so the common grey nearly
            // cancels and the sums measure contrast: kept / contrast is 1 for an untouched pattern
            // and about 0 for a flattened one.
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

// The same guided filter written plainly over whole-picture planes with OpenCV's box filter,
// its edges mirrored: what the banded filter must give, band seams and small pictures included.
Image referenceFilter(const Image& image, double level, double sharpness) {
    const int w = image.width(), h = image.height();
    const auto px = image.readBack();
    // The root keeps the sign, so negative samples give no NaN and the signed square at the end
    // undoes it exactly in form.
    auto enc = [](float v) { return v > 0 ? std::sqrt(v) : -std::sqrt(-v); };
    cv::Mat guide(h, w, CV_32FC1), colour(h, w, CV_32FC3), guide2(h, w, CV_32FC1), product(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // Colour is filtered without its alpha; a fully transparent pixel counts as black
            // instead of dividing by zero.
            const float inv = p[3] > 0 ? 1 / p[3] : 0.0f;
            const float e[3] = {enc(p[0] * inv), enc(p[1] * inv), enc(p[2] * inv)};
            const float l = 0.2126f * e[0] + 0.7152f * e[1] + 0.0722f * e[2];
            guide.at<float>(y, x) = l;
            guide2.at<float>(y, x) = l * l;
            for (int k = 0; k < 3; ++k) {
                colour.at<cv::Vec3f>(y, x)[k] = e[k];
                product.at<cv::Vec3f>(y, x)[k] = l * e[k];
            }
        }
    auto mean = [](const cv::Mat& m) {
        cv::Mat out;
        // The 7 × 7 window reaches 3 pixels, and two rounds of averaging reach 6. That is why the
        // edge test measures noise from 6 columns past the step: column 54 reads back to 48, still
        // on the light side.
        cv::boxFilter(m, out, -1, cv::Size(7, 7), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
        return out;
    };
    const cv::Mat mg = mean(guide), mgg = mean(guide2), mc = mean(colour), mp = mean(product);
    cv::Mat a(h, w, CV_32FC3), b(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float g = mg.at<float>(y, x);
            // Variance is the mean of squares less the squared mean, clamped against rounding. The
            // squared level keeps the divisor above zero on flat areas.
            const float damp = 1 / (std::max(mgg.at<float>(y, x) - g * g, 0.0f) + float(level * level));
            for (int k = 0; k < 3; ++k) {
                const float c = mc.at<cv::Vec3f>(y, x)[k];
                // Slope and offset of the line that predicts the channel from the luma in this
                // window. Where the window is flat the slope goes to 0 and the offset to the mean;
                // at a strong edge the slope stays and so does the edge.
                a.at<cv::Vec3f>(y, x)[k] = (mp.at<cv::Vec3f>(y, x)[k] - g * c) * damp;
                b.at<cv::Vec3f>(y, x)[k] = c - a.at<cv::Vec3f>(y, x)[k] * g;
            }
        }
    // Each pixel lies in many windows, so their lines are averaged before being applied to the
    // pixel's own luma.
    const cv::Mat ma = mean(a), mb = mean(b);
    std::vector<float> out(px.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            const float alpha = px[i + 3], inv = alpha > 0 ? 1 / alpha : 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float e = enc(px[i + std::size_t(k)] * inv);
                const float smooth = ma.at<cv::Vec3f>(y, x)[k] * guide.at<float>(y, x) + mb.at<cv::Vec3f>(y, x)[k];
                // Sharpness gives back part of what was removed: 0.45 × 0.25 returns 11 % of the
                // difference.
                const float v = smooth + float(sharpness) * 0.25f * (e - smooth);
                out[i + std::size_t(k)] = (v > 0 ? v * v : -v * v) * alpha;
            }
            out[i + 3] = alpha;
        }
    return Image::fromPixels(image.extent(), std::move(out));
}

TEST(NoiseReduction, BandsGiveThePlainFilterAtAnySize) {
    struct Case {
        Extent size;
        double level;
    };
    // Several bands with a short last one; odd sizes; smaller than the window; one pixel.
    const Case cases[] = {{{120, 75}, 0.04}, {{53, 37}, 0.01}, {{5, 3}, 0.04}, {{1, 1}, 0.02}, {{2, 9}, 0.04}};
    for (const Case& c : cases) {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0, 1);
        std::vector<float> px(c.size.pixelCount() * 4);
        for (std::size_t i = 0; i < c.size.pixelCount(); ++i) {
            // Mixed alpha shows whether colour is divided by alpha before the averaging and
            // multiplied after it; a filter working on the premultiplied values would differ here.
            const float alpha = i % 5 == 0 ? 0.5f : 1.0f;
            for (int k = 0; k < 3; ++k) px[i * 4 + std::size_t(k)] = unit(random) * alpha;
            px[i * 4 + 3] = alpha;
        }
        const Image input = Image::fromPixels(c.size, std::move(px));
        const auto got = noiseReduced(input, c.level, 0.45).readBack();
        const auto want = referenceFilter(input, c.level, 0.45).readBack();
        ASSERT_EQ(got.size(), want.size());
        double worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, double(std::abs(got[i] - want[i])));
        // The two may add their floats in a different order, so a small rounding difference is
        // allowed instead of asking for equal bits.
        EXPECT_LT(worst, 2e-5) << c.size.width << "×" << c.size.height;
    }
}

}  // namespace
}  // namespace noise_reduction_test
}  // namespace k58
