// The fitted photo's cheap drawing: the device rectangle, when a picture is prepared at it,
// the resampling and the corner patches.
#include "ui/photo/fit_drawing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace k58::test {
namespace {

TEST(FitDrawing, DeviceRectangles) {
    struct Case {
        QRectF points;
        double dpr;
        QRect device;
    };
    const std::vector<Case> cases{
        {{0, 0.4, 800, 533.2}, 1, {0, 0, 800, 534}},   // the edges round, not the size
        {{10.25, 3.5, 100, 50}, 2, {21, 7, 200, 100}},  // halves of a pixel round up
        {{0, 0, 0.2, 10}, 1, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(deviceRect(c.points, c.dpr), c.device) << c.points.x() << " " << c.dpr;
}

TEST(FitDrawing, PreparedOnlyWhenShrunkByAtMostHalf) {
    struct Case {
        QSize natural, device;
        std::optional<QSize> prepared;
    };
    const std::vector<Case> cases{
        {{1612, 1075}, {1600, 1067}, QSize(1600, 1067)},  // a preview a step of the display scale larger
        {{1600, 1067}, {1600, 1067}, std::nullopt},       // already the size
        {{800, 600}, {1600, 1200}, std::nullopt},         // drawn larger: left to the paint
        {{1000, 600}, {900, 640}, std::nullopt},          // taller than the picture
        {{4000, 3000}, {1600, 1200}, std::nullopt},       // past half: a two-pixel filter would alias
        {{3200, 2400}, {1600, 1200}, QSize(1600, 1200)},
        {{0, 0}, {100, 100}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preparedSize(c.natural, c.device), c.prepared) << c.natural.width() << "→" << c.device.width();
}

TEST(FitDrawing, AFitPlacePreparesNothingWhileZoomed) {
    FitPlace place{{0, 0, 800, 600}, 2, false};
    EXPECT_EQ(place.fitted({1600, 1000}), QRectF(0, 50, 800, 500));
    EXPECT_EQ(place.prepared({1650, 1031}), QSize(1600, 1000));
    place.zoomed = true;
    EXPECT_EQ(place.prepared({1650, 1031}), QSize());
}

TEST(FitDrawing, ResamplingKeepsFlatColourAndFollowsARamp) {
    // A flat, half-transparent colour stays exactly that; a horizontal ramp stays a ramp.
    QImage flat(101, 77, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgba(40, 90, 120, 128));
    const QImage small = resampled(flat, {80, 60});
    ASSERT_EQ(small.size(), QSize(80, 60));
    for (QPoint at : {QPoint(0, 0), QPoint(79, 59), QPoint(40, 30)}) EXPECT_EQ(small.pixel(at), flat.pixel(0, 0));

    QImage ramp(256, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) ramp.setPixel(x, y, qRgb(x, 255 - x, 0));
    const QImage half = resampled(ramp, {128, 2});
    for (int x = 0; x < 128; ++x) {
        // Output pixel x covers source pixels 2x and 2x + 1: their mean, rounded.
        const QRgb p = half.pixel(x, 1);
        EXPECT_NEAR(qRed(p), 2 * x + 0.5, 0.51) << x;
        EXPECT_NEAR(qGreen(p), 255 - 2 * x - 0.5, 0.51) << x;
    }
}

// Each output pixel is the two-by-two filter worked out one pixel and one channel at a time:
// the source rows mixed first, then the columns, each mix rounded to a byte. Widths of odd and
// even counts, so the last pixel of a row is reached alone and in a pair.
TEST(FitDrawing, ResamplingIsTheTwoByTwoFilterPixelByPixel) {
    struct Tap {
        int at, next, share;
    };
    const auto tapsOf = [](int from, int to) {
        std::vector<Tap> out;
        const double step = double(from) / to;
        for (int i = 0; i < to; ++i) {
            const double s = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
            const int at = int(s);
            out.push_back({at, std::min(at + 1, from - 1), int(std::lround((s - at) * 256))});
        }
        return out;
    };
    const auto mixed = [](int a, int b, int share) { return (a * (256 - share) + b * share + 128) >> 8; };
    const std::vector<std::pair<QSize, QSize>> cases{
        {{1612, 1075}, {1600, 1067}}, {{301, 201}, {151, 101}}, {{97, 40}, {96, 17}}, {{9, 5}, {8, 4}}, {{2, 2}, {1, 1}},
    };
    for (const auto& sizes : cases) {
        const QSize from = sizes.first, to = sizes.second;
        QImage source(from, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x) {
                const int a = (x * 31 + y * 17) % 256;
                source.setPixel(x, y, qRgba((x * 7) % 256 * a / 255, (y * 13) % 256 * a / 255, (x * y) % 256 * a / 255, a));
            }
        const QImage got = resampled(source, to);
        const std::vector<Tap> across = tapsOf(from.width(), to.width()), down = tapsOf(from.height(), to.height());
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x) {
                const Tap& r = down[std::size_t(y)];
                const Tap& c = across[std::size_t(x)];
                int want[4];
                for (int k = 0; k < 4; ++k) {
                    const auto channel = [&](int sx, int sy) { return int(source.pixel(sx, sy) >> (8 * k) & 0xFF); };
                    const int left = r.share > 0 ? mixed(channel(c.at, r.at), channel(c.at, r.next), r.share) : channel(c.at, r.at);
                    const int right = r.share > 0 ? mixed(channel(c.next, r.at), channel(c.next, r.next), r.share)
                                                  : channel(c.next, r.at);
                    want[k] = c.next == c.at + 1 ? mixed(left, right, c.share) : left;
                }
                const QRgb p = got.pixel(x, y);
                ASSERT_EQ(p, QRgb(want[0] | want[1] << 8 | want[2] << 16 | want[3] << 24))
                    << from.width() << "x" << from.height() << " at " << x << "," << y;
            }
    }
}

TEST(FitDrawing, CornersCoverOnlyWhatLiesOutsideTheRoundedRectangle) {
    const QRectF photo(10, 20, 300, 200);
    struct Case {
        int corner;
        QPointF outside, inside;
    };
    const std::vector<Case> cases{
        {0, {10.3, 20.3}, {15.8, 25.8}},
        {1, {309.7, 20.3}, {304.2, 25.8}},
        {2, {10.3, 219.7}, {15.8, 214.2}},
        {3, {309.7, 219.7}, {304.2, 214.2}},
    };
    for (const Case& c : cases) {
        const QPainterPath patch = cornerOutside(photo, 6, c.corner);
        EXPECT_TRUE(patch.contains(c.outside)) << c.corner;
        EXPECT_FALSE(patch.contains(c.inside)) << c.corner;
        EXPECT_LE(patch.boundingRect().width(), 6.001) << c.corner;
        EXPECT_TRUE(photo.contains(patch.boundingRect())) << c.corner;
    }
}

// Resampling rows drawn band by band gives the pixels of resampling the drawn picture, and
// says whether they are all opaque.
TEST(FitDrawing, ResamplingDrawnRowsIsResamplingTheDrawnPicture) {
    struct Case {
        QSize from, to;
        bool translucentPixel;
    };
    const std::vector<Case> cases{
        {{1612, 1075}, {1600, 1067}, false},  // a step of the display scale larger
        {{300, 201}, {151, 101}, false},      // about half
        {{97, 40}, {96, 17}, true},           // rows of one band from few source rows
        {{50, 50}, {50, 49}, true},
    };
    for (const Case& c : cases) {
        QImage source(c.from, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < c.from.height(); ++y)
            for (int x = 0; x < c.from.width(); ++x)
                source.setPixel(x, y, qRgba((x * 7) % 256, (y * 13) % 256, (x * y) % 256, 255));
        if (c.translucentPixel) source.setPixel(c.from.width() / 2, c.from.height() - 1, qRgba(10, 10, 10, 20));
        int drawnRows = 0;
        bool opaque = !c.translucentPixel;
        const QImage got = resampledFrom(
            c.from, c.to,
            [&](int y0, int y1, std::uint32_t* out, std::size_t stride) {
                __atomic_add_fetch(&drawnRows, y1 - y0, __ATOMIC_RELAXED);
                for (int y = y0; y < y1; ++y)
                    std::memcpy(out + std::size_t(y - y0) * stride, source.constScanLine(y), std::size_t(c.from.width()) * 4);
            },
            &opaque);
        const QImage want = resampled(source, c.to);
        EXPECT_EQ(got, want) << c.from.width() << "→" << c.to.width();
        EXPECT_EQ(opaque, allOpaque(want)) << c.from.width();
        EXPECT_EQ(opaque, !c.translucentPixel) << c.from.width();
        EXPECT_LE(drawnRows, c.from.height() + 2 * (c.to.height() + 15) / 16) << "each source row drawn about once";
    }
}

// A kept picture is handed out again only once nobody else holds it (so one on screen is never
// written), unmarked and in the premultiplied format whatever it was relabelled; one of another
// size that nobody holds is let go.
TEST(FitDrawing, APoolHandsOutOnlyPicturesNobodyHolds) {
    PicturePool pool(2);
    const QSize size(40, 30);
    QImage shown = pool.take(size);
    ASSERT_EQ(shown.size(), size);
    ASSERT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    const uchar* shownWords = shown.constBits();
    markOpaque(shown);
    shown.reinterpretAsFormat(QImage::Format_RGB32);
    pool.keep(shown);
    // Still held: a new picture.
    QImage next = pool.take(size);
    EXPECT_NE(next.constBits(), shownWords);
    pool.keep(next);
    const uchar* nextWords = next.constBits();
    next = QImage();  // the stage let it go
    QImage again = pool.take(size);
    EXPECT_EQ(again.constBits(), nextWords) << "the picture nobody holds, written again";
    EXPECT_EQ(again.format(), QImage::Format_ARGB32_Premultiplied);
    shown = QImage();
    QImage unmarked = pool.take(size);
    EXPECT_EQ(unmarked.constBits(), shownWords);
    EXPECT_FALSE(markedOpaque(unmarked));
    EXPECT_EQ(unmarked.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(pool.keptCount(), 0u);
    // The pool keeps at most two; a size nobody holds goes when another is asked for.
    pool.keep(again);
    pool.keep(unmarked);
    pool.keep(pool.take(size));
    EXPECT_EQ(pool.keptCount(), 2u);
    again = QImage(), unmarked = QImage();
    EXPECT_EQ(pool.take({20, 10}).size(), QSize(20, 10));
    EXPECT_EQ(pool.keptCount(), 0u);
}

// Written into a kept picture, the resampling leaves the same pixels as into a new one.
TEST(FitDrawing, ResamplingIntoAKeptPictureIsResamplingIntoANewOne) {
    PicturePool pool;
    for (int frame = 0; frame < 3; ++frame) {
        QImage source(120, 81, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgba((x * 7 + frame * 50) % 256, (y * 13) % 256, (x * y) % 256, 255));
        const auto draw = [&](int y0, int y1, std::uint32_t* out, std::size_t stride) {
            for (int y = y0; y < y1; ++y)
                std::memcpy(out + std::size_t(y - y0) * stride, source.constScanLine(y), std::size_t(source.width()) * 4);
        };
        bool opaque = false;
        const QImage got = resampledFrom(source.size(), {113, 76}, draw, &opaque, &pool);
        pool.keep(got);
        EXPECT_EQ(got, resampled(source, {113, 76})) << frame;
        EXPECT_TRUE(opaque);
    }
}

TEST(FitDrawing, OpaqueOnlyWhenEveryAlphaIsFull) {
    QImage opaque(37, 70, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(qRgba(10, 20, 30, 255));
    QImage lastPixel = opaque.copy();
    lastPixel.setPixel(36, 69, qRgba(10, 20, 30, 254));  // the last band's last word
    QImage firstPixel = opaque.copy();
    firstPixel.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QImage plain(16, 16, QImage::Format_RGB32);
    plain.fill(Qt::gray);
    QImage bytes(16, 16, QImage::Format_RGBA8888_Premultiplied);  // its alpha is not the high byte everywhere
    bytes.fill(Qt::gray);
    struct Case {
        const QImage* picture;
        bool opaque;
    };
    const QImage none;
    const std::vector<Case> cases{{&opaque, true}, {&lastPixel, false}, {&firstPixel, false},
                                  {&plain, true},  {&bytes, false},    {&none, false}};
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(allOpaque(*cases[i].picture), cases[i].opaque) << i;
    QImage marked = opaque;
    EXPECT_FALSE(markedOpaque(marked));
    markOpaque(marked);
    EXPECT_TRUE(markedOpaque(marked));
}

// A picture marked opaque is relabelled RGB32 (so a paint copies it) with the same pixels and
// without a copy; anything else keeps its format.
TEST(FitDrawing, OnlyAMarkedOpaqueWordPictureBecomesRgb32) {
    auto made = [](QImage::Format format, bool marked) {
        QImage picture(9, 5, format);
        picture.fill(QColor(200, 120, 40));
        picture.setPixelColor(3, 2, QColor(10, 250, 90));
        if (marked) markOpaque(picture);
        return picture;
    };
    struct Case {
        QImage::Format format;
        bool marked;
        QImage::Format drawn;
    };
    const std::vector<Case> cases{
        {QImage::Format_ARGB32_Premultiplied, true, QImage::Format_RGB32},
        {QImage::Format_ARGB32, true, QImage::Format_RGB32},
        {QImage::Format_ARGB32_Premultiplied, false, QImage::Format_ARGB32_Premultiplied},
        {QImage::Format_RGBA8888_Premultiplied, true, QImage::Format_RGBA8888_Premultiplied},
        {QImage::Format_RGB32, true, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        QImage picture = made(c.format, c.marked);
        const QImage want = picture.convertToFormat(QImage::Format_RGB32);
        const uchar* words = picture.constBits();
        const QImage drawn = opaqueAsRgb32(std::move(picture));
        EXPECT_EQ(drawn.format(), c.drawn) << c.format;
        EXPECT_EQ(drawn.constBits(), words) << "no copy, " << c.format;
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32), want) << c.format;
        EXPECT_EQ(markedOpaque(drawn), c.marked) << c.format;
    }
    EXPECT_TRUE(opaqueAsRgb32(QImage()).isNull());
}

TEST(FitDrawing, PartsAroundAHoleCoverTheRestOnce) {
    const QRect whole(5, 7, 40, 30);
    const std::vector<QRect> holes{
        {15, 17, 10, 8},   // inside
        {5, 7, 10, 8},     // at the top left corner
        {30, 20, 30, 30},  // past the right and bottom
        {0, 0, 60, 60},    // over all of it
        {100, 100, 5, 5},  // outside: the whole is one part
        {},
    };
    for (const QRect& hole : holes) {
        std::vector<int> count(std::size_t(60 * 60), 0);
        for (const QRect& part : around(whole, hole)) {
            EXPECT_FALSE(part.isEmpty());
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x) ++count[std::size_t(y * 60 + x)];
        }
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool wanted = whole.contains(x, y) && !hole.contains(x, y);
                ASSERT_EQ(count[std::size_t(y * 60 + x)], wanted ? 1 : 0) << x << "," << y << " hole " << hole.x();
            }
    }
}

// A translucent layer laid through the parts around an opaque picture, then the picture,
// gives the pixels of the layer laid whole beneath it.
TEST(FitDrawing, ATranslucentLayerAroundAnOpaquePictureIsTheLayerBeneathIt) {
    QImage layer(50, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) layer.setPixel(x, y, qRgba(0, 0, 0, (x * 5 + y * 3) % 256));
    QImage picture(20, 14, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgba(200, 120, 40, 255));
    const QPoint layerAt(3, 2), pictureAt(17, 12);
    auto paint = [&](bool aroundOnly) {
        QImage out(60, 50, QImage::Format_RGB32);
        QPainter p(&out);
        const QRect hole = QRect(pictureAt, picture.size()).adjusted(1, 1, -1, -1);
        for (const QRect& part : aroundOnly ? around(out.rect(), hole) : std::vector<QRect>{out.rect()})
            p.fillRect(part, QColor(90, 90, 85));
        if (aroundOnly) {
            const QRect whole(layerAt, layer.size());
            for (const QRect& part : around(whole, hole)) p.drawImage(part.topLeft(), layer, part.translated(-layerAt));
        } else {
            p.drawImage(layerAt, layer);
        }
        p.drawImage(pictureAt, picture);
        return out;
    };
    EXPECT_EQ(paint(true), paint(false));
}

// A picture copied as it stands is the painter's own draw of it, word for word, only inside the
// paint's region (what lies outside is left as it was), at a shift of whole pixels and two device
// pixels a point; where the painter clips, blends or scales it declines.
TEST(FitDrawing, ACopyAsItStandsIsThePaintersDrawInsideThePaintRegion) {
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x * y) % 256));
    struct Case {
        QImage::Format format;
        double dpr;
        QPointF at;          // view points
        QRegion paintRegion; // device pixels; empty: the whole device
        bool copies;
    };
    const QRegion twoParts = QRegion(5, 4, 20, 9) + QRegion(30, 15, 12, 30);
    const Case cases[] = {
        {QImage::Format_ARGB32_Premultiplied, 1, {3, 2}, {}, true},
        {QImage::Format_RGB32, 1, {3, 2}, twoParts, true},
        {QImage::Format_ARGB32_Premultiplied, 1, {-4, 30}, twoParts, true},  // off the device's edges
        {QImage::Format_ARGB32_Premultiplied, 2, {1.5, 2}, twoParts, true},
        {QImage::Format_ARGB32_Premultiplied, 1, {3.5, 2}, {}, false},  // not on whole pixels
        {QImage::Format_RGB888, 1, {3, 2}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y());
        auto device = [&] {
            QImage d(50, 45, c.format);
            d.fill(QColor(20, 200, 90));
            d.setDevicePixelRatio(c.dpr);
            return d;
        };
        const QRectF target(c.at, QSizeF(picture.size()) / c.dpr);
        QImage copied = device(), drawn = device();
        // The paint's region is the engine's before the painter begins, as a widget's paint has it.
        {
            if (!c.paintRegion.isEmpty()) copied.paintEngine()->setSystemClip(c.paintRegion);
            QPainter p(&copied);
            EXPECT_EQ(copiedAsItStands(p, target, picture), c.copies);
        }
        if (!c.copies) continue;
        {
            if (!c.paintRegion.isEmpty()) drawn.paintEngine()->setSystemClip(c.paintRegion);
            QPainter p(&drawn);
            p.drawImage(target, picture, QRectF(picture.rect()));
        }
        for (int y = 0; y < copied.height(); ++y)
            ASSERT_EQ(std::memcmp(copied.constScanLine(y), drawn.constScanLine(y), std::size_t(copied.width()) * 4), 0) << y;
    }
    // Clipped, translucent or blended otherwise: left to the painter.
    QImage device(50, 45, QImage::Format_ARGB32_Premultiplied);
    const QRectF target(QPointF(3, 2), QSizeF(picture.size()));
    for (int k = 0; k < 3; ++k) {
        QPainter p(&device);
        if (k == 0) p.setClipRect(0, 0, 10, 10);
        if (k == 1) p.setOpacity(0.5);
        if (k == 2) p.setCompositionMode(QPainter::CompositionMode_Multiply);
        EXPECT_FALSE(copiedAsItStands(p, target, picture)) << k;
    }
}

}  // namespace
}  // namespace k58::test
