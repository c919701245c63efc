/*
 * Checks portrait retouching from the face outlines to the finished render. Faces are given in
 * normalised coordinates with y up, Portrait::masks() turns them into two mask pictures with rows
 * y down, and Portrait::retouched() mixes its corrections in through those masks. The work limited
 * to the masked region is held to the bit against the same retouch over the whole frame, also when
 * it runs in the caller's own buffer. The skin is made from fixed random lightness, so variance in
 * a window tells how much was smoothed.
 */
#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/portrait.h"
#include "engine/synthetic_image.h"

#include <cmath>
#include <cstring>
#include <random>
#include <gtest/gtest.h>

using namespace k58;

namespace portrait_test {
namespace {

// A face filling the middle of the picture (normalised, origin bottom left), eyes in its
// upper half, lips below.
FaceShape face(bool landmarks = true) {
    FaceShape f;
    f.box = {{0.3, 0.25}, {0.4, 0.45}};
    // A face without landmarks has just its box; the point lists stay empty.
    if (!landmarks) return f;
    auto around = [](double cx, double cy, double rx, double ry) {
        std::vector<Point> pts;
        // Eight points, 45° apart, on an ellipse: the left eye runs from 0.38 to 0.46 across and
        // from 0.565 to 0.595 up.
        for (int i = 0; i < 8; ++i) pts.push_back({cx + rx * std::cos(i * M_PI / 4), cy + ry * std::sin(i * M_PI / 4)});
        return pts;
    };
    f.leftEye = around(0.42, 0.58, 0.04, 0.015);
    f.rightEye = around(0.58, 0.58, 0.04, 0.015);
    f.outerLips = around(0.5, 0.35, 0.07, 0.025);
    f.innerLips = around(0.5, 0.35, 0.05, 0.01);
    return f;
}

std::array<float, 3> skin(double lightness) {
    // Chroma and hue are fixed, so the blotches differ in lightness alone.
    const Vec3 rgb = CS::fromOKLab(CS::lchToLab({lightness, 0.05, 58}));
    return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

// Skin with blotches: lightness 0.62…0.72 in a fixed random pattern.
Image blotchySkin(int w, int h) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.62, 0.72);
    // The lightness values are drawn before the picture is built, so the pattern does not depend
    // on the order in which the pixels are asked for.
    std::vector<double> l(std::size_t(w * h));
    for (double& v : l) v = u(rng);
    return test::imageOf(w, h, [&](int x, int y) { return skin(l[std::size_t(y * w + x)]); });
}

double variance(const Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Green stands for the whole colour here; the window's x1 and y1 are not included.
            const double v = img.pixel(x, y)[1];
            sum += v, sum2 += v * v, ++n;
        }
    const double mean = sum / n;
    return sum2 / n - mean * mean;
}

// The face moved by (dx, dy) and scaled by `k` about the picture's middle (normalised).
FaceShape moved(FaceShape f, double dx, double dy, double k = 1) {
    // Scaling comes before the shift. With k = 0.5 and no shift the box's left edge goes from 0.3
    // to 0.5 − 0.2 × 0.5 = 0.4, and its width from 0.4 to 0.2.
    auto at = [&](Point p) { return Point{0.5 + (p.x - 0.5) * k + dx, 0.5 + (p.y - 0.5) * k + dy}; };
    f.box.origin = at(f.box.origin);
    f.box.size = {f.box.size.width * k, f.box.size.height * k};
    // The face was passed by value, so these pointers change the copy and the caller's face keeps
    // its place.
    for (auto* pts : {&f.leftEye, &f.rightEye, &f.leftBrow, &f.rightBrow, &f.outerLips, &f.innerLips, &f.nose})
        for (Point& p : *pts) p = at(p);
    return f;
}

}  // namespace

TEST(PortraitMasks, DrawnOnlyForFacesOnACanvasOfNineOrMore) {
    EXPECT_FALSE(Portrait::masks({}, {100, 100}));
    // Eight pixels on one side are too few, however long the other side is; nine on both are
    // enough.
    EXPECT_FALSE(Portrait::masks({face()}, {8, 100}));
    EXPECT_TRUE(Portrait::masks({face()}, {9, 9}));
    auto m = Portrait::masks({face()}, {200, 200});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->a.extent(), (Extent{200, 200}));
    // Rows are y down: the face's middle (0.5, 0.45 up) is at row 110.
    EXPECT_GT(m->a.pixel(100, 110)[0], 0.9);  // oval
    EXPECT_LT(m->a.pixel(5, 5)[0], 0.01);
    // Column 0.42 × 200 = 84 and row (1 − 0.58) × 200 = 84. In `b` the channels are under-eye,
    // mouth opening and eyes; in `a` the first is the oval and the second the features to keep.
    EXPECT_GT(m->b.pixel(84, 84)[2], 0.5);    // the left eye (0.42, 0.58 up)
    EXPECT_GT(m->a.pixel(84, 84)[1], 0.5);    // and it is a feature to keep
    EXPECT_GT(m->b.pixel(100, 130)[1], 0.3);  // the mouth opening (0.5, 0.35 up)
    EXPECT_GT(m->b.pixel(84, 92)[0], 0.3);    // below the eye
    EXPECT_EQ(m->a.pixel(100, 110)[2], 0);

    // Without landmarks only the oval; an eye of two points still has its under-eye.
    m = Portrait::masks({face(false)}, {200, 200});
    EXPECT_GT(m->a.pixel(100, 110)[0], 0.9);
    for (int c : {0, 1, 2}) EXPECT_EQ(m->b.pixel(84, 84)[std::size_t(c)], 0);
    FaceShape two = face(false);
    // Two points enclose no area, so neither the eye nor the feature mask is filled, but they
    // still give the eye's place and width for the mask below it.
    two.leftEye = {{0.38, 0.58}, {0.46, 0.58}};
    m = Portrait::masks({two}, {200, 200});
    EXPECT_LT(m->b.pixel(84, 84)[2], 0.01);
    EXPECT_LT(m->a.pixel(84, 84)[1], 0.01);
    EXPECT_GT(m->b.pixel(84, 90)[0], 0.3);
}

