/*
 * Exercises the hole filling on small generated pictures, both through whole calls of fill and
 * through its parts: pyramid, masks, vote, push-pull and distance passes. A picture holds three
 * interleaved floats a pixel, row by row, and a Mask holds one entry a pixel in the same order,
 * nonzero inside the hole. The fill tests make a picture and a hole, often spoil the hole's
 * pixels, call fill with a fixed seed and compare the result with the input or with a computed
 * expectation. The helpers keep no state, so the tests do not depend on their order.
 */
#include "engine/inpaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

using namespace k58;
using Inpaint::Mask;

namespace {

// Vertical stripes four pixels wide, dark and light.
std::vector<float> stripes(int w, int h) {
    // x / 4 numbers the stripes: columns 0 to 3 are dark (0.1, 0.15 and 0.2 in the three
    // channels), columns 4 to 7 are 0.8, and so on with a period of 8.
    std::vector<float> img(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) img[3 * (std::size_t(y) * w + x) + c] = (x / 4) % 2 ? 0.8f : 0.1f + 0.05f * c;
    return img;
}

// A busy, non-repeating texture: two crossing waves with hashed grain on top.
std::vector<float> texture(int w, int h) {
    std::vector<float> img(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps by definition, so the grain depends on x and y alone and
            // is the same in each run.
            std::uint32_t k = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
            k = (k ^ (k >> 13)) * 0x5bd1e995u;
            const float grain = float((k >> 8) & 0xff) / 255.0f - 0.5f;
            // The wave lies in 0.3 to 0.7 and the grain adds at most 0.06 either way, so the
            // values stay between about 0.24 and 0.96. Tests that negate the picture or take its
            // square roots rely on them being above zero.
            const float wave = 0.5f + 0.2f * std::sin(x * 0.45f) * std::cos(y * 0.3f);
            for (int c = 0; c < 3; ++c)
                img[3 * (std::size_t(y) * w + x) + c] = wave + 0.12f * grain + 0.1f * c;
        }
    return img;
}

Mask disc(int w, int h, double cx, double cy, double r) {
    Mask m(std::size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[std::size_t(y) * w + x] = std::hypot(x - cx, y - cy) <= r;
    return m;
}

// The rectangle is not clipped: callers must keep it inside the picture, or the index runs into
// the next row or past the end.
Mask rect(int w, int h, int x0, int y0, int rw, int rh) {
    Mask m(std::size_t(w) * h, 0);
    for (int y = y0; y < y0 + rh; ++y)
        for (int x = x0; x < x0 + rw; ++x) m[std::size_t(y) * w + x] = 1;
    return m;
}

Mask square(int w, int h, int x0, int y0, int side) { return rect(w, h, x0, y0, side, side); }

// Compares bits rather than values, so even 0 turned into -0, or a last-digit change from a
// conversion there and back, counts as a difference.
bool bitIdenticalOutside(const std::vector<float>& a, const std::vector<float>& b, const Mask& hole) {
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (!hole[i] && std::memcmp(&a[3 * i], &b[3 * i], 3 * sizeof(float)) != 0) return false;
    return true;
}

// Mean absolute step between each pixel just inside the hole's edge and its neighbour just
// outside, the square's seam.
double seamStep(const std::vector<float>& img, const Mask& hole, int w, int h) {
    double sum = 0;
    int n = 0;
    // The outermost rows and columns are skipped so that all four neighbours exist; a hole pixel
    // on the picture's border adds nothing to the measure.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!hole[i]) continue;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const std::size_t j = std::size_t(y + dy) * w + x + dx;
                if (hole[j]) continue;
                for (int c = 0; c < 3; ++c) sum += std::abs(img[3 * i + c] - img[3 * j + c]);
                // n counts channel differences, not pixels. A corner pixel of a square counts once
                // for each outside neighbour, so a 32-pixel square has 4 × 32 = 128 pairs and 384
                // differences.
                n += 3;
            }
        }
    return n ? sum / n : 0;
}

double meanAbsError(const std::vector<float>& a, const std::vector<float>& b, const Mask& hole) {
    double sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i])
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(a[3 * i + c] - b[3 * i + c]);
    return n ? sum / n : 0;
}

