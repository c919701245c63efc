// A finished frame turned into the window's screen picture from the value the window hands over:
// the same bytes as the window's own conversion always gave (the fixtures were made by it), drawn
// whole or from the render's rows, at the frame's size or where the window fits it smaller.
#include "engine/screen_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstring>
#include <vector>

#include "engine/render_ops.h"
#include "platform/icc.h"

namespace k58 {
namespace {

// The frame the fixtures show: a ramp that leaves the gamut at both ends, a curve down the rows
// and a blue that jumps about.
Image frame() {
    const int w = 23, h = 17;
    std::vector<float> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {1.25f * float(x) / (w - 1) - 0.1f, float(y * y) / float((h - 1) * (h - 1)),
                                     0.5f + 0.45f * float((x * 7 + y * 3) % 11 - 5) / 5.0f, 1.0f});
    return Image::fromPixels({w, h}, rgba);
}

QImage fixture(const char* name) {
    QImage image(QString::fromUtf8(K58_SOURCE_DIR "/tests/fixtures/screen_picture/") + QString::fromUtf8(name));
    return image.convertToFormat(QImage::Format_RGB32);
}

void expectSameWords(const QImage& got, const QImage& want) {
    ASSERT_FALSE(want.isNull()) << "fixture missing";
    ASSERT_EQ(got.size(), want.size());
    const QImage words = got.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < want.height(); ++y)
        ASSERT_EQ(std::memcmp(words.constScanLine(y), want.constScanLine(y), std::size_t(want.width()) * 4), 0) << y;
}

QImage drawnFromRows(const std::shared_ptr<ScreenRows>& rows, const Image& image) {
    EXPECT_TRUE(rows->begin({image.width(), image.height()}));
    // Bands from the bottom up, as the render's workers may hand them over.
    for (int y1 = image.height(), n = 5; y1 > 0; n = n % 6 + 1) {
        const int y0 = std::max(0, y1 - n);
        rows->rows(y0, y1, image.data() + std::size_t(y0) * std::size_t(image.width()) * 4);
        y1 = y0;
    }
    return rows->picture();
}

TEST(ScreenPicture, AFrameBecomesThePictureTheWindowAlwaysMadeOfIt) {
    const Image image = frame();
    const auto srgb = std::make_shared<const ScreenProfile>(ScreenProfile::published({}));
    ASSERT_TRUE(srgb->srgb);
    // Where the window fits the photo a little smaller than it is: 17 × 12 device pixels.
    const ScreenConversion fitted{srgb, FitPlace{QRectF(0, 0, 17, 12), 1, false}};
    const ScreenConversion zoomed{srgb, FitPlace{QRectF(0, 0, 17, 12), 1, true}};
    ASSERT_EQ(fitted.place.prepared(QSize(23, 17)), QSize(17, 12));
    struct Case {
        const char* how;
        QImage picture;
        const char* fixture;
    };
    auto pool = std::make_shared<PicturePool>();
    auto drawnPool = std::make_shared<PicturePool>(1);
    const std::vector<Case> cases{
        {"whole, its own size", screenPicture(image, *srgb), "own.png"},
        {"whole, resampled", screenPicture(image, *srgb, QSize(17, 12)), "fitted.png"},
        {"where the window fits it", screenPicture(image, fitted, pool.get()), "fitted.png"},
        {"zoomed: its own size", screenPicture(image, zoomed, pool.get()), "own.png"},
        {"from its rows, its own size", drawnFromRows(screenRows(zoomed, pool, drawnPool), image), "own.png"},
        {"from its rows, fitted", drawnFromRows(screenRows(fitted, pool, drawnPool), image), "fitted.png"},
        {"from its rows, fitted without pools", drawnFromRows(screenRows(fitted, nullptr, nullptr), image), "fitted.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_TRUE(markedInScreenColours(c.picture));
        EXPECT_TRUE(markedOpaque(c.picture));
        expectSameWords(c.picture, fixture(c.fixture));
    }
    EXPECT_EQ(screenPicture(image, fitted, nullptr).format(), QImage::Format_RGB32) << "opaque: relabelled for the paint";
}

// A screen with a profile of its own is sent the Display P3 picture converted into it; its rows
// are not drawn straight into sRGB bytes.
TEST(ScreenPicture, AScreenWithItsOwnProfileIsSentThePictureConvertedIntoIt) {
    const Image image = frame();
    const ScreenProfile adobe = ScreenProfile::published(iccProfile(ColourSpace::adobeRGB));
    EXPECT_FALSE(adobe.srgb);
    EXPECT_EQ(adobe.name, "Adobe RGB (1998)");
    const QImage shown = screenPicture(image, adobe);
    const QImage viaP3 = toScreenColours(*Offscreen::render(image), adobe);
    EXPECT_TRUE(markedInScreenColours(shown));
    expectSameWords(shown, viaP3.convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(shown.convertToFormat(QImage::Format_RGB32), fixture("own.png")) << "not the sRGB bytes";
    EXPECT_FALSE(screenRows(adobe, {}, nullptr)->begin({image.width(), image.height()}));

    const ScreenProfile unreadable = ScreenProfile::published({1, 2, 3, 4});
    EXPECT_TRUE(unreadable.srgb) << "a profile that cannot be read is taken for sRGB";
    EXPECT_EQ(unreadable.name, "sRGB IEC61966-2.1");
    EXPECT_EQ(unreadable, ScreenProfile::published({}));
}

}  // namespace
}  // namespace k58
