#include "engine/watermark.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <nlohmann/json.hpp>

#include "platform/filters.h"
#include "platform/json_record.h"

namespace k58 {

namespace {

using jsonrecord::field;
constexpr auto watermarkMembers =
    jsonrecord::members(field("enabled", &Watermark::enabled), field("text", &Watermark::text), field("size", &Watermark::size),
                        field("corner", &Watermark::corner), field("opacity", &Watermark::opacity));

}  // namespace

nlohmann::json toJson(const Watermark& w) { return jsonrecord::writeRecord(w, watermarkMembers); }

Watermark watermarkFromJson(const nlohmann::json& value) { return jsonrecord::readRecord<Watermark>(value, watermarkMembers); }

namespace {

// Text larger than this is not drawn: a hostile size must not ask for a huge canvas.
constexpr double maxFontPixels = 4000;
constexpr int maxTextSide = 16384;

// White text on transparency, as premultiplied float RGBA, with `pad` transparent
// pixels around the line box for the halo to spread into. Empty when it cannot be drawn.
Image textImage(const std::string& text, double fontPixels, int pad) {
    if (!canDrawWatermarks()) return {};
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(fontPixels))));
    font.setWeight(QFont::DemiBold);
    const QString line = QString::fromStdString(text);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(line);
    const double textHeight = metrics.height();
    const int w = int(std::ceil(textWidth)) + 2 * pad;
    const int h = int(std::ceil(textHeight)) + 2 * pad;
    if (textWidth <= 0 || w > maxTextSide || h > maxTextSide) return {};

    QImage canvas(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(pad, pad + metrics.ascent()), line);
    }
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < w * 4; ++x) px[std::size_t(y) * std::size_t(w) * 4 + std::size_t(x)] = row[x] / 255.0f;
    }
    return Image::fromPixels({w, h}, std::move(px));
}

}  // namespace

bool canDrawWatermarks() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

Image watermarked(const Image& image, const Watermark& watermark) {
    if (image.empty() || watermark.text.empty()) return image;
    const Extent E = image.extent();
    const double F = watermark.size * E.longEdge() / 100;
    if (!(F >= 1) || F > maxFontPixels) return image;
    const double sigma = 0.08 * F;
    // The blurred halo reaches about three sigma beyond the glyphs.
    const int pad = int(std::ceil(3 * sigma));
    const Image text = textImage(watermark.text, F, pad);
    if (text.empty()) return image;

    // Halo: black at 45 % of the text's coverage, blurred; the text over it; then faded.
    const Image halo = gaussianBlur(text.applied([](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            p[i * 4 + 3] *= 0.45f;
            p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = 0;
        }
    }), sigma, EdgeMode::transparent);
    const float opacity = float(std::clamp(watermark.opacity, 0.0, 1.0));
    const Image mark = sourceOver(text, halo)
                           .applied([opacity](float* p, std::size_t n) {
                               for (std::size_t i = 0; i < n * 4; ++i) p[i] *= opacity;
                           })
                           .flattened();

    const double M = 0.8 * F;
    const int w = mark.width(), h = mark.height();
    const bool right = watermark.corner % 2 != 0;
    const bool bottom = watermark.corner > 1;
    const int left = int(std::lround(right ? E.width - M - w : M));
    const int top = int(std::lround(bottom ? E.height - M - h : M));

    // Composited as a kernel of the position, so only the mark's own pixels are kept
    // beside the picture; the picture keeps its extent.
    auto pixels = std::make_shared<const Image>(mark);
    return image.applied([pixels, left, top, w, h](float* px, std::size_t count, SpanStart at) {
        const int row = at.y - top;
        if (row < 0 || row >= h) return;
        const int x0 = std::max(at.x, left), x1 = std::min(at.x + int(count), left + w);
        const float* src = pixels->data() + std::size_t(row) * std::size_t(w) * 4;
        for (int x = x0; x < x1; ++x) {
            const float* s = src + std::size_t(x - left) * 4;
            float* d = px + std::size_t(x - at.x) * 4;
            const float keep = 1.0f - s[3];
            for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * keep;
        }
    });
}

}  // namespace k58
