#include "platform/blur_plan.h"
#include "platform/filters.h"
#include "platform/lanczos_bands.h"
#include "platform/plane.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "image_fixtures.h"

namespace k58 {
namespace filters_test {
namespace {

using test::markedCorners;
using test::rampImage;

constexpr Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

Rgba at(const Image& image, int x, int y) { return image.pixel(x, y); }

void expectNear(const Rgba& got, const Rgba& want, float tolerance, const char* what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// Where the four marked corners of a transformed image should be: the colours found
// at top left, top right, bottom left and bottom right.
void expectCorners(const Image& image, Rgba tl, Rgba tr, Rgba bl, Rgba br) {
    const int r = image.width() - 1, b = image.height() - 1;
    expectNear(at(image, 0, 0), tl, 1e-5f, "top left");
    expectNear(at(image, r, 0), tr, 1e-5f, "top right");
    expectNear(at(image, 0, b), bl, 1e-5f, "bottom left");
    expectNear(at(image, r, b), br, 1e-5f, "bottom right");
}

Image dot(Extent extent, int x, int y) {
    Image image = Image::blank(extent);
    float* p = image.mutableData() + (std::size_t(y) * extent.width + x) * 4;
    p[0] = p[1] = p[2] = p[3] = 1.0f;
    return image;
}

double channelSum(const Image& image, int c) {
    double sum = 0;
    const auto px = image.readBack();
    for (std::size_t i = c; i < px.size(); i += 4) sum += px[i];
    return sum;
}

TEST(Orient, QuarterTurnsAndMirrorsMoveTheCorners) {
    const Image source = markedCorners({5, 3});
    struct Case {
        int turns;
        bool mirrored;
        Extent size;
        Rgba tl, tr, bl, br;
    };
    const Case cases[] = {
        {0, false, {5, 3}, kRed, kGreen, kBlue, kWhite},  {1, false, {3, 5}, kBlue, kRed, kWhite, kGreen},
        {2, false, {5, 3}, kWhite, kBlue, kGreen, kRed},  {-1, false, {3, 5}, kGreen, kWhite, kRed, kBlue},
        {4, false, {5, 3}, kRed, kGreen, kBlue, kWhite},  {0, true, {5, 3}, kGreen, kRed, kWhite, kBlue},
        {1, true, {3, 5}, kWhite, kGreen, kBlue, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "turns " << c.turns << " mirrored " << c.mirrored);
        const Image turned = oriented(source, c.turns, c.mirrored);
        EXPECT_EQ(turned.extent(), c.size);
        expectCorners(turned, c.tl, c.tr, c.bl, c.br);
    }
}

TEST(Orient, EveryExifOrientationComesOutUpright) {
    // Build, for each orientation, the stored pixels a camera would write for an upright
    // scene, then check that making them upright gives the scene back.
    const Image scene = markedCorners({4, 2});
    struct Stored {
        int orientation;
        int turns;
        bool mirrored;  // how the camera's stored rows relate to the scene
    };
    const Stored cases[] = {{1, 0, false}, {2, 0, true}, {3, 2, false}, {4, 2, true},
                            {5, 1, true},  {6, 3, false}, {7, 3, true}, {8, 1, false}};
    for (const Stored& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        // Stored = scene mirrored after turning: the inverse of the upright step.
        Image stored = oriented(scene, c.turns, false);
        if (c.mirrored) stored = oriented(stored, 0, true);
        const Image upright = uprightFromExif(stored, c.orientation);
        EXPECT_EQ(upright.extent(), scene.extent());
        EXPECT_EQ(upright.readBack(), scene.readBack());
    }
}

TEST(Crop, KeepsTheRectangleClippedToTheImage) {
    const Image source = rampImage({10, 8});
    const Image part = crop(source, {6, 5, 10, 10});
    EXPECT_EQ(part.extent(), (Extent{4, 3}));
    EXPECT_EQ(at(part, 0, 0), at(source, 6, 5));
    EXPECT_EQ(at(part, 3, 2), at(source, 9, 7));
    EXPECT_TRUE(crop(source, {20, 0, 5, 5}).empty());
    EXPECT_TRUE(crop(source, {-5, -5, 5, 5}).empty());
    EXPECT_EQ(crop(source, {-2, -2, 100, 100}).readBack(), source.readBack());
}

TEST(GaussianBlur, KeepsFlatAreasAndTheTotalLight) {
    const Image flat = Image::constant({16, 12}, 0.3f, 0.6f, 0.9f);
    expectNear(at(gaussianBlur(flat, 3.0), 0, 0), {0.3f, 0.6f, 0.9f, 1}, 1e-5f, "clamped edge");
    EXPECT_LT(at(gaussianBlur(flat, 3.0, EdgeMode::transparent), 0, 0)[3], 0.5f);

    const Image spread = gaussianBlur(dot({21, 21}, 10, 10), 2.0);
    EXPECT_NEAR(channelSum(spread, 0), 1.0, 1e-3);
    EXPECT_NEAR(at(spread, 8, 10)[0], at(spread, 12, 10)[0], 1e-6);
    EXPECT_NEAR(at(spread, 10, 8)[0], at(spread, 10, 12)[0], 1e-6);
    EXPECT_GT(at(spread, 10, 10)[0], at(spread, 11, 10)[0]);
    EXPECT_EQ(gaussianBlur(flat, 0).readBack(), flat.readBack());
}

// A sigma from a damaged recipe (a feather of 1e308) is held at the picture's size, where
// the blur is flat already, instead of overflowing its reduction.
TEST(GaussianBlur, AnEndlessSigmaIsHeldAtThePicturesSize) {
    const Image flat = Image::constant({40, 30}, 0.3f, 0.6f, 0.9f);
    for (double sigma : {1e308, 1e12, 5e3}) {
        const Image blurred = gaussianBlur(flat, sigma);
        ASSERT_EQ(blurred.extent(), flat.extent()) << sigma;
        expectNear(at(blurred, 20, 15), {0.3f, 0.6f, 0.9f, 1}, 1e-4f, "flat stays flat");
    }
    EXPECT_EQ(gaussianBlur(flat, std::numeric_limits<double>::infinity()).extent(), flat.extent());
}

TEST(BoxMean, AveragesTheSquareAroundEachPixel) {
    const Image mean = boxMean(dot({9, 9}, 4, 4), 1);
    EXPECT_NEAR(at(mean, 3, 3)[0], 1.0 / 9, 1e-6);
    EXPECT_NEAR(at(mean, 5, 4)[0], 1.0 / 9, 1e-6);
    EXPECT_NEAR(at(mean, 6, 4)[0], 0.0, 1e-6);
}

TEST(Morphology, MaximumGrowsADiscAndMinimumShrinksIt) {
    const Image grown = morphologyMaximum(dot({15, 15}, 7, 7), 3);
    EXPECT_EQ(at(grown, 10, 7)[0], 1.0f);
    EXPECT_EQ(at(grown, 7, 4)[0], 1.0f);
    EXPECT_EQ(at(grown, 11, 7)[0], 0.0f);
    EXPECT_EQ(at(grown, 10, 10)[0], 0.0f);  // a disc, not a square
    const Image shrunk = morphologyMinimum(grown, 3);
    EXPECT_EQ(at(shrunk, 7, 7)[0], 1.0f);
    EXPECT_EQ(at(shrunk, 8, 7)[0], 0.0f);
    // The edge takes no part: a flat image stays flat to its border.
    EXPECT_EQ(at(morphologyMinimum(Image::constant({6, 6}, 1, 1, 1), 2), 0, 0)[0], 1.0f);
}

TEST(Resample, LanczosKeepsFlatColourAndTheCornersInPlace) {
    const Image flat = Image::constant({37, 23}, 0.25f, 0.5f, 0.75f);
    for (Extent size : {Extent{10, 6}, Extent{80, 50}, Extent{37, 5}}) {
        const Image scaled = resampleLanczos(flat, size);
        EXPECT_EQ(scaled.extent(), size);
        expectNear(at(scaled, size.width - 1, size.height / 2), {0.25f, 0.5f, 0.75f, 1}, 1e-5f, "flat");
    }
    // A ramp keeps its mean when reduced and its ends stay at their ends.
    const Image ramp = rampImage({64, 32});
    const Image small = resampleLanczos(ramp, {16, 8});
    EXPECT_NEAR(channelSum(small, 0) / (16 * 8), channelSum(ramp, 0) / (64 * 32), 2e-3);
    EXPECT_LT(at(small, 0, 0)[0], 0.1f);
    EXPECT_GT(at(small, 15, 0)[0], 0.9f);
    EXPECT_LT(at(small, 0, 0)[1], 0.15f);
    EXPECT_GT(at(small, 0, 7)[1], 0.85f);
    EXPECT_TRUE(resampleLanczos(ramp, {0, 4}).empty());
}

// Lanczos-3 resampling worked out plainly in double precision: across, then down, each
// output the normalised sum over its window (widened when shrinking) with clamped taps.
std::vector<double> lanczosReference(const std::vector<float>& px, Extent in, Extent out) {
    auto weights = [](int from, int to, int o, std::vector<std::pair<int, double>>& taps) {
        const double scale = double(to) / from, stretch = scale < 1 ? 1 / scale : 1.0, support = 3 * stretch;
        const double centre = (o + 0.5) / scale - 0.5;
        taps.clear();
        double sum = 0;
        for (int i = int(std::floor(centre - support)) + 1; i < int(std::floor(centre - support)) + 1 + 2 * int(std::ceil(support)) + 1; ++i) {
            const double x = std::abs((i - centre) / stretch), pi = std::numbers::pi * x;
            const double w = x < 1e-9 ? 1.0 : x >= 3 ? 0.0 : 3 * std::sin(pi) * std::sin(pi / 3) / (pi * pi);
            taps.emplace_back(std::clamp(i, 0, from - 1), w);
            sum += w;
        }
        for (auto& t : taps) t.second /= sum;
    };
    std::vector<double> mid(std::size_t(in.height) * out.width * 4), res(out.pixelCount() * 4);
    std::vector<std::pair<int, double>> taps;
    for (int x = 0; x < out.width; ++x) {
        weights(in.width, out.width, x, taps);
        for (int y = 0; y < in.height; ++y)
            for (auto [i, w] : taps)
                for (int c = 0; c < 4; ++c)
                    mid[(std::size_t(y) * out.width + x) * 4 + c] += w * px[(std::size_t(y) * in.width + i) * 4 + c];
    }
    for (int y = 0; y < out.height; ++y) {
        weights(in.height, out.height, y, taps);
        for (int x = 0; x < out.width; ++x)
            for (auto [i, w] : taps)
                for (int c = 0; c < 4; ++c)
                    res[(std::size_t(y) * out.width + x) * 4 + c] += w * mid[(std::size_t(i) * out.width + x) * 4 + c];
    }
    return res;
}

K58_AT_EACH_VECTOR_WIDTH(ResampleAtEachWidth);

TEST_P(ResampleAtEachWidth, LanczosIsTheWindowedSincSumInEveryPixelAndChannel) {
    // Sizes with odd widths and windows cut by the edges, reduced and enlarged, on pixels
    // that differ in every channel, so no output may take another's taps or weights.
    struct Case {
        Extent in, out;
    };
    for (const Case& c : {Case{{41, 17}, {9, 7}}, Case{{160, 90}, {33, 19}}, Case{{50, 30}, {121, 61}}, Case{{64, 40}, {31, 40}}}) {
        std::vector<float> px(c.in.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = float((i * 2654435761u) % 1000) / 500.0f - 0.3f;
        const std::vector<double> want = lanczosReference(px, c.in, c.out);
        const std::vector<float> got = resampleLanczos(Image::fromPixels(c.in, px), c.out).readBack();
        ASSERT_EQ(got.size(), want.size());
        double worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
        EXPECT_LT(worst, 1e-5) << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x" << c.out.height;
    }
}

TEST_P(ResampleAtEachWidth, AnOpaquePictureScaledStaysOpaqueToTheBitItsColoursTheWindowedSincSum) {
    // The reductions a raw or JPEG preview makes (by 1.25 and by 2.5), an odd one, an enlargement,
    // and a picture with its colour work pending; a plane of ones alike. The colours stay within
    // a quarter of a 16-bit step of the sum in double precision: what the last tap takes of the
    // others' rounding is far below what an export or the screen shows.
    struct Case {
        Extent in, out;
        bool pending;
    };
    for (const Case& c : {Case{{300, 200}, {240, 160}, false}, Case{{603, 410}, {241, 164}, false},
                          Case{{211, 97}, {64, 29}, true}, Case{{50, 30}, {121, 73}, false}}) {
        std::vector<float> px(c.in.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 1.0f : float((i * 2654435761u) % 1000) / 1000.0f;
        const Image source = Image::fromPixels(c.in, px);
        const Image picture = c.pending ? source.applied([](float* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) p[4 * i] *= 0.5f;
        }) : source;
        if (c.pending)
            for (std::size_t i = 0; i < c.in.pixelCount(); ++i) px[4 * i] *= 0.5f;
        const std::vector<float> got = resampleLanczos(picture, c.out).readBack();
        const std::vector<double> want = lanczosReference(px, c.in, c.out);
        ASSERT_EQ(got.size(), want.size());
        std::size_t translucent = 0;
        double worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (i % 4 == 3)
                translucent += got[i] != 1.0f;
            else
                worst = std::max(worst, std::abs(got[i] - want[i]));
        }
        const std::string size = std::to_string(c.in.width) + "x" + std::to_string(c.in.height) + " -> " +
                                 std::to_string(c.out.width) + "x" + std::to_string(c.out.height);
        EXPECT_EQ(translucent, 0u) << size;
        EXPECT_LT(worst, 0.25 / 65535) << size;
        Plane ones = Plane::uninitialised(c.in);
        std::fill(ones.data(), ones.data() + c.in.pixelCount(), 1.0f);
        ones = resampleLanczos(ones, c.out);
        EXPECT_EQ(std::count(ones.data(), ones.data() + c.out.pixelCount(), 1.0f), std::ptrdiff_t(c.out.pixelCount())) << size;
    }
}

// A plane of uneven values, and a picture holding them times 1, 2, 3 and 4 in its channels.
std::pair<Plane, Image> planeAndPicture(Extent in) {
    Plane plane = Plane::uninitialised(in);
    std::vector<float> px(in.pixelCount() * 4);
    for (std::size_t i = 0; i < in.pixelCount(); ++i) {
        plane.data()[i] = float((i * 2654435761u) % 1000) / 500.0f - 0.3f;
        for (int k = 0; k < 4; ++k) px[i * 4 + std::size_t(k)] = plane.data()[i] * float(k + 1);
    }
    return {plane, Image::fromPixels(in, std::move(px))};
}

TEST_P(ResampleAtEachWidth, APlaneResampledIsEachChannelOfThePictureResampledToTheBit) {
    // Heights not a whole number of the plane's eight-row groups, odd widths, windows cut by
    // the edges, reduced and enlarged.
    struct Case {
        Extent in, out;
    };
    // Also a strong reduction (windows of dozens of taps, whole and partial groups of outputs,
    // rows one or two past a whole four) and a short wide strip.
    for (const Case& c : {Case{{41, 17}, {9, 7}}, Case{{203, 134}, {25, 16}}, Case{{50, 30}, {121, 61}}, Case{{7, 3}, {2, 1}},
                          Case{{603, 410}, {20, 13}}, Case{{1203, 9}, {17, 3}}}) {
        const auto [plane, picture] = planeAndPicture(c.in);
        const std::vector<float> want = resampleLanczos(picture, c.out).readBack();
        const Plane got = resampleLanczos(plane, c.out);
        ASSERT_EQ(got.extent(), c.out);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < c.out.pixelCount(); ++i) differ += got.data()[i] != want[i * 4];
        EXPECT_EQ(differ, 0u) << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x" << c.out.height;
    }
}

// The area mean of one channel, as the picture's: whole-number and uneven factors, a
// strong reduction, one side kept, an enlargement.
TEST(Resample, APlaneAreaMeanIsEachChannelOfThePicturesToTheBit) {
    struct Case {
        Extent in, out;
    };
    for (const Case& c : {Case{{40, 20}, {20, 10}}, Case{{3500, 2333}, {512, 341}}, Case{{203, 134}, {25, 16}},
                          Case{{97, 61}, {97, 30}}, Case{{30, 20}, {45, 31}}, Case{{120, 80}, {30, 20}}}) {
        const auto [plane, picture] = planeAndPicture(c.in);
        const std::vector<float> want = resampleArea(picture, c.out).readBack();
        const Plane got = resampleArea(plane, c.out);
        ASSERT_EQ(got.extent(), c.out);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < c.out.pixelCount(); ++i)
            differ += std::memcmp(&got.data()[i], &want[i * 4], sizeof(float)) != 0;
        EXPECT_EQ(differ, 0u) << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x" << c.out.height;
    }
}

// The down pass's weighted sum of rows held in registers is the row built up tap by tap from
// zero, to the bit: lengths off the vectors' multiples (past four vectors of eight or of
// sixteen and one more), one tap to more than the held ones.
TEST_P(ResampleAtEachWidth, ASumOfRowsIsTheRowAddedUpTapByTapToTheBit) {
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    for (const int taps : {1, 2, 13, 64, 70})
        for (const std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(40), std::size_t(83), std::size_t(100),
                                    std::size_t(8003)}) {
            const std::size_t stride = n + 5;
            std::vector<float> rows(stride * std::size_t(taps)), wt(static_cast<std::size_t>(taps));
            for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = float((i * 2654435761u) % 1000) / 300.0f - 1.1f;
            for (int k = 0; k < taps; ++k) wt[std::size_t(k)] = float(k % 5) * 0.173f - 0.21f;
            std::vector<float> want(n, 0.0f), got(n, -7.0f);
            for (int k = 0; k < taps; ++k) addScaledRow(want.data(), rows.data() + std::size_t(k) * stride, wt[std::size_t(k)], n);
            sumOfRows(got.data(), rows.data(), stride, wt.data(), taps, n, avx2);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(float)), 0) << taps << " taps, " << n << " floats";
        }
}

