#include "engine/film_light.h"

#include "edit/edit_settings.h"
#include "engine/film_sampling.h"
#include "engine/stage_context.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace k58;

namespace film_light_test {
namespace {

Image flat(Extent e, float v) { return Image::constant(e, v, v, v, 1); }

// A black picture with a bright square at its centre.
Image spot(Extent e, int half, float v) {
    std::vector<float> px(e.pixelCount() * 4, 0.0f);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
            const bool in = std::abs(x - e.width / 2) < half && std::abs(y - e.height / 2) < half;
            p[0] = p[1] = p[2] = in ? v : 0.0f;
            p[3] = 1;
        }
    return Image::fromPixels(e, std::move(px));
}

double channelSum(const Image& img, int c) {
    const std::vector<float> px = img.readBack();
    double s = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) s += px[i + std::size_t(c)];
    return s;
}

double smooth(double lo, double hi, double x) {
    const double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The glow weights of the three planes summed per channel, for falloff 0.5, no backing off.
struct GlowSums {
    double r, g, b;
};
GlowSums glowSums(double amount, double hue) {
    const double Ft = 0.45, Fm = 0.4, Fw = 0.3;
    const double G = (1.5 - 1.15 * hue) * amount, B = (1.6 - 1.3 * hue) * amount;
    return {(Ft + Fm + Fw) * amount, Ft / 0.45 * G * 0.13 + Fm / 0.4 * G * 0.075 + Fw / 0.3 * G * 0.03,
            Ft / 0.45 * B * 0.05 + Fm / 0.4 * B * 0.015};
}

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(FilmLightAtEachWidth);

TEST_P(FilmLightAtEachWidth, BlockMeansAreTheDoubleSumsOfEachBlockRowByRow) {
    // Noise, so that every sum rounds; one and four channels, widths that leave whole blocks
    // past a multiple of four, eight or sixteen and a block cut by the edge, and blocks cut at
    // the bottom. Each row in a buffer of its own, so a read past a row's end is caught.
    struct Case {
        int width, height, channels, factor;
    };
    for (const Case& c : {Case{1600, 7, 1, 3}, Case{29, 10, 1, 3}, Case{14, 5, 1, 9}, Case{47, 12, 1, 2},
                          Case{77, 9, 1, 4}, Case{203, 20, 4, 9}, Case{10, 3, 4, 3},
                          // Blocks of five to sixteen pixels, four whole blocks at a time and more.
                          Case{1009, 23, 1, 10}, Case{131, 8, 1, 7}, Case{250, 17, 1, 16}, Case{61, 6, 1, 5},
                          // Single pixels, longer blocks, whole blocks to a row's very end, an odd
                          // number of four-channel blocks and one block cut short.
                          Case{45, 3, 1, 1}, Case{40, 2, 1, 2}, Case{64, 5, 1, 4}, Case{600, 19, 1, 17},
                          Case{1100, 4, 1, 33}, Case{37, 5, 4, 2}, Case{36, 7, 4, 4}, Case{5, 4, 4, 7}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.channels << " channels, blocks of "
                                        << c.factor);
        const std::size_t rowFloats = std::size_t(c.width) * std::size_t(c.channels);
        std::vector<float> px(rowFloats * std::size_t(c.height));
        std::uint32_t seed = 99;
        for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 20) - 3.0f;
        const int bw = (c.width + c.factor - 1) / c.factor, bh = (c.height + c.factor - 1) / c.factor;
        std::vector<float> expected(std::size_t(bw) * std::size_t(bh) * std::size_t(c.channels));
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx)
                for (int k = 0; k < c.channels; ++k) {
                    double sum = 0;
                    int n = 0;
                    for (int y = by * c.factor; y < std::min(c.height, (by + 1) * c.factor); ++y)
                        for (int x = bx * c.factor; x < std::min(c.width, (bx + 1) * c.factor); ++x, ++n)
                            sum += px[std::size_t(y) * rowFloats + std::size_t(x) * std::size_t(c.channels) + std::size_t(k)];
                    expected[(std::size_t(by) * std::size_t(bw) + std::size_t(bx)) * std::size_t(c.channels) + std::size_t(k)] =
                        float(sum / n);
                }
        std::vector<float> means(expected.size(), -1.0f);
        std::vector<std::vector<float>> rows(std::size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            rows[std::size_t(y)].assign(px.begin() + std::ptrdiff_t(std::size_t(y) * rowFloats),
                                        px.begin() + std::ptrdiff_t(std::size_t(y + 1) * rowFloats));
        film::blockMeansOfRows(
            c.width, c.height, c.channels, c.factor, 0,
            [&](int y, float*) -> const float* { return rows[std::size_t(y)].data(); }, means.data(),
            std::size_t(bw) * std::size_t(c.channels));
        EXPECT_EQ(means, expected);
    }
}

