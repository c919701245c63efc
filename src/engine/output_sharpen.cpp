/*
 * Turns the picture's long edge, the medium and the chosen amount into a strength and a blur
 * radius, then adds that much of the luminance lost in the blur back to the picture.
 */
#include "engine/output_sharpen.h"

#include <algorithm>

#include "platform/filters.h"
#include "platform/pixel_maths.h"

namespace k58 {

double strengthFactor(SharpenAmount amount) {
    switch (amount) {
    case SharpenAmount::low: return 0.6;
    case SharpenAmount::standard: return 1.0;
    case SharpenAmount::high: return 1.5;
    }
    return 1.0;
}

OutputSharpening outputSharpening(Extent extent, OutputSharpen medium, SharpenAmount amount) {
    const double L = extent.longEdge();
    double base = 0, radius = 0, lo = 0, hi = 0;
    switch (medium) {
    case OutputSharpen::off: return {};
    // On screen a long edge of 1500 gives 0.25 + 0.45 = 0.7 pixels; from 3300 up the radius stays
    // at 1.0.
    case OutputSharpen::screen: base = 0.45, radius = L / 6000 + 0.45, lo = 0.5, hi = 1.0; break;
    case OutputSharpen::matte: base = 0.9, radius = L / 3000, lo = 0.7, hi = 1.6; break;
    case OutputSharpen::glossy: base = 0.6, radius = L / 4000, lo = 0.6, hi = 1.2; break;
    }
    // Only the radius is held within bounds: matte at 3000 pixels and high gives strength 0.9 ·
    // 1.5 = 1.35, radius 1.0.
    return {base * strengthFactor(amount), std::clamp(radius, lo, hi)};
}

Image outputSharpened(const Image& image, OutputSharpen medium, SharpenAmount amount) {
    if (medium == OutputSharpen::off || image.empty()) return image;
    const OutputSharpening s = outputSharpening(image.extent(), medium, amount);
    // Unsharp masking of luminance alone: every channel gets the same luminance detail,
    // so edges gain contrast without colour fringes. The blur clamps at the edges, so
    // nothing dark creeps in from beyond the picture.
    const Image blurred = gaussianBlur(image, s.radius, EdgeMode::clamp);
    const float amountOfDetail = float(s.sharpness);
    return image.combined(blurred, [amountOfDetail](float* px, const float* soft, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float* b = soft + i * 4;
            const float y = luma(p[0], p[1], p[2]);
            const float yb = luma(b[0], b[1], b[2]);
            // Positive on an edge's bright side, negative on its dark side: 0.6 against a blurred
            // 0.5 at strength 0.9 adds 0.09. Sums are not clamped here, and alpha stays as it was.
            const float d = amountOfDetail * (y - yb);
            p[0] += d;
            p[1] += d;
            p[2] += d;
        }
    });
}

}  // namespace k58
