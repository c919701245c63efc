#include "engine/film_light.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "edit/edit_settings.h"
#include "engine/film_blur_views.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/stage_context.h"
#include "platform/filters.h"

namespace k58 {

Image edgeEffect(Image image, double amount, double unit, double formatScale) {
    if (image.empty() || !std::isfinite(unit) || !std::isfinite(formatScale)) return image;
    const float a = float(film::slider(amount, 0, 1));
    if (a == 0) return image;
    // 1. A slight softening: the image mixed a × 0.85 of the way to its blur, made band by
    // band (an unsharp mask of negative amount) so the blur is never held whole.
    const Image softened = unsharpMasked(std::move(image), std::max(unit * 0.34 * formatScale, 0.3), -a * 0.85f,
                                         EdgeMode::clamp);
    // 2–3. Log luminance and its neighbourhood mean.
    auto logLuma = [](const float* px) {
        return std::log(film::luma(std::max(px[0], 0.0f), std::max(px[1], 0.0f), std::max(px[2], 0.0f)) + 0.003f);
    };
    const Image l = softened.applied([logLuma](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            px[0] = px[1] = px[2] = logLuma(px);
            px[3] = 1;
        }
    });
    auto mean = film_light::blurredView(l, unit * 2.6 * formatScale);
    // 4. The boost: stops of difference, only real edges, deep shadows untouched.
    const float k = a * 0.32f;
    return softened.applied(PlacedKernel([mean, k, logLuma](float* rgba, std::size_t count, SpanStart start) {
        film_light::inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s[film::kMaxSpan * 4];
            const float* pw = mean->row(at.y, at.x, n, s);
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                const float l = logLuma(px);
                float d = std::clamp((l - pw[i * 4]) * 1.4427f, -1.0f, 1.0f);
                d *= film::smoothstep(0.1f, 0.35f, std::fabs(d));
                const float fade = film::smoothstep(-5.55f, -3.8f, l);
                const float g = std::exp2(k * d * fade);
                px[0] *= g, px[1] *= g, px[2] *= g;
            }
        });
    }));
}

bool edgeEffectActive(const EditSettings& s) { return s.edgeEffect > 0; }

Image edgeEffectStage(Image image, const EditSettings& s, const StageContext& context) {
    return edgeEffect(std::move(image), s.edgeEffect / 100, context.unit, grainScale(s.format));
}

}  // namespace k58
