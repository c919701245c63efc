/*
 * Runs object removal on small generated photos and checks the pixels, the window it works in, the
 * hole mask and the cache behind it. The photo helper paints a red disc on a repeatable texture,
 * and a region helper wraps one stroke over it, with points given as fractions of the picture.
 * Most tests pass both to removeObjects and compare the result with the photo, the clean texture
 * or another render. The render cache is shared by the whole process, so tests that count its
 * stores clear it first and compare against the count at the start.
 */
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/inpaint.h"
#include "engine/remove_objects.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;
using RemoveObjects::window;

namespace {

// The radius is a fraction as well, and not of the height: on a 1000 × 500 picture 0.002 makes a
// 2-pixel disc.
RemoveRegion regionOf(std::vector<Point> points, double radius, bool erase = false) {
    RemoveRegion r;
    r.strokes.push_back({std::move(points), radius, erase});
    return r;
}

// A grainy, waving texture with a red disc (the object to remove) at (cx, cy).
Image photoWithObject(int w, int h, double cx, double cy, double radius, std::vector<float>* clean = nullptr) {
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The grain is hashed from the coordinates alone, so two calls with the same arguments
            // give identical pixels. The cache test relies on this when it changes nothing but the
            // disc.
            std::uint32_t k = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
            k = (k ^ (k >> 13)) * 0x5bd1e995u;
            // The value stays between 0.25 and 0.5, so red exceeds green by at most 0.05 in the
            // texture, against 0.85 in the disc. That gap lets the tests tell object from
            // surroundings.
            const float g = 0.35f + 0.1f * std::sin(x * 0.4f) * std::cos(y * 0.25f) + 0.05f * (float((k >> 8) & 0xff) / 255.0f);
            float* p = &px[4 * (std::size_t(y) * w + x)];
            p[0] = g;
            p[1] = g * 0.9f;
            p[2] = g * 0.7f;
            p[3] = 1;
        }
    // Copied before the disc is painted, so the caller gets the picture a perfect removal would
    // restore.
    if (clean) *clean = px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::hypot(x - cx, y - cy) <= radius) {
                float* p = &px[4 * (std::size_t(y) * w + x)];
                p[0] = 0.9f;
                p[1] = 0.05f;
                p[2] = 0.05f;
            }
    return Image::fromPixels({w, h}, std::move(px));
}

// Compares floats exactly, with no tolerance: a removal that does nothing, or a cached one, has to
// give back the very same values.
bool samePixels(const Image& a, const Image& b) { return a.extent() == b.extent() && a.readBack() == b.readBack(); }

}  // namespace