// The area mean is OpenCV's INTER_AREA to the bit, pictures and planes: the working sizes a
// retail photo is measured and refined at (landscape and portrait), uneven factors on one
// or both axes, one side kept, whole factors and enlargements (OpenCV's own paths), a strip;
// a NaN and an infinity among the values; at every vector width.
TEST_P(ResampleAtEachWidth, TheAreaMeanIsOpenCVsToTheBit) {
    struct Case {
        Extent in, out;
    };
    for (const Case& c : {Case{{3500, 2333}, {1024, 682}}, Case{{2333, 3500}, {682, 1024}}, Case{{3500, 2333}, {512, 341}},
                          Case{{512, 341}, {256, 170}}, Case{{203, 134}, {25, 16}}, Case{{97, 61}, {97, 30}},
                          Case{{61, 40}, {30, 20}}, Case{{120, 80}, {30, 20}}, Case{{30, 20}, {45, 31}},
                          Case{{7, 5}, {3, 2}}, Case{{1000, 1}, {333, 1}}}) {
        auto [plane, picture] = planeAndPicture(c.in);
        std::vector<float> px = picture.readBack();
        px[5] = std::numeric_limits<float>::quiet_NaN();
        px[px.size() / 2] = std::numeric_limits<float>::infinity();
        plane.data()[3] = std::numeric_limits<float>::quiet_NaN();
        plane.data()[c.in.pixelCount() / 3] = -std::numeric_limits<float>::infinity();
        cv::Mat wantPicture, wantPlane;
        cv::resize(cv::Mat(c.in.height, c.in.width, CV_32FC4, px.data()), wantPicture, {c.out.width, c.out.height}, 0, 0,
                   cv::INTER_AREA);
        cv::resize(cv::Mat(c.in.height, c.in.width, CV_32FC1, plane.data()), wantPlane, {c.out.width, c.out.height}, 0, 0,
                   cv::INTER_AREA);
        const std::vector<float> got = resampleArea(Image::fromPixels(c.in, std::move(px)), c.out).readBack();
        const Plane gotPlane = resampleArea(plane, c.out);
        ASSERT_EQ(got.size(), c.out.pixelCount() * 4);
        ASSERT_EQ(gotPlane.extent(), c.out);
        const std::string shape = std::to_string(c.in.width) + "x" + std::to_string(c.in.height) + " -> " +
                                  std::to_string(c.out.width) + "x" + std::to_string(c.out.height);
        EXPECT_EQ(std::memcmp(got.data(), wantPicture.ptr<float>(), got.size() * sizeof(float)), 0) << shape;
        EXPECT_EQ(std::memcmp(gotPlane.data(), wantPlane.ptr<float>(), c.out.pixelCount() * sizeof(float)), 0) << shape;
    }
}