// The standard deviation of the first channel over the hole, as the mean square less the squared
// mean. The hole must have at least one pixel, because the sums are divided by n.
double holeDeviation(const std::vector<float>& img, const Mask& hole) {
    double s = 0, s2 = 0;
    int n = 0;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) {
            s += img[3 * i];
            s2 += double(img[3 * i]) * img[3 * i];
            ++n;
        }
    const double m = s / n;
    // Rounding can take the difference just below zero for a nearly flat fill, and the root would
    // then be NaN.
    return std::sqrt(std::max(0.0, s2 / n - m * m));
}

}  // namespace

TEST(Inpaint, TinyPicturesAndEmptyHolesComeBackAsTheyWere) {
    struct Case {
        int w, h;
        bool hole;
    };
    // The 4-pixel hole fits inside the 8-pixel side, so the first two pictures come back unfilled
    // because of their size, one for each orientation, and the third because nothing is marked.
    for (const Case c : {Case{8, 100, true}, Case{100, 8, true}, Case{40, 40, false}}) {
        const std::vector<float> img = texture(c.w, c.h);
        const Mask hole = c.hole ? square(c.w, c.h, 2, 2, 4) : Mask(std::size_t(c.w) * c.h, 0);
        EXPECT_EQ(Inpaint::fill(img, c.w, c.h, hole, 7), img) << c.w << "×" << c.h;
    }
}

TEST(Inpaint, PyramidDepthFollowsTheHoleAndTheShortSide) {
    struct Case {
        int w, h;
        Mask hole;
        std::size_t levels;
        int coarsest;
    };
    // The sizes run from finest to coarsest. 2560 halves seven times to 20, which makes eight
    // levels; the 30-row picture stops at 15 although its hole is 800 pixels wide.
    const Case cases[] = {
        {200, 200, square(200, 200, 50, 50, 9), 1, 200},     // a hole under 10 pixels across: one level
        {1000, 30, rect(1000, 30, 100, 0, 800, 30), 2, 15},    // 30 rows, then 15
        {2560, 2560, square(2560, 2560, 280, 280, 2000), 8, 20},
    };
    for (const Case& c : cases) {
        const auto sizes = Inpaint::pyramidSizes(c.w, c.h, c.hole);
        // Has to stop the test on a mismatch: a matching count is at least one, so back() below
        // has an element to return.
        ASSERT_EQ(sizes.size(), c.levels) << c.w << "×" << c.h;
        EXPECT_EQ(std::min(sizes.back().first, sizes.back().second), c.coarsest);
    }
}

TEST(Inpaint, StripesContinueThroughADiscRatherThanBlurring) {
    const int w = 96, h = 96;
    const std::vector<float> img = stripes(w, h);
    const Mask hole = disc(w, h, 48, 48, 11);
    // The hole is painted with 5.0, far above the picture's largest value of 0.8, so a fill that
    // let the old contents leak in would miss the error limit by a wide margin.
    std::vector<float> damaged = img;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) damaged[3 * i] = damaged[3 * i + 1] = damaged[3 * i + 2] = 5.0f;
    const std::vector<float> out = Inpaint::fill(damaged, w, h, hole, 24301);
    // A blur of the two stripe colours would be about 0.35 away everywhere.
    EXPECT_LT(meanAbsError(out, img, hole), 0.05);
    EXPECT_TRUE(bitIdenticalOutside(out, damaged, hole));
}

TEST(Inpaint, APaintedOutSquareOnATextureLeavesNoVisibleEdge) {
    // The seam measure: the mean step across the square's edge, against the same step in the
    // undamaged texture; and the fill keeps the texture's grain instead of going flat.
    const int w = 160, h = 160;
    const std::vector<float> img = texture(w, h);
    const Mask hole = square(w, h, 64, 64, 32);
    std::vector<float> damaged = img;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) damaged[3 * i] = damaged[3 * i + 1] = damaged[3 * i + 2] = 0.0f;
    const std::vector<float> out = Inpaint::fill(damaged, w, h, hole, 24301);
    // The same pairs of pixels are measured in the undamaged texture, since its grain gives a step
    // there too; a limit of zero would be wrong.
    const double natural = seamStep(img, hole, w, h);
    const double filled = seamStep(out, hole, w, h);
    RecordProperty("seamStepFilled", std::to_string(filled));
    RecordProperty("seamStepTexture", std::to_string(natural));
    EXPECT_LT(filled, 1.5 * natural) << "seam step " << filled << " against " << natural << " in the texture";
    // A flat fill has a deviation of 0 and fails here, even if its seam happened to be mild.
    EXPECT_GT(holeDeviation(out, hole), 0.5 * holeDeviation(img, hole));
    EXPECT_TRUE(bitIdenticalOutside(out, damaged, hole));
}

