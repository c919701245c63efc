// The opaque draw eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt), so each product
// and sum rounds as in the pixel-by-pixel draw. The tables are read lane by lane: on AMD's
// Zen cores eight loads cost less than a gather.
#include <immintrin.h>

#include "engine/display_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"

namespace k58::detail {

std::size_t displayOpaque8(const float* in, std::uint8_t* out, std::size_t n, const DisplayTables& t,
                           std::uint32_t* counts) {
    const float* f = t.matrix;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), tiny = _mm256_set1_ps(1e-6f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 steps = _mm256_set1_ps(float(t.steps));
    // The channels come out of the transpose in the pixel order 0 2 4 6 | 1 3 5 7; this puts
    // the words back in order.
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m128i redShift = _mm_cvtsi32_si128(t.redShift), blueShift = _mm_cvtsi32_si128(t.blueShift);
    // The start of each lane's step and the threshold after it, one 64-bit load a lane.
    const detail::DisplayStep* table = t.byteSteps;
    // Steps of two neighbouring lanes, the first in the low half of `ij`: start, next, start, next.
    const auto two = [table](std::uint64_t ij) { return lanes::Lanes8::pairsAt(table, ij); };
    // The matrix in registers: the stores to `out` could alias it, so it would be read again
    // every eight pixels, and loads are what the draw runs short of.
    const __m256 m00 = _mm256_set1_ps(f[0]), m01 = _mm256_set1_ps(f[1]), m02 = _mm256_set1_ps(f[2]);
    const __m256 m10 = _mm256_set1_ps(f[3]), m11 = _mm256_set1_ps(f[4]), m12 = _mm256_set1_ps(f[5]);
    const __m256 m20 = _mm256_set1_ps(f[6]), m21 = _mm256_set1_ps(f[7]), m22 = _mm256_set1_ps(f[8]);
    auto bytes = [&](__m256 v) {
        const __m256 x = _mm256_min_ps(_mm256_max_ps(v, zero), one);  // NaN as 0, as the pixel draw
        alignas(32) std::uint64_t at[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_cvttps_epi32(_mm256_mul_ps(x, steps)));
        // Read back from memory two lanes a load (each index is 0 to steps), not taken out of
        // the vector lane by lane in two-step extracts.
        asm("" : "+m"(at));
        const __m128 p01 = two(at[0]), p23 = two(at[1]), p45 = two(at[2]), p67 = two(at[3]);
        const __m256i k = _mm256_castps_si256(
            _mm256_set_m128(_mm_shuffle_ps(p45, p67, 0x88), _mm_shuffle_ps(p01, p23, 0x88)));
        const __m256 next = _mm256_set_m128(_mm_shuffle_ps(p45, p67, 0xDD), _mm_shuffle_ps(p01, p23, 0xDD));
        return _mm256_sub_epi32(k, _mm256_castps_si256(_mm256_cmp_ps(x, next, _CMP_GE_OQ)));
    };
    const bool identity = t.identity;
    std::size_t done = 0;
    for (; done + 8 <= n; done += 8, in += 32, out += 32) {
        const __m256 q0 = _mm256_loadu_ps(in), q1 = _mm256_loadu_ps(in + 8), q2 = _mm256_loadu_ps(in + 16),
                     q3 = _mm256_loadu_ps(in + 24);
        const __m256 t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
        const __m256 t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
        const __m256 a = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 off = _mm256_and_ps(_mm256_sub_ps(a, one), magnitude);
        if (_mm256_movemask_ps(_mm256_cmp_ps(off, tiny, _CMP_LE_OQ)) != 0xFF) break;
        const __m256 r = _mm256_shuffle_ps(t0, t2, 0x44), g = _mm256_shuffle_ps(t0, t2, 0xEE),
                     b = _mm256_shuffle_ps(t1, t3, 0x44);
        auto channel = [&](__m256 c0, __m256 c1, __m256 c2) {
            return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c0, r), _mm256_mul_ps(c1, g)), _mm256_mul_ps(c2, b));
        };
        __m256i r8, g8, b8;
        if (identity) {
            // 1 · c is c, so each sum is that of the matrix, its products by zero made once for all three.
            const __m256 zr = _mm256_mul_ps(zero, r), zg = _mm256_mul_ps(zero, g), zb = _mm256_mul_ps(zero, b);
            r8 = bytes(_mm256_add_ps(_mm256_add_ps(r, zg), zb));
            g8 = bytes(_mm256_add_ps(_mm256_add_ps(zr, g), zb));
            b8 = bytes(_mm256_add_ps(_mm256_add_ps(zr, zg), b));
        } else {
            r8 = bytes(channel(m00, m01, m02)), g8 = bytes(channel(m10, m11, m12)), b8 = bytes(channel(m20, m21, m22));
        }
        const __m256i word = _mm256_or_si256(
            _mm256_or_si256(_mm256_sll_epi32(r8, redShift), _mm256_slli_epi32(g8, 8)),
            _mm256_or_si256(_mm256_sll_epi32(b8, blueShift), _mm256_set1_epi32(int(0xFF000000u))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(word, inOrder));
        if (counts) {
            alignas(32) std::uint32_t rs[8], gs[8], bs[8], ms[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(rs), r8);
            _mm256_store_si256(reinterpret_cast<__m256i*>(gs), g8);
            _mm256_store_si256(reinterpret_cast<__m256i*>(bs), b8);
            _mm256_store_si256(reinterpret_cast<__m256i*>(ms), _mm256_max_epu32(_mm256_max_epu32(r8, g8), b8));
            // Lanes 0 to 3 hold the even pixels, 4 to 7 the odd ones.
            std::uint32_t* odd = counts + 1024;
            for (int i = 0; i < 4; ++i) {
                ++counts[rs[i]];
                ++counts[256 + gs[i]];
                ++counts[512 + bs[i]];
                ++counts[768 + ms[i]];
                ++odd[rs[i + 4]];
                ++odd[256 + gs[i + 4]];
                ++odd[512 + bs[i + 4]];
                ++odd[768 + ms[i + 4]];
            }
        }
    }
    return done;
}

}  // namespace k58::detail