// Two area means made in one pass over the picture are each as made alone, to the bit: the
// sizes a retail photo is measured and refined at, portrait too, sizes whose row blocks end
// at odd places against each other, a reduction beside an enlargement or a whole factor
// (made alone), a NaN and an infinity among the values; at every vector width.
TEST_P(ResampleAtEachWidth, TwoAreaMeansInOnePassAreEachAsMadeAlone) {
    struct Case {
        Extent in, a, b;
    };
    for (const Case& c : {Case{{3500, 2333}, {512, 341}, {1024, 682}}, Case{{2333, 3500}, {341, 512}, {682, 1024}},
                          Case{{997, 703}, {1024 / 7, 101}, {333, 235}}, Case{{203, 134}, {25, 16}, {97, 61}},
                          Case{{301, 201}, {31, 200}, {300, 3}}, Case{{120, 80}, {30, 20}, {45, 31}},
                          Case{{61, 40}, {30, 20}, {29, 19}}}) {
        std::vector<float> px = planeAndPicture(c.in).second.readBack();
        px[5] = std::numeric_limits<float>::quiet_NaN();
        px[px.size() / 2] = std::numeric_limits<float>::infinity();
        const Image picture = Image::fromPixels(c.in, std::move(px));
        const auto [a, b] = resampleAreaPair(picture, c.a, c.b);
        const std::string shape = std::to_string(c.in.width) + "x" + std::to_string(c.in.height) + " -> " +
                                  std::to_string(c.a.width) + "x" + std::to_string(c.a.height) + " and " +
                                  std::to_string(c.b.width) + "x" + std::to_string(c.b.height);
        for (const auto& [got, size] : {std::pair{a, c.a}, std::pair{b, c.b}}) {
            const std::vector<float> want = resampleArea(picture, size).readBack(), have = got.readBack();
            ASSERT_EQ(have.size(), want.size()) << shape;
            EXPECT_EQ(std::memcmp(have.data(), want.data(), want.size() * sizeof(float)), 0) << shape;
        }
    }
}

TEST_P(ResampleAtEachWidth, APictureWithColourWorkPendingResamplesAsItsFlattenedCopyToTheBit) {
    // A kernel that depends on the position, so rows run out of place or from another row's
    // pixels show; heights not a whole number of four rows.
    const PlacedKernel placed = [](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) px[i * 4 + c] = px[i * 4 + c] * 0.5f + float((at.x + int(i)) % 7 + at.y % 5) * 0.03f;
    };
    struct Case {
        Extent in, out;
    };
    for (const Case& c : {Case{{311, 207}, {29, 19}}, Case{{64, 7}, {128, 13}}, Case{{1000, 6}, {50, 1}}}) {
        std::vector<float> px(c.in.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = float((i * 2654435761u) % 1000) / 500.0f - 0.3f;
        const Image pending = Image::fromPixels(c.in, px).applied(placed);
        const std::vector<float> want = resampleLanczos(pending.flattened(), c.out).readBack();
        const std::vector<float> got = resampleLanczos(pending, c.out).readBack();
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
            << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x" << c.out.height;
    }
}

// A picture handed over a band of rows at a time comes out as the whole picture resampled, to
// the bit: in order (a row at a time, a few rows, all at once; reduced a little, a lot, or
// enlarged), in order for a while and then not, and in any order. Handed over in order but
// short of its last rows, it makes nothing.
TEST_P(ResampleAtEachWidth, APictureHandedOverInBandsIsTheWholeResampled) {
    struct Case {
        Extent in, out;
        int band;
        bool inOrder;
        enum Order { forward, secondAndThirdSwapped, backward, lastMissing } order;
    };
    const Case cases[] = {
        {{75, 50}, {70, 47}, 1, true, Case::forward},   {{75, 50}, {70, 47}, 7, true, Case::forward},
        {{75, 50}, {70, 47}, 50, true, Case::forward},  {{200, 150}, {40, 30}, 13, true, Case::forward},
        {{30, 20}, {50, 33}, 3, true, Case::forward},   {{75, 50}, {70, 47}, 9, true, Case::secondAndThirdSwapped},
        {{75, 50}, {70, 47}, 9, false, Case::backward}, {{75, 50}, {70, 47}, 9, true, Case::lastMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x" << c.out.height
                                          << " in bands of " << c.band << ", order " << int(c.order));
        std::vector<float> px(c.in.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = float((i * 2654435761u) % 1000) / 500.0f - 0.3f;
        const Image whole = Image::fromPixels(c.in, px);
        std::vector<int> starts;
        for (int y = 0; y < c.in.height; y += c.band) starts.push_back(y);
        if (c.order == Case::secondAndThirdSwapped) std::swap(starts[1], starts[2]);
        if (c.order == Case::backward) std::reverse(starts.begin(), starts.end());
        if (c.order == Case::lastMissing) starts.pop_back();
        LanczosBands bands(c.in, c.out, c.inOrder);
        for (const int y0 : starts) {
            const int rows = std::min(c.band, c.in.height - y0);
            const std::size_t from = std::size_t(y0) * std::size_t(c.in.width) * 4;
            bands.add(Image::fromPixels({c.in.width, rows}, std::vector<float>(px.begin() + std::ptrdiff_t(from),
                                                                                 px.begin() + std::ptrdiff_t(from + std::size_t(rows) * std::size_t(c.in.width) * 4))),
                      y0);
        }
        const Image got = bands.finished();
        if (c.order == Case::lastMissing) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.extent(), c.out);
        EXPECT_EQ(got.readBack(), resampleLanczos(whole, c.out).readBack());
    }
}

// Rows said to be finite skip the rows no output weighs, and come out as the whole picture
// resampled, to the bit: reductions where a place in every window weighs 0 (3750 to 3500 as a
// decode reduces a 24-MP photo, at a tenth) and where none does. Rows not said to be finite
// keep every tap: a NaN the outputs weigh by 0 still reaches them as the whole's filter spreads it.
TEST_P(ResampleAtEachWidth, RowsSaidFiniteSkipTheRowsWeighedZeroToTheSameBits) {
    struct Case {
        Extent in, out;
        bool finite, nan;
    };
    const Case cases[] = {
        {{375, 250}, {350, 233}, true, false},
        {{375, 250}, {350, 233}, false, true},
        {{200, 150}, {40, 30}, true, false},
        {{75, 50}, {70, 47}, true, false},
        {{30, 20}, {50, 33}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x" << c.out.height
                                          << (c.finite ? " finite" : " with a NaN"));
        std::vector<float> px(c.in.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = float((i * 2654435761u) % 1000) / 500.0f - 0.3f;
        if (c.nan)
            for (int x = 0; x < c.in.width; ++x) px[(std::size_t(c.in.height / 2) * std::size_t(c.in.width) + std::size_t(x)) * 4 + 1] = NAN;
        const Image whole = Image::fromPixels(c.in, px);
        LanczosBands bands(c.in, c.out, true, c.finite);
        const int band = 16;
        for (int y0 = 0; y0 < c.in.height; y0 += band) {
            const int rows = std::min(band, c.in.height - y0);
            const std::size_t from = std::size_t(y0) * std::size_t(c.in.width) * 4;
            bands.add(Image::fromPixels({c.in.width, rows}, std::vector<float>(px.begin() + std::ptrdiff_t(from),
                                                                                 px.begin() + std::ptrdiff_t(from + std::size_t(rows) * std::size_t(c.in.width) * 4))),
                      y0);
        }
        const Image got = bands.finished();
        ASSERT_EQ(got.extent(), c.out);
        const std::vector<float> a = got.readBack(), b = resampleLanczos(whole, c.out).readBack();
        ASSERT_EQ(a.size(), b.size());
        std::size_t nans = 0;
        for (const float v : b) nans += std::isnan(v);
        if (c.nan) EXPECT_GT(nans, 0u);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    }
}

// The resampler, the blur and the sharpening at each vector width give the scalar filters'
// bits: pictures flat and with work pending, reduced and enlarged, planes, blurs from the
// narrow (OpenCV's own) to the reduced wide ones, both edge modes.
K58_AT_EACH_WIDER_VECTOR_WIDTH(FiltersAtEachWidth);

TEST_P(FiltersAtEachWidth, EveryFilterGivesTheScalarBits) {
    const PlacedKernel placed = [](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) px[i * 4 + c] = px[i * 4 + c] * 0.7f + float((at.x + int(i)) % 5 + at.y % 3) * 0.05f;
    };
    const Extent e{613, 203};
    std::vector<float> px(e.pixelCount() * 4);
    std::uint32_t seed = 31;
    for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 23) - 0.4f;
    const Image flat = Image::fromPixels(e, px), pending = flat.applied(placed);
    Plane plane = Plane::uninitialised(e);
    for (std::size_t i = 0; i < e.pixelCount(); ++i) plane.data()[i] = px[i * 4 + 1];
    // A reduced plane read back bilinearly, n pixels of every row from column x0 on.
    auto readBack = [&](int factor, int x0, int n) {
        const Upsampler up(reducedMean(plane, factor), factor, e);
        std::vector<float> out(std::size_t(n) * std::size_t(e.height));
        for (int y = 0; y < e.height; ++y) up.row(y, x0, std::size_t(n), out.data() + std::size_t(y) * std::size_t(n));
        return out;
    };
    struct Case {
        const char* what;
        std::function<std::vector<float>()> run;
    };
    const Case cases[] = {
        {"reduced", [&] { return resampleLanczos(flat, {97, 31}).readBack(); }},
        {"reduced, pending", [&] { return resampleLanczos(pending, {200, 67}).readBack(); }},
        {"enlarged", [&] { return resampleLanczos(flat, {1001, 333}).readBack(); }},
        {"enlarged, pending", [&] { return resampleLanczos(pending, {700, 250}).readBack(); }},
        {"plane reduced",
         [&] {
             const Plane p = resampleLanczos(plane, {77, 26});
             return std::vector<float>(p.data(), p.data() + p.extent().pixelCount());
         }},
        {"plane enlarged",
         [&] {
             const Plane p = resampleLanczos(plane, {900, 300});
             return std::vector<float>(p.data(), p.data() + p.extent().pixelCount());
         }},
        {"narrow blur", [&] { return gaussianBlur(flat, 0.8).readBack(); }},
        {"blur", [&] { return gaussianBlur(pending, 2.7).readBack(); }},
        {"blur, transparent edges", [&] { return gaussianBlur(flat, 3.3, EdgeMode::transparent).readBack(); }},
        {"wide blur", [&] { return gaussianBlur(flat, 24).readBack(); }},
        {"sharpened", [&] { return unsharpMasked(flat, 1.9, 0.8f).readBack(); }},
        {"sharpened in its own buffer", [&] { return unsharpMasked(Image::fromPixels(e, px), 2.4, -0.5f).readBack(); }},
        {"sharpened, pending", [&] { return unsharpMasked(flat.applied(placed), 1.2, 1.5f).readBack(); }},
        {"box mean", [&] { return boxMean(pending, 5).readBack(); }},
        {"read back from a reduction of 1", [&] { return readBack(1, 0, e.width); }},
        {"read back from a reduction of 3, from an odd column", [&] { return readBack(3, 37, 300); }},
        {"read back from a reduction of 9, past a stretch", [&] { return readBack(9, 5, 600); }},
        {"read back from a reduction of 40", [&] { return readBack(40, 0, e.width); }},
        {"read back from one reduced column", [&] { return readBack(700, 3, 400); }},
    };
    for (const Case& c : cases) {
        const std::vector<float> scalar = test::atWidth(cpu::VectorWidth::scalar, c.run), wide = c.run();
        ASSERT_EQ(wide.size(), scalar.size()) << c.what;
        std::size_t i = 0;
        while (i < wide.size() && std::memcmp(&wide[i], &scalar[i], sizeof(float)) == 0) ++i;
        EXPECT_EQ(i, wide.size()) << c.what << ": first differs at float " << i;
    }
}