TEST(PortraitMasks, TheOneEntryIsKeptByFacesAndSize) {
    auto a = Portrait::cachedMasks({face()}, {120, 90});
    auto b = Portrait::cachedMasks({face()}, {120, 90});
    ASSERT_TRUE(a && b);
    // The same address means the second call returned the stored masks and drew nothing.
    EXPECT_EQ(a->a.data(), b->a.data());
    auto c = Portrait::cachedMasks({face()}, {240, 180});
    EXPECT_NE(c->a.data(), a->a.data());
    auto d = Portrait::cachedMasks({face()}, {120, 90});
    // `a` still holds its buffer, so a new one cannot land at the same address and pass for the
    // old entry.
    EXPECT_NE(d->a.data(), a->a.data());  // the other size replaced it
}

TEST(PortraitRetouch, SmoothingEvensSkinInsideTheFaceOnly) {
    const Image photo = blotchySkin(200, 200);
    const auto masks = *Portrait::masks({face()}, {200, 200});
    PortraitSettings s;
    // Texture alone changes nothing.
    const Image same = Portrait::retouched(photo, s, masks, 80);
    for (auto [x, y] : {std::pair{100, 120}, {10, 10}})
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(same.pixel(x, y)[std::size_t(c)], photo.pixel(x, y)[std::size_t(c)], 1e-6);

    s.smoothing = 100;
    s.texture = 0;
    const Image smooth = Portrait::retouched(photo, s, masks, 80);
    // Both variances come from the same 20 × 20 window, so the blotches of the source serve as the
    // measure.
    EXPECT_LT(variance(smooth, 90, 110, 110, 130), 0.5 * variance(photo, 90, 110, 110, 130));
    // Beyond the oval's feather nothing moves.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(smooth.pixel(5, 5)[std::size_t(c)], photo.pixel(5, 5)[std::size_t(c)], 1e-6);
    // Full texture puts the fine detail back: less even than without it.
    s.texture = 100;
    // Smoothing stays at 100 here, so the texture setting is the one difference between the two
    // pictures.
    const Image textured = Portrait::retouched(photo, s, masks, 80);
    EXPECT_GT(variance(textured, 90, 110, 110, 130), variance(smooth, 90, 110, 110, 130));
}

