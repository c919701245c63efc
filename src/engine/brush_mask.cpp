/*
 * Paints strokes into a small eight-bit canvas, turns that into a float mask, and blends either
 * the adjustment or a red tint through it. In a render, brushStage asks brushMask for the mask at
 * the source's size, fits it to the working frame, hands it to the overlay if wanted, and then
 * calls brushLight. The cache is the only state kept between calls, and it holds the mask from
 * before fitting, so a new crop alone redraws no strokes.
 */
#include "engine/brush_mask.h"

#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "engine/geometry.h"
#include "engine/stage_context.h"
#include "platform/filters.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace k58 {

namespace {

// The same strokes (each with the same points, radius and erase) and the same feather.
bool sameMask(const BrushLayer& a, const BrushLayer& b) { return a.strokes == b.strokes && a.feather == b.feather; }

// The canvas drawn into QImage's grey bytes, as a grey image with alpha 1.
Image greyImage(const QImage& canvas) {
    const int w = canvas.width(), h = canvas.height();
    Image out = Image::uninitialised({w, h});
    float* px = out.mutableData();
    for (int y = 0; y < h; ++y) {
        // Rows are fetched one by one because QImage pads them to four bytes: a canvas 1023 wide
        // has 1024 bytes per row.
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < w; ++x, px += 4) {
            px[0] = px[1] = px[2] = float(row[x]) / 255.0f;
            px[3] = 1;
        }
    }
    return out;
}

}  // namespace

std::optional<Image> BrushCache::find(const BrushLayer& layer, Extent size) const {
    std::lock_guard<std::mutex> hold(lock_);
    // A NaN feather or coordinate compares unequal to itself, so such a layer misses here and is
    // redrawn.
    if (layer_ && mask_ && size_ == size && sameMask(*layer_, layer)) return mask_;
    return std::nullopt;
}

void BrushCache::store(const BrushLayer& layer, Extent size, const Image& mask) {
    std::lock_guard<std::mutex> hold(lock_);
    layer_ = layer;
    size_ = size;
    mask_ = mask;
}

Image brushMask(const BrushLayer& layer, Extent size, BrushCache* cache) {
    if (size.empty()) return {};
    if (cache)
        if (auto kept = cache->find(layer, size)) return *kept;

    // A 4096 × 3000 photo gives s = 0.25 and a 1024 × 750 canvas; 800 × 600 stays as it is. For
    // 8192 × 4 the short side would floor to 0, hence the minimum of 1.
    const double s = std::min(1024.0 / size.longEdge(), 1.0);
    const int cw = std::max(1, int(std::floor(s * size.width)));
    const int ch = std::max(1, int(std::floor(s * size.height)));
    QImage canvas(cw, ch, QImage::Format_Grayscale8);
    if (canvas.isNull()) return Image::constant(size, 0, 0, 0, 1);
    canvas.fill(0);

    const double longSide = std::max(cw, ch);
    double largest = 0.05;
    if (!layer.strokes.empty()) {
        largest = 0;
        for (const auto& stroke : layer.strokes) largest = std::max(largest, stroke.radius);
    }
    {
        // The block ends the painter before greyImage reads the canvas.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& stroke : layer.strokes) {
            if (stroke.points.empty()) continue;
            const QColor colour = stroke.erase ? Qt::black : Qt::white;
            // Half the line's width in canvas pixels: a radius of 0.05 on a long side of 1024
            // gives 51.2, so a pen 102.4 wide. Points scale by each side separately, radii by the
            // longer one, which keeps dabs round.
            const double w = stroke.radius * longSide;
            auto at = [&](const Point& p) { return QPointF(p.x * cw, p.y * ch); };
            // A path of one point has no segment to stroke, so a single tap is filled as a disc.
            if (stroke.points.size() == 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawEllipse(at(stroke.points.front()), w, w);
                continue;
            }
            QPainterPath path(at(stroke.points.front()));
            for (std::size_t i = 1; i < stroke.points.size(); ++i) path.lineTo(at(stroke.points[i]));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colour, 2 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(path);
        }
    }

    Image mask = greyImage(canvas);
    // Radius 0.05, long side 1024 and feather 50 give 15.36 pixels. The largest radius counts
    // eraser strokes too, and one blur serves the whole mask, so small strokes soften as much as
    // large ones.
    const double sigma = largest * longSide * layer.feather / 100 * 0.6;
    // Clamping repeats the border pixels, so paint running off the photo does not fade at its
    // edge.
    if (sigma > 0.3) mask = gaussianBlur(mask, sigma, EdgeMode::clamp);
    if (mask.extent() != size) mask = resampleArea(mask, size);
    if (cache) cache->store(layer, size, mask);
    return mask;
}

bool brushActive(const EditSettings& settings) {
    const BrushLayer& b = settings.brush;
    return !b.strokes.empty() && (b.exposure != 0 || b.saturation != 0 || b.warmth != 0);
}

bool brushMaskNeeded(const EditSettings& settings, bool overlay) {
    return !settings.brush.strokes.empty() && (overlay || brushActive(settings));
}

Image brushStage(const Image& image, const EditSettings& settings, const StageContext& context,
                 std::optional<Image>* shown) {
    const Image drawn = brushMask(settings.brush, context.source, context.brush);
    const Image mask = fittedMask(drawn, context.source, settings.crop, context.cropped, context.working);
    // Set before the activity test, so strokes without an adjustment can still be shown.
    if (shown) *shown = mask;
    return brushActive(settings) ? brushLight(image, settings.brush, mask) : image;
}

Image brushLight(const Image& image, const BrushLayer& layer, const Image& mask) {
    Vec3 g = CS::whiteBalanceGains(5500, layer.warmth * 0.6, 0);
    // Exposure 100 gives a gain of 4, −50 a gain of 0.5.
    const double e = std::exp2(layer.exposure / 100 * 2);
    g = {g[0] * e, g[1] * e, g[2] * e};
    // A NaN exposure makes the gains NaN; gains of 1 drop exposure and warmth while saturation
    // still applies.
    if (std::isnan(g[0])) g = {1, 1, 1};
    const float r = float(g[0]), gg = float(g[1]), b = float(g[2]);
    const bool saturating = layer.saturation != 0;
    // −100 gives 0, which is grey at the pixel's luma; 100 doubles the distance from it.
    const float sat = float(1 + layer.saturation / 100);
    // The adjusted copy is made per pixel and mixed in at once: one kernel, no copy image.
    return image.combined(mask, [r, gg, b, saturating, sat](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
            const float w = std::clamp(m[0], 0.0f, 1.0f);
            float c[3] = {px[0] * r, px[1] * gg, px[2] * b};
            if (saturating) {
                // Saturation as colour controls give it: away from (or towards) luma.
                const float y = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
                for (float& v : c) v = y + (v - y) * sat;
            }
            // Colours only: alpha keeps its value.
            for (int k = 0; k < 3; ++k) px[k] += (c[k] - px[k]) * w;
        }
    });
}

Image brushOverlaid(const Image& image, const Image& mask) {
    return image.combined(mask, [](float* px, const float* m, std::size_t n) {
        constexpr float red[3] = {1.0f, 0.12f, 0.16f};
        for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
            const float w = std::clamp(m[0] * 0.38f, 0.0f, 1.0f);
            // Alpha moves towards 1 as well, so the tint also shows over transparent pixels: at
            // full mask, alpha 0 becomes 0.38.
            for (int k = 0; k < 4; ++k) px[k] += ((k < 3 ? red[k] : 1.0f) - px[k]) * w;
        }
    });
}

}  // namespace k58