TEST(Resample, AreaAveragesWholeBlocks) {
    std::vector<float> px(4 * 4 * 4, 0.0f);
    for (int i = 0; i < 16; ++i) px[i * 4] = float(i);
    const Image small = resampleArea(Image::fromPixels({4, 4}, px), {2, 2});
    EXPECT_FLOAT_EQ(at(small, 0, 0)[0], (0 + 1 + 4 + 5) / 4.0f);
    EXPECT_FLOAT_EQ(at(small, 1, 1)[0], (10 + 11 + 14 + 15) / 4.0f);
}

TEST(Resample, FitLongEdgeNeverEnlarges) {
    EXPECT_EQ(fitLongEdge({4000, 3000}, 300), (Extent{300, 225}));
    EXPECT_EQ(fitLongEdge({4000, 3000}, 4000), (Extent{4000, 3000}));
    EXPECT_EQ(fitLongEdge({4000, 3000}, 9000), (Extent{4000, 3000}));
    EXPECT_EQ(fitLongEdge({3000, 10}, 100), (Extent{100, 1}));
}

TEST(Warp, WholePixelShiftsAndQuarterTurnsLandExactly) {
    const Image source = markedCorners({6, 6});
    const Image shifted = warpAffine(source, Affine::translation(1, 2), {6, 6});
    EXPECT_EQ(at(shifted, 1, 2), at(source, 0, 0));
    EXPECT_EQ(at(shifted, 0, 0)[3], 0.0f);  // uncovered: transparent
    EXPECT_EQ(at(warpAffine(source, Affine::translation(1, 2), {6, 6}, EdgeMode::clamp), 0, 0), at(source, 0, 0));

    // A quarter turn clockwise about the centre is the exact quarter turn.
    const Affine turn = Affine::translation(3, 3).after(Affine::rotation(std::numbers::pi / 2)).after(
        Affine::translation(-3, -3));
    const Image turned = warpAffine(source, turn, {6, 6});
    const Image exact = oriented(source, 1, false);
    const auto a = turned.readBack(), b = exact.readBack();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4) << "float " << i;
}

TEST(Warp, PerspectiveFromQuadMapsTheCorners) {
    const std::array<PointF, 4> square{{{0, 0}, {8, 0}, {8, 8}, {0, 8}}};
    const std::array<PointF, 4> kite{{{1, 0}, {7, 1}, {8, 8}, {0, 7}}};
    const Homography h = Homography::fromQuad(square, kite);
    for (int i = 0; i < 4; ++i) {
        const PointF p = h.apply(square[i]);
        EXPECT_NEAR(p.x, kite[i].x, 1e-6);
        EXPECT_NEAR(p.y, kite[i].y, 1e-6);
    }
    // Points in a line give no map: the identity.
    const std::array<PointF, 4> line{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
    EXPECT_EQ(Homography::fromQuad(line, kite), Homography{});

    const Image source = rampImage({8, 8});
    const Image same = warpPerspective(source, Homography{}, {8, 8});
    EXPECT_EQ(same.readBack(), source.readBack());
    const std::array<PointF, 4> moved{{{2, 1}, {10, 1}, {10, 9}, {2, 9}}};
    const Image shifted = warpPerspective(source, Homography::fromQuad(square, moved), {8, 8});
    expectNear(at(shifted, 2, 1), at(source, 0, 0), 1e-4f, "shifted by (2, 1)");
}

std::vector<float> identityValues(int n) {
    std::vector<float> values(std::size_t(n) * n * n * 4);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* e = &values[(std::size_t(r) + n * (g + std::size_t(n) * b)) * 4];
                e[0] = r / float(n - 1);
                e[1] = g / float(n - 1);
                e[2] = b / float(n - 1);
                e[3] = 1;
            }
    return values;
}

ColourCube identityCube(int n) { return ColourCube{n, identityValues(n)}; }

// The stepped form is made once for a cube and its copies, from any number of threads at once:
// each entry beside the next along red less it. A cube too large for it, one without values,
// and copies whose values or side were replaced have none.
TEST(ColourCube, ACubeAndItsCopiesShareOneSteppedForm) {
    std::vector<float> values = identityValues(4);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = values[i] * 0.7f + 0.01f * float(i % 11);
    const ColourCube cube{4, values};
    const ColourCube copy = cube;
    std::vector<const float*> seen(8);
    tbb::task_arena(int(seen.size())).execute([&] {
        tbb::parallel_for(std::size_t(0), seen.size(), [&](std::size_t i) { seen[i] = (i % 2 ? copy : cube).stepped(); });
    });
    ASSERT_NE(seen[0], nullptr);
    for (const float* s : seen) EXPECT_EQ(s, seen[0]);
    const float* stepped = seen[0];
    for (std::size_t e = 0; e < 64; ++e)
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(stepped[e * 8 + c], values[e * 4 + c]) << "entry " << e;
            EXPECT_EQ(stepped[e * 8 + 4 + c], e % 4 == 3 ? 0.0f : values[e * 4 + 4 + c] - values[e * 4 + c]) << "entry " << e;
        }
    EXPECT_NE(ColourCube(4, values).stepped(), stepped) << "another cube of equal values has its own";
    ColourCube otherValues = copy;
    otherValues.values = std::make_shared<const std::vector<float>>(values);
    ColourCube otherSide = copy;
    otherSide.n = 2;
    otherSide.values = std::make_shared<const std::vector<float>>(identityValues(2));
    const struct {
        const char* name;
        ColourCube cube;
    } none[] = {{"a copy given other values", otherValues},
                {"a copy given another side", otherSide},
                {"a cube larger than the form is made for", identityCube(66)},
                {"a cube without values", ColourCube()}};
    for (const auto& c : none) EXPECT_EQ(c.cube.stepped(), nullptr) << c.name;
    EXPECT_EQ(copy.stepped(), stepped) << "the copies still share it";
}

TEST(ColourCube, TrilinearLookupClampsAndUsesTheLastCellAtOne) {
    ColourCube cube = identityCube(5);
    const auto mid = cube.sample(0.3f, 0.55f, 0.9f);
    EXPECT_NEAR(mid[0], 0.3f, 1e-6);
    EXPECT_NEAR(mid[1], 0.55f, 1e-6);
    EXPECT_NEAR(mid[2], 0.9f, 1e-6);
    const auto clamped = cube.sample(-1.0f, 2.0f, 1.0f);
    EXPECT_EQ(clamped, (std::array<float, 3>{0, 1, 1}));
    // Red fastest: the entry after the first is red index 1.
    std::vector<float> values = identityValues(5);
    values[4] = 0.7f;
    EXPECT_NEAR((ColourCube{5, values}).sample(0.25f, 0, 0)[0], 0.7f, 1e-6);
    // Copies share the values; equality is by side and values.
    const ColourCube copy = cube;
    EXPECT_EQ(copy.values.get(), cube.values.get());
    EXPECT_EQ(copy, identityCube(5));
    EXPECT_NE(copy, identityCube(3));
    EXPECT_FALSE((ColourCube{3, std::vector<float>(10)}).valid());
}

TEST(ColourCube, IdentityCubeLeavesPixelsInEverySpace) {
    const Image source = rampImage({9, 7});
    for (CubeSpace space : {CubeSpace::asIs, CubeSpace::sRGB, CubeSpace::displayP3}) {
        const Image looked = applyColourCube(source, identityCube(17), space);
        EXPECT_TRUE(looked.hasPendingKernels());
        const auto a = looked.readBack(), b = source.readBack();
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 2e-3) << "space " << int(space);
    }
    // Premultiplied input: a half-transparent pixel keeps its alpha and its colour.
    const Image half = Image::constant({1, 1}, 0.2f, 0.1f, 0.05f, 0.5f);
    expectNear(at(applyColourCube(half, identityCube(9), CubeSpace::sRGB), 0, 0), {0.2f, 0.1f, 0.05f, 0.5f}, 1e-4f,
               "premultiplied");
    EXPECT_EQ(applyColourCube(source, ColourCube{}, CubeSpace::sRGB).pendingKernelCount(), 0u);
}

// Every vector width gives the scalar kernels' bits, over the values that take a kernel off its
// common path: out of 0…1 before and after the cube, just above 1 (where the exact curve
// decides the clamp), NaN, infinity, no or partial alpha, a run of opaque whites (whose red
// is a hair above 1 in Display P3), and a row that is not a whole number of vectors.
K58_AT_EACH_VECTOR_WIDTH(ColourCubeAtEachWidth);

