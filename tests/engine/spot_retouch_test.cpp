/*
 * Checks the drawing of retouch spots, the search for a spot's source and the dust view, on small
 * pictures whose right answer can be worked out by hand. Ramps, noise, stripes and flat colours
 * come from the helpers at the top; a dark or light speck is then painted on, the code under test
 * runs, and the result is compared with the clean picture or with a pixel known to be the source.
 * Noise serves where an exact copy has to be proved, since a shift that is wrong by one pixel
 * shows at once. Flat pictures serve the search tests, because equal candidates bring out the
 * order of the search.
 */
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/spot_retouch.h"
#include "platform/filters.h"
#include "engine/synthetic_image.h"

#include <cmath>
#include <limits>
#include <random>
#include <gtest/gtest.h>

using namespace k58;

namespace spot_retouch_test {
namespace {

// Positions are fractions of the picture's width and height, with (sx, sy) the centre of the
// source. The radius is a fraction of the width in these pictures, none of which is taller than
// wide: 12.0 / 200 on a picture 200 pixels wide is 12 pixels.
RetouchSpot spot(bool heal, double x, double y, double sx, double sy, double radius, double feather = 0.5,
                 double opacity = 1, bool soften = false) {
    RetouchSpot s;
    s.heal = heal;
    s.x = x, s.y = y, s.sx = sx, s.sy = sy;
    s.radius = radius, s.feather = feather, s.opacity = opacity, s.soften = soften;
    return s;
}

// A smooth diagonal ramp from 0.2 to 0.8, a little warmer towards the right.
std::array<float, 3> ramp(int x, int y, int w, int h) {
    const float t = 0.2f + 0.6f * (0.5f * float(x) / float(w) + 0.5f * float(y) / float(h));
    return {t * 1.05f, t, t * 0.9f};
}

Image gradient(int w, int h) {
    return test::imageOf(w, h, [w, h](int x, int y) { return ramp(x, y, w, h); });
}

// Fine random texture round mid grey.
Image noise(int w, int h, unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.4f, 0.6f);
    std::vector<float> v(std::size_t(w) * std::size_t(h));
    // The values are drawn in row order before the picture is built, so a pixel depends on the
    // seed and its index and not on the order in which imageOf visits the pixels.
    for (float& f : v) f = u(rng);
    return test::imageOf(w, h, [&](int x, int y) {
        const float g = v[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        return std::array<float, 3>{g, g, g};
    });
}

// A dark disc of `r` pixels at (cx, cy) over the picture.
Image withSpeck(const Image& clean, double cx, double cy, double r, float value = 0.05f) {
    // Works on a copy, so the clean picture stays available for comparison. Pixel centres decide
    // what lies in the disc, and alpha is left alone.
    std::vector<float> px = clean.readBack();
    for (int y = 0; y < clean.height(); ++y)
        for (int x = 0; x < clean.width(); ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r)
                for (int c = 0; c < 3; ++c) px[(std::size_t(y) * clean.width() + x) * 4 + c] = value;
    return Image::fromPixels(clean.extent(), std::move(px));
}

// The largest difference in a colour channel among pixels whose centres lie within `r` of (cx,
// cy). Alpha is not compared, and a disc that holds no pixel centre gives 0.
double maxDifference(const Image& a, const Image& b, double cx, double cy, double r) {
    double worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r) continue;
            const auto p = a.pixel(x, y), q = b.pixel(x, y);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, double(std::fabs(p[c] - q[c])));
        }
    return worst;
}

}  // namespace