TEST(FilmLight, HalationThresholdFollowsTheRange) {
    struct Case {
        double range;
        bool noBacking;
        double expected;
    };
    const Case cases[] = {
        {1, false, std::exp2(-0.8) * 0.55},        // ≈ 0.316
        {0, false, std::exp2(0.8) * 0.55},         // ≈ 0.958
        {-0.5, false, std::exp2(0.8) * 0.55},      // below 0 counts as 0
        {0.5, false, 0.55},
        {0.5, true, 0.55 * 0.6},
        {3, false, std::exp2(-0.8) * 0.55},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(halationThreshold(c.range, c.noBacking), c.expected, 1e-12) << "range " << c.range;
    EXPECT_NEAR(halationThreshold(1, false), 0.316, 0.001);
    EXPECT_NEAR(halationThreshold(0, false), 0.958, 0.001);
}

TEST(FilmLight, HalationAddsNothingBelowTheKnee) {
    // Range 0.5: t = 0.55, knee = 0.25, so luma below 0.3 gives no glow, near-white boost or not.
    const Image img = flat({48, 32}, 0.29f);
    const Image out = halation(img, nullptr, 1, 0.4, 0.3, 0.5, 0.5, false, 1, 1, nullptr);
    EXPECT_EQ(out.readBack(), img.readBack());
}

TEST(FilmLight, HalationOfAFlatSceneAddsTheWeightedGlowWhereThereIsRoom) {
    // A flat scene blurs to itself, so each channel gains source × (sum of its weights),
    // scaled by (1 − a)² of the picture it lands on.
    struct Case {
        float scene, picture;
        double amount, hue;
        bool protect;
    };
    const Case cases[] = {
        {0.9f, 0.2f, 0.5, 0.0, false},
        {1.5f, 0.5f, 1.0, 1.0, false},  // clipped light halates more (near-white boost)
        {1.5f, 0.5f, 1.0, 0.3, true},   // a full protection mask keeps a tenth
        {0.9f, 1.2f, 0.8, 0.5, false},  // no room above 1: nothing added
    };
    const Extent e{40, 30};
    for (const Case& c : cases) {
        const Image scene = flat(e, c.scene), picture = flat(e, c.picture), mask = flat(e, 1);
        const Image out = halation(picture, &scene, c.amount, 0.4, c.hue, 0.5, 0.5, false, 1, 1, c.protect ? &mask : nullptr);
        const double t = 0.55, knee = 0.25 / 0.55 * 0.55;
        const double y = c.scene, over = y - t + knee;
        double v = std::min(std::max(over * over / (4 * knee + 0.00001), y - t), 6.0);
        v *= 1 + 1.5 * smooth(0.97, 1.0, c.scene) + 2.5 * smooth(1.0, 1.8, c.scene);
        if (c.protect) v *= 0.1;
        const GlowSums w = glowSums(c.amount, c.hue);
        const double room = std::pow(1 - std::clamp(double(c.picture), 0.0, 1.0), 2);
        const auto px = out.pixel(20, 15);
        EXPECT_NEAR(px[0], c.picture + v * w.r * room, 1e-4) << c.scene << " on " << c.picture;
        EXPECT_NEAR(px[1], c.picture + v * w.g * room, 1e-4);
        EXPECT_NEAR(px[2], c.picture + v * w.b * room, 1e-4);
        EXPECT_EQ(px[3], 1.0f);
    }
}

TEST(FilmLight, HalationGlowWorkedOutAheadOutlivesItsSceneAndFitsOnlyItsOwnFrame) {
    // The render works the glow out as tone begins and drops the scene; adding the glow later
    // must give what halation gives with the scene at hand, for exact and reduced blurs.
    for (const double unit : {0.2, 2.5}) {
        const Extent e{400, 300};
        const Image picture = flat(e, 0.3f);
        const Image scene = spot(e, 20, 2.0f);
        const auto expected = halation(picture, &scene, 1, 0.4, 0.2, 0.5, 0.5, false, 1, unit, nullptr).readBack();
        const auto glow = halationGlow(spot(e, 20, 2.0f), 1, 0.4, 0.2, 0.5, 0.5, false, 1, unit, nullptr);
        ASSERT_TRUE(glow) << unit;
        EXPECT_EQ(withHalation(picture, glow.get()).readBack(), expected) << unit;
        EXPECT_NE(expected, picture.readBack()) << unit;
        // A picture of another frame, or no glow at all, comes back as it is.
        const Image other = flat({200, 300}, 0.3f);
        EXPECT_EQ(withHalation(other, glow.get()).readBack(), other.readBack()) << unit;
        EXPECT_EQ(withHalation(picture, nullptr).readBack(), picture.readBack());
    }
    EXPECT_FALSE(halationGlow(Image(), 1, 0.4, 0, 0.5, 0.5, false, 1, 1, nullptr));
    EXPECT_FALSE(halationGlow(flat({8, 8}, 1), 1, 0.4, 0, 0.5, 0.5, false, 1, std::nan(""), nullptr));
}

// A live frame's glow is kept for the next frame: served again only for the very pixels (the
// same held buffer with nothing pending) with every setting it is made from to the bit. Each
// input changed in turn must give a glow of its own, the same as one made anew; a kept glow
// gives the same pixels as a new one.
TEST(FilmLight, ALiveGlowIsKeptOnlyForItsOwnPixelsAndSettings) {
    struct Inputs {
        Image scene;
        EditSettings edit;
        double unit = 2.5;
        bool interactive = true;
        const Image* mask = nullptr;
    };
    const Extent e{400, 300};
    const Image picture = flat(e, 0.2f);
    const Image scene = spot(e, 24, 2.0f), brighter = spot(e, 24, 3.0f);
    const Image leftMask = flat({e.width / 2, e.height}, 1), wholeMask = flat(e, 1);
    Inputs base{scene};
    base.edit.halation = 60;
    base.edit.halationSize = 40;
    base.edit.halationHue = 20;
    base.edit.halationRange = 50;
    base.edit.halationFalloff = 50;
    base.edit.halationProtect = true;
    base.mask = &leftMask;
    auto context = [](const Inputs& in, HalationGlowCache* cache) {
        StageContext c;
        c.working = c.source = c.uncropped = in.scene.extent();
        c.unit = in.unit;
        c.interactive = in.interactive;
        c.halationGlows = cache;
        return c;
    };
    auto glowOf = [&](const Inputs& in, HalationGlowCache* cache) {
        return halationGlowStage(in.scene, in.edit, context(in, cache), in.mask);
    };
    auto added = [&](const std::shared_ptr<const HalationGlow>& glow) {
        return withHalation(picture, glow.get()).readBack();
    };
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
    };
    const std::vector<Case> cases{
        {"other pixels", [&](Inputs& in) { in.scene = brighter; }},
        {"work pending on the same pixels",
         [](Inputs& in) {
             in.scene = in.scene.applied([](float* px, std::size_t n) {
                 for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.5f;
             });
         }},
        {"amount", [](Inputs& in) { in.edit.halation = 61; }},
        {"size", [](Inputs& in) { in.edit.halationSize = 70; }},
        {"hue", [](Inputs& in) { in.edit.halationHue = 80; }},
        {"range", [](Inputs& in) { in.edit.halationRange = 90; }},
        {"falloff", [](Inputs& in) { in.edit.halationFalloff = 90; }},
        {"no backing", [](Inputs& in) { in.edit.halationNoBacking = true; }},
        {"format", [](Inputs& in) { in.edit.format = FilmFormat::f120; }},
        {"unit", [](Inputs& in) { in.unit = 1.5; }},
        {"protection off", [](Inputs& in) { in.edit.halationProtect = false; }},
        {"another mask", [&](Inputs& in) { in.mask = &wholeMask; }},
        {"a settled frame", [](Inputs& in) { in.interactive = false; }},
    };
    for (const Case& c : cases) {
        HalationGlowCache cache;
        const auto kept = glowOf(base, &cache);
        ASSERT_TRUE(kept) << c.name;
        const auto keptPixels = added(kept);
        // The same frame again is served the kept glow, which adds what a new one adds.
        EXPECT_EQ(glowOf(base, &cache).get(), kept.get()) << c.name;
        EXPECT_EQ(keptPixels, added(glowOf(base, nullptr))) << c.name;
        Inputs changed = base;
        c.change(changed);
        const auto glow = glowOf(changed, &cache);
        ASSERT_TRUE(glow) << c.name;
        EXPECT_NE(glow.get(), kept.get()) << c.name;
        const auto pixels = added(glow);
        EXPECT_EQ(pixels, added(glowOf(changed, nullptr))) << c.name;
        EXPECT_NE(pixels, keptPixels) << c.name;
    }
    // A scene the render alone holds is not kept: its buffer may be written next.
    HalationGlowCache cache;
    Inputs own = base;
    own.scene = spot(e, 24, 2.0f);
    const auto first = glowOf(own, &cache);
    EXPECT_NE(glowOf(own, &cache).get(), first.get());
    // Nor is anything kept once the drag ends.
    const auto kept = glowOf(base, &cache);
    cache.clear();
    EXPECT_NE(glowOf(base, &cache).get(), kept.get());
}

