/*
 * Renders the proof chart at 720 × 480 and samples single pixels inside its bands, comparing them
 * with colours worked out here. The pixel coordinates follow from that size, so another size needs
 * all of them worked out again. A second test covers repeatability and a size with no width.
 */
#include "looks/proof_chart.h"

#include "colour/color_space.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace k58;

namespace {

int to8(double v) { return int(std::lround(v * 255)); }

// Each channel may be off by one code, which absorbs rounding differences between the chart's own
// arithmetic and to8; alpha has to be exactly 255.
void expectPixel(const QImage& img, int x, int y, int r, int g, int b, const char* what) {
    QRgb p = img.pixel(x, y);
    EXPECT_NEAR(qRed(p), r, 1) << what << " at " << x << "," << y;
    EXPECT_NEAR(qGreen(p), g, 1) << what << " at " << x << "," << y;
    EXPECT_NEAR(qBlue(p), b, 1) << what << " at " << x << "," << y;
    EXPECT_EQ(qAlpha(p), 255) << what;
}

}  // namespace

TEST(ProofChart, BandsSitWhereTheyShould) {
    QImage img = ProofChart::image(720, 480);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(720, 480));
    EXPECT_TRUE(img.colorSpace() == QColorSpace(QColorSpace::SRgb));
    // Grey wedge: rows 0…66 whole, row 67 shared with the first hue row (67.2).
    expectPixel(img, 5, 10, 0, 0, 0, "first wedge step");
    expectPixel(img, 715, 66, 255, 255, 255, "last wedge step");
    // The wedge runs from 0/20 to 20/20 in 21 steps of 720 / 21 ≈ 34.3 pixels, so x = 360 falls in
    // step 10, and to8(0.5) rounds 127.5 up to 128.
    expectPixel(img, 360, 30, to8(10 / 20.0), to8(10 / 20.0), to8(10 / 20.0), "middle wedge step");
    // Hue row 0 spans 67.2…115.2; patch 0 has hue 0, patch 12 hue 90.
    auto hue = [](double L, double degrees) {
        double t = degrees * std::numbers::pi / 180;
        Vec3 e = CS::toEncoded(CS::fromOKLab({L, 0.12 * std::cos(t), 0.12 * std::sin(t)}));
        // An OKLab colour can lie outside sRGB; unclamped, to8 would then give codes below 0 or
        // above 255 that no pixel can hold.
        for (double& v : e) v = std::clamp(v, 0.0, 1.0);
        return e;
    };
    Vec3 h0 = hue(0.45, 0), h12 = hue(0.65, 90);
    expectPixel(img, 3, 90, to8(h0[0]), to8(h0[1]), to8(h0[2]), "hue row 0 patch 0");
    // Patches are 15 pixels wide, so 48 of them cover the width at 7.5 degrees each: patch 12
    // starts at x = 180 with hue 90.
    expectPixel(img, 12 * 15 + 7, 140, to8(h12[0]), to8(h12[1]), to8(h12[2]), "hue row 1 patch 12");
    // Skin row 44…60 %, then the background shows between 60 and 62 %.
    expectPixel(img, 10, 250, to8(0.96), to8(0.84), to8(0.76), "first skin patch");
    expectPixel(img, 300, 292, to8(0.18), to8(0.18), to8(0.18), "gap above the patches");
    // Colour-checker patch 0 with its 2-pixel gap; patch 23 bottom right.
    expectPixel(img, 10, 310, 115, 82, 68, "checker patch 0");
    expectPixel(img, 1, 310, to8(0.18), to8(0.18), to8(0.18), "gap beside patch 0");
    expectPixel(img, 700, 370, 52, 52, 52, "checker patch 23");
    // Gradient along the bottom.
    expectPixel(img, 0, 479, to8(0.05), to8(0.08), to8(0.22), "left end of the gradient");
    expectPixel(img, 719, 479, to8(0.98), to8(0.86), to8(0.70), "right end of the gradient");
}

TEST(ProofChart, SameSizeGivesTheSamePixels) {
    EXPECT_EQ(ProofChart::image(300, 200), ProofChart::image(300, 200));
    EXPECT_TRUE(ProofChart::image(0, 10).isNull());
}
