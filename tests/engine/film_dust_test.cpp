/*
 * Follows film dust from settings to pixels. The seed, frame, amounts and picture shape become a
 * key of whole numbers, the key settles a pattern, the pattern is drawn as a grey mask, and the
 * mask darkens or lightens the picture. As the key is all that a mask depends on, a small cache
 * can serve masks by key, and the stage tests look there to see which key was used.
 */
#include "engine/film_dust.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace k58;

namespace film_dust_test {
namespace {

// One seed serves both dust and scratches, and the amounts go in unclamped, so a test can hand
// over values that dustKey would never produce. The aspect is width over height in thousandths:
// 1500 is 3:2.
DustKey key(std::int64_t seed, std::int64_t dust, std::int64_t scratches, std::int64_t aspect = 1500) {
    return DustKey{seed, seed, dust, scratches, aspect};
}

}  // namespace

TEST(FilmDust, KeysFollowSeedFrameAmountsAndAspect) {
    struct Case {
        double seed;
        std::optional<int> frame;
        double dust, scratches;
        Extent extent;
        DustKey expected;
    };
    // Frame 25 moves the dust seed by 7919 × 25, but the scratch seed only by 25 / 12 = 2, to 413.
    // The division drops the fraction towards zero, so frame −11 adds 0. The seed loses its
    // fraction (411.9 gives 411) while amounts and aspect are rounded: 5.5 gives 6, and 2000 /
    // 3000 gives 667.
    const Case cases[] = {
        {411, std::nullopt, 30, 5, {3000, 2000}, {411, 411, 30, 5, 1500}},
        {411.9, std::nullopt, 30.4, 5.5, {2000, 3000}, {411, 411, 30, 6, 667}},
        {411, 1, 30, 5, {3000, 2000}, {411 + 7919, 411, 30, 5, 1500}},
        {411, 25, 30, 5, {3000, 2000}, {411 + 7919 * 25, 413, 30, 5, 1500}},
        {411, -11, 30, 5, {1000, 1000}, {411 - 7919 * 11, 411, 30, 5, 1000}},
        // A hand-edited recipe: amounts are clamped to 0…100 and a missing number counts as 0.
        {411, std::nullopt, -40, -1, {3000, 2000}, {411, 411, 0, 0, 1500}},
        {411, std::nullopt, 1e12, std::numeric_limits<double>::quiet_NaN(), {3000, 2000}, {411, 411, 100, 0, 1500}},
        {std::numeric_limits<double>::infinity(), std::nullopt, 10, 10, {3000, 2000}, {0, 0, 10, 10, 1500}},
    };
    for (const Case& c : cases) EXPECT_EQ(dustKey(c.seed, c.frame, c.dust, c.scratches, c.extent), c.expected) << c.seed;
    // Frames −11…11 share their scratches; 12k…12k + 11 likewise; the dust moves every frame.
    const Extent e{3000, 2000};
    for (int f = -11; f <= 11; ++f) EXPECT_EQ(dustKey(7, f, 10, 10, e).scratchSeed, 7);
    for (int f = 24; f < 36; ++f) EXPECT_EQ(dustKey(7, f, 10, 10, e).scratchSeed, 9);
    EXPECT_NE(dustKey(7, 3, 10, 10, e).seed, dustKey(7, 4, 10, 10, e).seed);
}

TEST(FilmDust, PatternCountsAndCanvas) {
    struct Case {
        DustKey k;
        int width, height, specks;
        std::size_t hairs, scratches;
    };
    // The canvas has a longer side of 2400 and takes the other from the aspect: 1500 gives 2400 /
    // 1.5 = 1600 rows, 500 gives 1200 columns. At 266667 the height falls just short of 9 and the
    // pattern is empty. Specks don't grow in proportion: half the dust gives 197 of 520, not 260.
    const Case cases[] = {
        {key(9, 100, 0, 1000), 2400, 2400, 520, 16, 0},
        {key(9, 50, 1, 1500), 2400, 1600, 197, 8, 1},
        {key(9, 0, 11, 500), 1200, 2400, 0, 0, 1},
        {key(9, 0, 12, 1500), 2400, 1600, 0, 0, 2},
        {key(9, 0, 100, 1500), 2400, 1600, 0, 0, 10},
        {key(9, -5, -5, 1500), 2400, 1600, 0, 0, 0},  // a key made by hand is clamped too
        {key(9, 100, 100, 266667), 0, 0, 0, 0, 0},    // a canvas below 9 pixels high
    };
    for (const Case& c : cases) {
        const DustPattern p = dustPattern(c.k);
        EXPECT_EQ(p.width, c.width) << c.k.dust << " " << c.k.aspect;
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.specks, c.specks);
        EXPECT_EQ(p.hairs.size(), c.hairs);
        EXPECT_EQ(p.scratches.size(), c.scratches);
        // One or three blobs per speck, every one inside a sane size.
        EXPECT_GE(p.blobs.size(), std::size_t(c.specks));
        EXPECT_LE(p.blobs.size(), std::size_t(c.specks) * 3);
        // The widest blob allowed is 2 × 4.1 × 1.2 = 9.84 pixels, with 1e-9 added for rounding.
        for (const auto& b : p.blobs) EXPECT_LE(b.width, 2 * 4.1 * 1.2 + 1e-9);
        for (const auto& s : p.scratches) {
            EXPECT_FALSE(s.pieces.empty());
            for (const auto& piece : s.pieces)
                for (const auto& q : piece) {
                    EXPECT_GE(q.y, 0);
                    EXPECT_LE(q.y, c.height);
                }
        }
    }
    EXPECT_EQ(DustCache::draw(key(9, 100, 100, 266667)), nullptr);
}

