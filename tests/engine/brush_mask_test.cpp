/*
 * Checks how brush strokes become a mask, how that mask is cached, and how it limits the brush's
 * adjustments to part of a picture. Strokes hold positions as fractions of the frame and a radius
 * as a fraction of its long side, so the tests turn these into pixels and probe points on either
 * side of the expected edges. The light and overlay checks use a small handmade mask instead of a
 * drawn one, which keeps their arithmetic exact.
 */
#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "engine/brush_mask.h"
#include "platform/filters.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;

namespace brush_mask_test {
namespace {

BrushLayer::Stroke dot(double x, double y, double radius, bool erase = false) { return {{{x, y}}, radius, erase}; }
BrushLayer::Stroke line(Point a, Point b, double radius, bool erase = false) { return {{a, b}, radius, erase}; }

// With the default feather of 0 the edges are hard, so a probe can expect a plain 0 or 1.
BrushLayer layerOf(std::vector<BrushLayer::Stroke> strokes, double feather = 0) {
    BrushLayer b;
    b.strokes = std::move(strokes);
    b.feather = feather;
    return b;
}

// Reads red alone, which is enough for a mask because it is grey.
float at(const Image& m, int x, int y) { return m.pixel(x, y)[0]; }

}  // namespace

TEST(BrushMask, WithoutStrokesTheMaskIsBlackAtThePhotosSize) {
    const Image m = brushMask(layerOf({}, 100), {300, 200}, nullptr);
    ASSERT_EQ(m.extent(), (Extent{300, 200}));
    for (auto [x, y] : {std::pair{0, 0}, {150, 100}, {299, 199}}) EXPECT_EQ(m.pixel(x, y), (Rgba{0, 0, 0, 1}));
}

TEST(BrushMask, ADotIsDrawnOnAReducedCanvasAndScaledUp) {
    // 2000 × 1500 draws on a 1024 × 768 canvas; radius 0.1 of the long side is 102.4 canvas
    // pixels, 200 photo pixels.
    const Image m = brushMask(layerOf({dot(0.5, 0.5, 0.1)}), {2000, 1500}, nullptr);
    ASSERT_EQ(m.extent(), (Extent{2000, 1500}));
    // The probes stay about ten pixels clear of the edge at 200, since scaling the canvas up
    // softens the edge itself. On the diagonal, 135 × √2 is about 191, inside the dot, and 148 ×
    // √2 is about 209, outside it, though a square would cover both.
    EXPECT_NEAR(at(m, 1000, 750), 1, 1e-6);
    EXPECT_NEAR(at(m, 1000 + 190, 750), 1, 1e-6);
    EXPECT_NEAR(at(m, 1000, 750 - 190), 1, 1e-6);
    EXPECT_NEAR(at(m, 1000 + 210, 750), 0, 1e-6);
    EXPECT_NEAR(at(m, 1000 + 135, 750 + 135), 1, 1e-6);  // round, not square
    EXPECT_NEAR(at(m, 1000 + 148, 750 + 148), 0, 1e-6);
}

TEST(BrushMask, StrokesPaintEraseAndPaintAgainInOrder) {
    const Extent size{400, 200};
    // On a long side of 400 the radius is 20 pixels and the line runs from x = 40 to x = 360 on
    // row 100. Row 60 is thus 40 pixels off the line, and x = 22 is 18 pixels before its start,
    // within the cap.
    const auto across = line({0.1, 0.5}, {0.9, 0.5}, 0.05);
    const Image painted = brushMask(layerOf({across}), size, nullptr);
    EXPECT_NEAR(at(painted, 200, 100), 1, 1e-6);
    EXPECT_NEAR(at(painted, 60, 100), 1, 1e-6);
    EXPECT_NEAR(at(painted, 200, 60), 0, 1e-6);
    EXPECT_NEAR(at(painted, 22, 100), 1, 1e-6);  // round cap beyond the end point
    const Image erased = brushMask(layerOf({across, dot(0.5, 0.5, 0.05, true)}), size, nullptr);
    EXPECT_NEAR(at(erased, 200, 100), 0, 1e-6);
    EXPECT_NEAR(at(erased, 60, 100), 1, 1e-6);
    // Order decides the result: the last dot is 0.02 × 400 = 8 pixels in radius and paints over
    // the erased 20. The probe 14 pixels down lies between the two.
    const Image again = brushMask(layerOf({across, dot(0.5, 0.5, 0.05, true), dot(0.5, 0.5, 0.02)}), size, nullptr);
    EXPECT_NEAR(at(again, 200, 100), 1, 1e-6);
    EXPECT_NEAR(at(again, 200, 100 + 14), 0, 1e-6);  // erased ring around the new dot
    // A stroke without points draws nothing.
    const Image none = brushMask(layerOf({BrushLayer::Stroke{{}, 0.3, false}}), size, nullptr);
    EXPECT_NEAR(at(none, 200, 100), 0, 1e-6);
}

TEST(BrushMask, FeatherBlursByTheLargestRadius) {
    // 1000 × 500 needs no scaling. A band 100 pixels tall (rows 200…300) across the frame and
    // a small dot far from it: σ = largest radius × long side × feather / 100 × 0.6, so the
    // band's edge falls through a half and one σ beyond it keeps about 16 %.
    struct Case {
        double feather;
        double sigma;
    };
    // The band's radius is 0.05 × 1000 = 50, so feather 50 gives 50 × 0.5 × 0.6 = 15. Taking the
    // small dot's radius of 10 instead would give 3 and miss the expected values.
    for (const Case c : {Case{50, 15}, Case{100, 30}}) {
        const BrushLayer b = layerOf({line({0, 0.5}, {1, 0.5}, 0.05), dot(0.1, 0.1, 0.01)}, c.feather);
        const Image m = brushMask(b, {1000, 500}, nullptr);
        // Pixel centres sit half a pixel in from their row's edge: row 200 is 0.5 inside the band,
        // giving about 0.513 for σ = 15. Row 185 is 14.5 outside it, giving about 0.167.
        const double edge = 0.5 + std::erf(0.5 / c.sigma / std::sqrt(2)) / 2;
        const double beyond = 0.5 - std::erf((c.sigma - 0.5) / c.sigma / std::sqrt(2)) / 2;
        EXPECT_NEAR(at(m, 500, 200), edge, 0.02) << c.feather;
        EXPECT_NEAR(at(m, 500, 200 - int(c.sigma)), beyond, 0.02) << c.feather;
        // The middle row has 50 pixels of band on both sides; at σ = 30 the blur still reaches
        // past them and leaves about 0.90, not 1.
        EXPECT_NEAR(at(m, 500, 250), std::erf(50 / c.sigma / std::sqrt(2)), 0.02) << c.feather;
    }
    // A feather whose σ is 0.3 or less draws a hard edge.
    const Image hard = brushMask(layerOf({dot(0.5, 0.5, 0.05)}, 1), {1000, 500}, nullptr);
    EXPECT_NEAR(at(hard, 545, 250), 1, 1e-6);
    EXPECT_NEAR(at(hard, 555, 250), 0, 1e-6);
}

TEST(BrushMask, TheCacheKeepsOneMaskForTheSameStrokesFeatherAndSize) {
    BrushCache cache;
    BrushLayer b = layerOf({dot(0.3, 0.3, 0.1)}, 40);
    // Equal data() pointers mean the cached pixels were shared, not drawn again. Holding this
    // image keeps its buffer alive, so a newly drawn mask cannot land on the same address and pass
    // for it.
    const Image first = brushMask(b, {320, 240}, &cache);
    b.exposure = 30;
    b.saturation = -20;
    b.warmth = 10;
    EXPECT_EQ(brushMask(b, {320, 240}, &cache).data(), first.data()) << "adjustment sliders reuse the mask";
    EXPECT_NE(brushMask(b, {321, 240}, &cache).data(), first.data()) << "another size draws again";
    const Image other = brushMask(b, {320, 240}, &cache);
    EXPECT_NE(other.data(), first.data()) << "one entry only: the other size replaced it";
    b.feather = 41;
    EXPECT_NE(brushMask(b, {320, 240}, &cache).data(), other.data());
    b.strokes[0].erase = true;
    // The call above left an entry for feather 41, so the flag is the only difference that can
    // cause this miss.
    EXPECT_FALSE(cache.find(b, {320, 240})) << "erase is part of the stroke";
}

TEST(BrushMask, TheBrushAdjustsThePictureOnlyUnderItsMask) {
    EditSettings s;
    // brushActive needs both strokes and an adjustment; the steps below supply one without the
    // other in turn.
    s.brush = layerOf({dot(0.5, 0.5, 0.1)});
    EXPECT_FALSE(brushActive(s)) << "strokes without an adjustment";
    s.brush.exposure = 50;
    EXPECT_TRUE(brushActive(s));
    s.brush.strokes.clear();
    EXPECT_FALSE(brushActive(s)) << "an adjustment without strokes";

    // Left half under the mask, right half outside.
    std::vector<float> mpx(8 * 2 * 4);
    // i counts pixels across two rows of eight, so i % 8 is the column and columns 0 to 3 are
    // white in both rows.
    for (int i = 0; i < 16; ++i) {
        const float v = (i % 8) < 4 ? 1.0f : 0.0f;
        mpx[4 * i] = mpx[4 * i + 1] = mpx[4 * i + 2] = v;
        mpx[4 * i + 3] = 1;
    }
    const Image mask = Image::fromPixels({8, 2}, std::move(mpx));
    const Image grey = Image::constant({8, 2}, 0.2f, 0.3f, 0.4f, 1);
    BrushLayer b;
    b.exposure = 50;
    const Image brighter = brushLight(grey, b, mask);
    EXPECT_NEAR(brighter.pixel(1, 0)[0], 0.4, 1e-6);  // 2^(50 / 100 × 2) = 2
    EXPECT_NEAR(brighter.pixel(1, 0)[2], 0.8, 1e-6);
    // Outside the mask the pixel must be unchanged to the bit, hence no tolerance.
    EXPECT_EQ(brighter.pixel(6, 1), grey.pixel(6, 1));
    // A fresh layer drops the exposure set before, so that warmth acts alone; the saturation check
    // resets it likewise.
    b = BrushLayer{};
    b.warmth = 40;
    // A warmth of 40 is held to the gains for 24, not 40; the slider is scaled before it reaches
    // the white balance.
    const Vec3 g = CS::whiteBalanceGains(5500, 24, 0);
    const Rgba warm = brushLight(grey, b, mask).pixel(0, 0);
    EXPECT_NEAR(warm[0], 0.2 * g[0], 1e-6);
    EXPECT_NEAR(warm[2], 0.4 * g[2], 1e-6);
    b = BrushLayer{};
    b.saturation = -100;
    const Rgba mono = brushLight(grey, b, mask).pixel(0, 0);
    EXPECT_NEAR(mono[0], mono[2], 1e-6);
    // At -100 the three channels meet at the weighted sum 0.0425 + 0.21462 + 0.02884 = 0.28596,
    // not at their plain mean of 0.3.
    EXPECT_NEAR(mono[0], 0.2125 * 0.2 + 0.7154 * 0.3 + 0.0721 * 0.4, 1e-6);

    const Rgba shown = brushOverlaid(grey, mask).pixel(0, 0);
    // Under the mask the overlay moves the colour 38 % of the way to a tint with red 1 and green
    // 0.12: red goes from 0.2 to 0.504, green from 0.3 to 0.2316.
    EXPECT_NEAR(shown[0], 0.2 + (1 - 0.2) * 0.38, 1e-6);
    EXPECT_NEAR(shown[1], 0.3 + (0.12 - 0.3) * 0.38, 1e-6);
    EXPECT_EQ(brushOverlaid(grey, mask).pixel(7, 0), grey.pixel(7, 0));
}
}  // namespace brush_mask_test