TEST(SpotRetouch, SpotsWithNoEffectLeaveThePictureItself) {
    // The width of 4000 turns the tiny radii into pixels: 0.0001875 is 0.75 pixels and 0.00018 is
    // 0.72, one on each side of the limit below which a spot is dropped.
    const Image img = gradient(4000, 40);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        RetouchSpot spot;
        bool applied;
    };
    const std::vector<Case> cases{
        {"a radius of 0.75 pixels is drawn", spot(false, 0.5, 0.5, 0.2, 0.5, 0.0001875), true},
        {"a radius of 0.72 pixels is skipped", spot(false, 0.5, 0.5, 0.2, 0.5, 0.00018), false},
        {"opacity 0 is skipped", spot(false, 0.5, 0.5, 0.2, 0.5, 0.01, 0.5, 0), false},
        {"radius 0 is skipped", spot(false, 0.5, 0.5, 0.2, 0.5, 0), false},
        {"a spot wholly off the picture is skipped", spot(false, 1.5, 0.5, 0.2, 0.5, 0.001), false},
        {"a centre that is not a number is skipped", spot(false, nan, 0.5, 0.2, 0.5, 0.001), false},
        {"an opacity that is not a number is skipped", spot(false, 0.5, 0.5, 0.2, 0.5, 0.001, 0.5, nan), false},
    };
    // `untouched` also fails on a queued kernel, so a skipped spot must hand back the picture
    // itself and not a pending draw that happens to change nothing.
    EXPECT_TRUE(test::untouched(img, retouch(img, {}))) << "no spots";
    for (const auto& c : cases) {
        const Image out = retouch(img, {c.spot});
        EXPECT_EQ(!test::untouched(img, out), c.applied) << c.what;
        EXPECT_EQ(out.extent(), img.extent()) << c.what;
    }
}

TEST(SpotRetouch, CloneCopiesItsSourceExactlyInsideTheRadius) {
    const Image img = noise(200, 100);
    // Centre (100.3, 50.2), source (60.7, 30.6): a shift of (40, 20) pixels once rounded.
    const RetouchSpot s = spot(false, 100.3 / 200, 50.2 / 100, 60.7 / 200, 30.6 / 100, 12.0 / 200, 0);
    const Image out = retouch(img, {s});
    int inside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Only the shift is rounded to whole pixels; the disc stays round the unrounded
            // centre. The comparison is strict because the blend is already 0 at the radius
            // itself.
            const bool in = std::hypot(x + 0.5 - 100.3, y + 0.5 - 50.2) < 12;
            const auto expected = in ? img.pixel(x - 40, y - 20) : img.pixel(x, y);
            ASSERT_EQ(out.pixel(x, y), expected) << x << "," << y << (in ? " inside" : " outside");
            inside += in;
        }
    // Guards against a disc too small to prove anything: 12 pixels of radius cover about π·144 ≈
    // 452 pixels.
    EXPECT_GT(inside, 400);
}

TEST(SpotRetouch, HealingADustSpeckOnAGradientGivesBackTheGradient) {
    // Tolerance: within 0.01 of the clean ramp (which spans 0.2…0.8) everywhere in the spot,
    // although the source lies where the ramp is 0.06 darker; the plain clone misses by that.
    const int w = 600, h = 400;
    const Image clean = gradient(w, h);
    const double cx = 300, cy = 200, speck = 5;
    const Image dusty = withSpeck(clean, cx, cy, speck);
    const double radius = 9.0 / w;
    const RetouchSpot heal = spot(true, cx / w, cy / h, (cx - 40) / w, (cy - 40) / h, radius, 0.5);
    RetouchSpot clone = heal;
    clone.heal = false;
    // Measured over the full 9 pixels, so the feathered rim outside the 5-pixel speck must match
    // the ramp as well.
    const double healed = maxDifference(retouch(dusty, {heal}), clean, cx, cy, 9);
    const double cloned = maxDifference(retouch(dusty, {clone}), clean, cx, cy, 9);
    EXPECT_LT(healed, 0.01);
    // The lower bound on the clone shows that the comparison can tell the two apart: covering the
    // speck is not enough, the brightness has to be corrected too.
    EXPECT_GT(cloned, 0.03);
    // With a source found by the search the speck goes just as well.
    const Point found = findSource(dusty, cx / w, cy / h, radius);
    RetouchSpot auto_ = heal;
    auto_.sx = found.x, auto_.sy = found.y;
    EXPECT_LT(maxDifference(retouch(dusty, {auto_}), clean, cx, cy, 9), 0.01);
}

TEST(SpotRetouch, HealWithAlikeSurroundingsCopiesTheSourceUnchanged) {
    // Stripes with a period of 20 pixels: a source 20 pixels away has the same surroundings.
    const Image img = test::imageOf(160, 120, [](int x, int) {
        // Columns 0 to 9 are dark and 10 to 19 light, then it repeats. Column 60 gives 12 % 4 = 0
        // and column 80 gives 16 % 4 = 0, so the source and the spot are in the same phase.
        const float v = (x / 5) % 4 < 2 ? 0.3f : 0.7f;
        return std::array<float, 3>{v, v * 0.8f, v * 0.6f};
    });
    const Image dusty = withSpeck(img, 80, 60, 3, 0.9f);
    const RetouchSpot s = spot(true, 80.0 / 160, 60.0 / 120, 60.0 / 160, 60.0 / 120, 8.0 / 160, 0);
    // The source disc ends at column 68 and the speck begins at 77, so nothing of the speck is
    // copied. With matching surroundings the gain should be 1, hence the tight bound.
    EXPECT_LT(maxDifference(retouch(dusty, {s}), img, 80, 60, 7.9), 1e-4);
}