TEST(PortraitRetouch, WorkedOnlyWhereTheMasksAreTheSameAsOverTheWholeFrame) {
    struct Case {
        const char* what;
        std::vector<FaceShape> faces;
        Extent size;
        double faceWidth;  // above 171 the wide blur reduces the picture first
        float alpha;
    };
    const std::vector<Case> cases = {
        {"a face in the middle", {moved(face(), 0, 0, 0.5)}, {301, 223}, 60, 1},
        {"near the left and top edges", {moved(face(), -0.33, 0.3, 0.4)}, {257, 190}, 90, 1},
        {"two faces", {moved(face(), -0.25, -0.2, 0.3), moved(face(), 0.3, 0.25, 0.25)}, {320, 240}, 45, 1},
        {"cut by the frame", {moved(face(), 0.45, -0.4, 0.6)}, {240, 301}, 120, 1},
        {"alpha under one", {moved(face(), 0.1, 0, 0.5)}, {200, 173}, 70, 0.6f},
        {"a wide blur", {moved(face(), 0, 0.1, 0.6)}, {420, 380}, 260, 1},
        {"two faces, one cut by the frame, a wide blur", {moved(face(), -0.45, 0.1, 0.5), moved(face(), 0.2, -0.2, 0.3)},
         {431, 317}, 210, 0.7f},
        {"a blur of the whole frame's width", {moved(face(), 0, 0, 0.4)}, {90, 70}, 2600, 1},
        {"filling the frame", {moved(face(), 0, 0, 2.5)}, {150, 150}, 100, 1},
    };
    // All the corrections are on together, so a region cut too small for one of them would show up
    // in the comparison.
    PortraitSettings s;
    s.smoothing = 90, s.eyes = 60, s.underEyes = 70, s.teeth = 80, s.texture = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image photo = blotchySkin(c.size.width, c.size.height).flattened();
        if (c.alpha < 1) {
            // Premultiplied, alpha rising across the frame from `alpha` to 1.
            float* px = photo.mutableData();
            for (int y = 0; y < c.size.height; ++y)
                for (int x = 0; x < c.size.width; ++x) {
                    float* q = px + (std::size_t(y) * std::size_t(c.size.width) + std::size_t(x)) * 4;
                    // At alpha 0.6 and width 200 the middle column gets 0.8. A slope, unlike a
                    // constant alpha, gives neighbouring pixels different weights.
                    const float a = c.alpha + (1 - c.alpha) * float(x) / float(c.size.width);
                    for (int k = 0; k < 3; ++k) q[k] *= a;
                    q[3] = a;
                }
        }
        const auto masks = Portrait::masks(c.faces, c.size);
        ASSERT_TRUE(masks);
        const Image region = Portrait::retouched(photo, s, *masks, c.faceWidth);
        const Image whole = Portrait::retouchedWholeFrame(photo, s, *masks, c.faceWidth);
        ASSERT_EQ(region.extent(), whole.extent());
        // Equal bits, with no tolerance: the region must be worked with the same float operations
        // as the whole frame, including near its own borders.
        EXPECT_EQ(std::memcmp(region.data(), whole.data(), c.size.pixelCount() * 4 * sizeof(float)), 0);
        // A picture handed over is retouched in its own buffer, to the same values.
        const std::size_t n = c.size.pixelCount() * 4;
        Image own = Image::fromPixels(c.size, std::vector<float>(photo.data(), photo.data() + n));
        // The address is taken before the move, because `own` must not be relied on for it
        // afterwards.
        const float* buffer = own.data();
        const Image inPlace = Portrait::retouched(std::move(own), s, *masks, c.faceWidth);
        EXPECT_EQ(inPlace.data(), buffer);
        EXPECT_EQ(std::memcmp(inPlace.data(), whole.data(), n * sizeof(float)), 0);
        // And the retouch did something.
        EXPECT_NE(std::memcmp(region.data(), photo.data(), c.size.pixelCount() * 4 * sizeof(float)), 0);
    }
    // No face in the frame: the colour as it was.
    const Image photo = blotchySkin(64, 48);
    // A shift of 3 puts the box at 3.3 and beyond, far outside 0…1. Masks are still returned for
    // such a face, so the retouch has to cope with masks that select nothing.
    const auto away = Portrait::masks({moved(face(), 3, 3)}, {64, 48});
    ASSERT_TRUE(away);
    const Image kept = Portrait::retouched(photo, s, *away, 40);
    // 16 bytes a pixel: four floats.
    EXPECT_EQ(std::memcmp(kept.data(), Portrait::retouchedWholeFrame(photo, s, *away, 40).data(), 64 * 48 * 16), 0);
}

TEST(PortraitRetouch, EyesAtFullAreMixedInAtEightyFivePercent) {
    const Image photo = test::imageOf(20, 20, [](int, int) { return std::array<float, 3>{0.2f, 0.1f, 0.05f}; });
    // The eye channel is 1 all over and the others are 0, so any pixel shows the pure eye
    // correction.
    PortraitMasks m{Image::constant({20, 20}, 0, 0, 0), Image::constant({20, 20}, 0, 0, 1)};
    PortraitSettings s;
    s.eyes = 100;
    const auto p = Portrait::retouched(photo, s, m, 50).pixel(5, 5);
    const float y = 0.2126f * 0.2f + 0.7152f * 0.1f + 0.0722f * 0.05f;
    // Saturation × 1.25 around the luma, then brightness × 1.5: y = 0.1176, eye = (0.1176 + 0.0824
    // × 1.25) × 1.5 = 0.3309, and 85 % of the way from 0.2 gives 0.3112.
    const float eye = (y + (0.2f - y) * 1.25f) * 1.5f;
    EXPECT_NEAR(p[0], 0.2f + (eye - 0.2f) * 0.85f, 1e-5);
}

TEST(PortraitRetouch, TheRenderRetouchesOnlyWhenFacesAreGiven) {
    Engine engine;
    const Image photo = blotchySkin(120, 120);
    EditSettings s;
    s.portrait.smoothing = 100;
    s.portrait.texture = 0;
    // Smoothing is already at 100 here but no faces are passed. This render is the baseline
    // instead of the photo, so whatever else the engine does with these settings is in both
    // pictures.
    auto plain = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
    ASSERT_TRUE(plain);
    ProcessOptions o;
    o.aux.faces = {face()};
    auto done = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, o);
    EXPECT_LT(variance(*done, 50, 60, 70, 80), 0.5 * variance(*plain, 50, 60, 70, 80));
}
}  // namespace portrait_test
