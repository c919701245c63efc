// The presence stage's lumas eight pixels at a time, for processors with AVX2; only called
// where the processor has it. GCC makes scalar code of the sixteen-lane shuffles of the
// generic loop at this width. Built without fused multiply-adds (see CMakeLists.txt), so the
// products and sums round as the pixel-by-pixel loop's.
#include <immintrin.h>

#include <algorithm>

#include "engine/presence_lanes.h"
#include "platform/pixel_maths.h"

#pragma GCC target("avx2")

namespace k58::detail {

void lumasOfAvx2(const float* rgba, std::size_t n, float* y) {
    constexpr std::size_t kChunk = 256;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 wr = _mm256_set1_ps(lumaWeightsF[0]), wg = _mm256_set1_ps(lumaWeightsF[1]),
                 wb = _mm256_set1_ps(lumaWeightsF[2]);
    std::size_t i = 0;
    // Pixels i and i + 4 in the halves of one register, so one transpose within the halves
    // leaves each channel's eight lanes in pixel order. max(0, v) keeps a NaN (and −0) as
    // std::max(v, 0) does.
    for (; i + 8 <= n; i += 8) {
        const float* p = rgba + i * 4;
        const __m256 p0 = _mm256_loadu2_m128(p + 16, p), p1 = _mm256_loadu2_m128(p + 20, p + 4);
        const __m256 p2 = _mm256_loadu2_m128(p + 24, p + 8), p3 = _mm256_loadu2_m128(p + 28, p + 12);
        const __m256 rg01 = _mm256_unpacklo_ps(p0, p1), rg23 = _mm256_unpacklo_ps(p2, p3);
        const __m256 ba01 = _mm256_unpackhi_ps(p0, p1), ba23 = _mm256_unpackhi_ps(p2, p3);
        const __m256 r = _mm256_max_ps(zero, _mm256_shuffle_ps(rg01, rg23, 0x44));
        const __m256 g = _mm256_max_ps(zero, _mm256_shuffle_ps(rg01, rg23, 0xEE));
        const __m256 b = _mm256_max_ps(zero, _mm256_shuffle_ps(ba01, ba23, 0x44));
        _mm256_storeu_ps(y + i, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wr, r), _mm256_mul_ps(wg, g)),
                                              _mm256_mul_ps(wb, b)));
    }
    for (; i < n; ++i) {
        const float* p = rgba + i * 4;
        y[i] = luma(std::max(p[0], 0.0f), std::max(p[1], 0.0f), std::max(p[2], 0.0f));
    }
    std::fill(y + n, y + kChunk, 0.5f);
}

}  // namespace k58::detail