TEST(SpotRetouch, HealGainStaysWithinItsLimits) {
    struct Case {
        float dest, src, gain;
    };
    // The gain column is clamped before the comparison, so the last row's 0.5 stands for an
    // expected 0.6.
    for (const Case& c : std::vector<Case>{{0.5f, 0.5f, 1.0f}, {1.0f, 0.01f, 1.6f}, {0.0f, 1.0f, 0.6f}, {0.27f, 0.57f, 0.5f}})
        EXPECT_NEAR(Kernels::spotHeal(c.dest, c.src), std::clamp(c.gain, 0.6f, 1.6f), 1e-5) << c.dest << "/" << c.src;
    // The two limits of softening are reciprocals, 0.4 = 1 / 2.5, so darkening and brightening are
    // held to the same factor.
    EXPECT_FLOAT_EQ(Kernels::spotSoften(1.0f, 0.0f), 0.4f);
    EXPECT_FLOAT_EQ(Kernels::spotSoften(0.0f, 1.0f), 2.5f);
    EXPECT_FLOAT_EQ(Kernels::spotBlend(5, 5, 5, 1), 0.0f) << "no feather: the edge is a plain step";
    EXPECT_FLOAT_EQ(Kernels::spotBlend(4.99f, 5, 5, 0.8f), 0.8f);
}

TEST(SpotRetouch, SoftenIgnoresItsSourceAndEvensOutACrease) {
    // A dark crease across fine texture.
    const Image tex = noise(200, 200, 9);
    // Rows 96 to 103 are scaled to 0.6 of their value rather than painted over, so the texture
    // survives within the crease.
    std::vector<float> px = tex.readBack();
    for (int y = 96; y < 104; ++y)
        for (int x = 0; x < 200; ++x)
            for (int c = 0; c < 3; ++c) px[(std::size_t(y) * 200 + x) * 4 + c] *= 0.6f;
    const Image creased = Image::fromPixels({200, 200}, px);
    const RetouchSpot a = spot(true, 0.5, 0.5, 0.5, 0.5, 0.1, 0.7, 1, true);
    RetouchSpot b = a;
    // Only the source differs between the two spots, so bit-for-bit equal results mean that it is
    // never used, although `heal` is set.
    b.sx = 0.1, b.sy = 0.9;
    const Image out = retouch(creased, {a});
    const std::vector<float> oa = out.readBack(), ob = retouch(creased, {b}).readBack();
    EXPECT_EQ(oa, ob);
    // The mean of 20 green values evens out the noise. Rows 90 and 100 both lie inside the
    // 20-pixel spot, so the ratio compares its softened ground with its softened crease: about 0.6
    // before, and above 0.85 wanted after.
    auto rowMean = [](const Image& im, int y) {
        double s = 0;
        for (int x = 90; x < 110; ++x) s += im.pixel(x, y)[1];
        return s / 20;
    };
    EXPECT_LT(rowMean(creased, 100) / rowMean(creased, 90), 0.7);
    EXPECT_GT(rowMean(out, 100) / rowMean(out, 90), 0.85) << "the crease is evened out";
}

TEST(SpotRetouch, LaterSpotsSeeTheEarlierOnes) {
    const Image img = noise(200, 100);
    // The first clones into (50, 50); the second copies from there to (150, 50).
    const RetouchSpot first = spot(false, 50.0 / 200, 0.5, 20.0 / 200, 0.2, 10.0 / 200, 0);
    const RetouchSpot second = spot(false, 150.0 / 200, 0.5, 50.0 / 200, 0.5, 6.0 / 200, 0);
    const Image both = retouch(img, {first, second});
    const Image once = retouch(img, {first});
    // Pixel (150, 50) comes from (50, 50), which the first spot filled from (20, 20). If both
    // spots read the original picture, it would hold the original (50, 50) instead.
    EXPECT_EQ(both.pixel(150, 50), once.pixel(50, 50));
    EXPECT_EQ(both.pixel(150, 50), img.pixel(20, 20));
}