TEST_P(ColourCubeAtEachWidth, TheKernelsGiveTheScalarBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float odd[] = {0.0f,       -0.0f,      1.0f,       1.0000001f, 1.0000002f, 1.0000004f, 1.004f,
                         1.0099999f, 1.01f,      1.3f,       -0.2f,      1e-30f,     nan,        inf,
                         -inf,       0.0031308f, 0.04045f,   0.5f,       0.999999f,  0.25f};
    const Extent extent{53, 7};
    std::vector<float> px(extent.pixelCount() * 4);
    unsigned seed = 7;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (std::size_t i = 0; i < extent.pixelCount(); ++i) {
        float* p = &px[i * 4];
        // The first two rows opaque, so whole vectors of opaque pixels are among them.
        const unsigned pick = i < std::size_t(2 * extent.width) ? 7 : next() % 8;
        const float alpha = pick == 0 ? 0.0f : pick == 1 ? 0.5f : pick == 2 ? nan : 1.0f;
        for (int c = 0; c < 3; ++c) {
            const bool special = next() % 4 == 0;
            const float v = special ? odd[next() % std::size(odd)] : float(next() % 100000) / 80000.0f - 0.1f;
            p[c] = v * alpha;
        }
        p[3] = alpha;
        if (i >= std::size_t(2 * extent.width) && i < std::size_t(2 * extent.width) + 20) p[0] = p[1] = p[2] = p[3] = 1;
    }
    const Image source = Image::fromPixels(extent, px);
    // A cube reaching outside 0…1, so the decoded side leaves its table too.
    std::vector<float> values = identityValues(9);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (i % 4 != 3) values[i] = values[i] * 1.3f - 0.15f + 0.05f * float(i % 7);
    const ColourCube cube{9, values};
    // The cube in each space, then the transfer curve both ways.
    struct Kernel {
        const char* name;
        std::function<Image()> apply;
        std::function<Image()> reference = {};
    };
    std::vector<Kernel> kernels;
    for (CubeSpace space : {CubeSpace::asIs, CubeSpace::sRGB, CubeSpace::displayP3})
        kernels.push_back({space == CubeSpace::asIs ? "cube as is" : space == CubeSpace::sRGB ? "cube in sRGB" : "cube in P3",
                           [&, space] { return applyColourCube(source, cube, space); }});
    // A share of the input kept, which needs the input's exact encoding outside 0…1 too.
    kernels.push_back({"cube over, sRGB, all kept", [&] { return applyColourCubeOver(source, cube, CubeSpace::sRGB, 1); }});
    kernels.push_back({"cube over, P3, part kept",
                       [&] { return applyColourCubeOver(source, cube, CubeSpace::displayP3, 0.35f); }});
    // The look's pass with the clamp after it in the same pass, and as two passes: the same bits.
    const CubeSpace p3 = CubeSpace::displayP3;
    auto twoPasses = [&] { return clampedToGamut(applyColourCubeOver(source, cube, CubeSpace::sRGB, 0.6f), p3); };
    kernels.push_back({"cube over, sRGB, part kept, clamped in P3",
                       [&] { return applyColourCubeOverClamped(source, cube, CubeSpace::sRGB, 0.6f, p3); },
                       [&] { return test::atWidth(cpu::VectorWidth::scalar, [&] { return twoPasses().flattened(); }); }});
    kernels.push_back({"cube over, sRGB, part kept, then a clamp in P3", twoPasses});
    // The live lookup (four corners, coarse curve tables) in each space, with a share kept and clamped.
    const CubeLookup live = CubeLookup::live;
    for (CubeSpace space : {CubeSpace::asIs, CubeSpace::sRGB, CubeSpace::displayP3})
        kernels.push_back({space == CubeSpace::asIs ? "live cube as is" : space == CubeSpace::sRGB ? "live cube in sRGB" : "live cube in P3",
                           [&, space] { return applyColourCube(source, cube, space, live); }});
    kernels.push_back({"live cube over, P3, part kept",
                       [&] { return applyColourCubeOver(source, cube, CubeSpace::displayP3, 0.35f, live); }});
    kernels.push_back({"live cube over, sRGB, part kept, clamped in P3",
                       [&] { return applyColourCubeOverClamped(source, cube, CubeSpace::sRGB, 0.6f, p3, live); }});
    // The lookup in two halves, its input kept as a drag's frames keep it: the whole lookup's bits.
    const struct {
        const char* name;
        CubeSpace space;
        CubeLookup lookup;
    } halves[] = {{"cube in P3 from its input", p3, CubeLookup::exact},
                  {"live cube in P3 from its input", p3, live},
                  {"live cube in sRGB from its input", CubeSpace::sRGB, live},
                  {"live cube as is from its input", CubeSpace::asIs, live}};
    for (const auto& h : halves)
        kernels.push_back({h.name,
                           [&, h] { return applyColourCubeToInput(colourCubeInput(source, h.space, h.lookup), cube, h.space, h.lookup); },
                           [&, h] {
                               return test::atWidth(cpu::VectorWidth::scalar,
                                                    [&] { return applyColourCube(source, cube, h.space, h.lookup).flattened(); });
                           }});
    kernels.push_back({"gamut clamp, P3", [&] { return clampedToGamut(source, CubeSpace::displayP3); }});
    kernels.push_back({"gamut clamp, as is", [&] { return clampedToGamut(source, CubeSpace::asIs); }});
    kernels.push_back({"encode", [&] { return linearToSRGBCurve(source); }});
    kernels.push_back({"decode", [&] { return sRGBToLinearCurve(source); }});
    kernels.push_back({"live encode", [&] { return linearToSRGBCurve(source, live); }});
    kernels.push_back({"live decode", [&] { return sRGBToLinearCurve(source, live); }});
    for (const Kernel& kernel : kernels) {
        // A kernel with a reference is held to it at every width, the others to their scalar form.
        if (width() == cpu::VectorWidth::scalar && !kernel.reference) continue;
        const std::vector<float> want = kernel.reference
                                            ? kernel.reference().readBack()
                                            : test::atWidth(cpu::VectorWidth::scalar, [&] { return kernel.apply().readBack(); });
        const std::vector<float> got = kernel.apply().readBack();
        ASSERT_EQ(got.size(), want.size());
        std::size_t i = 0;
        while (i < got.size() && std::memcmp(&got[i], &want[i], sizeof(float)) == 0) ++i;
        if (i == got.size()) continue;
        ADD_FAILURE() << kernel.name << ": pixel " << i / 4 << " channel " << i % 4 << " is " << got[i] << ", not "
                      << want[i] << " (source " << px[i / 4 * 4] << ", " << px[i / 4 * 4 + 1] << ", "
                      << px[i / 4 * 4 + 2] << ", " << px[i / 4 * 4 + 3] << ")";
    }
}

// The cube's kernel reads its pixels where they lie when it comes first in a chain and works
// them in place otherwise: every pass over a picture gives the same bits at each width, the
// few pixels after a row's whole vectors (53 columns) among them.
TEST_P(ColourCubeAtEachWidth, EveryPassGivesTheKernelsBits) {
    const Extent extent{53, 4};
    std::vector<float> px(extent.pixelCount() * 4);
    for (std::size_t i = 0; i < extent.pixelCount(); ++i) {
        const float alpha = i % 5 == 0 ? 0.5f : i % 7 == 0 ? 0.0f : 1.0f;
        for (int c = 0; c < 3; ++c) px[i * 4 + c] = float((i * 37 + std::size_t(c) * 11) % 97) / 80.0f * alpha;
        px[i * 4 + 3] = alpha;
    }
    const Image source = Image::fromPixels(extent, px);
    std::vector<float> values = identityValues(9);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (i % 4 != 3) values[i] = values[i] * 0.8f + 0.05f * float(i % 5);
    const ColourCube cube{9, values};
    const CubeSpace p3 = CubeSpace::displayP3;
    const CubeLookup live = CubeLookup::live;
    const struct {
        const char* name;
        std::function<Image(const Image&)> apply;
    } kernels[] = {
        {"cube in P3", [&](const Image& i) { return applyColourCube(i, cube, p3); }},
        {"live cube in sRGB", [&](const Image& i) { return applyColourCube(i, cube, CubeSpace::sRGB, live); }},
        {"cube over, clamped", [&](const Image& i) { return applyColourCubeOverClamped(i, cube, CubeSpace::sRGB, 0.6f, p3); }},
        {"live cube's input", [&](const Image& i) { return colourCubeInput(i, p3, live); }},
        {"live cube from its input",
         [&](const Image& i) { return applyColourCubeToInput(colourCubeInput(i, p3, live), cube, p3, live); }},
    };
    for (const auto& k : kernels) {
        const std::vector<float> want = k.apply(source).readBack();  // into a new buffer: read from the source
        Image owned = k.apply(Image::fromPixels(extent, px));
        const std::vector<float> inPlace = std::move(owned).flattened().readBack();
        std::vector<float> rows(want.size());
        const Image pending = k.apply(source);
        for (int y = 0; y < extent.height; ++y) pending.flattenRows(y, y + 1, rows.data() + std::size_t(y) * 53 * 4);
        const std::vector<float> behind = k.apply(source.applied(ColourKernel([](float*, std::size_t) {}))).readBack();
        const struct {
            const char* name;
            const std::vector<float>& got;
        } passes[] = {{"in place", inPlace}, {"by rows", rows}, {"behind another kernel", behind}};
        for (const auto& pass : passes)
            EXPECT_EQ(std::memcmp(pass.got.data(), want.data(), want.size() * sizeof(float)), 0) << k.name << ", " << pass.name;
    }
}

// The vector kernels read a form made with each cube: cubes looked up in turn, each freed
// before the next is made (so a new one may take its place in memory), are each read as
// themselves.
TEST_P(ColourCubeAtEachWidth, EachCubeInTurnIsReadAsItself) {
    if (width() == cpu::VectorWidth::scalar) GTEST_SKIP() << "the reference itself";
    const Extent extent{37, 3};
    std::vector<float> px(extent.pixelCount() * 4);
    for (std::size_t i = 0; i < extent.pixelCount(); ++i) {
        for (int c = 0; c < 3; ++c) px[i * 4 + c] = float((i * 29 + std::size_t(c) * 13) % 89) / 88.0f;
        px[i * 4 + 3] = 1;
    }
    const Image source = Image::fromPixels(extent, px);
    auto made = [](int k) {
        std::vector<float> values = identityValues(9);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (i % 4 != 3) values[i] = values[i] * (0.5f + 0.1f * float(k)) + 0.02f * float((i + std::size_t(k)) % 7);
        return ColourCube{9, values};
    };
    const ColourCube kept = made(0);
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 6; ++k) {
            // Every other turn the one cube held throughout, the others made anew.
            const ColourCube cube = k % 2 == 0 ? kept : made(k);
            const std::vector<float> want =
                test::atWidth(cpu::VectorWidth::scalar, [&] { return applyColourCube(source, cube, CubeSpace::sRGB).readBack(); });
            const std::vector<float> got = applyColourCube(source, cube, CubeSpace::sRGB).readBack();
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << "round " << round << ", cube " << k;
        }
}

