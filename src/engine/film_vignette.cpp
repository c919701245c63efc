#include "engine/film_light.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <immintrin.h>
#include <xmmintrin.h>

#include "edit/edit_settings.h"
#include "engine/film_blur_views.h"
#include "engine/film_light_lanes.h"
#include "engine/film_maths.h"
#include "engine/stage_context.h"

namespace k58 {

using film::smoothstep;
using namespace film_light;

namespace {

// The span's pixels from `x` on, `n` of them, in row `dy` from the centre: four at a time
// (sixteen where the processor has AVX-512), each lane worked as the loop at the end works
// a pixel; a group wholly inside the circle is left as it is.
void vignetteSpan(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const detail::FilmLightLanes* lanes = lightLanes();
    std::size_t i = lanes ? lanes->vignette(px, n, x, dy, v.cx, v.radius, v.outer - v.radius, v.intensity) : 0;
    px += i * 4;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 dyy = _mm_set1_ps(dy * dy), r = _mm_set1_ps(v.radius), band = _mm_set1_ps(v.outer - v.radius);
    const __m128 x0 = _mm_set1_ps(float(x)), half = _mm_set1_ps(0.5f), centre = _mm_set1_ps(v.cx);
    const __m128 k = _mm_set1_ps(v.intensity), three = _mm_set1_ps(3), two = _mm_set1_ps(2);
    for (; i + 4 <= n; i += 4, px += 16) {
        const __m128 xi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(int(i)), _mm_setr_epi32(0, 1, 2, 3)));
        const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_add_ps(x0, xi), half), centre);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dyy));
        const __m128 outside = _mm_cmpgt_ps(d, r);
        if (_mm_movemask_ps(outside) == 0) continue;
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(d, r), band), zero), one);
        const __m128 step = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        const __m128 g = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(k, step)), zero);
        // 1 inside the circle, so those pixels keep their values exactly.
        alignas(16) float gs[4];
        _mm_store_ps(gs, _mm_or_ps(_mm_and_ps(outside, g), _mm_andnot_ps(outside, one)));
        for (int j = 0; j < 4; ++j) {
            const __m128 gain = _mm_setr_ps(gs[j], gs[j], gs[j], 1);
            _mm_storeu_ps(px + 4 * j, _mm_mul_ps(_mm_loadu_ps(px + 4 * j), gain));
        }
    }
    for (; i < n; ++i, px += 4) {
        const float dx = float(x) + float(i) + 0.5f - v.cx;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d <= v.radius) continue;
        const float g = std::max(1 - v.intensity * smoothstep(v.radius, v.outer, d), 0.0f);
        px[0] *= g, px[1] *= g, px[2] *= g;
    }
}

}  // namespace

Image filmVignette(const Image& image, double amount) { return filmVignette(image, amount, image.extent(), 0); }

VignetteShape film_light::vignetteShapeOf(Extent frame) {
    const double W = frame.width, H = frame.height;
    const float radius = float(0.3 * std::hypot(W, H));
    return {float(W / 2), float(H / 2), radius, radius * (1 + 2 * 0.65f), 0};
}

void film_light::vignetteKernel(float* px, std::size_t n, SpanStart at, const VignetteShape& v, int top) {
    const float dy = float(at.y + top) + 0.5f - v.cy;
    // The pixels of the row a pixel and more inside the circle (by the distance in double,
    // far from where the rounding of the float one could tip it past the radius) are left
    // as they are without being worked out: only the spans either side are.
    int from = at.x + int(n), to = from;
    const double m = double(v.radius) - 1, dd = double(dy);
    if (m > 0 && dd * dd < m * m) {
        const double inner = std::sqrt(m * m - dd * dd);
        from = std::clamp(int(std::ceil(double(v.cx) - inner)) + 1, at.x, at.x + int(n));
        to = std::clamp(int(std::floor(double(v.cx) + inner)) - 1, from, at.x + int(n));
    }
    vignetteSpan(px, std::size_t(from - at.x), at.x, dy, v);
    vignetteSpan(px + std::size_t(to - at.x) * 4, std::size_t(at.x + int(n) - to), to, dy, v);
}

bool film_light::vignetteOn(double amount) { return std::isfinite(amount) && amount != 0; }

Image filmVignette(const Image& image, double amount, Extent frame, int top) {
    if (image.empty() || !vignetteOn(amount)) return image;
    VignetteShape v = vignetteShapeOf(frame);
    v.intensity = float(amount);
    return image.applied(PlacedKernel([v, top](float* px, std::size_t n, SpanStart at) { vignetteKernel(px, n, at, v, top); }));
}

bool filmVignetteActive(const EditSettings& s) { return s.vignette > 0; }

Image filmVignetteStage(const Image& image, const EditSettings& s, const StageContext&) {
    return filmVignette(image, s.vignette / 100);
}

}  // namespace k58
