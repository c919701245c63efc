/*
 * Paints two-colour gradients: each generator supplies a weight for a position, and a shared
 * filler clamps it to 0…1 and mixes the two colours by it.
 */
#include <algorithm>
#include <cmath>

#include <tbb/parallel_for.h>

#include "platform/filters.h"

namespace k58 {
namespace {

template <typename WeightAt>
Image fill(Extent extent, Rgba c0, Rgba c1, WeightAt weightAt) {
    Image image = Image::uninitialised(extent);
    if (image.empty()) return image;
    float* px = image.mutableData();
    tbb::parallel_for(0, extent.height, [&](int y) {
        float* row = px + std::size_t(y) * extent.width * 4;
        for (int x = 0; x < extent.width; ++x) {
            // Sampled at pixel centres, hence the halves. Rows run in parallel, so weightAt must
            // tolerate concurrent calls.
            const float t = float(std::clamp(weightAt(x + 0.5, y + 0.5), 0.0, 1.0));
            for (int c = 0; c < 4; ++c) row[x * 4 + c] = c0[c] + (c1[c] - c0[c]) * t;
        }
    });
    return image;
}

}  // namespace

Image linearGradient(Extent extent, PointF p0, Rgba c0, PointF p1, Rgba c1) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double len2 = dx * dx + dy * dy;
    return fill(extent, c0, c1, [&](double x, double y) {
        if (len2 <= 0) return 0.0;
        // From (0, 0) to (4, 0), the pixel at x = 1 gets 1.5 · 4 / 16 = 0.375.
        return ((x - p0.x) * dx + (y - p0.y) * dy) / len2;
    });
}

Image radialGradient(Extent extent, PointF centre, double r0, Rgba c0, double r1, Rgba c1) {
    return fill(extent, c0, c1, [&](double x, double y) {
        const double d = std::hypot(x - centre.x, y - centre.y);
        // Equal radii leave no ramp to divide by, so the edge is hard.
        if (r1 == r0) return d < r0 ? 0.0 : 1.0;
        return (d - r0) / (r1 - r0);
    });
}

}  // namespace k58