TEST(Inpaint, NegativeValuesKeepTheirSignThroughTheSquareRoot) {
    const int w = 48, h = 48;
    std::vector<float> img = texture(w, h);
    // All values are now at most about -0.24. A plain square root of them would be NaN, and the
    // ASSERT_LT below fails on NaN as well as on a lost sign.
    for (float& v : img) v = -v;
    const Mask hole = disc(w, h, 24, 24, 6);
    const std::vector<float> out = Inpaint::fill(img, w, h, hole, 3);
    EXPECT_TRUE(bitIdenticalOutside(out, img, hole));
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) {
            for (int c = 0; c < 3; ++c) ASSERT_LT(out[3 * i + c], 0.0f);
        }
}

TEST(Inpaint, TheSameCallGivesTheSameValuesOnOneCoreOrMany) {
    const int w = 200, h = 180;
    const std::vector<float> img = texture(w, h);
    const Mask hole = disc(w, h, 90, 100, 30);
    const std::vector<float> many = Inpaint::fill(img, w, h, hole, 99);
    std::vector<float> one;
    // An arena of one slot keeps the parallel loops inside execute on a single thread. execute
    // returns when the work is done, so `one` is filled before it is compared.
    tbb::task_arena single(1);
    single.execute([&] { one = Inpaint::fill(img, w, h, hole, 99); });
    // The floats must be equal, not just close: neither the split of the work between threads nor
    // the order in which it finishes may reach the result.
    EXPECT_EQ(one, many);
    EXPECT_EQ(Inpaint::fill(img, w, h, hole, 99), many);
}

TEST(Inpaint, AHoleLeavingNoSourcePatchIsDiffusedSmoothly) {
    const int w = 30, h = 30;
    const std::vector<float> img = texture(w, h);
    const Mask hole = square(w, h, 5, 5, 20);  // a 5-pixel border: no 7×7 window is clear
    const Mask valid = Inpaint::validSources(hole, w, h);
    // The precondition of the test: with even one valid source the fill could copy patches, and
    // the comparison with plain diffusion would mean nothing.
    ASSERT_EQ(std::count(valid.begin(), valid.end(), 1), 0);
    // Diffused as the fill works: on the square roots of the values.
    std::vector<float> expected = img;
    for (float& v : expected) v = std::sqrt(v);
    Inpaint::diffuse(expected, hole, w, h);
    for (float& v : expected) v *= v;
    const std::vector<float> out = Inpaint::fill(img, w, h, hole, 1);
    // The expected values have been through a root and a square everywhere, outside the hole too,
    // so they are compared within a tolerance that grows with the value.
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-5 * (1 + std::abs(expected[i])));
}

TEST(Inpaint, AnAllHoleMaskKeepsItsValuesWhereNothingKnownReaches) {
    const int w = 20, h = 20;
    const std::vector<float> img = texture(w, h);
    // With no known pixel anywhere, there is nothing to diffuse from or copy.
    const Mask hole(std::size_t(w) * h, 1);
    const std::vector<float> out = Inpaint::fill(img, w, h, hole, 1);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], img[i], 1e-6);
}

TEST(Inpaint, VoteKeepsHolePixelsThatNoPatchCovers) {
    const int w = 20, h = 20;
    std::vector<float> img = texture(w, h);
    const std::vector<float> before = img;
    const Mask hole = square(w, h, 8, 8, 3);
    // A 7×7 patch reaches 3 pixels from its centre, so growing the 3×3 hole by 3 gives the 9×9
    // centres whose patches touch it.
    const Mask target = Inpaint::dilate(hole, w, h, 3);
    // -1 stands for no source, so no patch votes and the weights add up to nothing; the hole's
    // pixels must then keep their values.
    const std::vector<std::int32_t> field(std::size_t(w) * h, -1);
    Inpaint::vote(img, field, hole, target, Inpaint::confidence(hole, w, h), w, h, false);
    EXPECT_EQ(img, before);
}

