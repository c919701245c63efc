// The colour volume's geometry and CPU drawing, probed pixel by pixel on tiny clouds; the
// gamut walls; the lasso's shape test, range cube and statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <numbers>

#include <unistd.h>

#include <filesystem>

#include <lcms2.h>

#include "colour/gamut_hull.h"
#include "colour/lasso_geometry.h"
#include "colour/volume_renderer.h"

using namespace k58;

namespace colour_volume_test {
namespace {

// Takes lightness, chroma and hue in degrees, so the tests can place a colour by hue and still
// hand the renderer the Lab triple it works on.
Vec3 lab(double l, double c, double h) { return volumeLab({l, c, h}); }

// Builds a one-row cloud in which each sample shares one display word, red in the low byte and
// alpha in the top one. The colours before are left empty, so a test that wants the ghost must
// fill them to the same length as the colours after.
ColorCloud cloudOf(std::vector<Vec3> after, std::uint32_t rgb = 0xFF808080u) {
    ColorCloud c;
    c.width = int(after.size());
    c.height = 1;
    c.input.assign(after.size(), Vec3{0.5, 0.5, 0.5});
    c.afterRGB.assign(after.size(), rgb);
    // The move comes last because the lines above still read the size of the vector it empties.
    c.after = std::move(after);
    return c;
}

VolumeCamera mode(VolumeMode m) {
    VolumeCamera c;
    c.mode = m;
    return c;
}

std::uint32_t alpha(std::uint32_t w) { return w >> 24; }

}  // namespace

// Mid grey is the point the volume turns about, so neither rotation nor perspective may shift it:
// a 600 × 400 picture has to give (300, 200) whatever the mode.
TEST(VolumeProjection, MidGreyLandsInTheCentreInEveryMode) {
    for (VolumeMode m : {VolumeMode::orbit, VolumeMode::top, VolumeMode::side, VolumeMode::slice}) {
        const VolumeProjection p(mode(m), {600, 400});
        const Projected q = p.project(Vec3{0.5, 0, 0});
        EXPECT_NEAR(q.x, 300, 1e-9) << int(m);
        EXPECT_NEAR(q.y, 200, 1e-9) << int(m);
    }
    const VolumeProjection top(mode(VolumeMode::top), {600, 600});
    EXPECT_TRUE(top.ortho);
    EXPECT_NEAR(top.cp, std::cos(VolumeProjection::topPitch), 1e-15);
    EXPECT_TRUE(VolumeProjection(mode(VolumeMode::slice), {10, 10}).slicing);
    EXPECT_FALSE(VolumeProjection(mode(VolumeMode::orbit), {10, 10}).ortho);
}

// Chroma 0.32 maps to a distance of 1 from the axis, and lightness to 2.1 × (L − 0.5), so white
// stands at 1.05. A chroma as small as 1e-8 has to collapse to exactly 0, hence the exact
// comparison for the near grey.
TEST(VolumeProjection, ChromaIsSpreadAndLightnessRises) {
    const VolumePoint p = volumePoint(lab(0.5, 0.32, 0));
    EXPECT_NEAR(p.x, 1, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
    const VolumePoint grey = volumePoint(Vec3{1, 1e-8, 0});
    EXPECT_EQ(grey.x, 0);
    EXPECT_NEAR(grey.y, 1.05, 1e-12);
    // Lighter is higher up on the screen; the side view puts chroma 0.32 at hue 0 at f.
    const VolumeProjection side(mode(VolumeMode::side), {600, 600});
    // Screen y grows downwards, so the lighter grey must have the smaller y.
    EXPECT_LT(side.project(Vec3{0.9, 0, 0}).y, side.project(Vec3{0.1, 0, 0}).y);
    // The Jacobian matches a small step of a.
    const auto j = side.abJacobian(lab(0.5, 0.1, 30));
    const Projected a = side.project(lab(0.5, 0.1, 30));
    Vec3 moved = lab(0.5, 0.1, 30);
    moved[1] += 0.01;
    // The entry [0][0] is the change of screen x for a change of a. A step as coarse as 0.01 can
    // agree to 1e-9 only because x is linear in a in this view.
    EXPECT_NEAR(j[0][0], (side.project(moved).x - a.x) / 0.01, 1e-9);
}

// The dot grows with the picture, from 2 pixels at 600 to 3 at 900, but never in these cases falls
// below 2, even at 100. Zoom counts for less than its full factor: 3.5 at 600 gives 4 pixels, not
// 7.
TEST(VolumeRenderer, DotSizesFollowThePictureAndZoom) {
    struct Case { int w, h; double zoom; int d; };
    for (const Case c : {Case{600, 600, 1, 2}, Case{900, 900, 1, 3}, Case{600, 600, 3.5, 4}, Case{100, 100, 1, 2}})
        EXPECT_EQ(VolumeRenderer::dotSize(c.w, c.h, c.zoom), c.d) << c.w << " " << c.zoom;
}

// An empty cloud gives no picture, and neither does a picture 4 pixels wide; 5 × 5 with a single
// colour is already enough. Callers must therefore test the result before reading pixels.
TEST(VolumeRenderer, NothingToDrawGivesNoPicture) {
    EXPECT_FALSE(VolumeRenderer::render(cloudOf({}), {}, false, 100, 100, nullptr));
    EXPECT_FALSE(VolumeRenderer::render(cloudOf({{0.5, 0, 0}}), {}, false, 4, 100, nullptr));
    EXPECT_TRUE(VolumeRenderer::render(cloudOf({{0.5, 0, 0}}), {}, false, 5, 5, nullptr));
}

TEST(VolumeRenderer, GreyDotSitsInTheCentreShadedByDepth) {
    const auto pic = VolumeRenderer::render(cloudOf({{0.5, 0, 0}}, 0xFF6496C8u), {}, false, 600, 600, nullptr);
    ASSERT_TRUE(pic);
    // Depth 0: t = 0.5, shade 255 × 0.84 = 214.
    const std::uint32_t w = pic->at(300, 300);
    EXPECT_EQ(alpha(w), 255u);
    // Integer division cuts the fraction off: red is 200 × 214 / 255 = 167, and blue below is 100
    // × 214 / 255 = 83. The depth shade scales the colour but leaves alpha at 255.
    EXPECT_EQ(w & 0xFF, 0xC8u * 214 / 255);
    EXPECT_EQ((w >> 16) & 0xFF, 0x64u * 214 / 255);
    // A 2-pixel dot: (299 … 300) on both axes, nothing beside it.
    EXPECT_NE(pic->at(299, 299), 0u);
    EXPECT_EQ(pic->at(301, 300), 0u);
    EXPECT_EQ(pic->at(298, 300), 0u);
}

// A 4-pixel dot centred on 300 covers 298 to 301 on both axes. Its four corner pixels are skipped
// while the rest of each edge, such as (298, 299), stays filled.
TEST(VolumeRenderer, LargeDotsAreRound) {
    VolumeCamera c;
    c.zoom = 3.5;  // a 4-pixel dot at 600 × 600
    const auto pic = VolumeRenderer::render(cloudOf({{0.5, 0, 0}}), c, false, 600, 600, nullptr);
    ASSERT_TRUE(pic);
    EXPECT_NE(pic->at(299, 299), 0u);
    EXPECT_NE(pic->at(298, 299), 0u);
    EXPECT_EQ(pic->at(298, 298), 0u);  // the corner of the 4 × 4 square
    EXPECT_EQ(pic->at(301, 301), 0u);
}

TEST(VolumeRenderer, NearerColoursHideFartherOnesAndTheFirstKeepsATie) {
    const Vec3 grey{0.5, 0, 0};
    // Both samples have the same position and so the same depth. A later sample may replace a
    // pixel only when it is strictly nearer, otherwise the blue one would overwrite the red and
    // the picture would depend on more than depth and order.
    auto c = cloudOf({grey, grey});
    c.afterRGB = {0xFF0000FFu, 0xFFFF0000u};
    const auto pic = VolumeRenderer::render(c, mode(VolumeMode::side), false, 600, 600, nullptr);
    ASSERT_TRUE(pic);
    EXPECT_GT(pic->at(300, 300) & 0xFF, 0u);  // red, drawn first
    EXPECT_EQ((pic->at(300, 300) >> 16) & 0xFF, 0u);
}

// Each ghost hit adds 10 to alpha up to six hits, so overlapping colours build up without growing
// opaque.
TEST(VolumeRenderer, TheGhostSaturatesAtSixHits) {
    auto c = cloudOf(std::vector<Vec3>(14, Vec3{0.5, 0, 0}));
    c.before = c.after;
    c.after.assign(14, Vec3{0.95, 0, 0});  // the dots lie elsewhere
    const auto pic = VolumeRenderer::render(c, mode(VolumeMode::side), true, 600, 600, nullptr);
    ASSERT_TRUE(pic);
    // Seven of the fourteen are drawn (every second one): alpha 60, not 70.
    EXPECT_EQ(alpha(pic->at(300, 300)), 60u);
    // Colour words are premultiplied: 48 is 80 % of the alpha of 60, not a channel value to be
    // read on its own.
    EXPECT_EQ(pic->at(300, 300) & 0xFF, 48u);
    // The ghost pairs with the dots by index, so with 13 colours before and 14 after it is dropped
    // whole instead of being drawn in part. The pixel is then fully transparent.
    c.before.pop_back();  // not the same length: no ghost
    EXPECT_EQ(VolumeRenderer::render(c, mode(VolumeMode::side), true, 600, 600, nullptr)->at(300, 300), 0u);
}

// Both reference colours fall on one pixel, black first and white second, so the result shows
// which of them is kept. A reference colour's own brightness only dims or brightens the amber; its
// hue is not shown.
TEST(VolumeRenderer, TheReferenceIsAmberAndCoversTheGhost) {
    auto c = cloudOf({{0.95, 0, 0}});
    ReferenceCloud ref;
    ref.labs = {{0.5, 0, 0}, {0.5, 0, 0}};
    ref.rgb = {0xFF000000u, 0xFFFFFFFFu};
    const auto pic = VolumeRenderer::render(c, mode(VolumeMode::side), false, 600, 600, &ref);
    ASSERT_TRUE(pic);
    const std::uint32_t w = pic->at(300, 300);
    // The first (black) keeps the pixel: 40 % of (255, 170, 40), premultiplied by 150.
    EXPECT_EQ(alpha(w), 150u);
    // The 40 % gives (102, 68, 16), and multiplying by 150 / 255 with the fraction cut off gives
    // (60, 40, 9).
    EXPECT_EQ(w & 0xFF, 102u * 150 / 255);
    EXPECT_EQ((w >> 8) & 0xFF, 68u * 150 / 255);
    EXPECT_EQ((w >> 16) & 0xFF, 16u * 150 / 255);
}

TEST(VolumeRenderer, SliceShowsOnlyTheSlab) {
    VolumeCamera cam = mode(VolumeMode::slice);
    cam.sliceHue = 0;
    // At slice hue 0 the plane holds hues 0 and 180; hue 90 lies across it.
    const auto pic = VolumeRenderer::render(cloudOf({lab(0.7, 0.1, 0), lab(0.3, 0.1, 90)}), cam, false, 600, 600, nullptr);
    ASSERT_TRUE(pic);
    // The same camera and size as the drawing are used, so the projection tells where each colour
    // would fall. Their lightness differs, 0.7 against 0.3, which keeps the two places apart: the
    // shown dot cannot cover the pixel that has to stay empty.
    const VolumeProjection p(cam, {600, 600});
    const Projected in = p.project(lab(0.7, 0.1, 0)), across = p.project(lab(0.3, 0.1, 90));
    EXPECT_NE(pic->at(int(in.x), int(in.y)), 0u);
    EXPECT_EQ(pic->at(int(across.x), int(across.y)), 0u);
}

TEST(VolumeRenderer, DotsReachingTheEdgeAndBrokenColoursAreLeftOut) {
    // Side view, 100 × 100: f = 34, so grey L lands at y = 50 − 34 × 2.1 × (L − 0.5); at
    // y 99.5 the 2-pixel dot's bottom would touch the edge, at 0.5 its top would pass it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The offset 49.5 / 71.4 is about 0.693, so the two greys have L near −0.193 and 1.193. The
    // other three are broken in L, in a and by a huge but finite b. NaN fails every ordered
    // comparison, so a check that only rejects values beyond a limit would let it through.
    const auto edge = cloudOf({{0.5 - 49.5 / (34 * 2.1), 0, 0}, {0.5 + 49.5 / (34 * 2.1), 0, 0}, {nan, 0, 0},
                               {0.5, nan, 0}, {0.5, 0, 1e300}});
    const auto pic = VolumeRenderer::render(edge, mode(VolumeMode::side), false, 100, 100, nullptr);
    ASSERT_TRUE(pic);
    for (std::uint32_t w : pic->pixels) EXPECT_EQ(w, 0u);
}

TEST(VolumeRenderer, ColoursOutsideTheWallAreRedAndLarger) {
    // The identity matrix makes linear sRGB itself the space of the wall, so a colour is outside
    // once a component leaves 0 to 1. Pure P3 red does, as it needs more than full red and
    // negative green in sRGB.
    const GamutHull srgb = GamutHull::rgb(Mat3::identity());
    const Vec3 p3Red = CS::toOKLab(CS::p3ToSRGB * Vec3{1, 0, 0});
    const auto pic = VolumeRenderer::render(cloudOf({p3Red}, 0xFF0000FFu), mode(VolumeMode::side), false, 600, 600,
                                            nullptr, &srgb);
    ASSERT_TRUE(pic);
    const Projected at = VolumeProjection(mode(VolumeMode::side), {600, 600}).project(p3Red);
    const std::uint32_t w = pic->at(int(at.x), int(at.y));
    EXPECT_GT(w & 0xFF, 200u);
    EXPECT_LT((w >> 8) & 0xFF, 40u);
    // Counting over the whole picture shows the size wherever the dot lands: 16 pixels less 4
    // corners is 12, where an ordinary dot at this size would light 4.
    int drawn = 0;
    for (std::uint32_t v : pic->pixels) drawn += v != 0;
    EXPECT_EQ(drawn, 12);  // a round 4-pixel dot (its corners left out) rather than a 2 × 2 one
}

// A kept drawing drawn again after a change gives the picture a drawing made afresh gives,
// with and without a map of its words, and redraws little when few colours move.
TEST(VolumeCanvas, DrawingsAgainEqualDrawingsMadeAfresh) {
    ColorCloud start;
    for (int i = 0; i < 3000; ++i) {
        const double t = i / 3000.0;
        // The factors 37, 91 and 7 run lightness, chroma and hue through their ranges out of step,
        // which spreads the samples over the volume while keeping the data the same on each run. L
        // stays from 0.1 to 0.95 and chroma below 0.2.
        start.after.push_back(lab(0.1 + 0.85 * std::fmod(t * 37, 1.0), 0.2 * std::fmod(t * 91, 1.0), 360 * std::fmod(t * 7, 1.0)));
        // The shift binds tighter than the or, so the product's top 24 bits become the colour and
        // alpha stays 255. The product wraps as unsigned arithmetic, which is well defined.
        start.afterRGB.push_back(0xFF000000u | std::uint32_t(i * 2654435761u) >> 8);
    }
    start.before = start.after;
    // Only a is scaled, so the ghost keeps the length it needs but lies apart from the dots.
    for (Vec3& v : start.before) v[1] *= 0.7;
    start.input.assign(start.after.size(), Vec3{0.5, 0.5, 0.5});
    ReferenceCloud reference;
    reference.labs.assign(start.after.begin(), start.after.begin() + 500);
    reference.rgb.assign(500, 0xFF3366CCu);
    const GamutHull srgb = GamutHull::rgb(Mat3::identity());
    // Red and blue swapped: a map of each word on its own.
    const auto swap = [](std::uint32_t w) { return (w & 0xFF00FF00u) | (w & 0xFFu) << 16 | (w >> 16 & 0xFFu); };
    // The canvas may hand over all the words or just those it redrew. As each word is mapped
    // without looking at its neighbours, both ways give the same picture; a map that mixed
    // neighbouring words would not.
    const VolumeCanvas::MapWords map = [&](std::vector<std::uint32_t>& words) {
        for (std::uint32_t& w : words) w = swap(w);
    };
    // Everything a drawing depends on, copied for each case so that a change never reaches the
    // next one. The reference and the hull are borrowed pointers to locals that outlive the cases.
    // The key stands for the map, which cannot be compared itself: a new key alone forces a full
    // redraw.
    struct Setup {
        ColorCloud cloud;
        VolumeCamera camera;
        const ReferenceCloud* reference = nullptr;
        const GamutHull* hull = nullptr;
        std::uint64_t mapKey = 1;
    };
    const Setup first{start, VolumeCamera{}, &reference, &srgb};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Setup&)> change;
        // True demands fewer bands redrawn than there are, false demands that no band was spared,
        // and an empty value leaves the count unchecked.
        std::optional<bool> few;  // redraws only part of the picture (unsaid: as the colours fall)
    };
    const std::vector<Case> cases{
        {"nothing changed", [](Setup&) {}, true},
        {"a few colours moved", [](Setup& s) { for (int i = 100; i < 110; ++i) s.cloud.after[i][0] += 0.01; }, true},
        {"a colour's display colour", [](Setup& s) { s.cloud.afterRGB[7] ^= 0xFFu; }, true},
        {"colours off the picture or broken",
         [&](Setup& s) { s.cloud.after[3] = {0.5, 0, 1e300}, s.cloud.after[4] = {nan, 0, 0}; }, true},
        {"every colour moved", [](Setup& s) { for (Vec3& v : s.cloud.after) v[2] += 0.01; }, std::nullopt},
        {"the camera turned", [](Setup& s) { s.camera.yaw += 0.2; }, false},
        {"the colours before", [](Setup& s) { s.cloud.before[0][0] = 0.3; }, false},
        {"the reference", [](Setup& s) { s.reference = nullptr; }, false},
        {"the wall", [](Setup& s) { s.hull = nullptr; }, false},
        {"the map", [](Setup& s) { s.mapKey = 2; }, false},
    };
    // What the maker of the colours says changed: nothing said; the samples it changed, from
    // the colours the canvas drew; or nothing changed, but said of other colours (not trusted).
    enum class Told { nothing, changes, ofOtherColours };
    // Ten cases, each with and without the map and with three kinds of hint, make 60 runs. The
    // hint may save work but must not alter the picture or the expected redraw count.
    for (const Case& c : cases)
        for (const bool mapped : {false, true})
            for (const Told told : {Told::nothing, Told::changes, Told::ofOtherColours}) {
                // A new canvas for each run, so the second drawing starts from the first setup and
                // from nothing an earlier case left behind.
                VolumeCanvas canvas;
                const auto draw = [&](const Setup& s, const CloudChanges* since) {
                    return canvas.draw(s.cloud, s.camera, true, 300, 300, s.reference, s.hull, mapped ? map : VolumeCanvas::MapWords{},
                                       s.mapKey, since);
                };
                ASSERT_TRUE(draw(first, nullptr));
                Setup next = first;
                c.change(next);
                // The first two members name the colours the list counts from, and the list starts
                // empty, which claims that no sample changed.
                CloudChanges since{first.cloud.after, first.cloud.afterRGB, {}};
                if (told == Told::changes) {
                    // Bits are compared because NaN differs from itself under ordinary comparison
                    // and 0 equals −0; the list must hold exactly the samples whose stored colour
                    // or display word differs.
                    for (std::uint32_t i = 0; i < next.cloud.after.size(); ++i)
                        if (std::memcmp(&next.cloud.after[i], &first.cloud.after[i], sizeof(Vec3)) != 0 ||
                            next.cloud.afterRGB[i] != first.cloud.afterRGB[i])
                            since.samples.push_back(i);
                } else if (told == Told::ofOtherColours) {
                    // The values are equal but sit in new vectors, so they are not the colours the
                    // canvas drew. Its list is still empty: a canvas that believed it would keep
                    // stale dots whenever colours moved, so it has to find the changes itself.
                    since.after = std::vector<Vec3>(first.cloud.after.values());
                    since.afterRGB = std::vector<std::uint32_t>(first.cloud.afterRGB.values());
                }
                ASSERT_TRUE(draw(next, told == Told::nothing ? nullptr : &since)) << c.name;
                auto fresh = VolumeRenderer::render(next.cloud, next.camera, true, 300, 300, next.reference, next.hull);
                ASSERT_TRUE(fresh);
                // The plain renderer takes no map, so the swap is applied to its finished picture
                // before comparing.
                if (mapped)
                    for (std::uint32_t& w : fresh->pixels) w = swap(w);
                EXPECT_TRUE(canvas.picture().pixels == fresh->pixels)
                    << c.name << (mapped ? ", mapped" : "") << ", told " << int(told);
                const auto [redrawn, bands] = canvas.redrawn();
                if (c.few) {
                    EXPECT_EQ(redrawn < bands, *c.few) << c.name << ": " << redrawn << " of " << bands;
                }
            }
}

