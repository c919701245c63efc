// Reading the chart's pictures: encoded-sRGB floats for sampling, 8-bit for the detector.
#include "engine/render_ops.h"
#include "platform/rectangles.h"
#include "tools/color_checker.h"

#include <algorithm>
#include <cmath>

namespace k58::ColorChecker {

Pixels pixels(const Image& image) {
    Pixels out;
    // The picture is asked for at its own long edge, held to at least 1; a failed read gives the
    // empty Pixels, w and h 0.
    auto read = Offscreen::pixels(image, std::max(1, image.extent().longEdge()), PixelSpace::sRGB);
    if (!read) return out;
    out.w = read->width;
    out.h = read->height;
    out.px = std::move(read->rgba);
    return out;
}

std::optional<Reading> find(const Image& photo) {
    if (photo.empty()) return std::nullopt;
    // A long edge of 5600 gives 0.25 and is read at 1400; one of 1000 stays at 1, so a small photo
    // is not enlarged.
    const double s = std::min(1400.0 / photo.extent().longEdge(), 1.0);
    auto read = Offscreen::pixels(photo, photo.extent().longEdge() * s, PixelSpace::sRGB);
    if (!read || read->width <= 0 || read->height <= 0) return std::nullopt;
    Pixels px{read->width, read->height, std::move(read->rgba)};
    std::vector<std::uint8_t> bytes(px.px.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // std::clamp lets a NaN through and std::lround has no defined result for one, so
        // non-finite values become 0 first.
        const float v = std::isfinite(px.px[i]) ? px.px[i] : 0.0f;
        bytes[i] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    const auto rects = detectRectangles(bytes.data(), px.w, px.h);
    return findAmong(rects, double(px.w) / px.h, px);
}

}  // namespace k58::ColorChecker
