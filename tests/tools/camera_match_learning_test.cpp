// Learning a camera match: two cameras photograph one scene through known colour matrices;
// the learnt cube takes the first camera's colours to the second's.
#include "colour/color_space.h"
#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/colour_cube.h"
#include "platform/error.h"
#include "support/delta_e.h"
#include "support/generated_scenes.h"
#include "support/temp_dir.h"
#include "tools/camera_match_learning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

using namespace k58;

namespace camera_match_learning_test {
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

// A scene of 16 × 10 patches of a generated scene's colours, each with a gentle gradient,
// shot through a camera's matrix.
Image patchesThrough(const std::string& scene, unsigned seed, const std::function<Vec3(const Vec3&)>& camera) {
    const auto colours = test::sceneColours(scene, seed, 2000);
    std::mt19937 r(seed);
    std::vector<Vec3> patches;
    for (int i = 0; i < 160; ++i) patches.push_back(colours[std::size_t(r()) % colours.size()]);
    const int w = 800, h = 500;
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double shade = 0.85 + 0.15 * double(x % 50 + y % 50) / 100;
            const Vec3& q = patches[std::size_t(y / 50 * 16 + x / 50)];
            const Vec3 c = camera(Vec3{q[0] * shade, q[1] * shade, q[2] * shade});
            float* p = &px[(std::size_t(y) * w + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = float(std::clamp(c[k], 0.0, 1.0));
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

double encoded(float v) { return v <= 0.0031308f ? 12.92 * v : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055; }

// Mean ΔE00 over the patch centres of a shot through the cube (or as it is) against the
// main camera's shot.
double patchDifference(const Image& a, const Image& b, const ColourCube* cube) {
    double sum = 0;
    for (int py = 0; py < 10; ++py)
        for (int px = 0; px < 16; ++px) {
            const auto ca = a.pixel(px * 50 + 25, py * 50 + 25), cb = b.pixel(px * 50 + 25, py * 50 + 25);
            test::Rgb la{ca[0], ca[1], ca[2]};
            if (cube) {
                const auto m = cube->sample({encoded(ca[0]), encoded(ca[1]), encoded(ca[2])});
                la = {decode(m[0]), decode(m[1]), decode(m[2])};
            }
            sum += test::deltaE00(la, {cb[0], cb[1], cb[2]});
        }
    return sum / 160;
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

// A match learnt from one pair of photos of one scene, applied to a photo of another scene
// from the same camera: it takes that photo nearer the main camera's, never farther, even
// where the new photo holds colours the pair had none of, and it takes its own pair nearer.
TEST(CameraMatchLearning, AMatchFromOnePairBringsAnotherSceneNearer) {
    struct Case {
        const char* learnt;
        const char* other;
    } cases[] = {{"landscape", "market"}, {"street", "portrait"}, {"coffee", "landscape"}, {"portrait", "market"}};
    auto matrix = [](Mat3 m) { return [m](const Vec3& c) { return m * c; }; };
    // A rendering that differs by more than a matrix: more contrast, and reds and oranges
    // pushed in chroma and turned toward yellow. Learnt from a scene of those hues alone, a
    // global matrix would carry the twist into every other hue of the third photo.
    auto rendering = [](const Vec3& c) {
        const Vec3 lab = CS::toOKLab(c);
        const double L = std::clamp(lab[0], 0.0, 1.0), C = std::hypot(lab[1], lab[2]);
        const double h = std::atan2(lab[2], lab[1]);
        const double warm = std::exp(-std::pow((h - 0.8) / 0.6, 2));
        const double L2 = L + 0.12 * L * (1 - L) * (2 * L - 1) * 4 / 3;
        const double C2 = C * (1 + 0.25 * warm), h2 = h + 0.12 * warm;
        return CS::fromOKLab({L2, C2 * std::cos(h2), C2 * std::sin(h2)});
    };
    // A tone response of its own in each channel: the tone curves' work, on every hue alike.
    auto tones = [](const Vec3& c) { return Vec3{std::pow(c[0], 0.85), c[1], std::pow(c[2], 1.15)}; };
    struct Camera {
        const char* name;
        std::function<Vec3(const Vec3&)> shot;
    };
    const Camera cameras[] = {
        {"cooler, greener", matrix(Mat3::fromRows({0.9, 0.15, -0.05}, {0.05, 0.85, 0.1}, {0.0, 0.2, 0.8}))},
        {"warmer, redder", matrix(Mat3::fromRows({1.08, -0.06, -0.02}, {0.02, 0.97, 0.01}, {0.02, -0.04, 0.9}))},
        {"contrast, warm hues", rendering},
        {"tone per channel", tones},
    };
    const auto same = [](const Vec3& c) { return c; };
    const Engine engine;
    test::TempDir dir;
    double before = 0, after = 0;
    int n = 0;
    unsigned seed = 3;
    for (const auto& [cameraName, first] : cameras)
        for (const Case& c : cases) {
            const Image a = patchesThrough(c.learnt, seed, first), b = patchesThrough(c.learnt, seed, same);
            const Image a3 = patchesThrough(c.other, seed + 1, first), b3 = patchesThrough(c.other, seed + 1, same);
            seed += 2;
            const QUrl ua = write(a, dir / "a.png"), ub = write(b, dir / "b.png");
            const CameraMatch m = CameraMatchLearning::learn(
                {{ua, ub}}, engine, [](const QUrl& u) { return u.fileName().toStdString(); });
            const ColourCube cube(33, m.cube);
            ASSERT_TRUE(cube.valid());
            const double plain = patchDifference(a3, b3, nullptr), matched = patchDifference(a3, b3, &cube);
            const double ownPlain = patchDifference(a, b, nullptr), ownMatched = patchDifference(a, b, &cube);
            std::printf("camera %-20s learnt on %-10s third photo %-10s mean dE00 %5.2f -> %5.2f (own pair %5.2f -> %5.2f)\n",
                        cameraName, c.learnt, c.other, plain, matched, ownPlain, ownMatched);
            EXPECT_LT(matched, plain) << cameraName << " " << c.learnt << " -> " << c.other;
            EXPECT_LT(ownMatched, ownPlain) << cameraName << " on its own pair of " << c.learnt;
            before += plain, after += matched, ++n;
        }
    std::printf("camera match on a third photo, mean dE00 over %d cases: %.2f -> %.2f\n", n, before / n, after / n);
    EXPECT_LT(after, 0.6 * before);
}
}  // namespace camera_match_learning_test