TEST(VolumeRenderer, DisplayColoursAreEncodedAndClamped) {
    const DisplayColour white = VolumeRenderer::color({1, 0, 0}, 0.5);
    EXPECT_NEAR(white.red, 1, 1e-6);
    EXPECT_NEAR(white.blue, 1, 1e-6);
    EXPECT_EQ(white.opacity, 0.5);
    const DisplayColour vivid = VolumeRenderer::color({0.6, 0.4, 140}, 1);
    EXPECT_EQ(vivid.red, 0);  // beyond sRGB, clamped
    EXPECT_LE(vivid.green, 1);
}

TEST(GamutHull, WallsHoldTheirPrimaries) {
    const auto srgb = *GamutHull::make(GamutWall::sRGB, std::nullopt);
    const auto p3 = *GamutHull::make(GamutWall::displayP3, std::nullopt);
    const auto adobe = *GamutHull::make(GamutWall::adobeRGB, std::nullopt);
    const Vec3 red = CS::toOKLab({1, 0, 0});
    const Vec3 p3Red = CS::toOKLab(CS::p3ToSRGB * Vec3{1, 0, 0});
    const Vec3 adobeGreen = CS::toOKLab(CS::srgbToAdobe.inverse() * Vec3{0, 1, 0});
    EXPECT_FALSE(srgb.isOutside(red));
    EXPECT_TRUE(srgb.isOutside(p3Red));
    EXPECT_FALSE(p3.isOutside(p3Red));
    EXPECT_TRUE(srgb.isOutside(adobeGreen));
    EXPECT_FALSE(adobe.isOutside(adobeGreen));
    // The wall has a little slack for rounding: 0.0015 past full red still counts as inside, 0.01
    // does not.
    EXPECT_FALSE(srgb.isOutside(CS::toOKLab({1.0015, 0.5, 0.5})));
    EXPECT_TRUE(srgb.isOutside(CS::toOKLab({1.01, 0.5, 0.5})));
    EXPECT_GT(p3.chroma(0.6, 140), srgb.chroma(0.6, 140));
    EXPECT_FALSE(GamutHull::make(GamutWall::none, std::nullopt));
    // A print wall needs a printer profile, so without a path there is no hull, just as when no
    // wall is chosen.
    EXPECT_FALSE(GamutHull::make(GamutWall::print, std::nullopt));
}

