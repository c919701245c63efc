/*
 * Paints the reference patches as the synthetic camera would record them and converts the bitmap
 * to linear floats. Colours are mixed in linear light and encoded for painting, then decoded again
 * by fromBitmap. The patch geometry in shot and unturnedCentre must change together.
 */
#include "tools/chart_fixture.h"
#include "tools/color_checker.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QImage>
#include <QPainter>

namespace k58::ChartFixture {

const Mat3& camera() {
    static const Mat3 m = Mat3::fromRows({1.18, -0.1, -0.08}, {-0.06, 1.12, -0.06}, {0.04, -0.2, 1.16});
    return m;
}

// Patch (0, 0) gives (755, 533): its painted square is centred 445 left of and 267 above the
// picture's centre.
PointF unturnedCentre(int row, int column) { return {1200.0 + (column * 178 - 445), 800.0 - (267 - row * 178)}; }

Image fromBitmap(const QImage& source) {
    // The loop reads scan lines as QRgb, which needs a 32-bit layout.
    const QImage bitmap = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const int w = bitmap.width(), h = bitmap.height();
    std::vector<float> px(std::size_t(w) * h * 4);
    float table[256];
    // An 8-bit channel has just 256 values, so the table replaces a power function per pixel.
    for (int v = 0; v < 256; ++v) table[v] = float(ColorChecker::decoded(v / 255.0));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float* o = &px[(std::size_t(y) * w + x) * 4];
            o[0] = table[qRed(line[x])];
            o[1] = table[qGreen(line[x])];
            o[2] = table[qBlue(line[x])];
            o[3] = 1;
        }
    }
    return Image::fromPixels({w, h}, std::move(px));
}

std::optional<Image> shot(double degrees) {
    QImage bitmap(2400, 1600, QImage::Format_RGB32);
    if (bitmap.isNull()) return std::nullopt;
    // Fixed sRGB greys: the ground and the chart's dark body.
    bitmap.fill(QColor::fromRgbF(0.42f, 0.42f, 0.42f));
    {
        // The inner block ends the painter before the bitmap is read.
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // y up from the centre, turned counter-clockwise for positive angles.
        p.translate(1200, 800);
        p.scale(1, -1);
        p.rotate(degrees);
        p.fillRect(QRectF(-548, -370, 1096, 740), QColor::fromRgbF(0.06f, 0.06f, 0.06f));
        // The camera matrix leaves greys neutral because its rows sum to 1; these unequal gains
        // then darken and tint them as well.
        const Vec3 gain{0.896, 0.8, 0.656};
        for (int i = 0; i < 24; ++i) {
            const int row = i / 6, column = i % 6;
            Vec3 lin = camera() * ColorChecker::decoded(ColorChecker::reference()[std::size_t(i)]);
            QColor c;
            float rgb[3];
            // The mix can push a saturated colour's channel below zero, so it is raised to 0
            // before the gain and encoding.
            for (int k = 0; k < 3; ++k)
                rgb[k] = float(std::clamp(ColorChecker::encoded(std::max(lin[k], 0.0) * gain[k]), 0.0, 1.0));
            c.setRgbF(rgb[0], rgb[1], rgb[2]);
            p.fillRect(QRectF(column * 178 - 520, 192 - row * 178, 150, 150), c);
        }
    }
    return fromBitmap(bitmap);
}

}  // namespace k58::ChartFixture
