// The photo views draw their Display P3 previews in the screen's colours: with no profile
// published (as under the offscreen platform), sRGB, as Qt's own conversion gives it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QColorSpace>
#include <QImage>

#include "ui/photo/screen_colour.h"

namespace k58 {
namespace {

TEST(ScreenColour, WithoutAScreenProfileP3PreviewsAreShownInSrgb) {
    EXPECT_EQ(screenProfileName(), QStringLiteral("sRGB IEC61966-2.1"));
    QImage p3(3, 1, QImage::Format_RGBA8888_Premultiplied);
    p3.setPixelColor(0, 0, QColor(200, 100, 50));
    p3.setPixelColor(1, 0, QColor(40, 160, 220));
    p3.setPixelColor(2, 0, QColor(128, 128, 128));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage& shown = inScreenColours(p3);
    EXPECT_FALSE(shown.colorSpace().isValid()) << "nothing left for Qt to convert again";
    const QImage byQt = p3.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int x = 0; x < 3; ++x) {
        const QColor got = shown.pixelColor(x, 0), want = byQt.pixelColor(x, 0);
        EXPECT_NEAR(got.red(), want.red(), 2) << x;
        EXPECT_NEAR(got.green(), want.green(), 2) << x;
        EXPECT_NEAR(got.blue(), want.blue(), 2) << x;
    }
    EXPECT_NE(shown.pixelColor(0, 0), p3.pixelColor(0, 0)) << "P3 numbers are not sRGB numbers";
    EXPECT_EQ(&inScreenColours(p3), &shown) << "a repaint converts nothing";

    // Converted on a worker: the same colours, in the painter's own format, and the paint
    // hands it back untouched rather than converting it a second time.
    const QImage ahead = toScreenColours(p3);
    EXPECT_EQ(ahead.format(), QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(ahead.pixelColor(x, 0), shown.pixelColor(x, 0)) << x;
    EXPECT_EQ(&inScreenColours(ahead), &ahead);
}

}  // namespace
}  // namespace k58