// The hue steps are 5 degrees, so column 71 is hue 355 and its next neighbour is column 0. Hue
// 357.5 lies halfway between 0.2 and 0.1 and gives 0.15, and −5 wraps to 355. Below the first
// level the chroma shrinks towards black, here to half of 0.1 at L 0.01, and at white it is 0. NaN
// lightness gives 0 as well.
TEST(GamutHull, ChromaInterpolatesWrapsAndCloses) {
    GamutHull h;
    h.cmax.assign(GamutHull::levelCount, {});
    for (auto& row : h.cmax)
        for (int j = 0; j < GamutHull::hueCount; ++j) row[std::size_t(j)] = j == 71 ? 0.2 : j == 0 ? 0.1 : 0.05;
    EXPECT_NEAR(h.chroma(0.5, 357.5), 0.15, 1e-12);
    EXPECT_NEAR(h.chroma(0.5, -5), 0.2, 1e-12);
    EXPECT_NEAR(h.chroma(0.01, 0), 0.05, 1e-12);
    EXPECT_EQ(h.chroma(1.0, 0), 0);
    EXPECT_EQ(h.chroma(std::nan(""), 0), 0);
    // A print hull (no matrix) tests by chroma with a little room.
    EXPECT_FALSE(h.isOutside(lab(0.5, 0.105, 0)));
    // The limit at hue 0 is 0.1, and the room beyond it ends between 0.005 and 0.007.
    EXPECT_TRUE(h.isOutside(lab(0.5, 0.107, 0)));
}

