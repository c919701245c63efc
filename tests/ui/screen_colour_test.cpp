// The photo views draw their Display P3 previews in the screen's colours: with no profile
// published (as under the offscreen platform), sRGB, as Qt's own conversion gives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QColorSpace>
#include <QImage>

#include "engine/render_ops.h"
#include "engine/screen_picture.h"
#include "platform/image.h"
#include "ui/photo/fit_drawing.h"
#include "ui/photo/screen_colour.h"
#include "ui/photo/photo_area.h"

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

// On an sRGB screen the photo view writes its picture straight into sRGB bytes; that must
// show what the Display P3 route shows, within a code of rounding, out-of-gamut values too.
TEST(ScreenColour, TheDirectSrgbPictureMatchesTheDisplayP3Route) {
    ASSERT_TRUE(screenIsSrgb());
    const int w = 64, h = 4;
    std::vector<float> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = float(x) / float(w - 1);
            const float rows[4][3] = {{t, t, t}, {t, 0.2f, 1 - t}, {1.3f * t, 0.5f, -0.05f}, {0.8f, t * t, 0.1f}};
            rgba.insert(rgba.end(), {rows[y][0], rows[y][1], rows[y][2], 1.0f});
        }
    const Image image = Image::fromPixels({w, h}, rgba);
    const QImage direct = screenPicture(image);
    ASSERT_EQ(direct.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(&inScreenColours(direct), &direct) << "marked as already in the screen's colours";
    const QImage viaP3 = toScreenColours(*Offscreen::render(image));
    // Rows 0 and 1 are inside both gamuts: within rounding. Rows 2 and 3 leave sRGB; the P3 route
    // clips in P3 first, so only their in-gamut channels are compared.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x) {
            const QColor a = direct.pixelColor(x, y), b = viaP3.pixelColor(x, y);
            EXPECT_NEAR(a.red(), b.red(), 2) << x << "," << y;
            EXPECT_NEAR(a.green(), b.green(), 2) << x << "," << y;
            EXPECT_NEAR(a.blue(), b.blue(), 2) << x << "," << y;
        }
    EXPECT_EQ(direct.pixelColor(w - 1, 2).red(), 255);
    EXPECT_EQ(direct.pixelColor(0, 2).blue(), 0);
}

// The pictures of a drag's frames written into kept ones: the same words as new ones, at the
// image's size and resampled, opaque ones relabelled RGB32 already (so the stage's relabelling
// copies nothing), and one still held never written.
TEST(ScreenColour, PicturesWrittenIntoKeptOnesAreTheNewOnes) {
    ASSERT_TRUE(screenIsSrgb());
    PicturePool pool;
    auto frame = [](int k, float alpha) {
        const int w = 70, h = 45;
        std::vector<float> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgba.insert(rgba.end(), {float(x + k) / w, float(y) / h, 0.3f * float(k), alpha});
        return Image::fromPixels({w, h}, rgba);
    };
    for (const QSize size : {QSize(), QSize(66, 42)}) {
        QImage held;
        for (int k = 0; k < 4; ++k) {
            const Image image = frame(k, k == 2 ? 0.5f : 1.0f);
            const QImage fresh = opaqueAsRgb32(screenPicture(image, size));
            const QImage kept = screenPicture(image, size, &pool);
            const uchar* words = kept.constBits();
            EXPECT_EQ(opaqueAsRgb32(kept).constBits(), words) << "relabelled before it was kept";
            EXPECT_EQ(kept.format(), fresh.format()) << k;
            EXPECT_EQ(markedOpaque(kept), markedOpaque(fresh)) << k;
            EXPECT_EQ(kept.convertToFormat(QImage::Format_RGB32), fresh.convertToFormat(QImage::Format_RGB32))
                << size.width() << " frame " << k;
            if (k == 0) held = kept;  // on screen all along
        }
        EXPECT_EQ(held.convertToFormat(QImage::Format_RGB32),
                  opaqueAsRgb32(screenPicture(frame(0, 1.0f), size)).convertToFormat(QImage::Format_RGB32))
            << "the held picture was never written";
    }
}

