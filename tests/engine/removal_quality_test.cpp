// How close an object removal comes to the picture without the object, on generated scenes
// that each hold a face away from the object: the fill must come from round the hole, never
// from the face, skin or hair.
#include "edit/retouch.h"
#include "engine/remove_objects.h"
#include "engine/render_ops.h"
#include "platform/codec.h"
#include "platform/vision.h"
#include "support/delta_e.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace k58;

namespace removal_quality_test {
namespace {

constexpr int kW = 320, kH = 240;

using Rgb = std::array<float, 3>;

// A repeatable value in [−0.5, 0.5) for a pixel and a stream.
float noise(int x, int y, std::uint32_t stream) {
    std::uint32_t k = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ stream * 83492791u;
    k = (k ^ (k >> 13)) * 0x5bd1e995u;
    k ^= k >> 15;
    return float(k & 0xffff) / 65536.0f - 0.5f;
}

// A face at (cx, cy) of half-width rx: shaded skin under a cap of dark, combed hair.
// Returns false where the pixel is not part of it.
bool face(int x, int y, float cx, float cy, float rx, Rgb& out) {
    const float ry = rx * 1.3f;
    const float u = (x - cx) / rx, v = (y - cy) / ry;
    const float hu = (x - cx) / (rx * 1.15f), hv = (y - (cy - 0.25f * ry)) / (ry * 1.05f);
    if (hu * hu + hv * hv <= 1 && v < -0.45f) {
        const float strand = 0.025f * std::sin(x * 1.3f + 0.4f * y) + 0.02f * noise(x, y, 11);
        out = {0.07f + strand, 0.045f + 0.7f * strand, 0.03f + 0.5f * strand};
        return true;
    }
    if (u * u + v * v <= 1) {
        const float shade = 1.0f - 0.25f * (u * u + v * v) + 0.01f * noise(x, y, 12);
        out = {0.72f * shade, 0.50f * shade, 0.40f * shade};
        return true;
    }
    return false;
}

struct Scene {
    const char* name;
    std::function<Rgb(int, int)> background;  // the clean picture without the face
    double maxDeltaE;                         // the mean ΔE00 in the hole a good fill stays under
};

// Each scene holds the same head left of the middle and the same tall object (a model
// rocket on a stand) to its right, as in a portrait with a prop beside the sitter.
constexpr float kFaceX = 135, kFaceY = 105, kFaceR = 44;
const std::vector<Point> kStroke{{0.78, 0.04}, {0.78, 0.62}};
constexpr double kRadius = 36.0 / kW;

// A smooth value noise of cell size `cell`, in [−0.5, 0.5).
float mottle(int x, int y, float cell, std::uint32_t stream) {
    const float fx = x / cell, fy = y / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - ix, ty = fy - iy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = noise(ix, iy, stream), b = noise(ix + 1, iy, stream), c = noise(ix, iy + 1, stream), d = noise(ix + 1, iy + 1, stream);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

Rgb sky(int x, int y) {
    const float t = float(y) / kH;
    if (t > 0.85f) return {0.05f + 0.03f * noise(x, y, 1), 0.12f + 0.05f * noise(x, y, 2), 0.03f};
    const float n = 0.004f * noise(x, y, 3) + 0.03f * mottle(x, y, 30, 13);
    return {0.10f + 0.3f * t + n, 0.22f + 0.3f * t + n, 0.62f + 0.12f * t + n};
}

Rgb wall(int x, int y) {
    const float n = 0.012f * noise(x, y, 4) + 0.06f * mottle(x, y, 25, 5);
    return {0.50f + n, 0.46f + n, 0.42f + n};
}

Rgb grass(int x, int y) {
    const float blade = 0.04f * std::sin(x * 0.9f + 3 * noise(x / 4, y / 9, 6)) + 0.05f * noise(x, y, 7) + 0.04f * mottle(x, y, 20, 14);
    return {0.05f + 0.4f * blade, 0.17f + blade, 0.04f + 0.3f * blade};
}

// A mottled cloth backdrop of a studio portrait, close to the sitter's skin in brightness.
Rgb backdrop(int x, int y) {
    const float n = 0.01f * noise(x, y, 8) + 0.08f * mottle(x, y, 22, 9) + 0.04f * mottle(x, y, 9, 10);
    return {0.60f + n, 0.53f + 0.9f * n, 0.50f + 0.9f * n};
}

std::vector<Scene> scenes() {
    return {
        {"an object on sky", sky, 1.0},
        {"an object on a wall", wall, 1.0},
        {"an object on grass", grass, 5.0},
        {"an object beside a face", backdrop, 1.5},
    };
}

double distanceToStroke(double x, double y, const std::vector<Point>& points) {
    double best = INFINITY;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double ax = points[i].x * kW, ay = points[i].y * kH;
        const double bx = points[std::min(i + 1, points.size() - 1)].x * kW, by = points[std::min(i + 1, points.size() - 1)].y * kH;
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

struct Measure {
    double deltaE = 0;     // mean ΔE00 against the clean picture over the painted area
    double skinShare = 0;  // the share of the painted area filled with the face's colours
};

Measure measure(const Scene& s) {
    std::vector<float> clean(std::size_t(kW) * kH * 4), dirty;
    const double r = kRadius * kW;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb c = s.background(x, y);
            face(x, y, kFaceX, kFaceY, kFaceR, c);
            float* p = &clean[4 * (std::size_t(y) * kW + x)];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 1;
        }
    dirty = clean;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (distanceToStroke(x + 0.5, y + 0.5, kStroke) <= r - 4) {
                // A white body with a dark tank down its middle.
                float* p = &dirty[4 * (std::size_t(y) * kW + x)];
                const bool tank = std::fabs(x + 0.5 - kStroke[0].x * kW) < 8;
                p[0] = tank ? 0.2f : 0.85f, p[1] = tank ? 0.12f : 0.85f, p[2] = tank ? 0.04f : 0.82f;
            }
    RemoveRegion region;
    region.strokes.push_back({kStroke, kRadius, false});
    RemoveCache::shared().clear();
    const std::vector<float> out = removeObjects(Image::fromPixels({kW, kH}, std::move(dirty)), {region}).readBack();
    Measure m;
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (distanceToStroke(x + 0.5, y + 0.5, kStroke) > r) continue;
            const std::size_t i = 4 * (std::size_t(y) * kW + x);
            m.deltaE += test::deltaE00({out[i], out[i + 1], out[i + 2]}, {clean[i], clean[i + 1], clean[i + 2]});
            // The face's skin and hair are far warmer than any of the backgrounds.
            const float R = out[i], B = out[i + 2];
            if (R > 1.4f * B + 0.01f && !(s.background(x, y)[0] > 1.4f * s.background(x, y)[2])) m.skinShare += 1;
            ++n;
        }
    m.deltaE /= n;
    m.skinShare /= n;
    return m;
}

}  // namespace

TEST(RemovalQuality, TheFillComesFromRoundTheHoleNeverFromAFaceFarAway) {
    for (const Scene& s : scenes()) {
        const Measure m = measure(s);
        std::printf("%-26s mean ΔE00 %.2f, face colours in the fill %.1f %%\n", s.name, m.deltaE, 100 * m.skinShare);
        EXPECT_LT(m.deltaE, s.maxDeltaE) << s.name;
        EXPECT_LT(m.skinShare, 0.01) << s.name;
    }
}

TEST(RemovalQuality, TheShuttleBesideTheAstronautIsFilledWithTheBackdrop) {
    if (!vision::modelAvailable(vision::Model::faceDetector) || !vision::modelAvailable(vision::Model::selfie))
        GTEST_SKIP() << "the vision models are not in " << vision::modelFolder().string() << ": run scripts/setup-deps";
    // The model shuttle stands on the right in front of a mottled grey cloth, beside the
    // astronaut's hair and face; the fill used to copy her face and hair into it.
    const Image photo = readImage(std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision/astronaut.jpg");
    ASSERT_EQ(photo.extent(), (Extent{512, 512}));
    RemoveRegion region;
    region.strokes.push_back({{{0.80, 0.03}, {0.80, 0.52}}, 0.115, false});
    RemoveCache::shared().clear();
    const auto px = Offscreen::pixels(removeObjects(photo, {region}), 512, PixelSpace::sRGB);
    ASSERT_TRUE(px);
    // Above the stand the cloth is a pale, greyish colour: anything saturated or dark there
    // (skin, hair, the orange suit, the flag) was brought in from the subject.
    int inFill = 0, foreign = 0;
    for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 512; ++x) {
            if (std::hypot(x - 0.8 * 512, std::clamp(double(y), 0.03 * 512, 0.52 * 512) - y) > 0.115 * 512) continue;
            const float* p = &px->rgba[4 * (std::size_t(y) * 512 + std::size_t(x))];
            const float E = std::max({p[0], p[1], p[2]}), e = std::min({p[0], p[1], p[2]});
            const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            ++inFill;
            foreign += ((E - e) / std::max(E, 0.001f) > 0.35f || luma < 0.3f) ? 1 : 0;
        }
    std::printf("the shuttle's fill: %.1f %% of it not the backdrop's colours\n", 100.0 * foreign / inFill);
    EXPECT_LT(double(foreign) / inFill, 0.03);
}
}  // namespace removal_quality_test