TEST(FilmDust, MasksAreDeterministicPerKey) {
    const auto a = DustCache::draw(key(31, 60, 40));
    const auto b = DustCache::draw(key(31, 60, 40));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 2400);
    EXPECT_EQ(a->height, 1600);
    EXPECT_EQ(a->grey, b->grey);
    EXPECT_NE(a->grey, DustCache::draw(key(32, 60, 40))->grey);
    EXPECT_GT(*std::max_element(a->grey.begin(), a->grey.end()), 200);
    EXPECT_EQ(a->grey.front(), 0);  // black where nothing lies (almost everywhere)
    // Video frames f and f + 1 differ in dust.
    const Extent e{3000, 2000};
    // With scratches at 0 and both frames in the same group of twelve, only the dust seed can make
    // these masks differ.
    EXPECT_NE(DustCache::draw(dustKey(31, 5, 60, 0, e))->grey, DustCache::draw(dustKey(31, 6, 60, 0, e))->grey);
}

TEST(FilmDust, CacheKeepsSixNewestInsertedFirst) {
    DustCache cache;
    const auto first = cache.mask(key(1, 20, 0));
    EXPECT_EQ(cache.mask(key(1, 20, 0)), first);  // a hit serves the same mask
    for (int seed = 2; seed <= 6; ++seed) cache.mask(key(seed, 20, 0));
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_EQ(cache.mask(key(1, 20, 0)), first);  // served again, but not moved
    // The seventh key pushes out key 1, the first inserted, although it was served a moment ago.
    // Eviction by last use would have dropped key 2 instead.
    cache.mask(key(7, 20, 0));
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_FALSE(cache.contains(key(1, 20, 0)));
    EXPECT_TRUE(cache.contains(key(2, 20, 0)));
    // An aspect of 300000 leaves 2400 / 300 = 8 rows, too few for a mask.
    EXPECT_EQ(cache.mask(key(1, 1, 1, 300000)), nullptr);  // no mask: nothing stored
    EXPECT_EQ(cache.size(), 6u);
}

TEST(FilmDust, KernelDarkensOrLightensUnderTheMask) {
    auto mask = std::make_shared<DustMask>();
    mask->width = mask->height = 10;
    mask->grey.assign(100, 0);
    mask->grey[5 * 10 + 5] = 255;
    mask->grey[5 * 10 + 6] = 255;
    mask->grey[6 * 10 + 5] = 255;
    mask->grey[6 * 10 + 6] = 255;
    // Blue lies above 1 to show that bright values aren't clipped before the mask applies: 2 ×
    // 0.12 = 0.24, where a clipped 1 would give 0.12.
    const Image img = Image::constant({10, 10}, 0.5f, 0.25f, 2.0f, 1);
    const Image dark = dustApplied(img, mask, false);
    EXPECT_NEAR(dark.pixel(5, 5)[0], 0.5f * 0.12f, 1e-6);
    EXPECT_NEAR(dark.pixel(5, 5)[2], 2.0f * 0.12f, 1e-6);
    EXPECT_EQ(dark.pixel(1, 1), img.pixel(1, 1));
    const Image light = dustApplied(img, mask, true);
    EXPECT_NEAR(light.pixel(6, 6)[1], 0.93f, 1e-6);
    EXPECT_EQ(light.pixel(6, 6)[3], 1.0f);
    EXPECT_EQ(light.pixel(0, 9), img.pixel(0, 9));
}

TEST(FilmDust, StageLeavesTinyPicturesAndNegativeAmountsAlone) {
    EditSettings s = EditSettings().bypassing(EditSettings::filmSections());
    EXPECT_FALSE(filmDustActive(s));
    s.dust = -30;
    s.scratches = -2;
    EXPECT_FALSE(filmDustActive(s));
    const Image img = Image::constant({240, 160}, 0.4f, 0.4f, 0.4f, 1);
    // No cache is needed here: with both amounts negative the picture comes back unchanged.
    EXPECT_EQ(filmDust(img, s, 5, std::nullopt, nullptr).readBack(), img.readBack());
    s.scratches = 50;  // negative dust beside real scratches draws only the scratches
    DustCache cache;
    SourceInfo info;
    info.seed = 77;
    StageContext ctx;
    ctx.info = &info;
    ctx.dust = &cache;
    EXPECT_TRUE(filmDustActive(s));
    const Image out = filmDustStage(img, s, ctx);
    EXPECT_NE(out.readBack(), img.readBack());
    // Clamping happens inside dustKey, so −30 and 0 lead to the same stored mask.
    EXPECT_TRUE(cache.contains(dustKey(77, std::nullopt, -30, 50, img.extent())));
    EXPECT_EQ(dustPattern(dustKey(77, std::nullopt, -30, 50, img.extent())).specks, 0);
    // Pictures 8 or fewer pixels a side stay as they are.
    const Image tiny = Image::constant({8, 100}, 0.4f, 0.4f, 0.4f, 1);
    s.dust = 100;
    EXPECT_EQ(filmDust(tiny, s, 5, std::nullopt, &cache).readBack(), tiny.readBack());
    // A video's frame moves its dust.
    info.isVideo = true;
    info.frame = 3;
    filmDustStage(img, s, ctx);
    EXPECT_TRUE(cache.contains(dustKey(77, 3, 100, 50, img.extent())));
}
}  // namespace film_dust_test