TEST(GamutHull, AnUnusablePrinterProfileGivesNoHull) {
    EXPECT_FALSE(GamutHull::print("/nonexistent/printer.icc"));
}

// A point is inside when a ray from it crosses the outline an odd number of times. The last point
// joins the first without being repeated, and an empty outline holds nothing. In the bow tie, a
// ray to the right from (1, 5) crosses three edges, at x 5, 5 and 10, while one from (5, 1)
// crosses two, at 9 and 10.
TEST(LassoGeometry, EvenOddRule) {
    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(LassoGeometry::contains(square, {5, 5}));
    EXPECT_FALSE(LassoGeometry::contains(square, {15, 5}));
    EXPECT_FALSE(LassoGeometry::contains({}, {0, 0}));
    // A bow tie: the crossing's two lobes are inside, the notch between them not.
    const std::vector<Point> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_TRUE(LassoGeometry::contains(bow, {1, 5}));
    EXPECT_FALSE(LassoGeometry::contains(bow, {5, 1}));
}

TEST(LassoGeometry, RangeCubeMarksTheChosenCellsAndTheirNeighbours) {
    // Components are scaled by 32 and rounded to the nearest cell: (0.8, 0.3, 0.2) gives 25.6, 9.6
    // and 6.4, so cell (26, 10, 6). The second colour ends up at (32, 0, 0).
    const auto cube = LassoGeometry::rangeCube({{0.8, 0.3, 0.2}, {1.2, -0.1, std::nan("")}}, 33);
    ASSERT_EQ(cube.size(), 4u * 33 * 33 * 33);
    const auto cell = [&](int r, int g, int b) { return &cube[4 * std::size_t((b * 33 + g) * 33 + r)]; };
    EXPECT_GT(cell(26, 10, 6)[0], 0.9f);
    // This cell is one step away on all three axes and the next one on red alone, yet both carry
    // the same weight.
    EXPECT_NEAR(cell(27, 11, 7)[1], 0.7673756, 1e-6);
    EXPECT_NEAR(cell(25, 10, 6)[2], 0.7673756, 1e-6);
    EXPECT_LT(cell(3, 30, 30)[0], 0.01f);
    EXPECT_EQ(cell(3, 30, 30)[3], 1.0f);
    EXPECT_GT(cell(32, 0, 0)[0], 0.9f);  // clamped components; a broken one counts as 0
}

