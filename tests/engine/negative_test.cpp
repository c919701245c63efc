#include "engine/negative.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "synthetic_image.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;
using k58::test::imageOf;

namespace negative_test {
namespace {

std::array<float, 3> rgb(const Image& img, int x = 0, int y = 0) {
    auto p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}

Image flat(float r, float g, float b) { return Image::constant({8, 8}, r, g, b, 1); }

// A scan of a grey ramp (x from 0.02 to 0.9 across) on an orange-masked negative, with 20
// rows of clear film at the top: each channel's density grows with the scene's stops at its
// own rate, so the base and the density ranges differ per channel.
constexpr int kWidth = 600, kHeight = 300;
double rampValue(int x) { return 0.02 + (0.9 - 0.02) * x / (kWidth - 1); }
Image orangeNegative(int clearRows = 20) {
    return imageOf(kWidth, kHeight, [clearRows](int x, int y) -> std::array<float, 3> {
        if (y < clearRows) return {0.85f, 0.55f, 0.32f};
        const double b = std::log2(rampValue(x)) / 6.5 + 1;
        return {float(0.85 * std::exp2(-5.5 * b)), float(0.55 * std::exp2(-6 * b)), float(0.32 * std::exp2(-6.5 * b))};
    });
}

}  // namespace

TEST(NegativeKernel, DensitiesMapBetweenBlackAndWhite) {
    NegativeSettings s;
    s.base = {0.8, 0.5, 0.25};
    s.dmax = {6, 5, 4};
    struct Case {
        const char* what;
        NegativeSettings settings;
        std::array<float, 3> in;
        std::array<float, 3> out;
    };
    NegativeSettings zeroBase = s, zeroRange = s;
    zeroBase.base = {0, 0, 0};
    zeroRange.dmax = {0, 0, 0};
    const float black = float(std::exp2(-6.5));
    const Case cases[] = {
        {"clear film is black", s, {0.8f, 0.5f, 0.25f}, {black, black, black}},
        {"a density of dmax is white", s, {0.8f / 64, 0.5f / 32, 0.25f / 16}, {1, 1, 1}},
        {"denser goes above white", s, {0.8f / 128, 0.5f / 64, 0.25f / 32}, {float(std::exp2(6.5 / 6)), float(std::exp2(6.5 / 5)), float(std::exp2(6.5 / 4))}},
        {"brighter than the base counts as the base", s, {2, 2, 2}, {black, black, black}},
        // A base of 0 acts as 0.0001: a pixel of 0.0001 is clear film.
        {"zero base", zeroBase, {0.0001f, 0.0001f, 0.0001f}, {black, black, black}},
        // A range of 0 acts as 0.2: half a stop of density is two and a half ranges.
        {"zero range", zeroRange, {float(0.8 / M_SQRT2), float(0.5 / M_SQRT2), float(0.25 / M_SQRT2)},
         {float(std::exp2(6.5 * 1.5)), float(std::exp2(6.5 * 1.5)), float(std::exp2(6.5 * 1.5))}},
    };
    for (const Case& c : cases) {
        const auto out = rgb(negative(flat(c.in[0], c.in[1], c.in[2]), c.settings));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k] / c.out[k], 1, 1e-5) << c.what << " channel " << k;
    }
    // Exactly white at dmax, as the kernel's maths says.
    EXPECT_EQ(rgb(negative(flat(0.8f / 64, 0.5f / 32, 0.25f / 16), s))[0], 1.0f);
}

TEST(NegativeKernel, MonoGivesGreyAndEveryValueStaysFinite) {
    NegativeSettings s;
    s.mono = true;
    s.base = {0.8, 0.5, 0.3};
    const Image img = negative(imageOf(16, 1, [](int x, int) -> std::array<float, 3> {
        return {0.05f * float(x), 0.5f - 0.03f * float(x), 0.3f};
    }), s);
    for (int x = 0; x < 16; ++x) {
        const auto c = rgb(img, x);
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[1], c[2]);
    }
    // Values no scanner gives (no number, infinite, negative) and settings no one would
    // choose still give finite pixels.
    s.mono = false;
    s.base = {NAN, -1, 0};
    s.dmax = {NAN, -3, 1e-9};
    s.contrast = NAN;
    const Image odd = negative(imageOf(3, 1, [](int x, int) -> std::array<float, 3> {
        const float v[] = {NAN, INFINITY, -1};
        return {v[x], v[x], v[x]};
    }), s);
    for (int x = 0; x < 3; ++x)
        for (float v : rgb(odd, x)) EXPECT_TRUE(std::isfinite(v)) << x;
}