// A live frame's picture drawn from the render's rows as it makes them, in any order and any
// band, is the picture made of the finished image: the same words, format and marks, at its own
// size and where the stage draws it smaller (resampled as its rows come, rows shown again after
// a new begin standing).
TEST(ScreenColour, APictureDrawnFromFinishedRowsIsThePictureOfTheImage) {
    ASSERT_TRUE(screenIsSrgb());
    const int w = 53, h = 29;
    auto image = [&](float alpha, float k) {
        std::vector<float> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgba.insert(rgba.end(), {k * float(x) / w, float(y * y) / (h * h), 1.2f - float(x) / w,
                                         alpha < 1 && x == 7 && y == 3 ? 0.25f : alpha});
        return Image::fromPixels({w, h}, rgba);
    };
    struct Case {
        QSize size;  // as the stage wants it
        bool drawnPool;
    };
    const Case cases[] = {{QSize(w, h), false}, {QSize(40, 22), true}, {QSize(40, 22), false}, {QSize(27, 15), true},
                          {QSize(w - 1, h), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " drawn pool " << c.drawnPool);
        auto pool = std::make_shared<PicturePool>();
        auto drawnPool = c.drawnPool ? std::make_shared<PicturePool>(1) : nullptr;
        for (const float alpha : {1.0f, 0.6f}) {
            SCOPED_TRACE(alpha);
            for (int frame = 0; frame < 3; ++frame) {  // the later ones into pooled pictures
                const Image picture = image(alpha, 0.4f + 0.3f * float(frame));
                const QImage expected = opaqueAsRgb32(screenPicture(picture, c.size, pool.get()));
                const std::shared_ptr<ScreenRows> rows =
                    screenRows([&c](QSize) { return c.size; }, pool, drawnPool);
                ASSERT_TRUE(rows->begin({w, h}));
                const float* px = picture.data();
                // A first showing of another frame's rows, then bands of 1 to 7 rows from the bottom up.
                const Image before = image(alpha, 1.5f);
                rows->rows(0, h / 2, before.data());
                ASSERT_TRUE(rows->begin({w, h}));
                for (int y1 = h, n = 1; y1 > 0; n = n % 7 + 1) {
                    const int y0 = std::max(0, y1 - n);
                    rows->rows(y0, y1, px + std::size_t(y0) * w * 4);
                    y1 = y0;
                }
                const QImage drawn = rows->picture();
                EXPECT_EQ(drawn.format(), expected.format());
                EXPECT_EQ(markedOpaque(drawn), markedOpaque(expected));
                EXPECT_EQ(&inScreenColours(drawn), &drawn) << "marked as already in the screen's colours";
                ASSERT_EQ(drawn.size(), expected.size());
                for (int y = 0; y < drawn.height(); ++y)
                    ASSERT_EQ(std::memcmp(drawn.constScanLine(y), expected.constScanLine(y),
                                          std::size_t(drawn.width()) * 4), 0)
                        << y;
            }
        }
    }
    EXPECT_TRUE(screenRows({}, nullptr)->begin({w, h})) << "at its own size, without a pool";
}

// Rows of a picture resampled as they come, from several threads in an order of their own, are
// the picture resampled whole.
TEST(ScreenColour, RowsResampledAsTheyComeAreThePictureResampled) {
    const QSize from(61, 47);
    QImage source(from, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            source.setPixel(x, y, qRgba((x * 37 + y * 11) % 256, (x * y) % 256, (255 - x * 3) % 256, 255));
    for (const QSize size : {QSize(60, 46), QSize(45, 30), QSize(31, 24)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage whole = resampled(source, size);
        QImage out(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(0);
        RowsResampler resampler(from, size);
        const auto* words = reinterpret_cast<const std::uint32_t*>(source.constBits());
        // Three bands of rows shown on threads of their own, each from its bottom up.
        std::vector<std::thread> threads;
        for (int part = 0; part < 3; ++part)
            threads.emplace_back([&, part] {
                const int y0 = part * from.height() / 3, y1 = (part + 1) * from.height() / 3;
                for (int y = y1 - 1; y >= y0; --y)
                    resampler.rowsIn(y, y + 1, words, std::size_t(source.bytesPerLine()) / 4,
                                     reinterpret_cast<std::uint32_t*>(out.bits()), std::size_t(out.bytesPerLine()) / 4);
            });
        for (std::thread& t : threads) t.join();
        EXPECT_TRUE(resampler.opaque());
        for (int y = 0; y < size.height(); ++y)
            ASSERT_EQ(std::memcmp(out.constScanLine(y), whole.constScanLine(y), std::size_t(size.width()) * 4), 0) << y;
    }
}

}  // namespace
}  // namespace k58