// A frame, live or settled, flattens a scene with work pending once, for the glow and the
// stages after it: the same pixels, the same glow. A flat scene is left as it is.
TEST(FilmLight, ALiveFrameFlattensAPendingSceneOnceForItsGlow) {
    const Extent e{300, 200};
    const Image picture = flat(e, 0.2f);
    const Image pending = spot(e, 20, 1.6f).applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.25f;
    });
    const Image mask = flat({e.width / 2, e.height}, 1);
    EditSettings edit;
    edit.halation = 70;
    edit.halationSize = 30;
    edit.halationProtect = true;
    struct Case {
        const char* name;
        const Image* scene;
        bool interactive, cached, flattened;
    };
    const Image flatScene = pending.flattened();
    const std::vector<Case> cases{
        {"live, pending", &pending, true, false, true},
        {"live, pending, a glow cache", &pending, true, true, true},
        {"settled, pending", &pending, false, true, true},
        {"live, flat", &flatScene, true, true, false},
    };
    for (const Case& c : cases) {
        HalationGlowCache cache;
        StageContext ctx;
        ctx.working = ctx.source = ctx.uncropped = e;
        ctx.unit = 2.0;
        ctx.interactive = c.interactive;
        ctx.halationGlows = c.cached ? &cache : nullptr;
        Image scene = *c.scene;
        const auto glow = halationGlowOfScene(scene, edit, ctx, &mask);
        ASSERT_TRUE(glow) << c.name;
        EXPECT_EQ(scene.hasPendingKernels(), !c.flattened && c.scene->hasPendingKernels()) << c.name;
        EXPECT_EQ(scene.readBack(), c.scene->readBack()) << c.name;
        StageContext uncached = ctx;
        uncached.halationGlows = nullptr;
        EXPECT_EQ(withHalation(picture, glow.get()).readBack(),
                  withHalation(picture, halationGlowStage(*c.scene, edit, uncached, &mask).get()).readBack())
            << c.name;
        // A pending scene's glow is not kept: the next frame's chain is a new one.
        if (c.cached && c.interactive && c.flattened) {
            Image next = *c.scene;
            EXPECT_NE(halationGlowOfScene(next, edit, ctx, &mask).get(), glow.get()) << c.name;
            EXPECT_FALSE(next.hasPendingKernels()) << c.name;
        }
    }
}