TEST(Inpaint, PushPullFillsOnlyWhatHasNoWeight) {
    // With a total weight of zero the result is 0, not the 0.3, 0.4 and 0.5 passed in, and not a
    // division by zero.
    EXPECT_EQ(Inpaint::pushPull({0.3f, 0.4f, 0.5f}, {0.0f}, 1, 1), (std::vector<float>{0, 0, 0}));
    // A weight of 0.5 is enough for a pixel to keep its exact value; it is not blended with its
    // neighbours.
    const std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Inpaint::pushPull(values, {1, 0.5f, 1, 1}, 2, 2), values);
    // One known pixel of four: the others take its value.
    const auto out = Inpaint::pushPull({0.6f, 0.2f, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0}, 2, 2);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[3 * i], 0.6f, 1e-6);
}

TEST(Inpaint, HelpersOfTheMasks) {
    const int w = 12, h = 10;
    Mask m(std::size_t(w) * h, 0);
    m[5 * w + 6] = 1;
    EXPECT_EQ(Inpaint::holeExtent(m, w, h), (std::pair{1, 1}));
    EXPECT_EQ(Inpaint::holeExtent(Mask(m.size(), 0), w, h), (std::pair{0, 0}));
    const Mask grown = Inpaint::dilate(m, w, h, 2);
    // Growing by 2 makes a full 5×5 square; a round shape of radius 2 would have 13 pixels.
    EXPECT_EQ(std::count(grown.begin(), grown.end(), 1), 25);
    EXPECT_EQ(Inpaint::holeExtent(grown, w, h), (std::pair{5, 5}));
    const auto conf = Inpaint::confidence(square(w, h, 2, 2, 6), w, h);
    EXPECT_EQ(conf[0], 1.0f);
    // Confidence is 1.3 to the power of minus the depth. The hole spans 2 to 7, so its corner is 1
    // step from a known pixel (about 0.77) and (4, 4) is 3 steps away (about 0.46).
    EXPECT_NEAR(conf[2 * w + 2], std::pow(1.3, -1), 1e-6);
    EXPECT_NEAR(conf[4 * w + 4], std::pow(1.3, -3), 1e-5);
    const Inpaint::Level coarse = Inpaint::downsample(std::vector<float>(std::size_t(w) * h * 3, 0.25f), m, w, h);
    EXPECT_EQ(coarse.w, 6);
    EXPECT_EQ(coarse.h, 5);
    // Pixel (6, 5) falls in coarse pixel (3, 2), so a single marked pixel is enough to mark the
    // coarse one.
    EXPECT_TRUE(coarse.hole[2 * 6 + 3]);
    EXPECT_EQ(coarse.img[3 * (2 * 6 + 3)], 0.25f);
}

namespace {

// The chamfer distance to the pixels `near` marks as the pixel-by-pixel passes work it out.
std::vector<float> referenceChamfer(const Mask& near, int w, int h) {
    std::vector<float> d(near.size());
    // 1e9 stands for not reached. Adding 1 to it is lost in float precision, so with nothing
    // marked it stays exactly 1e9.
    for (std::size_t i = 0; i < near.size(); ++i) d[i] = near[i] ? 0.0f : 1e9f;
    auto at = [&](int x, int y) -> float& { return d[std::size_t(y) * w + x]; };
    // This pass carries distances from the left and the row above, the next one from the right and
    // the row below. A pixel two right and one down from a marked one gets 1 + 1.4142 = 2.4142.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float& v = at(x, y);
            if (!(v > 0)) continue;
            if (x > 0) v = std::min(v, at(x - 1, y) + 1);
            if (y > 0) v = std::min(v, at(x, y - 1) + 1);
            if (y > 0 && x > 0) v = std::min(v, at(x - 1, y - 1) + 1.4142f);
            if (y > 0 && x + 1 < w) v = std::min(v, at(x + 1, y - 1) + 1.4142f);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            float& v = at(x, y);
            if (!(v > 0)) continue;
            if (x + 1 < w) v = std::min(v, at(x + 1, y) + 1);
            if (y + 1 < h) v = std::min(v, at(x, y + 1) + 1);
            if (y + 1 < h && x + 1 < w) v = std::min(v, at(x + 1, y + 1) + 1.4142f);
            if (y + 1 < h && x > 0) v = std::min(v, at(x - 1, y + 1) + 1.4142f);
        }
    return d;
}