// Many cubes held at once and looked up in an interleaved order, and copies whose values or
// side were replaced after their stepped form was made, are each read as their own values.
TEST_P(ColourCubeAtEachWidth, ManyCubesHeldAtOnceEachReadAsThemselves) {
    if (width() == cpu::VectorWidth::scalar) GTEST_SKIP() << "the reference itself";
    const Extent extent{29, 3};
    std::vector<float> px(extent.pixelCount() * 4);
    for (std::size_t i = 0; i < extent.pixelCount(); ++i) {
        for (int c = 0; c < 3; ++c) px[i * 4 + c] = float((i * 31 + std::size_t(c) * 17) % 83) / 82.0f;
        px[i * 4 + 3] = 1;
    }
    const Image source = Image::fromPixels(extent, px);
    auto valuesOf = [](int n, int k) {
        std::vector<float> values = identityValues(n);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (i % 4 != 3) values[i] = values[i] * (0.4f + 0.05f * float(k)) + 0.03f * float((i + std::size_t(k)) % 5);
        return values;
    };
    std::vector<ColourCube> cubes;
    for (int k = 0; k < 12; ++k) cubes.emplace_back(k % 3 == 0 ? 5 : 9, valuesOf(k % 3 == 0 ? 5 : 9, k));
    auto readsAsItself = [&](const ColourCube& cube, const std::string& what) {
        const std::vector<float> want =
            test::atWidth(cpu::VectorWidth::scalar, [&] { return applyColourCube(source, cube, CubeSpace::sRGB).readBack(); });
        const std::vector<float> got = applyColourCube(source, cube, CubeSpace::sRGB).readBack();
        ASSERT_EQ(got.size(), want.size()) << what;
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << what;
    };
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < cubes.size(); ++k) {
            const std::size_t at = (k * 5 + std::size_t(round)) % cubes.size();
            readsAsItself(cubes[at], "round " + std::to_string(round) + ", cube " + std::to_string(at));
        }
    ColourCube otherValues = cubes[1];
    otherValues.values = std::make_shared<const std::vector<float>>(valuesOf(9, 20));
    readsAsItself(otherValues, "a copy given other values");
    ColourCube otherSide = cubes[0];
    otherSide.n = 9;
    otherSide.values = std::make_shared<const std::vector<float>>(valuesOf(9, 21));
    readsAsItself(otherSide, "a copy given another side and values");
    readsAsItself(cubes[1], "the cube the first copy came from");
}

// A channel's zero keeps its sign into the lattice's fraction, which reaches the result where the
// cube's entries about the origin are −0 too: every width gives the scalar kernel's signed zeros
// for each mix of −0 and +0, the cube read as is, live, and from its input.
TEST_P(ColourCubeAtEachWidth, SignedZerosReadTheLatticeAsTheScalarKernelDoes) {
    if (width() == cpu::VectorWidth::scalar) GTEST_SKIP() << "the reference itself";
    const Extent extent{24, 2};
    std::vector<float> px(extent.pixelCount() * 4);
    for (std::size_t i = 0; i < extent.pixelCount(); ++i)
        for (std::size_t c = 0; c < 4; ++c) px[i * 4 + c] = c == 3 ? 1.0f : (i >> c & 1) != 0 ? -0.0f : 0.0f;
    const Image source = Image::fromPixels(extent, px);
    const int n = 5;
    std::vector<float> values = identityValues(n);
    for (int at : {0, 1, n, n * n})  // the origin and its neighbours along red, green and blue
        for (int c = 0; c < 3; ++c) values[std::size_t(4 * at + c)] = -0.0f;
    const ColourCube cube{n, values};
    const CubeLookup live = CubeLookup::live;
    const struct {
        const char* name;
        std::function<Image()> apply;
    } kernels[] = {
        {"cube as is", [&] { return applyColourCube(source, cube, CubeSpace::asIs); }},
        {"live cube as is", [&] { return applyColourCube(source, cube, CubeSpace::asIs, live); }},
        {"live cube in sRGB from its input", [&] { return applyColourCubeToInput(source, cube, CubeSpace::sRGB, live); }},
    };
    for (const auto& k : kernels) {
        const std::vector<float> want = test::atWidth(cpu::VectorWidth::scalar, [&] { return k.apply().readBack(); });
        const std::vector<float> got = k.apply().readBack();
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << k.name;
    }
}

// A cube of corrections with all of the colour kept moves a colour outside the cube's range by
// the correction at the range's edge, where a plain lookup would clamp it.
TEST(ColourCube, CubeOverKeepsTheColourBeyondTheRange) {
    std::vector<float> values = identityValues(5);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 4 == 3 ? 1.0f : i % 4 == 0 ? 0.1f : 0.0f;
    const Image source = Image::fromPixels({2, 1}, {0.5f, 0.2f, 0.2f, 1.0f, 1.5f, 0.2f, 0.2f, 1.0f});
    const Image over = applyColourCubeOver(source, ColourCube{5, values}, CubeSpace::asIs, 1);
    expectNear(at(over, 0, 0), {0.6f, 0.2f, 0.2f, 1}, 1e-6f, "inside");
    expectNear(at(over, 1, 0), {1.6f, 0.2f, 0.2f, 1}, 1e-6f, "beyond");
    const Image half = applyColourCubeOver(source, ColourCube{5, values}, CubeSpace::asIs, 0.5f);
    expectNear(at(half, 1, 0), {0.85f, 0.1f, 0.1f, 1}, 1e-6f, "half kept");
}

TEST(ColourMatrix, WeighsChannelsAndAddsTheBias) {
    const Image source = Image::constant({2, 2}, 0.2f, 0.4f, 0.6f);
    const Image swapped = colourMatrix(source, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0.1f, 0, 0, 0});
    expectNear(at(swapped, 1, 1), {0.7f, 0.4f, 0.2f, 1}, 1e-6f, "swap");
}

TEST(TransferCurve, RoundTripsAndKeepsTheSign) {
    const Image source = Image::fromPixels({2, 1}, {0.18f, -0.5f, 2.0f, 1.0f, 0.001f, 1.0f, 0.0f, 1.0f});
    const Image encoded = linearToSRGBCurve(source);
    EXPECT_NEAR(at(encoded, 0, 0)[0], 0.4614f, 1e-3);
    EXPECT_LT(at(encoded, 0, 0)[1], 0.0f);
    const auto back = sRGBToLinearCurve(encoded).readBack();
    const auto orig = source.readBack();
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], orig[i], 1e-5);
}

TEST(Compositing, PremultipliedBlendsOfOnePixel) {
    const Image bottom = Image::constant({3, 2}, 0.2f, 0.4f, 0.8f, 1.0f);
    const Image top = Image::constant({3, 2}, 0.5f, 0.0f, 0.0f, 0.5f);  // half-transparent red
    const Image mask = Image::constant({3, 2}, 0.25f, 0.25f, 0.25f);
    struct Case {
        const char* name;
        Image result;
        Rgba want;
    };
    const Case cases[] = {
        {"source over", sourceOver(top, bottom), {0.6f, 0.2f, 0.4f, 1.0f}},
        {"multiply", multiplyCompositing(top, bottom), {0.1f + 0.1f, 0.2f, 0.4f, 1.0f}},
        {"addition", additionCompositing(top, bottom), {0.7f, 0.4f, 0.8f, 1.5f}},
        {"difference", differenceBlend(top, bottom), {0.5f, 0.4f, 0.8f, 1.0f}},
        {"mask", blendWithMask(top, bottom, mask), {0.275f, 0.3f, 0.6f, 0.875f}},
    };
    for (const Case& c : cases) expectNear(at(c.result, 2, 1), c.want, 1e-6f, c.name);
    // A smaller top leaves the background alone outside it.
    const Image corner = sourceOver(Image::constant({1, 1}, 1, 1, 1), bottom);
    expectNear(at(corner, 0, 0), {1, 1, 1, 1}, 0, "inside");
    expectNear(at(corner, 2, 1), {0.2f, 0.4f, 0.8f, 1}, 0, "outside");
}

TEST(Generators, GradientsRunBetweenTheirEnds) {
    const Image linear = linearGradient({10, 1}, {0.5, 0}, {0, 0, 0, 1}, {9.5, 0}, {1, 1, 1, 1});
    EXPECT_EQ(linear.extent(), (Extent{10, 1}));
    EXPECT_NEAR(at(linear, 0, 0)[0], 0.0, 1e-6);
    EXPECT_NEAR(at(linear, 9, 0)[0], 1.0, 1e-6);
    EXPECT_NEAR(at(linear, 3, 0)[0], 3.0 / 9, 1e-6);
    const Image radial = radialGradient({21, 21}, {10.5, 10.5}, 2, kWhite, 10, {0, 0, 0, 1});
    EXPECT_EQ(at(radial, 10, 10)[0], 1.0f);
    EXPECT_EQ(at(radial, 0, 0)[0], 0.0f);
    EXPECT_NEAR(at(radial, 16, 10)[0], 1.0 - (6.0 - 2) / 8, 1e-6);
}

}  // namespace
}  // namespace filters_test
}  // namespace k58

namespace k58 {
namespace filters_test {
namespace {

// A ramp down the rows, tall enough that the filters work on it in several bands.
Image rowRamp(int height) {
    std::vector<float> px(std::size_t(8) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) px[(std::size_t(y) * 8 + x) * 4 + c] = c == 3 ? 1.0f : float(y);
    return Image::fromPixels({8, height}, std::move(px));
}

K58_AT_EACH_VECTOR_WIDTH(UnsharpMaskAtEachWidth);

TEST_P(UnsharpMaskAtEachWidth, InItsOwnBufferOrANewOneIsColourPlusAmountTimesColourLessItsBlur) {
    // Sizes and radii that cut the picture into many chunks of rows, chunks of several bands,
    // and one chunk shorter than the blur's reach; with and without pending colour work.
    struct Case {
        Extent extent;
        double sigma;
        float amount;
        bool pending;
        EdgeMode edges;
    };
    const ColourKernel brighter = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] = px[i] * 1.3f + 0.01f;
    };
    for (const Case& c : {Case{{100, 300}, 0.6, 0.9f, true, EdgeMode::clamp},
                          Case{{100, 300}, 1.65, -0.5f, false, EdgeMode::transparent},
                          Case{{1000, 800}, 6.0, 0.7f, true, EdgeMode::clamp},
                          Case{{37, 5}, 1.0, 1.0f, false, EdgeMode::clamp}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " sigma " << c.sigma);
        auto picture = [&] {
            const Image ramp = rampImage(c.extent);
            return c.pending ? ramp.applied(brighter) : ramp;
        };
        const Image base = picture().flattened();
        const auto colour = base.readBack();
        const auto blur = gaussianBlur(base, c.sigma, c.edges).readBack();
        std::vector<float> expected = colour;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i % 4 != 3) expected[i] = colour[i] + c.amount * (colour[i] - blur[i]);

        // Kept by the caller: a new buffer, the caller's picture untouched.
        const Image kept = picture();
        const Image fresh = unsharpMasked(kept, c.sigma, c.amount, c.edges);
        EXPECT_EQ(fresh.readBack(), expected);
        EXPECT_EQ(kept.readBack(), colour);