// A glow of a pending scene, live or settled, whichever way its tight plane is made (exact at
// full size, its light made as the scene is flattened; from the light's half means made so; or
// reduced further), is the glow of the flattened scene, on odd extents too (a last row and
// column alone), with the protection mask read row by row.
TEST(FilmLight, AGlowMadeAsItsSceneIsFlattenedIsTheGlowOfTheFlatScene) {
    struct Case {
        const char* name;
        Extent e;
        double unit;
        bool interactive;
    };
    const std::vector<Case> cases{
        {"live, a tight plane exact at full size", {161, 97}, 0.3, true},
        {"live, half means, even extent", {300, 200}, 2.0, true},
        {"live, half means, odd extent", {301, 203}, 2.0, true},
        {"live, half means, one row", {51, 1}, 2.0, true},
        {"live, a tight plane reduced further", {640, 427}, 6.0, true},
        {"settled, exact at full size, odd extent", {301, 203}, 2.0, false},
        {"settled, exact at full size, one row", {51, 1}, 0.3, false},
        {"settled, exact at full size, a band of rows alone at the end", {97, 7}, 2.0, false},
        {"settled, a tight plane reduced", {640, 427}, 6.0, false},
    };
    EditSettings edit;
    edit.halation = 70;
    edit.halationSize = 30;
    edit.halationProtect = true;
    for (const Case& c : cases) {
        const Image picture = flat(c.e, 0.2f);
        const Image pending = spot(c.e, std::max(c.e.height / 6, 1), 1.6f).applied([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.25f;
        });
        const Image mask = flat({c.e.width / 2 + 1, c.e.height}, 0.7f);
        StageContext ctx;
        ctx.working = ctx.source = ctx.uncropped = c.e;
        ctx.unit = c.unit;
        ctx.interactive = c.interactive;
        Image scene = pending;
        const auto glow = halationGlowOfScene(scene, edit, ctx, &mask);
        ASSERT_TRUE(glow) << c.name;
        EXPECT_FALSE(scene.hasPendingKernels()) << c.name;
        EXPECT_EQ(scene.readBack(), pending.readBack()) << c.name;
        const Image flatScene = pending.flattened();
        EXPECT_EQ(withHalation(picture, glow.get()).readBack(),
                  withHalation(picture, halationGlowStage(flatScene, edit, ctx, &mask).get()).readBack())
            << c.name;
    }
}

// A live glow holds nothing of its scene: the scene's buffer is the render's alone, and
// written over at once (as tone may write in it) it leaves the glow that of the scene as it was.
TEST(FilmLight, ALiveGlowLeavesItsSceneFreeToBeWrittenOver) {
    for (const double unit : {0.3, 2.0, 6.0}) {
        const Extent e{640, 427};
        EditSettings edit;
        edit.halation = 70;
        edit.halationSize = 30;
        StageContext ctx;
        ctx.working = ctx.source = ctx.uncropped = e;
        ctx.unit = unit;
        ctx.interactive = true;
        const Image pending = spot(e, 60, 1.6f).applied([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.25f;
        });
        Image scene = pending;
        const auto glow = halationGlowOfScene(scene, edit, ctx, nullptr);
        ASSERT_TRUE(glow) << unit;
        ASSERT_TRUE(scene.ownsBuffer()) << unit;
        std::fill_n(scene.mutableData(), e.pixelCount() * 4, 7.0f);
        const Image picture = flat(e, 0.2f);
        EXPECT_EQ(withHalation(picture, glow.get()).readBack(),
                  withHalation(picture, halationGlowStage(pending.flattened(), edit, ctx, nullptr).get()).readBack())
            << unit;
    }
}

TEST(FilmLight, HalationReadsAPendingSceneRowByRowAndProtectsOnlyInsideASmallerMask) {
    // The light is made from the scene's rows with its pending work run a row at a time, for
    // exact and reduced blurs alike; a mask over the left half protects only there.
    for (const double unit : {0.2, 2.5}) {
        const Extent e{400, 300};
        const Image picture = flat(e, 0.1f);
        const Image pending = spot(e, 30, 1.5f).applied([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.25f;
        });
        const Image flattened = pending.flattened();
        const Image mask = flat({e.width / 2, e.height}, 1);
        const Image out = halation(picture, &pending, 1, 0.4, 0.2, 0.5, 0.5, false, 1, unit, &mask);
        EXPECT_EQ(out.readBack(), halation(picture, &flattened, 1, 0.4, 0.2, 0.5, 0.5, false, 1, unit, &mask).readBack())
            << unit;
        const int dx = 40, y = e.height / 2;
        const float left = out.pixel(e.width / 2 - dx, y)[0] - 0.1f, right = out.pixel(e.width / 2 + dx - 1, y)[0] - 0.1f;
        EXPECT_GT(right, 0.0f) << unit;
        EXPECT_LT(left, right * 0.9f) << unit;
    }
}