TEST(LassoGeometry, ChoosesOnlyTheSlabInSliceMode) {
    VolumeCamera cam = mode(VolumeMode::slice);
    cam.sliceHue = 0;
    const VolumeProjection p(cam, {200, 200});
    const std::vector<Vec3> labs{lab(0.5, 0.1, 0), lab(0.5, 0.1, 90), lab(0.5, 0.1, 180)};
    // The outline covers the whole picture, so only the slab test can drop a colour. Hue 180 stays
    // because the slice plane runs through the axis to both sides.
    const std::vector<Point> all{{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    EXPECT_EQ(LassoGeometry::choose(labs, all, p), (std::vector<int>{0, 2}));
    // Two points enclose no area, so nothing is chosen.
    EXPECT_TRUE(LassoGeometry::choose(labs, {{0, 0}, {200, 0}}, p).empty());
}

TEST(LassoGeometry, StatisticsAndWidths) {
    ColorCloud c;
    // Hues 350 and 10 must average to 0 around the circle, not to 180. Hue is weighted by chroma,
    // so the grey's hue has no say, but its lightness still counts: (0.5 + 0.7 + 0.6) / 3 = 0.6.
    c.before = {lab(0.5, 0.1, 350), lab(0.7, 0.1, 10), lab(0.6, 0, 0)};
    c.after = c.before;
    const auto s = LassoGeometry::stats(c, {0, 1, 2});
    ASSERT_TRUE(s);
    const double hue = s->centre[2];
    EXPECT_TRUE(hue < 1e-6 || hue > 360 - 1e-6) << hue;  // the grey has no weight
    EXPECT_NEAR(s->centre[0], 0.6, 1e-12);
    const auto one = LassoGeometry::stats(c, {1});
    // A single colour has no spread, so the widths fall back to their smallest values; without
    // them the selection would have no extent.
    const auto w = LassoGeometry::widths(*one);
    EXPECT_EQ(w.hue, 8);
    EXPECT_EQ(w.chroma, 0.03);
    EXPECT_EQ(w.light, 0.1);
    EXPECT_FALSE(LassoGeometry::stats(c, {}));
    ColorCloud two;
    // Only the colours before are filled, as the statistics are taken from them. Each hue lies 10
    // degrees from the mean of 0, which gives a spread of 10.
    two.before = {lab(0.5, 0.1, 350), lab(0.5, 0.1, 10)};
    EXPECT_NEAR(LassoGeometry::stats(two, {0, 1})->spread[2], 10, 1e-9);
}

// A printer of our own making: an RGB profile whose primaries lie well inside sRGB's.
TEST(GamutHull, APrinterProfileHoldsLessThanSRGB) {
    // The process id keeps test runs at the same time from writing to each other's profile.
    const auto file = std::filesystem::temp_directory_path() / ("k58-test-printer-" + std::to_string(::getpid()) + ".icc");
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.45, 0.33, 1}, {0.31, 0.42, 1}, {0.24, 0.22, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE printer = cmsCreateRGBProfile(&d65, &primaries, curves);
    // The three channels share one curve, so it is freed once, and the profile keeps its own copy.
    cmsFreeToneCurve(gamma);
    ASSERT_TRUE(printer);
    ASSERT_TRUE(cmsSaveProfileToFile(printer, file.c_str()));
    cmsCloseProfile(printer);
    const auto hull = GamutHull::print(file);
    // Removed before the checks, because a failed assertion leaves the test at once and would
    // leave the file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(hull);
    // Without a matrix the hull has only its table of chroma limits, so the outside tests below go
    // by chroma.
    EXPECT_FALSE(hull->toSpace);
    const GamutHull srgb = GamutHull::rgb(Mat3::identity());
    for (double hue : {30.0, 140.0, 260.0}) {
        EXPECT_GT(hull->chroma(0.6, hue), 0.01) << hue;
        EXPECT_LT(hull->chroma(0.6, hue), srgb.chroma(0.6, hue)) << hue;
    }
    EXPECT_TRUE(hull->isOutside(CS::toOKLab({1, 0, 0})));
    EXPECT_FALSE(hull->isOutside(Vec3{0.6, 0, 0}));
}
}  // namespace colour_volume_test