        // Handed over and held by nothing else: the same pixels, in the picture's own buffer.
        Image own = rampImage(c.extent);
        const float* buffer = own.data();
        if (c.pending) own = own.applied(brighter);
        const Image inPlace = unsharpMasked(std::move(own), c.sigma, c.amount, c.edges);
        EXPECT_EQ(inPlace.data(), buffer);
        EXPECT_EQ(inPlace.readBack(), expected);
    }
}

TEST_P(UnsharpMaskAtEachWidth, InItsOwnBufferOrANewOneMatchesOpenCVsBlurToTheBitOnNoiseOfAnyWidth) {
    // Noise, so that every product rounds: widths whose rows leave remainders past the blur's
    // vectors of eight and sixteen floats, and kernels from seven taps up (the narrower ones
    // and transparent edges stay with OpenCV itself).
    struct Case {
        Extent extent;
        double sigma;
        EdgeMode edges;
    };
    const ColourKernel brighter = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] = px[i] * 1.3f + 0.01f;
    };
    for (const Case& c : {Case{{1600, 90}, 2.5, EdgeMode::clamp}, Case{{1601, 40}, 1.65, EdgeMode::clamp},
                          Case{{1602, 41}, 3.6, EdgeMode::clamp}, Case{{37, 120}, 5.9, EdgeMode::clamp},
                          Case{{5, 64}, 2.0, EdgeMode::clamp}, Case{{203, 77}, 2.5, EdgeMode::transparent},
                          // With two threads or more: chunks of 40 rows, the last of 3, shorter than the reach.
                          Case{{97, 83}, 1.65, EdgeMode::clamp},
                          // Seven, nine, thirteen and fifteen taps over rows of many vectors.
                          Case{{333, 50}, 1.0, EdgeMode::clamp}, Case{{700, 30}, 1.3, EdgeMode::clamp},
                          Case{{1603, 21}, 1.9, EdgeMode::clamp}, Case{{129, 60}, 2.2, EdgeMode::clamp}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " sigma " << c.sigma);
        std::vector<float> px(c.extent.pixelCount() * 4);
        std::uint32_t seed = 777;
        for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 22) - 0.5f;
        const Image noise = Image::fromPixels(c.extent, px);
        const Image base = noise.applied(brighter).flattened();
        const auto colour = base.readBack();
        const auto blur = gaussianBlur(base, c.sigma, c.edges).readBack();
        std::vector<float> expected = colour;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i % 4 != 3) expected[i] = colour[i] + -0.4f * (colour[i] - blur[i]);
        Image own = Image::fromPixels(c.extent, px).applied(brighter);
        EXPECT_EQ(unsharpMasked(std::move(own), c.sigma, -0.4f, c.edges).readBack(), expected);
        // Held elsewhere, its chain pending or run: a new buffer, the same bits.
        const Image keptPending = Image::fromPixels(c.extent, px).applied(brighter);
        EXPECT_EQ(unsharpMasked(keptPending, c.sigma, -0.4f, c.edges).readBack(), expected);
        EXPECT_EQ(unsharpMasked(base, c.sigma, -0.4f, c.edges).readBack(), expected);
    }
}

TEST_P(UnsharpMaskAtEachWidth, AtFiveTapsIsOpenCVsBlurAndThePlainMixToTheBit) {
    // Five taps, which OpenCV sums in an order of its own: noise so that every product rounds,
    // odd and even widths and heights, pictures of one to four rows or columns, each handed
    // over, held elsewhere with its colour work pending, and held with it run.
    const ColourKernel brighter = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] = px[i] * 1.3f + 0.01f;
    };
    struct Case {
        Extent extent;
        double sigma;
        float amount;
    };
    for (const Case& c : {Case{{1600, 37}, 0.6, 0.9f}, Case{{1601, 38}, 0.66, -0.4f}, Case{{1602, 64}, 0.63, 1.7f},
                          Case{{37, 5}, 0.6, 0.5f}, Case{{6, 30}, 0.66, 0.5f}, Case{{1, 1}, 0.6, 0.8f},
                          Case{{1, 4}, 0.6, 0.8f}, Case{{4, 1}, 0.6, 0.8f}, Case{{2, 2}, 0.66, 0.8f},
                          Case{{2, 3}, 0.66, 0.8f}, Case{{3, 2}, 0.6, 0.8f}, Case{{4, 4}, 0.6, -0.7f},
                          Case{{3, 301}, 0.6, 0.9f}, Case{{333, 3}, 0.66, 0.9f}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " sigma " << c.sigma);
        std::vector<float> px(c.extent.pixelCount() * 4);
        std::uint32_t seed = 909;
        for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 22) - 0.5f;
        std::vector<float> colour = Image::fromPixels(c.extent, px).applied(brighter).flattened().readBack();
        // Red, green and blue alone, as the mask blurs them: OpenCV's row filter works in
        // pairs of floats, so three channels are not four less alpha at a row's odd end.
        cv::Mat rgb;
        cv::cvtColor(cv::Mat(c.extent.height, c.extent.width, CV_32FC4, colour.data()), rgb, cv::COLOR_BGRA2BGR);
        cv::Mat blur;
        cv::GaussianBlur(rgb, blur, cv::Size(5, 5), c.sigma, c.sigma, cv::BORDER_REPLICATE);
        std::vector<float> expected = colour;
        const float* b = blur.ptr<float>();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i % 4 != 3) expected[i] = colour[i] + c.amount * (colour[i] - b[i / 4 * 3 + i % 4]);
        EXPECT_EQ(unsharpMasked(Image::fromPixels(c.extent, px).applied(brighter), c.sigma, c.amount).readBack(), expected)
            << "handed over";
        const Image keptPending = Image::fromPixels(c.extent, px).applied(brighter);
        EXPECT_EQ(unsharpMasked(keptPending, c.sigma, c.amount).readBack(), expected) << "held, pending";
        const Image kept = Image::fromPixels(c.extent, colour);
        EXPECT_EQ(unsharpMasked(kept, c.sigma, c.amount).readBack(), expected) << "held";
    }
}

// A picture held elsewhere, its colour work pending, is sharpened into a new buffer with the
// bits of the same picture handed over and sharpened in its own: five taps (a preview's
// sharpening, blurred by the lanes row by row) and wider, noise in every channel, alpha too,
// rows whose width leaves every remainder of four pixels, and a last chunk of rows shorter than
// the blur's reach (the rows about its top edge, finished once for both chunks, are all of it);
// on many threads and on one (where each chunk comes to the rows below it first and the chunk
// there takes them as made).
TEST_P(UnsharpMaskAtEachWidth, HeldElsewhereWithWorkPendingGivesTheBitsOfThePictureHandedOver) {
    const ColourKernel brighter = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] = px[i] * 1.3f + 0.01f;
    };
    struct Case {
        Extent extent;
        double sigma;
    };
    for (const Case& c : {Case{{1603, 45}, 0.66}, Case{{1600, 37}, 0.6}, Case{{6, 30}, 0.6}, Case{{37, 50}, 0.6},
                          Case{{1602, 41}, 1.65}, Case{{41, 33}, 0.6}, Case{{23, 81}, 1.65}, Case{{9, 130}, 0.6}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " sigma " << c.sigma);
        std::vector<float> px(c.extent.pixelCount() * 4);
        std::uint32_t seed = 4242;
        for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 22) - 0.5f;
        const std::vector<float> handedOver =
            unsharpMasked(Image::fromPixels(c.extent, px).applied(brighter), c.sigma, 0.54f, EdgeMode::clamp).readBack();
        for (int threads : {0, 1}) {
            SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
            const Image kept = Image::fromPixels(c.extent, px).applied(brighter);
            std::vector<float> held;
            auto sharpen = [&] { held = unsharpMasked(kept, c.sigma, 0.54f, EdgeMode::clamp).readBack(); };
            if (threads == 1) tbb::task_arena(1).execute(sharpen);
            else sharpen();
            ASSERT_EQ(held.size(), handedOver.size());
            EXPECT_EQ(std::memcmp(held.data(), handedOver.data(), held.size() * sizeof(float)), 0);
            EXPECT_EQ(kept.readBack(), Image::fromPixels(c.extent, px).applied(brighter).readBack()) << "the caller's picture";
        }
    }
}

TEST_P(UnsharpMaskAtEachWidth, AnObserverSeesEveryRowOnceFinishedAndPackedInBandsOnItsAlignment) {
    const ColourKernel doubled = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 2;
    };
    for (int align : {1, 9, 14}) {
        SCOPED_TRACE(align);
        const Extent e{23, 301};
        const Image pending = test::rampImage(e).applied(doubled);
        const auto finished = pending.flattened().readBack();
        const auto expected = unsharpMasked(pending, 2.5, -0.3f).readBack();
        std::vector<int> seen(std::size_t(e.height), 0);
        std::vector<float> packed(std::size_t(e.width) * std::size_t(e.height) * 3);
        std::vector<int> starts;
        std::mutex lock;
        Image own = test::rampImage(e).applied(doubled);
        ASSERT_TRUE(unsharpMaskedObserved(own, 2.5, -0.3f, EdgeMode::clamp, align, [&](int y0, int y1, const float* rgb) {
            std::lock_guard<std::mutex> hold(lock);
            starts.push_back(y0);
            for (int y = y0; y < y1; ++y) ++seen[std::size_t(y)];
            std::copy(rgb, rgb + std::size_t(y1 - y0) * std::size_t(e.width) * 3,
                      packed.begin() + std::ptrdiff_t(std::size_t(y0) * std::size_t(e.width) * 3));
        }));
        EXPECT_EQ(own.readBack(), expected);
        EXPECT_EQ(seen, std::vector<int>(std::size_t(e.height), 1));
        for (int y0 : starts) EXPECT_EQ(y0 % align, 0) << y0;
        for (std::size_t i = 0, j = 0; i < finished.size(); i += 4, j += 3)
            for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(packed[j + c], finished[i + c]) << "pixel " << i / 4;
    }
    // A picture another value holds, or a wide blur, is left to unsharpMasked.
    const Image kept = test::rampImage({23, 40});
    Image shared = kept;
    EXPECT_FALSE(unsharpMaskedObserved(shared, 2.5, -0.3f, EdgeMode::clamp, 1, [](int, int, const float*) {}));
    Image wide = test::rampImage({60, 60});
    EXPECT_FALSE(unsharpMaskedObserved(wide, 9.0, -0.3f, EdgeMode::clamp, 1, [](int, int, const float*) {}));
}