TEST(FilmLight, HalationOfAMirroredPictureIsItsGlowMirrored) {
    // Light and picture change from pixel to pixel, so each pixel must take its own glow from
    // its own place in the planes; with exact blurs the glow of a picture mirrored left to
    // right is its glow mirrored (up to the blur's order of sums). Widths with and without a
    // part of four pixels left over at the end of a row.
    auto picture = [](Extent e, bool mirrored, float base, float span) {
        std::vector<float> px(e.pixelCount() * 4);
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x) {
                const int at = mirrored ? e.width - 1 - x : x;
                float* p = &px[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
                const float v = base + span * float((at * 7 + y * 3) % 11) / 10;
                p[0] = v, p[1] = v * 0.8f, p[2] = v * 0.6f, p[3] = 1;
            }
        return Image::fromPixels(e, std::move(px));
    };
    for (const int width : {44, 45, 47}) {
        const Extent e{width, 12};
        const Image scene = picture(e, false, 0.3f, 1.5f), mirroredScene = picture(e, true, 0.3f, 1.5f);
        const Image on = picture(e, false, 0.05f, 0.9f), mirroredOn = picture(e, true, 0.05f, 0.9f);
        const Image out = halation(on, &scene, 1, 0.4, 0.2, 0.5, 0.5, false, 1, 0.2, nullptr);
        const Image mirrored = halation(mirroredOn, &mirroredScene, 1, 0.4, 0.2, 0.5, 0.5, false, 1, 0.2, nullptr);
        // Read back whole, so the glow goes on along whole rows as a render puts it on.
        const std::vector<float> a = out.readBack(), b = mirrored.readBack(), in = on.readBack();
        bool glowed = false;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x) {
                const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                const std::size_t j = (std::size_t(y) * std::size_t(width) + std::size_t(width - 1 - x)) * 4;
                for (std::size_t c = 0; c < 4; ++c)
                    ASSERT_NEAR(a[i + c], b[j + c], 1e-5) << "width " << width << " x " << x << " y " << y;
                glowed = glowed || a[i] > in[i] + 1e-3f;
            }
        EXPECT_TRUE(glowed) << width;
    }
}

TEST(FilmLight, HalationGlowsOrangeAroundLightAndKeepsItsEnergyOnLargePictures) {
    // On black the picture has all the room, so the added light sums to the source's sum
    // times the weights: true of the exact blurs of a preview and of the reduced blurs of a
    // large export alike.
    struct Case {
        Extent extent;
        double unit;
    };
    // The largest reads its tight plane back pixel by pixel, its stretched rows too large to keep.
    for (const Case& c : {Case{{320, 240}, 0.2}, Case{{1600, 1200}, 2.5}, Case{{4000, 3000}, 2.5}}) {
        const int half = int(12 * c.unit) + 2;
        const Image light = spot(c.extent, half, 2.0f);
        const Image black = flat(c.extent, 0);
        const Image out = halation(black, &light, 1, 0.4, 0, 0.5, 0.5, false, 1, c.unit, nullptr);
        const double lo = 2.0;  // min channel of the spot: full near-white boost
        const double y = 2.0, over = y - 0.55 + 0.25;
        double v = std::min(std::max(over * over / (1 + 0.00001), y - 0.55), 6.0);
        v *= 1 + 1.5 * smooth(0.97, 1.0, lo) + 2.5 * smooth(1.0, 1.8, lo);
        const double source = v * double(2 * half - 1) * double(2 * half - 1);
        const GlowSums w = glowSums(1, 0);
        // The widest plane reaches past the frame's edges; most of it stays in.
        EXPECT_NEAR(channelSum(out, 0) / (source * w.r), 1.0, 0.1) << c.unit;
        EXPECT_NEAR(channelSum(out, 1) / (source * w.g), 1.0, 0.1) << c.unit;
        const auto centre = out.pixel(c.extent.width / 2, c.extent.height / 2);
        EXPECT_GT(centre[0], centre[1]);
        EXPECT_GT(centre[1], centre[2]);
        // Symmetric about the light.
        const int dx = half * 3;
        const float left = out.pixel(c.extent.width / 2 - dx, c.extent.height / 2)[0];
        const float right = out.pixel(c.extent.width / 2 + dx, c.extent.height / 2)[0];
        EXPECT_GT(left, 0.0f);
        EXPECT_NEAR(left / right, 1.0, 0.05) << c.unit;
        // A pixel read alone, in any order, gets the glow it gets along its whole row.
        const std::vector<float> whole = out.readBack();
        const int cx = c.extent.width / 2, cy = c.extent.height / 2;
        for (const auto& [x, y] : {std::pair{cx + dx, cy + 7}, std::pair{cx - dx, cy - 5}, std::pair{cx, cy + 6},
                                  std::pair{cx + 1, cy + 6}, std::pair{cx - 2 * dx, cy - 9}, std::pair{cx + 3, cy - 8}}) {
            const auto p = out.pixel(x, y);
            const float* w = &whole[(std::size_t(y) * std::size_t(c.extent.width) + std::size_t(x)) * 4];
            for (int k = 0; k < 4; ++k) EXPECT_EQ(p[std::size_t(k)], w[k]) << c.unit << " at " << x << "," << y;
        }
    }
}