TEST(SpotRetouch, EdgesAreRepeatedAndSpotsOffTheEdgeDrawOnlyInside) {
    const Image img = gradient(100, 100);
    // Source far beyond the left edge: the left column's pixels, row by row.
    const Image out = retouch(img, {spot(false, 0.5, 0.5, -3.0, 0.5, 0.05, 0)});
    // The shift is 50 − (−300) = 350 pixels, so column 50 reads column −300, which is held to
    // column 0. The rows do not shift, and so row 47 reads row 47.
    EXPECT_EQ(out.pixel(50, 50), img.pixel(0, 50));
    EXPECT_EQ(out.pixel(52, 47), img.pixel(0, 47));
    // Half off the right edge.
    const Image edge = retouch(img, {spot(false, 1.0, 0.5, 0.5, 0.5, 0.05, 0)});
    EXPECT_EQ(edge.extent(), img.extent());
    // The centre sits on the right edge and the shift is 50, so column 98 reads column 48. The
    // source centre itself must stay as it was.
    EXPECT_EQ(edge.pixel(98, 50), img.pixel(48, 50));
    EXPECT_EQ(edge.pixel(50, 50), img.pixel(50, 50));
}

TEST(SpotRetouch, AHugeRadiusIsHeldToThePicture) {
    const Image img = noise(120, 80);
    const Image out = retouch(img, {spot(true, 0.5, 0.5, 0.4, 0.5, 1e9)});
    EXPECT_EQ(out.extent(), img.extent());
    // Healing is on, so surroundings that reach far past the picture must still give finite
    // numbers in each channel.
    for (float v : out.readBack()) ASSERT_TRUE(std::isfinite(v));
}

TEST(SpotRetouch, DustViewShowsSpecksAndNothingElse) {
    const Image grey = Image::constant({300, 200}, 0.5f, 0.5f, 0.5f);
    const std::vector<float> px = dustView(grey, 50).readBack();
    // Red alone is looked at, one value in four; alpha is 1 even where the view is black, as the
    // blank pixel below confirms.
    for (std::size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i], 0.0f) << "pixel " << i / 4;
    const auto blank = dustView(grey, 50).pixel(150, 100);
    EXPECT_EQ(blank[0], 0.0f);
    EXPECT_EQ(blank[3], 1.0f);
    const Image specked = withSpeck(Image::constant({300, 200}, 0.8f, 0.8f, 0.8f), 150, 100, 1.5);
    const Image shown = dustView(specked, 50);
    EXPECT_GT(shown.pixel(150, 100)[0], 0.99f);
    EXPECT_EQ(shown.pixel(40, 40)[0], 0.0f);
}

TEST(SourceSearch, OnAnEvenPictureTheNearestRingAtItsFirstAngleWins) {
    // Candidates on a flat picture match equally well, so the answer is simply the first one
    // tried. A tie must therefore keep the earlier candidate.
    const Image img = Image::constant({1000, 800}, 0.4f, 0.5f, 0.6f);
    // Radius 7 pixels: searched at full scale, 11 pixels right and 11 up.
    const Point p = findSource(img, 0.5, 0.5, 7.0 / 1000);
    EXPECT_NEAR(p.x * 1000, 511, 1e-9);
    EXPECT_NEAR(p.y * 800, 389, 1e-9);
    EXPECT_GT(p.x, 0.5);
    EXPECT_LT(p.y, 0.5);
}

TEST(SourceSearch, LargeSpotsAreSearchedScaledDown) {
    const Image img = Image::constant({1000, 800}, 0.4f, 0.5f, 0.6f);
    // 20 pixels: scale 0.35, so the 11-pixel step of the search is 31.4 pixels of the picture.
    const Point p = findSource(img, 0.5, 0.5, 20.0 / 1000);
    // 20 pixels at scale 0.35 are 7, the radius of the test above, so the same 11-pixel step is
    // found and divided by the scale on the way back.
    EXPECT_NEAR(p.x * 1000 - 500, 11 / 0.35, 1e-6);
    EXPECT_NEAR(400 - p.y * 800, 11 / 0.35, 0.5);
    // One pixel: full scale with a search radius of 2 (offset round(4.4·cos 0.814), round(4.4·sin 0.814)).
    const Point q = findSource(img, 0.5, 0.5, 1.0 / 1000);
    EXPECT_NEAR(q.x * 1000 - 500, 3, 1e-9);
    EXPECT_NEAR(400 - q.y * 800, 3, 1e-9);
}