TEST_P(UnsharpMaskAtEachWidth, ShownItsRowsAsItMakesThemEveryRowOnceWithTheResultsValues) {
    const PlacedKernel shifted = [](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i, px += 4)
            for (int c = 0; c < 3; ++c) px[c] = px[c] * 1.7f + float(at.x + int(i) + at.y) * 1e-3f;
    };
    const Extent e{37, 213};
    struct Case {
        const char* name;
        double sigma;
        bool own, pending;
    };
    // Held elsewhere or handed over, with work pending or none; five taps and wider.
    const std::vector<Case> cases{{"held, pending", 1.2, false, true},      {"held", 2.5, false, false},
                                  {"own, pending", 1.9, true, true},        {"own", 0.7, true, false},
                                  {"held, pending, wider", 3.4, false, true}, {"held, pending, five taps", 0.6, false, true},
                                  {"held, five taps", 0.66, false, false},    {"own, pending, five taps", 0.6, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = [&] {
            Image base = test::rampImage(e);
            return c.pending ? base.applied(shifted) : base;
        };
        const Image kept = picture();
        const std::vector<float> expected = unsharpMasked(kept, c.sigma, 0.62f).readBack();
        std::vector<int> seen(std::size_t(e.height), 0);
        std::vector<float> rows(expected.size(), -1.0f);
        std::mutex lock;
        const WrittenRows written = [&](int y0, int y1, const float* rgba) {
            std::lock_guard<std::mutex> hold(lock);
            for (int y = y0; y < y1; ++y) ++seen[std::size_t(y)];
            std::copy(rgba, rgba + std::size_t(y1 - y0) * std::size_t(e.width) * 4,
                      rows.begin() + std::ptrdiff_t(std::size_t(y0) * std::size_t(e.width) * 4));
        };
        // With its pixels wanted later, a held picture's result (where the lanes run) is made only
        // when read: the same rows shown, the same pixels once read.
        for (const bool later : {false, true}) {
            SCOPED_TRACE(later ? "pixels later" : "pixels now");
            std::fill(seen.begin(), seen.end(), 0);
            std::fill(rows.begin(), rows.end(), -1.0f);
            const Image held = picture();
            Image out = c.own ? unsharpMaskedShown(picture(), c.sigma, 0.62f, EdgeMode::clamp, written, later)
                              : unsharpMaskedShown(held, c.sigma, 0.62f, EdgeMode::clamp, written, later);
            ASSERT_FALSE(out.hasPendingKernels());
            EXPECT_EQ(out.pixelsDeferred(), later && !c.own && width() != cpu::VectorWidth::scalar);
            EXPECT_EQ(seen, std::vector<int>(std::size_t(e.height), 1)) << "before the pixels are read";
            const Image copy = out;
            const std::vector<float> got = copy.readBack();
            EXPECT_FALSE(out.pixelsDeferred());
            EXPECT_EQ(got, expected);
            EXPECT_EQ(seen, std::vector<int>(std::size_t(e.height), 1)) << "made again, shown no rows";
            ASSERT_EQ(rows.size(), got.size());
            EXPECT_EQ(std::memcmp(rows.data(), got.data(), got.size() * sizeof(float)), 0)
                << "the rows as the result holds them";
        }
    }
    // A wide blur, made on a reduced copy, leaves its mix pending and shows no row.
    int shown = 0;
    const Image wide = unsharpMaskedShown(test::rampImage({60, 60}), 9.0, -0.3f, EdgeMode::clamp,
                                          [&](int, int, const float*) { ++shown; });
    EXPECT_TRUE(wide.hasPendingKernels());
    EXPECT_EQ(shown, 0);
}

K58_AT_EACH_VECTOR_WIDTH(GaussianBlurAtEachWidth);

TEST_P(GaussianBlurAtEachWidth, OfOnePlaneGivesEachChannelOfTheGreyPictureToTheBit) {
    // Noise, so that every product rounds: widths that leave each remainder past the passes'
    // vectors of sixty-four, sixteen and eight floats, rows further apart than their width,
    // and kernels from seven taps up.
    struct Case {
        Extent extent;
        double sigma;
    };
    for (const Case& c : {Case{{1600, 70}, 3.15}, Case{{1650, 41}, 1.0}, Case{{203, 90}, 5.9},
                          Case{{71, 33}, 2.5}, Case{{9, 50}, 1.2}, Case{{5, 64}, 3.6}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " sigma " << c.sigma);
        const std::size_t stride = std::size_t(c.extent.width) + 3;
        std::vector<float> plane(stride * std::size_t(c.extent.height), -9.0f), grey(c.extent.pixelCount() * 4, 1.0f);
        std::uint32_t seed = 4242;
        for (int y = 0; y < c.extent.height; ++y)
            for (int x = 0; x < c.extent.width; ++x) {
                const float v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 22) - 0.5f;
                plane[std::size_t(y) * stride + std::size_t(x)] = v;
                float* p = &grey[(std::size_t(y) * std::size_t(c.extent.width) + std::size_t(x)) * 4];
                p[0] = p[1] = p[2] = v;
            }
        const auto expected = gaussianBlur(Image::fromPixels(c.extent, grey), c.sigma, EdgeMode::clamp).readBack();
        std::vector<float> blurred(plane.size(), -7.0f);
        exactGaussianPlane(plane.data(), blurred.data(), c.extent, stride, c.sigma);
        for (int y = 0; y < c.extent.height; ++y)
            for (int x = 0; x < c.extent.width; ++x)
                ASSERT_EQ(blurred[std::size_t(y) * stride + std::size_t(x)],
                          expected[(std::size_t(y) * std::size_t(c.extent.width) + std::size_t(x)) * 4])
                    << x << "," << y;
    }
}

TEST(Neighbourhoods, TallImagesShowNoSeamsBetweenBands) {
    const Image ramp = rowRamp(200);
    const Image blurred = gaussianBlur(ramp, 3.0);
    const Image mean = boxMean(ramp, 4);
    const Image grown = morphologyMaximum(ramp, 5);
    const Image shrunk = morphologyMinimum(ramp, 5);
    // Away from the top and bottom edges a blur keeps a linear ramp, and the largest value
    // within radius r lies r rows further down.
    for (int y = 12; y < 188; ++y) {
        ASSERT_NEAR(blurred.pixel(4, y)[0], float(y), 1e-3) << "row " << y;
        ASSERT_NEAR(mean.pixel(4, y)[0], float(y), 1e-3) << "row " << y;
        ASSERT_EQ(grown.pixel(4, y)[0], float(y + 5)) << "row " << y;
        ASSERT_EQ(shrunk.pixel(4, y)[0], float(y - 5)) << "row " << y;
    }
    EXPECT_EQ(grown.pixel(4, 199)[0], 199.0f);
    EXPECT_EQ(shrunk.pixel(4, 0)[0], 0.0f);
}

}  // namespace
}  // namespace filters_test
}  // namespace k58

namespace k58 {
namespace filters_test {
namespace {

// The filters run in bands of rows sized by the number of cores; whatever the split, every
// pixel comes out the same.
TEST(Neighbourhoods, BandsSizedByTheCoresGiveTheSameBits) {
    std::vector<float> px(std::size_t(37) * 301 * 4);
    std::uint32_t seed = 12345;
    for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24);
    const Image noise = Image::fromPixels({37, 301}, std::move(px));
    auto all = [&] {
        std::vector<std::vector<float>> out;
        for (double sigma : {0.8, 3.0, 6.0})
            for (EdgeMode edges : {EdgeMode::clamp, EdgeMode::transparent})
                out.push_back(gaussianBlur(noise, sigma, edges).readBack());
        out.push_back(boxMean(noise, 7).readBack());
        out.push_back(morphologyMaximum(noise, 4).readBack());
        return out;
    };
    std::vector<std::vector<float>> one;
    tbb::task_arena(1).execute([&] { one = all(); });
    for (int cores : {2, 3, 8, 40}) {
        std::vector<std::vector<float>> many;
        tbb::task_arena(cores).execute([&] { many = all(); });
        for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(many[i], one[i]) << cores << " cores, filter " << i;
    }
}

TEST(GaussianBlur, WideBlursFollowTheGaussianProfile) {
    // Wide blurs take a faster road; the spread of one bright pixel must still be the
    // Gaussian of the sigma asked for.
    for (double sigma : {4.0, 9.0, 16.0}) {
        SCOPED_TRACE(sigma);
        const int size = int(sigma * 10) + 1, mid = size / 2;
        Image one = Image::blank({size, size});
        float* p = one.mutableData() + (std::size_t(mid) * size + mid) * 4;
        p[0] = p[1] = p[2] = p[3] = 1.0f;
        const Image spread = gaussianBlur(one, sigma);
        const double peak = 1.0 / (2 * std::numbers::pi * sigma * sigma);
        EXPECT_NEAR(spread.pixel(mid, mid)[0], peak, peak * 0.08);
        const int d = int(sigma);
        EXPECT_NEAR(spread.pixel(mid + d, mid)[0], peak * std::exp(-0.5 * d * d / (sigma * sigma)), peak * 0.06);
        EXPECT_NEAR(spread.pixel(mid, mid - 2 * d)[0], peak * std::exp(-2.0 * d * d / (sigma * sigma)), peak * 0.05);
        double sum = 0;
        for (float v : spread.readBack()) sum += v;
        EXPECT_NEAR(sum / 4, 1.0, 0.01);
    }
    const Image flat = Image::constant({90, 70}, 0.3f, 0.6f, 0.9f);
    const Image wide = gaussianBlur(flat, 20);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{89, 69}, std::pair{45, 35}})
        EXPECT_NEAR(wide.pixel(x, y)[1], 0.6f, 1e-4f);
    EXPECT_LT(gaussianBlur(flat, 20, EdgeMode::transparent).pixel(0, 0)[3], 0.5f);
}

}  // namespace
}  // namespace filters_test
}  // namespace k58

namespace k58 {
namespace filters_test {
namespace {

TEST(TransferCurve, MatchesTheFormulaAcrossTheRange) {
    std::vector<float> px;
    std::vector<double> expected;
    for (int i = -20; i <= 1200; ++i) {
        const double v = i / 1000.0 + (i % 7) * 1e-5;
        const double a = std::abs(v);
        const double e = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
        px.insert(px.end(), {float(v), float(v), float(v), 1.0f});
        expected.push_back(std::copysign(e, v));
    }
    const auto encoded = linearToSRGBCurve(Image::fromPixels({int(expected.size()), 1}, px)).readBack();
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(encoded[i * 4], expected[i], 2e-6) << px[i * 4];
}

}  // namespace
}  // namespace filters_test
}  // namespace k58