TEST(FilmLight, BloomOfAPreviewIsItsSofteningPlusItsBlockMeansGlowStretchedBack) {
    // A light on black: its bright pass is itself, and black has all the room. The glow is the
    // blur of 9 × 9 block means stretched bilinearly back over the picture, pixel centres on
    // pixel centres, at every pixel (the light's edges and the picture's, where it varies most).
    const Extent e{200, 150};
    const Image light = spot(e, 12, 2.0f);
    const float amount = 0.5f, gain = amount * 0.7f, blend = amount * 0.35f;
    const int f = 9;
    const Image means = gaussianBlur(film::blockMeans(light, f), reducedBlurSigma(28, f), EdgeMode::clamp).flattened();
    const auto cols = film::bilinearTaps(0, e.width, 1.0 / f, means.width());
    const auto rows = film::bilinearTaps(0, e.height, 1.0 / f, means.height());
    const auto softened = unsharpMasked(light, 2.5, -blend).readBack();
    const auto out = bloom(Image::fromPixels(e, light.readBack()), amount, 1).readBack();
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const film::Tap ty = rows[std::size_t(y)], tx = cols[std::size_t(x)];
                auto at = [&](int row, int col) { return means.pixel(col, row)[std::size_t(c)]; };
                const float top = at(ty.lo, tx.lo) + (at(ty.lo, tx.hi) - at(ty.lo, tx.lo)) * tx.f;
                const float bottom = at(ty.hi, tx.lo) + (at(ty.hi, tx.hi) - at(ty.hi, tx.lo)) * tx.f;
                const float glow = top + (bottom - top) * ty.f;
                const std::size_t i = (std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4 + std::size_t(c);
                const float s = softened[i];
                const float expected = s + std::max(glow * gain, 0.0f) * (1 - std::clamp(s, 0.0f, 1.0f));
                ASSERT_NEAR(out[i], expected, 1e-5f) << x << "," << y << " channel " << c;
            }
}

TEST(FilmLight, BloomGlowsLightAboveAThirdAndSoftens) {
    struct Case {
        float value;
        double amount, unit;  // unit 3: the softening too is a reduced blur
    };
    // Flat pictures: the softening changes nothing, the glow of light above 0.3 is added
    // where there is room below 1.
    for (const Case& c : {Case{0.2f, 1, 0.1}, Case{0.8f, 0.5, 0.1}, Case{0.8f, 1, 0.1}, Case{1.5f, 1, 0.1},
                          Case{0.8f, 1, 3}}) {
        const Image out = bloom(flat({48, 36}, c.value), c.amount, c.unit);
        const double k = smooth(0.3, 1.0, c.value);
        const double glow = std::min(double(c.value), 4.0) * k * c.amount * 0.7;
        const double expected = c.value + glow * (1 - std::clamp(double(c.value), 0.0, 1.0));
        EXPECT_NEAR(out.pixel(24, 18)[0], expected, 1e-5) << c.value << " at " << c.amount << ", unit " << c.unit;
    }
    // Amount 0 leaves the picture as it is, without a pass over it.
    const Image img = spot({48, 36}, 6, 2);
    const Image same = bloom(img, 0, 1);
    EXPECT_EQ(same.pendingKernelCount(), img.pendingKernelCount());
    EXPECT_EQ(same.readBack(), img.readBack());
    // A bright spot spreads light into the dark around it.
    EXPECT_GT(bloom(img, 1, 0.2).pixel(24 + 10, 18)[0], 0.0f);
}

// A live frame's quicker glows reduce blurs the settled frame keeps exact; on a flat
// picture every reduction gives back the flat value, so both frames agree at every size:
// rows that end in part-blocks, pictures too small for a block, a pending picture.
TEST(FilmLight, QuickGlowsOfAFlatPictureAreTheSettledOnes) {
    struct Case {
        Extent extent;
        double unit;
        bool pending;
    };
    const ColourKernel dimmed = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= i % 4 == 3 ? 1.0f : 0.9f;
    };
    for (const Case& c : {Case{{1, 1}, 1, false}, Case{{3, 2}, 1, false}, Case{{7, 5}, 1.25, true},
                          Case{{33, 17}, 1, false}, Case{{161, 91}, 1.25, true}, Case{{160, 90}, 0.8, false},
                          Case{{97, 203}, 2, true}}) {
        const Image base = flat(c.extent, 1.6f);
        const Image picture = c.pending ? base.applied(dimmed) : base;
        const std::vector<float> settledBloom = bloom(picture, 0.4, c.unit).readBack();
        const std::vector<float> quickBloom = bloom(picture, 0.4, c.unit, true).readBack();
        const std::vector<float> settledHalo =
            halation(picture, &picture, 1, 0.4, 0.2, 0.5, 0.5, false, 1, c.unit, nullptr).readBack();
        const std::vector<float> quickHalo =
            halation(picture, &picture, 1, 0.4, 0.2, 0.5, 0.5, false, 1, c.unit, nullptr, true).readBack();
        ASSERT_EQ(quickBloom.size(), settledBloom.size());
        ASSERT_EQ(quickHalo.size(), settledHalo.size());
        for (std::size_t i = 0; i < quickBloom.size(); ++i) {
            ASSERT_NEAR(quickBloom[i], settledBloom[i], 1e-5) << c.extent.width << "×" << c.extent.height << " at " << i;
            ASSERT_NEAR(quickHalo[i], settledHalo[i], 1e-5) << c.extent.width << "×" << c.extent.height << " at " << i;
        }
    }
}

