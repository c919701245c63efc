#include "ui/photo/fit_drawing.h"

#include "platform/parallel.h"
#include "ui/controls/control_maths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace k58 {

QRect deviceRect(const QRectF& r, double dpr) {
    const int left = int(std::lround(r.left() * dpr)), top = int(std::lround(r.top() * dpr));
    const int right = int(std::lround(r.right() * dpr)), bottom = int(std::lround(r.bottom() * dpr));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

std::optional<QSize> preparedSize(QSize natural, QSize device) {
    if (natural.isEmpty() || device.isEmpty() || natural == device) return std::nullopt;
    if (device.width() > natural.width() || device.height() > natural.height()) return std::nullopt;
    if (2 * device.width() < natural.width() || 2 * device.height() < natural.height()) return std::nullopt;
    return device;
}

QRectF FitPlace::fitted(QSize natural) const {
    if (natural.isEmpty() || area.isEmpty()) return {};
    const Rect r = fitRect({double(natural.width()), double(natural.height())},
                           {{area.x(), area.y()}, {area.width(), area.height()}});
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

QSize FitPlace::prepared(QSize natural) const {
    if (zoomed) return {};
    return preparedSize(natural, deviceRect(fitted(natural), dpr).size()).value_or(QSize());
}

namespace {

// Where an output pixel samples its source along one axis: the pixel before its centre and
// the share (of 256) of the one after.
struct Tap {
    int at = 0, next = 0;
    std::uint32_t share = 0;
};

std::vector<Tap> taps(int from, int to) {
    std::vector<Tap> out(std::size_t(std::max(to, 0)));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double s = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int at = int(s);
        out[std::size_t(i)] = {at, std::min(at + 1, from - 1), std::uint32_t(std::lround((s - at) * 256))};
    }
    return out;
}

// Two premultiplied pixels mixed, `share` of 256 of the second, rounded; two channels a step.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t share) {
    constexpr std::uint32_t kLow = 0x00FF00FFu, kRound = 0x00800080u;
    const std::uint32_t keep = 256 - share;
    const std::uint32_t rb = (((a & kLow) * keep + (b & kLow) * share + kRound) >> 8) & kLow;
    const std::uint32_t ag = (((a >> 8) & kLow) * keep + ((b >> 8) & kLow) * share + kRound) & ~kLow;
    return rb | ag;
}

}  // namespace

QImage resampled(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return {};
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    const std::vector<Tap> columns = taps(source.width(), size.width()), rows = taps(source.height(), size.height());
    constexpr int kBand = 16;
    const int bands = (size.height() + kBand - 1) / kBand;
    parallelFor(std::size_t(bands), [&](std::size_t band) {
        const int y0 = int(band) * kBand, y1 = std::min(size.height(), y0 + kBand);
        for (int y = y0; y < y1; ++y) {
            const Tap& row = rows[std::size_t(y)];
            const auto* upper = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row.at));
            const auto* lower = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row.next));
            auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const Tap& c = columns[std::size_t(x)];
                line[x] = mix(mix(upper[c.at], upper[c.next], c.share), mix(lower[c.at], lower[c.next], c.share), row.share);
            }
        }
    });
    return out;
}

QPainterPath cornerOutside(const QRectF& r, double radius, int corner) {
    const bool right = corner == 1 || corner == 3, bottom = corner >= 2;
    const QPointF at(right ? r.right() - radius : r.left(), bottom ? r.bottom() - radius : r.top());
    QPainterPath square, rounded;
    square.addRect(QRectF(at, QSizeF(radius, radius)));
    rounded.addRoundedRect(r, radius, radius);
    return square.subtracted(rounded);
}

}  // namespace k58
