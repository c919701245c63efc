#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "colour/color_bands.h"
#include "colour/color_pipeline.h"

using namespace k58;

namespace pipeline_ops_test {
namespace {

// An identity pipeline in the given domain; each test sets only the fields its stage reads.
ColorPipeline pipelineIn(LUTDomain domain) {
    ColorPipeline p;
    p.domain = domain;
    if (domain == LUTDomain::sRGB) p.toSRGB = p.fromSRGB = Mat3::identity();
    return p;
}

// Encoded colour of an OKLCh colour in the domain, and back.
Vec3 encoded(const ColorPipeline& p, const Vec3& lch) { return lchToEncoded(lch, p.fromSRGB); }
Vec3 lchOf(const ColorPipeline& p, const Vec3& c) { return encodedToLCh(c, p.toSRGB); }

void expectNear(const Vec3& a, const Vec3& b, double tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " channel " << i;
}

const Vec3 someColours[] = {{0.8, 0.3, 0.2}, {0.2, 0.6, 0.3}, {0.3, 0.4, 0.9}, {0.9, 0.85, 0.2}, {0.5, 0.5, 0.5}};

}  // namespace

TEST(PipelineOps, VibranceAndSaturation) {
    for (LUTDomain domain : {LUTDomain::sRGB, LUTDomain::displayP3}) {
        ColorPipeline p = pipelineIn(domain);
        p.saturation = -1;
        for (const Vec3& c : someColours) EXPECT_NEAR(lchOf(p, p.vibranceSaturation(c))[1], 0, 1e-12);

        p.saturation = 0;
        p.vibrance = 1;
        const Vec3 grey{0.4, 0.4, 0.4};
        // The stored OKLab matrices leave greys a chroma of a few 1e-8.
        EXPECT_NEAR(lchOf(p, p.vibranceSaturation(grey))[1], 0, 1e-7);
        // Colours of chroma above 0.2 are already vivid: vibrance leaves them alone.
        const Vec3 vivid = encoded(p, {0.6, 0.22, 140});
        expectNear(p.vibranceSaturation(vivid), vivid, 1e-12, "vivid");
        // Skin (likeness near 1) gains 0.4 · (1 − s(0.5)) = 0.2 of its chroma, not 0.5.
        const Vec3 skin{0.7, 0.1, 58};
        ASSERT_GT(skinLikeness(skin), 0.99);
        EXPECT_NEAR(lchOf(p, p.vibranceSaturation(encoded(p, skin)))[1], 0.1 * (1 + 0.4 * 0.5), 2e-4);
        const Vec3 dull{0.7, 0.1, 250};
        EXPECT_NEAR(lchOf(p, p.vibranceSaturation(encoded(p, dull)))[1], 0.1 * 1.5, 1e-9);
    }
}

TEST(PipelineOps, UnityPullsTowardThePhotosFamilies) {
    ColorPipeline p = pipelineIn(LUTDomain::sRGB);
    p.unity = 1;
    Palette palette;
    const auto& bands = bandHues();
    for (int i = 0; i < 8; ++i) {
        palette.hue[i] = bands[i] + 10;  // every family a little warmer than its band
        palette.chroma[i] = 0.15;
        palette.weight[i] = 0.125;
    }
    // A colour on a band hue moves three quarters of the way to its family's hue and a
    // quarter of the way to its chroma.
    const Vec3 in{0.6, 0.1, bands[5]};
    const Vec3 out = lchOf(p, p.unify(encoded(p, in), palette));
    EXPECT_NEAR(out[2], bands[5] + 7.5, 1e-6);
    EXPECT_NEAR(out[1], 0.1 + 0.25 * 0.05, 1e-9);
    EXPECT_NEAR(out[0], 0.6, 1e-12);

    // Greys stay as they are.
    for (const Vec3& grey : {Vec3{0.5, 0.5, 0.5}, encoded(p, {0.4, 0.012, 30})})
        expectNear(p.unify(grey, palette), grey, 1e-12, "grey");

    // Families of weight 0.002 or less are ignored.
    for (double& w : palette.weight) w = 0.002;
    const Vec3 c = encoded(p, in);
    expectNear(p.unify(c, palette), c, 1e-12, "empty families");
}

TEST(PipelineOps, SkinProtectionRestoresHueAndChroma) {
    ColorPipeline p = pipelineIn(LUTDomain::displayP3);
    const Vec3 skinLCh{0.7, 0.1, 58};
    const Vec3 skin = CS::toEncoded(CS::fromOKLab(CS::lchToLab(skinLCh)));  // cube space is sRGB
    const Vec3 graded = CS::toEncoded(CS::fromOKLab(CS::lchToLab({0.6, 0.05, 90})));

    p.skin = 0;
    EXPECT_EQ(p.protectSkin(skin, graded), graded);

    p.skin = 1;
    const Vec3 back = CS::labToLCh(CS::toOKLab(CS::toLinear(p.protectSkin(skin, graded))));
    const double k = skinLikeness(skinLCh);
    EXPECT_NEAR(back[0], 0.6, 1e-9) << "the look's lightness stays";
    EXPECT_NEAR(back[1], 0.05 + k * 0.05, 1e-9);
    EXPECT_NEAR(back[2], 90 + k * (58 - 90), 1e-6);

    // A colour far from skin is left to the look.
    const Vec3 sky = CS::toEncoded(CS::fromOKLab(CS::lchToLab({0.7, 0.1, 240})));
    EXPECT_EQ(p.protectSkin(sky, graded), graded);
}

TEST(PipelineOps, DensityDarkensSaturatedColoursOnly) {
    ColorPipeline p = pipelineIn(LUTDomain::sRGB);
    p.density = 1;
    for (double v : {0.0, 0.3, 0.7, 1.0}) expectNear(p.deepen({v, v, v}), {v, v, v}, 1e-7, "grey");
    const Vec3 in{0.6, 0.15, 30};
    const Vec3 out = lchOf(p, p.deepen(encoded(p, in)));
    EXPECT_NEAR(out[1], 0.15 * 1.12, 1e-9);
    EXPECT_NEAR(out[0], 0.6 - (0.4 * 0.6 + 0.6) * 0.45 * 0.15, 1e-9);
    EXPECT_NEAR(out[2], 30, 1e-6);
}

TEST(PipelineOps, MixerBands) {
    ColorPipeline p = pipelineIn(LUTDomain::sRGB);
    std::vector<Vec3> bands(8, Vec3{0, 0, 0});
    for (const Vec3& c : someColours) expectNear(p.mix(bands, c), c, 1e-9, "zero bands");

    // The red band's hue at 1 turns pure sRGB red by 30°.
    bands[0] = {1, 0, 0};
    const Vec3 red{1, 0, 0};
    EXPECT_NEAR(lchOf(p, p.mix(bands, red))[2], lchOf(p, red)[2] + 30, 1e-6);

    // Saturation and luminance of a band; greys are not shifted.
    bands[0] = {0, 0.5, 1};
    const Vec3 out = lchOf(p, p.mix(bands, red));
    EXPECT_NEAR(out[1], lchOf(p, red)[1] * 1.5, 1e-9);
    EXPECT_NEAR(out[0], lchOf(p, red)[0] + 0.15, 1e-9);
    for (auto& b : bands) b = {1, 1, 1};
    expectNear(p.mix(bands, {0.5, 0.5, 0.5}), {0.5, 0.5, 0.5}, 1e-9, "grey");
}

TEST(PipelineOps, FilmStocks) {
    ColorPipeline p = pipelineIn(LUTDomain::displayP3);
    const auto colourStock = profile(FilmStock::vivid100);
    const auto monoStock = profile(FilmStock::mono400);
    ASSERT_TRUE(colourStock && monoStock);

    p.stockAmount = 0;
    for (const Vec3& c : someColours) EXPECT_EQ(p.stocked(*colourStock, c), c);

    p.stockAmount = 1;
    FilmStockProfile plain = *monoStock;
    plain.lift = 0;
    for (const Vec3& c : someColours) {
        const Vec3 out = p.stocked(plain, c);
        EXPECT_NEAR(out[0], out[1], 1e-15);
        EXPECT_NEAR(out[1], out[2], 1e-15);
    }
    // The lift raises black; the stock's curve comes after.
    FilmStockProfile lifted = plain;
    lifted.lift = 0.1;
    EXPECT_NEAR(p.stocked(lifted, {0, 0, 0})[0], 0.1, 1e-12);

    // A colour stock at half amount lands halfway.
    const Vec3 c{0.7, 0.4, 0.3};
    const Vec3 full = p.stocked(*colourStock, c);
    p.stockAmount = 0.5;
    const Vec3 half = p.stocked(*colourStock, c);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(half[i], (c[i] + full[i]) / 2, 1e-12);
}

TEST(PipelineOps, Toning) {
    ColorPipeline p = pipelineIn(LUTDomain::sRGB);
    p.toningAmount = 1;
    p.toning = Toning::none;
    for (const Vec3& c : someColours) EXPECT_EQ(p.toned(c), c);

    // Sepia at full amount: colours of one luma become the same warm tone.
    p.toning = Toning::sepia;
    const Vec3 a{0.6, 0.4, 0.5}, b{0.4, 0.4 + (0.2 * 0.2126390059 - 0.1 * 0.0721923154) / 0.7151686788, 0.6};
    ASSERT_NEAR(dot(CS::lumaSRGB, a), dot(CS::lumaSRGB, b), 1e-12);
    expectNear(p.toned(a), p.toned(b), 1e-9, "sepia");
    const Vec3 sepia = p.toned(a);
    EXPECT_GT(sepia[0], sepia[1]);
    EXPECT_GT(sepia[1], sepia[2]);

    // Selenium darkens the shadows, gold cools the highlights, split tints both ends.
    p.toning = Toning::selenium;
    EXPECT_LT(dot(CS::lumaSRGB, p.toned({0.1, 0.1, 0.1})), 0.1);
    p.toning = Toning::gold;
    const Vec3 gold = p.toned({0.8, 0.8, 0.8});
    EXPECT_GT(gold[2], gold[0]);
    p.toning = Toning::split;
    p.toneHues = {CS::hueTint(230, CS::lumaSRGB), CS::hueTint(55, CS::lumaSRGB)};
    const Vec3 shadows = p.toned({0.1, 0.1, 0.1}), highlights = p.toned({0.9, 0.9, 0.9});
    EXPECT_GT(shadows[2], shadows[0]);
    EXPECT_GT(highlights[0], highlights[2]);
}
}  // namespace pipeline_ops_test