TEST(FilmLight, BloomOfAPictureHandedOverIsTheBloomOfOneKept) {
    // Handed over, the pending work, the bright pass's block means and the softening share
    // one pass over the picture's buffer; kept elsewhere, they take their own. Sizes whose
    // rows end in part-blocks and part-vectors, a glow reduced by blocks of 9 and 15 rows,
    // and a softening still exact or already reduced.
    struct Case {
        Extent extent;
        double unit;
    };
    const ColourKernel lifted = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; i += 4) px[i] *= 1.7f, px[i + 1] *= 1.2f;
    };
    for (const Case& c : {Case{{203, 151}, 1.0}, Case{{640, 97}, 1.0}, Case{{301, 260}, 1.7}, Case{{300, 200}, 4.0}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << " unit " << c.unit);
        std::vector<float> px(c.extent.pixelCount() * 4);
        std::uint32_t seed = 99;
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = i % 4 == 3 ? 1.0f : float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 23);
        const Image kept = Image::fromPixels(c.extent, px).applied(lifted);
        const auto expected = bloom(kept, 0.4, c.unit).readBack();
        Image own = Image::fromPixels(c.extent, px);
        const float* buffer = own.data();
        own = own.applied(lifted);
        const Image out = bloom(std::move(own), 0.4, c.unit).flattened();
        EXPECT_EQ(out.data(), buffer);
        EXPECT_EQ(out.readBack(), expected);
    }
}

TEST(FilmLight, HalationAndBloomAddLightToColourAndKeepAlpha) {
    // A picture whose alpha varies (premultiplied colour), glowing from a bright spot, with
    // exact and reduced blurs: the colour takes the light, alpha comes out as it went in.
    const Extent e{120, 90};
    std::vector<float> px(e.pixelCount() * 4);
    for (std::size_t i = 0; i < e.pixelCount(); ++i) {
        const float a = 0.25f + 0.75f * float(i % 7) / 6;
        const bool bright = (i % std::size_t(e.width)) / 10 == 6 && i / std::size_t(e.width) / 10 == 4;
        for (int c = 0; c < 3; ++c) px[i * 4 + std::size_t(c)] = (bright ? 2.0f : 0.1f) * a;
        px[i * 4 + 3] = a;
    }
    const Image picture = Image::fromPixels(e, px);
    for (const double unit : {0.2, 3.0}) {
        const Image outs[] = {halation(picture, &picture, 1, 0.4, 0.2, 0.5, 0.5, false, 1, unit, nullptr),
                              bloom(picture, 1, unit)};
        for (const Image& out : outs) {
            const std::vector<float> got = out.readBack();
            bool brighter = false;
            for (std::size_t i = 0; i < e.pixelCount(); ++i) {
                ASSERT_EQ(got[i * 4 + 3], px[i * 4 + 3]) << "pixel " << i << ", unit " << unit;
                brighter = brighter || got[i * 4] > px[i * 4] + 1e-4f;
            }
            EXPECT_TRUE(brighter) << unit;
        }
    }
}

TEST(FilmLight, EdgeEffectLiftsRealEdgesOnly) {
    // A step from 0.1 to 0.4: the bright side brightens and the dark side darkens next to
    // it; far from the edge, and on a flat picture, nothing moves.
    std::vector<float> px(96 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            float* p = &px[(std::size_t(y) * 96 + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = x < 48 ? 0.1f : 0.4f;
            p[3] = 1;
        }
    const Image step = Image::fromPixels({96, 32}, std::move(px));
    const Image out = edgeEffect(step, 1, 1, 1);
    EXPECT_GT(out.pixel(50, 16)[0], 0.4f);
    EXPECT_LT(out.pixel(45, 16)[0], 0.1f);
    EXPECT_NEAR(out.pixel(4, 16)[0], 0.1f, 1e-6);
    EXPECT_NEAR(out.pixel(92, 16)[0], 0.4f, 1e-6);
    for (float v : edgeEffect(flat({32, 32}, 0.3f), 1, 1, 1).readBack()) EXPECT_NEAR(v, v == 1.0f ? 1.0f : 0.3f, 1e-6);
    // Deep shadows (log luma below −5.55) are left alone.
    const Image deep = edgeEffect(spot({64, 64}, 8, 0.001f), 1, 1, 1);
    EXPECT_NEAR(deep.pixel(32, 32)[0], 0.001f, 1e-7);
    // The boost is 2^(a · 0.32) at most.
    EXPECT_LT(out.pixel(50, 16)[0], 0.4f * std::exp2(0.32f) + 1e-5f);
}

TEST(FilmLight, VignetteDarkensOutsideThreeTenthsOfTheDiagonal) {
    const Extent e{300, 200};
    const double diag = std::hypot(300.0, 200.0);
    struct Case {
        double amount;
        int x, y;
    };
    const Case cases[] = {{0.2, 0, 0}, {1, 0, 0}, {-0.5, 0, 0}, {1, 299, 100}, {3, 0, 0}, {1, 150, 100}, {1, 200, 130}};
    for (const Case& c : cases) {
        const Image out = filmVignette(flat(e, 0.5f), c.amount);
        const double d = std::hypot(c.x + 0.5 - 150, c.y + 0.5 - 100);
        const double g = std::max(1 - c.amount * smooth(0.3 * diag, 0.3 * diag * 2.3, d), 0.0);
        EXPECT_NEAR(out.pixel(c.x, c.y)[0], 0.5 * g, 1e-5) << c.amount << " at " << c.x << "," << c.y;
    }
    // Inside the radius the picture is untouched, bit for bit.
    EXPECT_EQ(filmVignette(flat(e, 0.37f), 1).pixel(150, 100)[0], 0.37f);
}

TEST_P(FilmLightAtEachWidth, VignetteIsThePixelByPixelGainToTheBit) {
    // Noise, so every product rounds; rows cut into spans, widths leaving remainders past
    // vectors of four and sixteen pixels, and circles down to a few pixels across.
    struct Case {
        Extent extent;
        double amount;
    };
    for (const Case& c : {Case{{301, 203}, 0.7}, Case{{1000, 37}, -0.5}, Case{{517, 900}, 3}, Case{{7, 5}, 1},
                          Case{{3, 2}, 0.4}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height);
        std::vector<float> px(c.extent.pixelCount() * 4);
        std::uint32_t seed = 99;
        for (float& v : px) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24);
        const auto out = filmVignette(Image::fromPixels(c.extent, px), c.amount).readBack();
        const double W = c.extent.width, H = c.extent.height;
        const float cx = float(W / 2), cy = float(H / 2), radius = float(0.3 * std::hypot(W, H));
        const float outer = radius * (1 + 2 * 0.65f), k = float(c.amount);
        std::vector<float> expected = px;
        for (int y = 0; y < c.extent.height; ++y)
            for (int x = 0; x < c.extent.width; ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d <= radius) continue;
                const float t = std::clamp((d - radius) / (outer - radius), 0.0f, 1.0f);
                const float g = std::max(1 - k * (t * t * (3 - 2 * t)), 0.0f);
                float* p = &expected[(std::size_t(y) * std::size_t(c.extent.width) + std::size_t(x)) * 4];
                p[0] *= g, p[1] *= g, p[2] *= g;
            }
        ASSERT_EQ(out, expected);
    }
}

