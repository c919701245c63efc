// Measuring a lens: tracing straight edges, fitting distortion and vignetting, and the
// measuring run's profile and message.
#include "engine/lens_correction.h"
#include "platform/codec.h"
#include "support/lens_grid.h"
#include "support/temp_dir.h"
#include "tools/lens_fit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k58;

namespace lens_fit_test {
namespace {

// A light plane with dark vertical bars `width` px wide at the given columns; rows in
// [gapFrom, gapTo) carry no bar.
std::vector<float> bars(int w, int h, std::vector<int> columns, int width = 3, int gapFrom = -1, int gapTo = -1) {
    // Rows are stored one after another, `w` values each. The cast comes before the multiplication
    // so that the product is computed in std::size_t, not in int.
    std::vector<float> L(std::size_t(w) * h, 0.9f);
    for (int y = 0; y < h; ++y) {
        // With the default -1 and -1 no row satisfies both conditions, so the bars run the full
        // height.
        if (y >= gapFrom && y < gapTo) continue;
        // Columns are not clipped: `c + width` must not exceed `w`, or the bar would run into the
        // next row.
        for (int c : columns)
            for (int x = c; x < c + width; ++x) L[std::size_t(y) * w + x] = 0.02f;
    }
    return L;
}

// The centre of the falloff is fixed at (300, 200), so it sits in the middle only for a 600 × 400
// picture, the size the tests use.
Image wall(int w, int h) {
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 130000 is 300² + 200², which makes r² 0 at the centre and 1 at the top left corner.
            const float r2 = float(((y - 200.0) * (y - 200.0) + (x - 300.0) * (x - 300.0)) / 130000.0);
            // The centre gets 0.5 and the corner 0.5 × (1 - 0.3 - 0.1) = 0.3. The factor -0.3 on
            // r² is the value the fit is expected to find.
            const float v = 0.5f * (1 - 0.3f * r2 - 0.1f * r2 * r2);
            float* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

}  // namespace

TEST(LensFit, TracingKeepsLongEdgesAndFollowsThemAcrossShortGaps) {
    // A width of 20 is too narrow to be traced and gives no segments and an empty size; 21, just
    // below, is enough.
    EXPECT_TRUE(LensFit::edgesOfLuma(bars(20, 1000, {8}), 20, 1000).segments.empty());
    EXPECT_EQ(LensFit::edgesOfLuma(bars(20, 1000, {8}), 20, 1000).size, (Extent{}));
    // A dark bar has two edges, one falling and one rising.
    const auto two = LensFit::edgesOfLuma(bars(21, 1000, {8}), 21, 1000);
    EXPECT_EQ(two.size, (Extent{21, 1000}));
    ASSERT_EQ(two.segments.size(), 2u);
    // Differing x at the first points shows that these are the two sides of the bar, not one side
    // found twice.
    EXPECT_NE(two.segments[0][0].x, two.segments[1][0].x);
    struct Case {
        int gapFrom, gapTo;
        std::size_t segments;
    } cases[] = {{400, 406, 2}, {400, 407, 4}};  // a gap of 6 lines is bridged, 7 is not
    // A gap that is not bridged cuts both edges of the bar in two, and all four pieces are long
    // enough to be kept.
    for (const auto& c : cases)
        EXPECT_EQ(LensFit::edgesOfLuma(bars(200, 1000, {100}, 3, c.gapFrom, c.gapTo), 200, 1000).segments.size(),
                  c.segments)
            << c.gapTo - c.gapFrom;
    // On 100 × 100 a chain needs 30 points after the 6-pixel border: a bar 41 rows long
    // from the top keeps 35 rows inside it, one of 36 rows keeps only 29.
    EXPECT_EQ(LensFit::edgesOfLuma(bars(100, 100, {50}, 3, 41, 100), 100, 100).segments.size(), 2u);
    EXPECT_EQ(LensFit::edgesOfLuma(bars(100, 100, {50}, 3, 35, 100), 100, 100).segments.size(), 0u);
}

TEST(LensFit, StraightLinesNeedNoCorrection) {
    const auto fit = LensFit::distortion(test::lineGrid({1800, 1200}));
    ASSERT_TRUE(fit);
    // Exactly zero is expected, not a small remainder, so a straight grid leads to no correction
    // at all.
    EXPECT_EQ(fit->k1, 0);
    EXPECT_EQ(fit->k2, 0);
    EXPECT_GE(fit->lines, 4);
    // A flat picture has no edges to fit, and the result is empty, unlike the zero result above.
    EXPECT_FALSE(LensFit::distortion(Image::constant({600, 400}, 0.5f, 0.5f, 0.5f)));
}

TEST(LensFit, BarrelDistortionIsMeasuredFromABentGrid) {
    const Image bent = lensDistorted(test::lineGrid({1800, 1200}), -0.12, 0.02).flattened();
    const auto fit = LensFit::distortion(bent);
    ASSERT_TRUE(fit);
    // Only k1 is compared with the value put in. k2 is judged through its effect, by the curvature
    // and the bend checked below.
    EXPECT_NEAR(fit->k1, -0.12, 0.03);
    const auto e = LensFit::edges(bent);
    // Zero coefficients give the curvature of the edges as traced. The same segments are used for
    // both figures, so only the coefficients differ.
    const double before = LensFit::curvature(e.segments, e.size, 0, 0);
    const double after = LensFit::curvature(e.segments, e.size, fit->k1, fit->k2);
    EXPECT_LT(after, 0.35 * before);
    // The measured profile straightens the grid again.
    LensProfile p;
    p.k1 = fit->k1;
    p.k2 = fit->k2;
    EXPECT_LT(test::worstBend(lensCorrected(bent, p)), 1.0);
}

TEST(LensFit, VignettingIsMeasuredFromAPlainWallAndEvenedOut) {
    const auto v = LensFit::vignette(wall(600, 400));
    ASSERT_TRUE(v);
    // The first value belongs to r², which the wall darkens by 0.3. The other two are checked only
    // through the evened picture.
    EXPECT_NEAR((*v)[0], -0.3, 0.06);
    LensProfile p;
    p.v1 = (*v)[0];
    p.v2 = (*v)[1];
    p.v3 = (*v)[2];
    const Image even = lensCorrected(wall(600, 400), p);
    // Before correction this ratio is about 0.61, since pixel (2, 2) has r² of about 0.985 and a
    // value near 0.304 against 0.5 at the centre.
    EXPECT_GT(even.pixel(2, 2)[0] / even.pixel(300, 200)[0], 0.95f);
    // A black wall and one only 8 pixels wide both give no result.
    EXPECT_FALSE(LensFit::vignette(Image::constant({600, 400}, 0, 0, 0)));
    EXPECT_FALSE(LensFit::vignette(Image::constant({8, 400}, 0.5f, 0.5f, 0.5f)));
}

TEST(LensFit, TheMeasuringRunSaysWhatItCouldMeasure) {
    test::TempDir dir;
    WriteOptions o;
    o.format = ImageFormat::png;
    writeImage(lensDistorted(test::lineGrid({1800, 1200}), -0.12, 0.02), dir / "lines.png", o);
    writeImage(wall(600, 400), dir / "wall.png", o);
    auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((dir / name).string())); };
    {
        const auto [profile, message] = LensFit::measure(url("wall.png"), url("lines.png"), false);
        EXPECT_NEAR(profile.k1, -0.12, 0.03);
        EXPECT_NEAR(profile.v1, -0.3, 0.06);
        EXPECT_FALSE(profile.withBuiltIn);
        EXPECT_EQ(profile.camera, "");  // no metadata: measured all the same
        EXPECT_NE(message.find(" straight edges used"), std::string::npos) << message;
        // A semicolon joins the parts of a message, as in the last case, so its absence means
        // there is a single part.
        EXPECT_EQ(message.find(';'), std::string::npos) << message;
    }
    {
        // Leaving out the line photo is not a failure: distortion stays at zero and the message is
        // empty.
        const auto [profile, message] = LensFit::measure(url("wall.png"), std::nullopt, true);
        EXPECT_EQ(profile.k1, 0);
        EXPECT_EQ(profile.k2, 0);
        EXPECT_TRUE(profile.hasVignette());
        EXPECT_EQ(message, "");
    }
    {
        // The wall picture stands in as a line photo without straight lines. Both problems are
        // reported in one message, the wall's first, and the profile is still returned.
        const auto [profile, message] = LensFit::measure(url("missing.png"), url("wall.png"), true);
        EXPECT_EQ(message, "couldn't read the wall photo; too few straight lines found");
        EXPECT_FALSE(profile.hasVignette());
    }
}
}  // namespace lens_fit_test
