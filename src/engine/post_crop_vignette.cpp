#include "engine/post_crop_vignette.h"

#include "edit/edit_settings.h"
#include "engine/stage_context.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace k58 {

namespace {

float smoothstepPostCropVignette(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A slider value held to its range; one that is no number counts as 0.
double held(double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0; }

}  // namespace

Image postVignette(const Image& image, const EditSettings& s, const Rect& frame) {
    const double amount = held(s.postVignette, -100, 100) / 100;
    if (amount == 0 || image.empty()) return image;
    if (!(frame.size.width > 1) || !(frame.size.height > 1)) return image;
    const double mid = held(s.vignetteMidpoint, 0, 100) / 100;
    const double feather = held(s.vignetteFeather, 0, 100) / 100;
    const double round = held(s.vignetteRoundness, -100, 100) / 100;
    const double inner = 1.1 * mid + 0.15, spread = 1.1 * feather + 0.04;
    const double circ = std::max(round, 0.0);
    const double exponent = round >= 0 ? 2 : 2 - 6 * round;
    const double cx = frame.origin.x + frame.size.width / 2, cy = frame.origin.y + frame.size.height / 2;
    const double hx = frame.size.width / 2, hy = frame.size.height / 2;
    // circ 1 makes both half sizes the same, so the shape is a circle whatever the aspect.
    const double hd = std::hypot(hx, hy) / std::sqrt(2.0);
    const double sx = std::max(hx + (hd - hx) * circ, 1.0), sy = std::max(hy + (hd - hy) * circ, 1.0);
    // d^exp = u.x^exp + u.y^exp: the column terms once per column, the row term once a span.
    auto columns = std::make_shared<std::vector<float>>(std::size_t(image.width()));
    for (int x = 0; x < image.width(); ++x)
        (*columns)[std::size_t(x)] = float(std::pow(std::fabs(x + 0.5 - cx) / sx, exponent));
    const float in = float(inner), out = float(inner + spread), invExp = float(1 / exponent);
    const bool square = exponent == 2;
    const float darken = float(3 * amount), lighten = float(0.8 * amount);
    return image.applied([=](float* px, std::size_t count, SpanStart at) {
        const float row = float(std::pow(std::fabs(at.y + 0.5 - cy) / sy, exponent));
        const float* col = columns->data() + at.x;
        for (std::size_t i = 0; i < count; ++i, px += 4) {
            const float sum = col[i] + row;
            const float d = square ? std::sqrt(sum) : std::pow(sum, invExp);
            const float t = smoothstepPostCropVignette(in, out, d);
            if (darken < 0) {
                const float g = std::exp2(darken * t);
                px[0] *= g, px[1] *= g, px[2] *= g;
            } else {
                const float w = lighten * t;
                for (int c = 0; c < 3; ++c) px[c] += (px[3] - px[c]) * w;
            }
        }
    });
}

Rect postVignetteFrame(const EditSettings& s, const StageContext& context, Extent current) {
    // Without the crop the working frame is the uncropped one; the crop rectangle is then
    // placed inside it. (A crop that kept every pixel places the same frame either way.)
    if (context.working != context.uncropped) return {{0, 0}, {double(current.width), double(current.height)}};
    const double w = context.uncropped.width, h = context.uncropped.height;
    const Rect& r = s.crop.rect;
    return {{r.origin.x * w, r.origin.y * h}, {r.size.width * w, r.size.height * h}};
}

bool postCropVignetteActive(const EditSettings& settings) { return settings.postVignette != 0; }

Image postCropVignetteStage(const Image& image, const EditSettings& settings, const StageContext& context) {
    if (!postCropVignetteActive(settings)) return image;
    return postVignette(image, settings, postVignetteFrame(settings, context, image.extent()));
}

}  // namespace k58