TEST(NegativeAnalysis, FindsBaseAndDensityRanges) {
    const Image scan = orangeNegative();
    const NegativeSettings found = analyseNegative(scan, std::nullopt, false);
    EXPECT_TRUE(found.enabled);
    EXPECT_FALSE(found.mono);
    EXPECT_NEAR(found.base[0], 0.85, 0.02);
    EXPECT_NEAR(found.base[2], 0.32, 0.02);
    EXPECT_EQ(found.contrast, 6.5);

    // The conversion gives back the ramp: right brightness, neutral grey.
    const Image positive = negative(scan, found).flattened();
    double worstStops = 0, worstCast = 0;
    for (int x = 10; x < kWidth - 10; x += 7) {
        const auto c = rgb(positive, x, 160);
        const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        worstStops = std::max(worstStops, std::fabs(std::log2(y / rampValue(x))));
        const float hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
        worstCast = std::max(worstCast, double(hi / lo - 1));
    }
    EXPECT_LT(worstStops, 0.3);
    EXPECT_LT(worstCast, 0.06);
}

TEST(NegativeAnalysis, EdgeCasesOfTheMeasurement) {
    // All black: every pixel is held to 0.000001 before its density is taken.
    const NegativeSettings black = analyseNegative(flat(0, 0, 0), std::nullopt, true);
    EXPECT_TRUE(black.mono);
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(black.base[c], 0.0005);
        EXPECT_NEAR(black.dmax[c], std::log2(500.0), 1e-6);
    }
    // A given base is kept exactly, even below the floor of a measured one.
    const std::array<double, 3> given{0.0001, 0.7, 0.4};
    EXPECT_EQ(analyseNegative(orangeNegative(), given, false).base, given);
    // No density strictly between 0 and 12 (the whole picture is clear film): dmax 1.
    const NegativeSettings clear = analyseNegative(flat(0.8f, 0.5f, 0.3f), std::nullopt, false);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(clear.dmax[c], 1) << c;
    // Nothing to read back: the defaults, turned on, and a given base is not kept.
    const NegativeSettings none = analyseNegative(Image(), given, true);
    NegativeSettings expected;
    expected.enabled = true;
    expected.mono = true;
    EXPECT_EQ(none, expected);
}

TEST(NegativeDetection, TellsAnOrangeMaskFromOtherPictures) {
    // (Without the clear band: scaled down to 64 pixels, its sharp edge rings below the
    // near-black level along a whole row, and that row alone is 3 % of the pixels.)
    EXPECT_TRUE(looksLikeNegative(orangeNegative(0)));
    struct Case {
        const char* what;
        Image image;
    };
    const Case others[] = {
        {"a neutral positive", imageOf(64, 64, [](int x, int y) -> std::array<float, 3> {
             const float v = 0.05f + 0.01f * float((x + y) % 60);
             return {v, v * 0.98f, v * 1.02f};
         })},
        // 82 of 4096 pixels, at the read-back's own size.
        {"an orange mask with 2 % black", imageOf(64, 64, [](int x, int y) -> std::array<float, 3> {
             if (y * 64 + x < 82) return {0, 0, 0};
             return {0.6f, 0.35f, 0.15f};
         })},
        {"a dark orange", flat(0.049f, 0.02f, 0.01f)},
        {"nothing at all", Image()},
    };
    for (const Case& c : others) EXPECT_FALSE(looksLikeNegative(c.image)) << c.what;
    // Just under 2 % black is still a negative.
    EXPECT_TRUE(looksLikeNegative(imageOf(64, 64, [](int x, int y) -> std::array<float, 3> {
        if (y * 64 + x < 81) return {0, 0, 0};
        return {0.6f, 0.35f, 0.15f};
    })));
}

TEST(NegativeStage, RunsOnlyForAPhotoThatConverts) {
    const Image scan = flat(0.6f, 0.35f, 0.15f).flattened();
    SourceInfo photo, video;
    video.isVideo = true;
    StageContext context;
    context.info = &photo;
    EditSettings s;
    EXPECT_FALSE(negativeActive(s));
    EXPECT_TRUE(k58::test::untouched(scan, negativeStage(scan, s, context)));
    s.negative.enabled = true;
    EXPECT_TRUE(negativeActive(s));
    EXPECT_NE(rgb(negativeStage(scan, s, context))[0], 0.6f);
    context.info = &video;
    EXPECT_TRUE(k58::test::untouched(scan, negativeStage(scan, s, context)));
}

TEST(NegativeStage, StoredListsOfAnyLengthRender) {
    // Hand-edited files may hold lists of other lengths than three: they render, finite.
    const char* stored[] = {
        R"({"negative": {"enabled": true, "mono": false, "base": [], "dmax": [2], "contrast": 6.5}})",
        R"({"negative": {"enabled": true, "mono": false, "base": [0.8, 0.5, 0.3, 0.1, 9], "dmax": [], "contrast": 6.5}})",
    };
    SourceInfo photo;
    StageContext context;
    context.info = &photo;
    for (const char* text : stored) {
        const auto s = EditSettings::decode(text);
        ASSERT_TRUE(s) << text;
        for (float v : rgb(negativeStage(flat(0.6f, 0.35f, 0.15f), *s, context))) EXPECT_TRUE(std::isfinite(v)) << text;
    }
}
}  // namespace negative_test