TEST(SourceSearch, NearTheEdgeTheFallbackLooksTowardsTheMiddle) {
    const Image img = Image::constant({1000, 800}, 0.5f, 0.5f, 0.5f);
    struct Case {
        double x, expected;
    };
    // At 1 pixel from either side there is no room to search, and the source is put three radii
    // towards the middle at the same height. A spot at exactly 0.5 goes to the right, as the last
    // case shows.
    for (const Case& c : std::vector<Case>{{0.001, 0.001 + 3 * 0.01}, {0.999, 0.999 - 3 * 0.01}}) {
        const Point p = findSource(img, c.x, 0.5, 0.01);
        EXPECT_NEAR(p.x, c.expected, 1e-12) << c.x;
        EXPECT_EQ(p.y, 0.5);
    }
    // A window under 5 pixels across: a picture only 4 pixels high.
    const Point middle = findSource(Image::constant({100, 4}, 0.5f, 0.5f, 0.5f), 0.5, 0.5, 0.01);
    EXPECT_NEAR(middle.x, 0.5 + 0.03, 1e-12);
}

TEST(SourceSearch, APatchWithASpeckLosesToACleanOne) {
    // Even ground: the first candidate would win, but a dark speck sits there.
    const Image even = Image::constant({400, 400}, 0.6f, 0.6f, 0.6f);
    const Point first = findSource(even, 0.5, 0.5, 7.0 / 400);
    const Image specked = withSpeck(even, first.x * 400, first.y * 400, 3);
    const Point p = findSource(specked, 0.5, 0.5, 7.0 / 400);
    // The first candidate is at (211, 189); moving more than 5 pixels rules out that place and its
    // close neighbours.
    EXPECT_GT(std::hypot((p.x - first.x) * 400, (p.y - first.y) * 400), 5);
}

TEST(SourceSearch, SearchingAfterSpotsDrawsOnlyWhatItReads) {
    const Image img = noise(500, 400, 11);
    const std::vector<RetouchSpot> spots{
        spot(true, 0.3, 0.3, 0.5, 0.52, 0.02),   // its source lies in the search window
        spot(false, 0.52, 0.5, 0.8, 0.8, 0.015), // inside the search window
        spot(true, 0.9, 0.1, 0.85, 0.1, 0.01),   // far away
        spot(false, 0.5, 0.5, 0.5, 0.5, 0.01, 0.5, 1, true),
    };
    // The radii are 5, 15 and a quarter of a pixel. Equality is exact: the shortcut must choose
    // the very source that a search of the fully retouched picture would.
    for (double r : {0.01, 0.03, 0.0005}) {
        const Point a = findSourceAfter(img, spots, 0.5, 0.5, r);
        const Point b = findSource(retouch(img, spots), 0.5, 0.5, r);
        EXPECT_EQ(a.x, b.x) << r;
        EXPECT_EQ(a.y, b.y) << r;
    }
}

TEST(SpotRetouch, EveryRenderDrawsTheSpotsBeforeTheCrop) {
    // A clone spot on the left half, then a crop to the right half: the render shows the
    // spot where the crop puts it, drawn on the source before the geometry.
    const Image img = noise(200, 100, 21);
    EditSettings s;
    // The spot is centred on (150, 50) and copies from (50, 50). After the crop, column 150
    // becomes column 50. Drawn after the crop instead, it would sit at column 75 with a radius of
    // 5 and leave (50, 50) alone, showing the original's (150, 50).
    s.spots = {spot(false, 0.75, 0.5, 0.25, 0.5, 0.05, 0)};
    s.crop.rect = {{0.5, 0}, {0.5, 1}};
    const Engine engine;
    ProcessOptions options;
    options.stage.raw = RenderStage::crop;
    const Image out = engine.process(img, s, Cubes{}, SourceInfo{}, std::nullopt, options).value();
    ASSERT_EQ(out.extent(), (Extent{100, 100}));
    const Image expected = crop(retouch(img, s.spots), RectI{100, 0, 100, 100});
    EXPECT_EQ(out.pixel(50, 50), expected.pixel(50, 50));
    EXPECT_EQ(out.pixel(50, 50), img.pixel(50, 50)) << "the clone's source, 100 pixels to its left";
}
}  // namespace spot_retouch_test
