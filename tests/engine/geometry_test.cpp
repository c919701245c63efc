#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/render_ops.h"
#include "platform/error.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;

namespace geometry_test {
namespace {
// A w × h image whose pixel (x, y) holds (x, y, 0, 1): every pixel says where it came from.
Image marked(int w, int h) {
    std::vector<float> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = float(x);
            p[1] = float(y);
            p[2] = 0;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}
std::pair<float, float> origin(const Image& img, int x, int y) {
    auto p = img.pixel(x, y);
    return {p[0], p[1]};
}
using P = std::pair<float, float>;
}  // namespace

TEST(Orient, QuarterTurnsAndFlipLandEveryCorner) {
    Image src = marked(3, 2);
    struct Case { std::int64_t turns; bool flip; Extent size; P topLeft, topRight, bottomLeft; };
    const Case cases[] = {
        {0, false, {3, 2}, {0, 0}, {2, 0}, {0, 1}},
        {4, false, {3, 2}, {0, 0}, {2, 0}, {0, 1}},
        {1, false, {2, 3}, {0, 1}, {0, 0}, {2, 1}},   // clockwise: old bottom-left comes to the top-left
        {-1, false, {2, 3}, {2, 0}, {2, 1}, {0, 0}},  // same as three turns
        {3, false, {2, 3}, {2, 0}, {2, 1}, {0, 0}},
        {2, false, {3, 2}, {2, 1}, {0, 1}, {2, 0}},
        {0, true, {3, 2}, {2, 0}, {0, 0}, {2, 1}},    // mirror left to right
        {1, true, {2, 3}, {2, 1}, {2, 0}, {0, 1}},    // mirrored first, then turned
    };
    for (const auto& c : cases) {
        Image out = Geometry::orient(src, c.turns, c.flip);
        SCOPED_TRACE(testing::Message() << "turns " << c.turns << " flip " << c.flip);
        EXPECT_EQ(out.extent(), c.size);
        EXPECT_EQ(origin(out, 0, 0), c.topLeft);
        EXPECT_EQ(origin(out, out.width() - 1, 0), c.topRight);
        EXPECT_EQ(origin(out, 0, out.height() - 1), c.bottomLeft);
    }
}

TEST(Crop, UnitRectanglesFromTheTopLeft) {
    Image src = marked(10, 8);
    Image q = Geometry::crop(src, Rect{{0, 0}, {0.5, 0.5}});
    EXPECT_EQ(q.extent(), (Extent{5, 4}));
    EXPECT_EQ(origin(q, 0, 0), (P{0, 0}));
    EXPECT_EQ(origin(q, 4, 3), (P{4, 3}));
    // Edges move outwards to whole pixels; a rectangle beyond the frame is clipped.
    Image r = Geometry::crop(src, Rect{{0.25, 0.3}, {0.9, 0.9}});
    EXPECT_EQ(r.extent(), (Extent{8, 6}));
    EXPECT_EQ(origin(r, 0, 0), (P{2, 2}));
    EXPECT_TRUE(Geometry::crop(src, Rect{{2, 2}, {0.5, 0.5}}).empty());
    EXPECT_EQ(Geometry::crop(src, Rect{{0, 0}, {1, 1}}).extent(), src.extent());
}

TEST(Crop, HugeStoredRectanglesClipToTheFrame) {
    // Stored edits carry any finite numbers; pixel edges far beyond int's range still clip.
    Image src = marked(10, 8);
    const struct {
        Rect rect;
        Extent want;
    } cases[] = {
        {Rect{{0, 0}, {1e20, 1e20}}, Extent{10, 8}},
        {Rect{{-1e20, -1e20}, {2e20, 2e20}}, Extent{10, 8}},
        {Rect{{-1e20, 0}, {1e20, 0.5}}, Extent{0, 0}},
        {Rect{{0.5, 0}, {1e300, 0.5}}, Extent{5, 4}},
        {Rect{{1e20, 1e20}, {1, 1}}, Extent{0, 0}},
    };
    for (const auto& c : cases) {
        const Image out = Geometry::crop(src, c.rect);
        EXPECT_EQ(out.extent(), c.want) << c.rect.origin.x << " " << c.rect.size.width;
    }
    EXPECT_EQ(origin(Geometry::crop(src, Rect{{0.5, 0}, {1e300, 0.5}}), 0, 0), (P{5, 0}));
}

TEST(Straighten, FrameAndTurn) {
    Rect f = Geometry::straightenedFrame({1000, 1000}, 45);
    EXPECT_NEAR(f.size.width, 707.1, 0.1);
    EXPECT_NEAR(f.origin.x, (1000 - f.size.width) / 2, 1e-9);
    Image src = marked(40, 20);
    EXPECT_EQ(Geometry::straighten(src, 0).extent(), src.extent());
    Image turned = Geometry::straighten(src, 10);
    Rect kept = Geometry::straightenedFrame({40, 20}, 10);
    EXPECT_EQ(turned.width(), int(std::ceil(kept.origin.x + kept.size.width)) - int(std::floor(kept.origin.x)));
    // The centre stays where it was.
    auto [cx, cy] = origin(turned, turned.width() / 2, turned.height() / 2);
    EXPECT_NEAR(cx, 20, 1.5);
    EXPECT_NEAR(cy, 10, 1.5);
    // Positive angles turn the picture anticlockwise, so the left end of the middle row
    // now shows what lay above it.
    auto [lx, ly] = origin(turned, 0, turned.height() / 2);
    EXPECT_LT(ly, cy);
    (void)lx;
}

TEST(Perspective, CorrectionsFarBeyondTheSlidersLeaveThePicture) {
    // Stored edits carry any finite numbers; a keystone so strong that the frame is no
    // number must not turn into pixel edges.
    Image src = marked(4000, 3);  // wide enough for the keystone's corners to overflow
    for (auto [vertical, horizontal] : {std::pair{1e308, 0.0}, {-1e308, 0.0}, {1e308, -1e308}}) {
        CropSettings crop;
        crop.vertical = vertical;
        crop.horizontal = horizontal;
        EXPECT_EQ(Geometry::perspective(src, crop).extent(), src.extent()) << vertical << " " << horizontal;
    }
}

TEST(Perspective, KeystoneFrames) {
    auto q = Geometry::perspectiveQuad({1000, 800}, -100, 0);
    EXPECT_NEAR(q[2].x, 850, 1e-9);
    EXPECT_NEAR(q[3].x, 150, 1e-9);
    Rect f = Geometry::perspectiveFrame({1000, 800}, -100, 0);
    EXPECT_NEAR(f.origin.x, 130.43, 0.01);
    EXPECT_NEAR(f.origin.y, 104.35, 0.01);
    EXPECT_NEAR(f.size.width, 739.13, 0.01);
    EXPECT_NEAR(f.size.height, 591.30, 0.01);
    Rect wide = Geometry::perspectiveFrame({1000, 800}, 100, 0);
    EXPECT_NEAR(wide.size.width, 1000, 1e-5);
    EXPECT_EQ(Geometry::perspectiveFrame({1000, 800}, 0, 0), (Rect{{0, 0}, {1000, 800}}));

    Image src = marked(100, 80);
    CropSettings crop;
    EXPECT_EQ(Geometry::perspective(src, crop).extent(), src.extent());
    crop.vertical = -100;
    Image out = Geometry::perspective(src, crop);
    EXPECT_EQ(out.extent(), (Extent{74, 60}));
    // A narrowed top pulls the picture's middle up: the kept frame's centre shows what lay
    // below the source's centre (the quadrilateral's diagonals cross at 70/170 of its height).
    auto [cx, cy] = origin(out, out.width() / 2, out.height() / 2);
    EXPECT_NEAR(cx, 50, 1.5);
    EXPECT_GT(cy, 42);
}

TEST(Letterbox, PadsBackToTheFrameAspect) {
    Image square = Image::constant({100, 100}, 1, 1, 1, 1);
    Image out = Geometry::letterbox(square, 1.5);
    EXPECT_EQ(out.extent(), (Extent{150, 100}));
    EXPECT_EQ(out.pixel(10, 50), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(out.pixel(25, 50), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(out.pixel(24, 50), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(Geometry::letterbox(square, 1.0).extent(), square.extent());
    EXPECT_EQ(Geometry::letterbox(square, 0.5).extent(), (Extent{100, 200}));
}

TEST(ReadBack, PixelsScaleDownNeverUp) {
    Image img = Image::constant({400, 300}, 0.5f, 0.5f, 0.5f, 1);
    auto small = Offscreen::pixels(img, 30);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 30);
    EXPECT_EQ(small->height, 22);  // ⌊0.075 × 300⌋
    EXPECT_EQ(small->rgba.size(), 30u * 22u * 4u);
    auto same = Offscreen::pixels(img, 4000);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 400);
    EXPECT_FALSE(Offscreen::pixels(Image(), 100));
}

TEST(ReadBack, LabSamplesOfWhiteAndEncodedSpaces) {
    Image white = Image::constant({50, 40}, 2, 2, 2, 1);  // beyond 1: clamped first
    auto lab = Offscreen::labSamples(white);
    ASSERT_EQ(lab.size(), 50u * 40u);
    EXPECT_NEAR(lab[0][0], 1, 1e-6);
    EXPECT_NEAR(lab[0][1], 0, 1e-6);
    auto p3 = Offscreen::pixels(Image::constant({2, 2}, 0.18f, 0.18f, 0.18f, 1), 10, PixelSpace::displayP3);
    EXPECT_NEAR(p3->rgba[0], 0.4613, 1e-3);  // grey encodes the same in both spaces
    EXPECT_THROW(Offscreen::bake(Image()), QuillfernError);
}
// What a reference with transparent areas gives: only the picture's visible colours, as they
// show, and no rows when pixels were left out.
TEST(ReadBack, LabSamplesLeaveOutTransparentPixels) {
    struct Case {
        const char* name;
        Image image;
        std::size_t count;
        double lightness;
        int width;
    };
    const double grey = Offscreen::labSamples(Image::constant({4, 4}, 0.18f, 0.18f, 0.18f, 1))[0][0];
    std::vector<float> half(4 * 10 * 10, 0.0f);  // left half clear black, right half opaque grey
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            for (int c = 0; c < 4; ++c) half[4 * (y * 10 + x) + c] = c == 3 ? 1.0f : 0.18f;
    const Case cases[] = {
        {"opaque", Image::constant({10, 10}, 0.18f, 0.18f, 0.18f, 1), 100, grey, 10},
        {"clear", Image::constant({10, 10}, 0, 0, 0, 0), 0, 0, 0},
        {"half clear", Image::fromPixels({10, 10}, std::move(half)), 50, grey, 0},
        {"translucent", Image::constant({10, 10}, 0.09f, 0.09f, 0.09f, 0.5f), 100, grey, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = -1;
        const auto lab = Offscreen::labSamples(c.image, &width);
        ASSERT_EQ(lab.size(), c.count);
        EXPECT_EQ(width, c.width);
        for (const auto& p : lab) EXPECT_NEAR(p[0], c.lightness, 0.01);
    }
}
}  // namespace geometry_test
