/*
 * Renders an image at screen size and turns its float pixels into an 8-bit QImage tagged as sRGB;
 * an image without size or a failed render gives a null picture.
 */
#include "ui/sheets/retail_pictures.h"

#include "engine/render_ops.h"
#include "platform/image.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdint>

namespace k58 {

QImage retailPicture(const Image& image, int longEdge) {
    if (image.width() <= 0 || image.height() <= 0) return {};
    // Never enlarges: an 800 × 600 image asked for at 1024 is rendered at 800.
    const double edge = std::min<double>(longEdge, std::max(image.width(), image.height()));
    const auto px = Offscreen::pixels(image, edge, PixelSpace::sRGB);
    if (!px) return {};
    QImage out(px->width, px->height, QImage::Format_RGBA8888);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < px->height; ++y) {
        std::uint8_t* row = out.scanLine(y);
        const float* in = &px->rgba[std::size_t(y) * std::size_t(px->width) * 4];
        // Runs over all four channels, alpha included. Values outside 0 to 1 are clamped first,
        // and adding a half rounds to nearest: 0.5 becomes 128.
        for (int x = 0; x < px->width * 4; ++x) row[x] = std::uint8_t(std::clamp(in[x], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    return out;
}

}  // namespace k58
