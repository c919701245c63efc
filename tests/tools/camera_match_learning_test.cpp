// Learning a camera match: two cameras photograph one scene through known colour matrices;
// the learnt cube takes the first camera's colours to the second's.
#include "colour/color_space.h"
#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/colour_cube.h"
#include "platform/error.h"
#include "support/delta_e.h"
#include "support/temp_dir.h"
#include "tools/camera_match_learning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace k58;

namespace {

double decode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// A scene of 16 × 10 patches of many colours, each with a gentle gradient, in linear light.
Vec3 sceneAt(int x, int y) {
    const int px = x / 50, py = y / 50;
    std::mt19937 r(unsigned(px * 131 + py * 17 + 1));
    std::uniform_real_distribution<double> u(0.03, 0.75);
    const double shade = 0.85 + 0.15 * double(x % 50 + y % 50) / 100;
    return {u(r) * shade, u(r) * shade, u(r) * shade};
}

Image shotThrough(const Mat3& camera) {
    const int w = 800, h = 500;
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec3 c = camera * sceneAt(x, y);
            float* p = &px[(std::size_t(y) * w + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = float(std::clamp(c[k], 0.0, 1.0));
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

QUrl write(const Image& image, const std::filesystem::path& path) {
    WriteOptions o;
    o.format = ImageFormat::png;
    writeImage(image, path, o);
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

}  // namespace

TEST(CameraMatchLearning, RecoversTheColourTransformBetweenTwoCameras) {
    test::TempDir dir;
    const Mat3 first = Mat3::fromRows({0.9, 0.15, -0.05}, {0.05, 0.85, 0.1}, {0.0, 0.2, 0.8});
    const Mat3 main = Mat3::fromRows({1.05, -0.05, 0}, {0, 1, 0}, {-0.02, -0.05, 1.07});
    const Image a = shotThrough(first), b = shotThrough(main);
    const QUrl ua = write(a, dir / "a.png"), ub = write(b, dir / "b.png");
    const Engine engine;
    auto name = [](const QUrl& u) { return u.fileName() == "a.png" ? std::string("Body A") : std::string("Body B"); };
    const CameraMatch m = CameraMatchLearning::learn({{ua, ub}}, engine, name);
    EXPECT_EQ(m.camera, "Body A");
    EXPECT_EQ(m.reference, "Body B");
    EXPECT_EQ(m.pairs, 1);
    EXPECT_EQ(m.n, 33);
    EXPECT_LT(m.errorAfter, 0.5 * m.errorBefore);
    // The cube on the first camera's colours, patch by patch, against the main camera's.
    const ColourCube cube(33, m.cube);
    ASSERT_TRUE(cube.valid());
    double before = 0, after = 0;
    int n = 0;
    for (int py = 0; py < 10; ++py)
        for (int px = 0; px < 16; ++px) {
            const int x = px * 50 + 25, y = py * 50 + 25;
            const auto ca = a.pixel(x, y), cb = b.pixel(x, y);
            auto enc = [](float v) { return v <= 0.0031308f ? 12.92 * v : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055; };
            const std::array<double, 3> mapped = cube.sample({enc(ca[0]), enc(ca[1]), enc(ca[2])});
            const test::Rgb la{ca[0], ca[1], ca[2]}, lb{cb[0], cb[1], cb[2]};
            const test::Rgb lm{decode(mapped[0]), decode(mapped[1]), decode(mapped[2])};
            before += test::deltaE00(la, lb);
            after += test::deltaE00(lm, lb);
            ++n;
        }
    before /= n;
    after /= n;
    std::printf("camera match, mean dE00 of 160 patches: before %.2f, after %.2f (fit %.1f -> %.1f)\n", before, after,
                m.errorBefore, m.errorAfter);
    EXPECT_LT(after, 2.0);
    EXPECT_LT(after, 0.35 * before);
}

TEST(CameraMatchLearning, APhotoThatCannotBeReadStopsTheLearning) {
    test::TempDir dir;
    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString((dir / "gone.jpg").string()));
    const Engine engine;
    EXPECT_THROW(CameraMatchLearning::learn({{missing, missing}}, engine, [](const QUrl&) { return std::string("X"); }),
                 QuillfernError);
}