// A few scattered blobs and single pixels, some on the border.
Mask scattered(int w, int h) {
    Mask m = disc(w, h, 0.3 * w, 0.4 * h, 0.12 * h);
    // The block is 9 wide and starts at row 2 with 5 rows, and rect does not clip, so smaller
    // pictures go without it.
    if (w >= 9 && h >= 7) {
        const Mask other = rect(w, h, w - 9, 2, 9, 5);
        for (std::size_t i = 0; i < m.size(); ++i) m[i] |= other[i];
    }
    m[std::size_t(h - 1) * w + std::size_t(std::min(3, w - 1))] = 1;
    m[std::size_t(h / 2) * w + w / 2] = 1;
    return m;
}

}  // namespace

// The distance passes run row by row as a whole, and dilation scans only round the mask: the
// values must be those of the plain pixel-by-pixel forms, on odd shapes and sizes.
TEST(Inpaint, DistancesAndDilationEqualThePixelByPixelForms) {
    for (auto [w, h] : {std::pair{1, 1}, {1, 17}, {23, 1}, {61, 37}, {130, 90}}) {
        // Mask{1} is one entry of value 1, a picture that is all hole. Its depth stays at 1e9 and
        // its confidence is the floor of 0.000001.
        const Mask hole = w * h > 1 ? scattered(w, h) : Mask{1};
        Mask outside(hole.size());
        for (std::size_t i = 0; i < hole.size(); ++i) outside[i] = !hole[i];
        EXPECT_EQ(Inpaint::distanceOutside(hole, w, h), referenceChamfer(hole, w, h)) << w << "×" << h;
        // Marking the known pixels instead of the hole turns the same reference into the depth
        // inside the hole.
        const std::vector<float> inside = referenceChamfer(outside, w, h);
        const std::vector<float> conf = Inpaint::confidence(hole, w, h);
        for (std::size_t i = 0; i < hole.size(); ++i)
            ASSERT_EQ(conf[i], inside[i] == 0 ? 1.0f : std::max(float(std::pow(1.3, -double(inside[i]))), 0.000001f)) << i;
        // A radius of 8 is larger than several of the pictures, which tests the clipping at the
        // borders.
        for (int r : {1, 3, 8}) {
            const Mask grown = Inpaint::dilate(hole, w, h, r);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    bool near = false;
                    for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r) && !near; ++yy)
                        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r) && !near; ++xx)
                            near = hole[std::size_t(yy) * w + xx];
                    ASSERT_EQ(grown[std::size_t(y) * w + x], near) << w << "×" << h << " r " << r << " at " << x << "," << y;
                }
        }
    }
}

// The object-removal stage prepares the fill beside other work and hands it the distances it
// already has: the fill must come out the same as a plain call's.
TEST(Inpaint, AFillPreparedWithTheHolesDistancesEqualsAPlainOne) {
    const int w = 96, h = 80;
    const std::vector<float> img = texture(w, h);
    const Mask hole = disc(w, h, 50, 38, 11);
    Mask avoid = rect(w, h, 0, 0, 20, 80);
    const std::vector<float> plain = Inpaint::fill(img, w, h, hole, 24301, {}, &avoid);
    // These must be the distances of this very hole, since the prepared fill uses them in place of
    // its own.
    const std::vector<float> distance = Inpaint::distanceOutside(hole, w, h);
    EXPECT_EQ(Inpaint::fill(Inpaint::prepare(img, w, h, hole, &distance), 24301, {}, &avoid), plain);
    EXPECT_EQ(Inpaint::fill(Inpaint::prepare(img, w, h, hole), 24301, {}, &avoid), plain);
}
