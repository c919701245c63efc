/*
 * Saves per-pixel work when painting a prepared picture. The first function checks that the
 * painter would do a plain copy, then moves the rows itself in bands spread over threads; a false
 * return comes before anything is written, so the caller can still draw normally. The other two
 * are pure geometry for the areas beside a hole and beyond a rounded corner.
 */
#include "ui/photo/fit_drawing.h"

#include "platform/parallel.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace k58 {

bool copiedAsItStands(QPainter& p, const QRectF& target, const QImage& picture) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || picture.format() != QImage::Format_RGB32) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* into = static_cast<QImage*>(device);
    // Written where the painter writes: its own words, not a copy another holds.
    if (!into->isDetached() ||
        (into->format() != QImage::Format_RGB32 && into->format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    // Opaque words over 32-bit words are copied as they are: what the painter does too.
    if (p.hasClipping() || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform& t = p.deviceTransform();
    // Transform types are ordered by complexity: this admits translation and scaling and refuses
    // rotation, shear and projection.
    if (t.type() > QTransform::TxScale) return false;
    const QRectF mapped = t.mapRect(target);
    const QPoint origin(int(std::lround(mapped.left())), int(std::lround(mapped.top())));
    // The target must land on whole device pixels at the picture's size: at scale 1.5 a width of
    // 800 maps to 1200 and takes a 1200-pixel picture, while 800.5 maps to 1200.75 and is refused.
    constexpr double kWhole = 1e-6;
    if (std::abs(mapped.left() - origin.x()) > kWhole || std::abs(mapped.top() - origin.y()) > kWhole ||
        std::abs(mapped.width() - picture.width()) > kWhole || std::abs(mapped.height() - picture.height()) > kWhole)
        return false;
    const QRect placed(origin, picture.size());
    const QRegion paintRegion = engine->systemClip();
    // An empty system clip counts as no restriction. Intersecting with the image's bounds keeps
    // the copy inside its memory.
    const QRegion region = (paintRegion.isEmpty() ? QRegion(into->rect()) : paintRegion).intersected(placed & into->rect());
    std::vector<QRect> parts(region.begin(), region.end());
    if (parts.empty()) return true;
    constexpr int kBand = 64;  // rows a task
    uchar* const bits = const_cast<uchar*>(into->constBits());
    const std::size_t stride = std::size_t(into->bytesPerLine());
    const int bands = (placed.height() + kBand - 1) / kBand;
    // A few threads: more only contend for the memory the copy is bound by.
    parallelFor(std::size_t(bands), [&](std::size_t band) {
        // Bands never share a row, so tasks never write the same bytes. Top 10 and height 100 give
        // (100 + 63) / 64 = 2 bands: rows 10 to 73 and 74 to 109.
        const int y0 = placed.top() + int(band) * kBand, y1 = std::min(placed.top() + placed.height(), y0 + kBand);
        for (const QRect& r : parts) {
            const int from = std::max(y0, r.top()), to = std::min(y1, r.top() + r.height());
            const std::size_t bytes = std::size_t(r.width()) * 4;
            for (int y = from; y < to; ++y)
                std::memcpy(bits + std::size_t(y) * stride + std::size_t(r.left()) * 4,
                            picture.constScanLine(y - placed.top()) + std::size_t(r.left() - placed.left()) * 4, bytes);
        }
    }, 4);
    return true;
}

std::vector<QRect> around(const QRect& whole, const QRect& hole) {
    const QRect cut = whole.intersected(hole);
    if (cut.isEmpty()) return {whole};
    std::vector<QRect> out;
    auto add = [&](int left, int top, int right, int bottom) {  // right and bottom exclusive
        if (right > left && bottom > top) out.emplace_back(left, top, right - left, bottom - top);
    };
    // Edges are left + width because QRect::right() is one less. A 100 by 80 whole at 0,0 with a
    // 30 by 40 hole at 20,10 gives 100x10, 100x30, 20x40 and 50x40.
    const int wl = whole.left(), wt = whole.top(), wr = whole.left() + whole.width(), wb = whole.top() + whole.height();
    const int cl = cut.left(), ct = cut.top(), cr = cut.left() + cut.width(), cb = cut.top() + cut.height();
    add(wl, wt, wr, ct);
    add(wl, cb, wr, wb);
    add(wl, ct, cl, cb);
    add(cr, ct, wr, cb);
    return out;
}

// Corner 3 of a 100 by 60 rectangle at 0,0 with radius 8 starts from the square at 92,52.
QPainterPath cornerOutside(const QRectF& r, double radius, int corner) {
    const bool right = corner == 1 || corner == 3, bottom = corner >= 2;
    const QPointF at(right ? r.right() - radius : r.left(), bottom ? r.bottom() - radius : r.top());
    QPainterPath square, rounded;
    square.addRect(QRectF(at, QSizeF(radius, radius)));
    rounded.addRoundedRect(r, radius, radius);
    return square.subtracted(rounded);
}

}  // namespace k58