TEST(RemoveObjects, NothingToRemoveLeavesThePictureAsItWas) {
    const Image photo = photoWithObject(200, 150, 100, 75, 10);
    struct Case {
        const char* what;
        std::vector<RemoveRegion> regions;
    };
    // Each row leaves no usable hole for a different reason. The outside stroke starts at 1.6
    // picture widths, too far for its 0.02 radius to reach back in.
    const Case cases[] = {
        {"no regions", {}},
        {"only erase strokes", {regionOf({{0.5, 0.5}}, 0.05, true)}},
        {"no points", {regionOf({}, 0.05)}},
        {"a stroke wholly outside the picture", {regionOf({{1.6, 0.5}, {1.8, 0.5}}, 0.02)}},
        {"non-finite values", {regionOf({{NAN, 0.5}}, 0.05), regionOf({{0.5, 0.5}}, NAN)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(samePixels(removeObjects(photo, c.regions), photo)) << c.what;
}

TEST(RemoveObjects, TheWindowFramesTheStrokesWithAMarginClippedToThePicture) {
    struct Case {
        const char* what;
        Extent picture;
        RemoveRegion region;
        std::optional<RectI> rect;
        double scale;
    };
    // Near the corner, the disc at (1, 1) spans −1…3 and grows to −41…43, which clips to 0…43. The
    // 0.2 stroke spans 1536…3584; 40 pixels more would end at 1496 and 3624, so its full-picture
    // window needs a margin that grows with the stroke. Its longer side is then brought down to
    // 2560, hence the scale of 0.5.
    const Case cases[] = {
        // A 2-pixel disc at (300, 200): bounds 298…302, grown by 40.
        {"a small dot", {1000, 500}, regionOf({{0.3, 0.4}}, 0.002), RectI{258, 158, 84, 84}, 1},
        {"a dot near the corner", {1000, 500}, regionOf({{0.001, 0.002}}, 0.002), RectI{0, 0, 43, 43}, 1},
        {"a window of 16 pixels or less", {16, 300}, regionOf({{0.5, 0.5}}, 0.003), std::nullopt, 1},
        {"a point of no radius", {20000, 20000}, regionOf({{0.5, 0.5}, {0.5, 0.5}}, 0), RectI{9960, 9960, 80, 80}, 1},
        // A stroke whose margin reaches past a 5120-pixel picture: the window is halved.
        {"a 5120-pixel window", {5120, 5120}, regionOf({{0.5, 0.5}}, 0.2), RectI{0, 0, 5120, 5120}, 0.5},
        {"a huge stroke", {6000, 6000}, regionOf({{0.5, 0.5}}, 1e9), RectI{0, 0, 6000, 6000}, 2560.0 / 6000},
    };
    for (const Case& c : cases) {
        const auto w = window(c.region, c.picture);
        ASSERT_EQ(w.has_value(), c.rect.has_value()) << c.what;
        // Rows that expect no window end here; their scale is only a placeholder.
        if (!w) continue;
        EXPECT_EQ(w->rect, *c.rect) << c.what;
        EXPECT_DOUBLE_EQ(w->scale, c.scale) << c.what;
        EXPECT_LE(std::max(w->width, w->height), RemoveObjects::maxWindow) << c.what;
    }
    const auto half = window(regionOf({{0.5, 0.5}}, 0.2), {5120, 5120});
    EXPECT_EQ(half->width, 2560);
}

TEST(RemoveObjects, ASinglePointHolesADiscThreePixelsWiderThanTheStroke) {
    const Extent picture{400, 400};
    const RemoveRegion r = regionOf({{0.5, 0.5}}, 0.025);  // 10 pixels
    const auto w = window(r, picture);
    ASSERT_TRUE(w);
    const auto hole = RemoveObjects::strokeMask(r, picture, *w, 3);
    // Takes a distance from the centre in picture pixels and subtracts only the window's origin,
    // so it holds for a window at scale 1. The column is truncated: 14.5 reads column 214, whose
    // centre lies 14.5 from the point.
    auto at = [&](double dx) { return hole[std::size_t(200 - w->rect.y) * w->width + std::size_t(200 + dx - w->rect.x)]; };
    EXPECT_EQ(at(0), 255);
    // The 10-pixel stroke grown by 3 reaches 13, so 12 is inside and 14.5 outside, with 128 as the
    // halfway value of the mask.
    EXPECT_GE(at(12), 128);
    EXPECT_LT(at(14.5), 128);
}

TEST(RemoveObjects, APaintedObjectIsReplacedByItsSurroundings) {
    std::vector<float> clean;
    const Image photo = photoWithObject(320, 240, 160, 120, 14, &clean);
    // The stroke's radius of 16 pixels covers the whole 14-pixel disc, so no red rim is left for
    // the fill to copy from.
    const Image out = removeObjects(photo, {regionOf({{0.5, 0.5}}, 16.0 / 320)});
    ASSERT_EQ(out.extent(), photo.extent());
    const std::vector<float> px = out.readBack(), before = photo.readBack();
    double red = 0, err = 0;
    int n = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::size_t i = 4 * (std::size_t(y) * 320 + x);
            if (std::hypot(x - 160, y - 120) <= 14) {
                red = std::max(red, double(px[i] - px[i + 1]));
                // Only green is compared with the clean texture, and the error is averaged: the
                // fill has to be plausible, not equal pixel by pixel.
                err += std::abs(px[i + 1] - clean[i + 1]);
                ++n;
            }
            // Outside the window the picture is untouched.
            if (x < 160 - 16 - 51 - 2 || x > 160 + 16 + 51 + 2) {
                // With 16 for the stroke, 51 for the margin and 2 to spare, this checks columns
                // below 91 and above 229, and demands exact equality.
                ASSERT_EQ(px[i], before[i]);
            }
        }
    EXPECT_LT(red, 0.2) << "something of the red object is left";
    EXPECT_LT(err / n, 0.06);
}

TEST(RemoveObjects, TheSameRemovalComesFromTheCacheTheSecondTime) {
    // A window left by an earlier test could otherwise answer the first render, and the store
    // counted below would not happen.
    RemoveCache::shared().clear();
    const Image photo = photoWithObject(200, 160, 80, 80, 8);
    RemoveRegion r = regionOf({{0.4, 0.5}, {0.45, 0.52}}, 0.04);
    const std::uint64_t before = RemoveCache::shared().stores();
    const Image first = removeObjects(photo, {r});
    EXPECT_EQ(RemoveCache::shared().stores(), before + 1);
    const Image second = removeObjects(photo, {r});
    EXPECT_EQ(RemoveCache::shared().stores(), before + 1) << "the second render inpainted again";
    EXPECT_TRUE(samePixels(first, second));

    // Another stroke, or another picture entering the stage, is a miss.
    r.strokes.push_back({{{0.7, 0.3}}, 0.02, false});
    // The region now has two strokes yet adds one store, so a region is cached as a whole and not
    // stroke by stroke.
    removeObjects(photo, {r});
    EXPECT_EQ(RemoveCache::shared().stores(), before + 2);
    removeObjects(photoWithObject(200, 160, 80, 80, 9), {r});
    EXPECT_EQ(RemoveCache::shared().stores(), before + 3);
}

TEST(RemoveObjects, RegionsApplyInOrderEachOnTheResultOfTheLast) {
    const Image photo = photoWithObject(240, 180, 120, 90, 10);
    // On this 240-pixel width the discs have a radius of 12 and centres 12 apart, so they overlap
    // and the second fill depends on the first.
    const RemoveRegion a = regionOf({{0.5, 0.5}}, 0.05), b = regionOf({{0.55, 0.5}}, 0.05);
    EXPECT_TRUE(samePixels(removeObjects(photo, {a, b}), removeObjects(removeObjects(photo, {a}), {b})));
}

TEST(RemoveObjects, TheCacheKeepsTheEightNewestWindows) {
    RemoveCache cache;
    // Nine keys go into eight places, so key 1, the oldest, drops out.
    for (std::uint64_t k = 1; k <= 9; ++k) cache.set(k, {float(k)});
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_FALSE(cache.get(1));
    EXPECT_EQ(cache.get(9)->front(), 9.0f);
    // Storing a key again moves it to the front and does not duplicate it.
    cache.set(2, {20.0f});
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_EQ(cache.get(2)->front(), 20.0f);
    // Key 2 was just stored again, which leaves key 3 as the oldest and the one to go.
    cache.set(10, {10.0f});
    EXPECT_TRUE(cache.get(2));
    EXPECT_FALSE(cache.get(3));
    // The bytes are bounded as well; the newest entry stays however large it is.
    cache.set(11, std::vector<float>(RemoveCache::byteLimit / sizeof(float) + 1, 0.0f));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.get(11));
}

TEST(RemoveObjects, TheRenderFillsRemovalsOfStillPhotosOnly) {
    const Image photo = photoWithObject(200, 150, 100, 75, 10);
    EditSettings s;
    // Sharpening would alter pixel values by itself, and the video check below expects the disc's
    // 0.9 to within 0.001.
    s.sharpening = 0;
    s.removals = {regionOf({{0.5, 0.5}}, 0.06)};
    const Engine engine;
    SourceInfo info;
    const Image still = engine.process(photo, s, Cubes{}, info, std::nullopt, {}).value();
    EXPECT_LT(still.pixel(100, 75)[0] - still.pixel(100, 75)[1], 0.2f);
    // The same settings and photo are rendered again, so the flag alone decides whether the disc
    // stays.
    info.isVideo = true;
    const Image clip = engine.process(photo, s, Cubes{}, info, std::nullopt, {}).value();
    EXPECT_NEAR(clip.pixel(100, 75)[0], 0.9f, 1e-3);
}

TEST(RemoveObjects, AStoppedRenderKeepsNoHalfFilledWindow) {
    // Without this a cached window could serve the call, and the unchanged count would prove
    // nothing about stopping.
    RemoveCache::shared().clear();
    const Image photo = photoWithObject(200, 160, 100, 80, 8);
    std::stop_source stop;
    stop.request_stop();
    const std::uint64_t before = RemoveCache::shared().stores();
    removeObjects(photo, {regionOf({{0.5, 0.5}}, 0.05)}, stop.get_token());
    EXPECT_EQ(RemoveCache::shared().stores(), before);
    std::vector<float> rgb(std::size_t(40) * 40 * 3, 0.5f);
    Inpaint::Mask hole(std::size_t(40) * 40, 0);
    hole[20 * 40 + 20] = 1;
    // The hole's one pixel holds 9 among values of 0.5, so even a partial fill would show in the
    // comparison.
    rgb[3 * (20 * 40 + 20)] = 9;
    EXPECT_EQ(Inpaint::fill(rgb, 40, 40, hole, 1, stop.get_token()), rgb);
}
