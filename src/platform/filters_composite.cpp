#include <algorithm>
#include <cmath>

#include "platform/filters.h"

namespace k58 {

// `background` carries the chain; `top` is read at the same position.

Image sourceOver(const Image& top, const Image& background) {
    return background.combined(top, [](float* px, const float* t, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const float keep = 1.0f - t[i * 4 + 3];
            for (int c = 0; c < 4; ++c) px[i * 4 + c] = t[i * 4 + c] + px[i * 4 + c] * keep;
        }
    });
}

namespace {

// A separable blend of premultiplied pixels: each colour from `mix(s, d, ta, ba)` (the top's and
// the background's channel and alphas), the alpha as source-over gives it.
template <class Mix>
Image separableBlend(const Image& top, const Image& background, Mix mix) {
    return background.combined(top, [mix](float* px, const float* t, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const float ta = t[i * 4 + 3], ba = px[i * 4 + 3];
            for (int c = 0; c < 3; ++c) px[i * 4 + c] = mix(t[i * 4 + c], px[i * 4 + c], ta, ba);
            px[i * 4 + 3] = ta + ba - ta * ba;
        }
    });
}

}  // namespace

Image multiplyCompositing(const Image& top, const Image& background) {
    return separableBlend(top, background,
                          [](float s, float d, float ta, float ba) { return s * d + s * (1 - ba) + d * (1 - ta); });
}

Image additionCompositing(const Image& top, const Image& background) {
    return background.combined(top, [](float* px, const float* t, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] += t[i];
    });
}

Image differenceBlend(const Image& top, const Image& background) {
    return separableBlend(top, background,
                          [](float s, float d, float ta, float ba) { return s + d - 2 * std::min(s * ba, d * ta); });
}

Image blendWithMask(const Image& top, const Image& background, const Image& mask) {
    // Three images at one position: read the flattened top and mask by place; outside
    // either, transparent black.
    const Image t = top.flattened();
    const Image m = mask.flattened();
    return background.applied(PlacedKernel([t, m](float* px, std::size_t n, SpanStart at) {
        const bool rowInTop = at.y < t.height();
        const bool rowInMask = at.y < m.height();
        for (std::size_t i = 0; i < n; ++i) {
            const int x = at.x + int(i);
            const float* tp = rowInTop && x < t.width() ? t.data() + (std::size_t(at.y) * t.width() + x) * 4 : nullptr;
            const float w = rowInMask && x < m.width()
                                ? std::clamp(m.data()[(std::size_t(at.y) * m.width() + x) * 4], 0.0f, 1.0f)
                                : 0.0f;
            for (int c = 0; c < 4; ++c) {
                const float top = tp ? tp[c] : 0.0f;
                px[i * 4 + c] += (top - px[i * 4 + c]) * w;
            }
        }
    }));
}

}  // namespace k58
