#include "engine/film_light.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <immintrin.h>
#include <xmmintrin.h>

#include "edit/edit_settings.h"
#include "engine/film_blur_views.h"
#include "engine/film_maths.h"
#include "engine/stage_context.h"

namespace k58 {

using film::smoothstep;
using namespace film_light;

namespace {

// filmVignette's gain on the pixels of one span row `dy` from the centre, sixteen at a time:
// each lane the operations of the loop of four, the red, green and blue of pixels outside
// the circle multiplied, those inside left as they are. Returns how many it did.
[[gnu::target("avx512f")]] std::size_t vignette16(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const __mmask16 all = 0xFFFF;
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1);
    const __m512 dyy = _mm512_set1_ps(dy * dy), r = _mm512_set1_ps(v.radius), band = _mm512_set1_ps(v.outer - v.radius);
    const __m512 x0 = _mm512_set1_ps(float(x)), half = _mm512_set1_ps(0.5f), centre = _mm512_set1_ps(v.cx);
    const __m512 k = _mm512_set1_ps(v.intensity), three = _mm512_set1_ps(3), two = _mm512_set1_ps(2);
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    // The red, green and blue lanes of the pixels whose bits are set in four bits.
    static constexpr __mmask16 colourLanes[16] = {0x0000, 0x0007, 0x0070, 0x0077, 0x0700, 0x0707, 0x0770, 0x0777,
                                                  0x7000, 0x7007, 0x7070, 0x7077, 0x7700, 0x7707, 0x7770, 0x7777};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 xi = _mm512_maskz_cvtepi32_ps(all, _mm512_add_epi32(_mm512_set1_epi32(int(i)), iota));
        const __m512 dx = _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(x0, xi), half), centre);
        const __m512 d = _mm512_maskz_sqrt_ps(all, _mm512_add_ps(_mm512_mul_ps(dx, dx), dyy));
        const __mmask16 outside = _mm512_cmp_ps_mask(d, r, _CMP_GT_OQ);
        if (outside == 0) continue;
        const __m512 t = _mm512_maskz_min_ps(all, _mm512_maskz_max_ps(all, _mm512_div_ps(_mm512_sub_ps(d, r), band), zero), one);
        const __m512 step = _mm512_mul_ps(_mm512_mul_ps(t, t), _mm512_sub_ps(three, _mm512_mul_ps(two, t)));
        const __m512 g = _mm512_maskz_max_ps(all, _mm512_sub_ps(one, _mm512_mul_ps(k, step)), zero);
        // Each pixel's gain over its four lanes; alpha and the pixels inside are not touched.
        for (int q = 0; q < 4; ++q) {
            const unsigned bits = (unsigned(outside) >> (4 * q)) & 0xF;
            if (bits == 0) continue;
            const __mmask16 lanes = colourLanes[bits];
            const __m512 gain = _mm512_maskz_permutexvar_ps(all, _mm512_add_epi32(spread, _mm512_set1_epi32(4 * q)), g);
            float* p = px + (i + 4 * std::size_t(q)) * 4;
            _mm512_mask_storeu_ps(p, lanes, _mm512_mul_ps(_mm512_loadu_ps(p), gain));
        }
    }
    return i;
}

// vignette16 eight pixels a step, for AVX2: each lane the operations of the loop of four, a
// gain of 1 on alpha and on the pixels inside (as there). Returns how many it did.
[[gnu::target("avx2")]] std::size_t vignette8(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
    const __m256 dyy = _mm256_set1_ps(dy * dy), r = _mm256_set1_ps(v.radius), band = _mm256_set1_ps(v.outer - v.radius);
    const __m256 x0 = _mm256_set1_ps(float(x)), half = _mm256_set1_ps(0.5f), centre = _mm256_set1_ps(v.cx);
    const __m256 k = _mm256_set1_ps(v.intensity), three = _mm256_set1_ps(3), two = _mm256_set1_ps(2);
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 xi = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(int(i)), iota));
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(x0, xi), half), centre);
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dyy));
        const __m256 outside = _mm256_cmp_ps(d, r, _CMP_GT_OQ);
        const int bits = _mm256_movemask_ps(outside);
        if (bits == 0) continue;
        const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(d, r), band), zero), one);
        const __m256 step = _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(three, _mm256_mul_ps(two, t)));
        const __m256 g = _mm256_blendv_ps(one, _mm256_max_ps(_mm256_sub_ps(one, _mm256_mul_ps(k, step)), zero), outside);
        for (int q = 0; q < 4; ++q) {
            if (((bits >> (2 * q)) & 3) == 0) continue;
            const __m256i spread = _mm256_setr_epi32(2 * q, 2 * q, 2 * q, 2 * q, 2 * q + 1, 2 * q + 1, 2 * q + 1, 2 * q + 1);
            const __m256 gain = _mm256_blend_ps(_mm256_permutevar8x32_ps(g, spread), one, 0x88);
            float* p = px + (i + 2 * std::size_t(q)) * 4;
            _mm256_storeu_ps(p, _mm256_mul_ps(_mm256_loadu_ps(p), gain));
        }
    }
    return i;
}

// The span's pixels from `x` on, `n` of them, in row `dy` from the centre: four at a time
// (sixteen where the processor has AVX-512), each lane worked as the loop at the end works
// a pixel; a group wholly inside the circle is left as it is.
void vignetteSpan(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const bool wide = sixteenLanes();
    std::size_t i = wide ? vignette16(px, n, x, dy, v) : eightLanes() ? vignette8(px, n, x, dy, v) : 0;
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