TEST_P(FilmLightAtEachWidth, HalationIsThePlainFormsToTheBit) {
    // Noise lit above and below the knee (so some runs of pixels have no light at all), on a
    // picture with values past 1; widths leaving remainders past vectors of four, eight and
    // sixteen pixels; glows blurred exactly and reduced, settled and live.
    struct Case {
        Extent extent;
        double unit;
        bool quick;
    };
    for (const Case& c : {Case{{301, 203}, 1, false}, Case{{1013, 61}, 1, true}, Case{{1013, 61}, 0.3, false},
                          Case{{37, 29}, 0.2, true}, Case{{1600, 40}, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.extent.width << "x" << c.extent.height << ", unit " << c.unit
                                        << (c.quick ? ", live" : ""));
        std::vector<float> scene(c.extent.pixelCount() * 4), picture(scene.size());
        std::uint32_t seed = 7;
        const auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
        for (std::size_t i = 0; i < scene.size(); ++i) {
            const bool lit = (i / 4 / 40) % 3 == 0;  // runs of pixels lit, the others dark
            scene[i] = i % 4 == 3 ? 1 : next() * (lit ? 2.5f : 0.4f);
            picture[i] = i % 4 == 3 ? next() : next() * 1.2f;
        }
        const Image s = Image::fromPixels(c.extent, scene), p = Image::fromPixels(c.extent, picture);
        const auto halo = [&] { return halation(p, &s, 0.8, 0.5, 0.3, 0.6, 0.5, false, 1, c.unit, nullptr, c.quick).readBack(); };
        const std::vector<float> out = halo();
        ASSERT_NE(out, picture);
        ASSERT_EQ(out, test::atWidth(cpu::VectorWidth::scalar, halo));
    }
}

TEST(FilmLight, StagesAreOffForNeutralSettingsAndCostNothing) {
    const EditSettings neutral = EditSettings().bypassing(EditSettings::filmSections());
    EXPECT_FALSE(halationActive(neutral));
    EXPECT_FALSE(bloomActive(neutral));
    EXPECT_FALSE(edgeEffectActive(neutral));
    EXPECT_FALSE(filmVignetteActive(neutral));
    struct Case {
        double EditSettings::*field;
        bool (*active)(const EditSettings&);
    };
    for (const Case& c : {Case{&EditSettings::halation, halationActive}, Case{&EditSettings::bloom, bloomActive},
                          Case{&EditSettings::edgeEffect, edgeEffectActive}, Case{&EditSettings::vignette, filmVignetteActive}}) {
        EditSettings s = neutral;
        s.*c.field = 10;
        EXPECT_TRUE(c.active(s));
        s.*c.field = -10;  // a hand-edited recipe
        EXPECT_FALSE(c.active(s));
    }
    // Called anyway at zero, the cheap ones hand the picture back with nothing appended.
    const Image img = flat({16, 16}, 0.4f);
    EXPECT_EQ(filmVignette(img, 0).pendingKernelCount(), 0u);
    EXPECT_EQ(edgeEffect(img, 0, 1, 1).pendingKernelCount(), 0u);
    StageContext ctx;
    EditSettings s = neutral;
    s.vignette = 20;
    EXPECT_NE(filmVignetteStage(img, s, ctx).pixel(0, 0)[0], 0.4f);
}
}  // namespace film_light_test
