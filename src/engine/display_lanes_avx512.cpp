// The opaque draw sixteen pixels at a time, for processors with AVX-512; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt), so each product
// and sum rounds as in the pixel-by-pixel draw.
#include <immintrin.h>

#include "engine/display_lanes.h"

#pragma GCC target("avx512f")

#include "platform/lanes_avx512.h"

namespace k58::detail {

std::size_t displayOpaque16(const float* in, std::uint8_t* out, std::size_t n, const DisplayTables& t,
                            std::uint32_t* counts) {
    const float* f = t.matrix;
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), tiny = _mm512_set1_ps(1e-6f);
    const __m512 steps = _mm512_set1_ps(float(t.steps));
    // Channel c of pixels 0-7 and 8-15 from the four vectors of four pixels each: first the
    // pairs of channels of eight pixels, then one channel of sixteen.
    const __m512i pairRG = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i pairBA = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i low = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i high = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m512i oneI = _mm512_set1_epi32(1);
    // The start of each lane's step and the threshold after it, one 64-bit load a lane.
    const detail::DisplayStep* table = t.byteSteps;
    using L = lanes::Lanes16;
    auto bytes = [&](__m512 v) {
        const __m512 x = _mm512_min_ps(_mm512_max_ps(v, zero), one);
        alignas(64) std::uint64_t at[8];
        _mm512_store_si512(at, _mm512_cvttps_epi32(_mm512_mul_ps(x, steps)));
        // Read back from memory two lanes a load (each index is 0 to steps), not taken out of
        // the vector lane by lane.
        asm("" : "+m"(at));
        const __m128 p0 = L::pairsAt(table, at[0]), p1 = L::pairsAt(table, at[1]), p2 = L::pairsAt(table, at[2]),
                     p3 = L::pairsAt(table, at[3]), p4 = L::pairsAt(table, at[4]), p5 = L::pairsAt(table, at[5]),
                     p6 = L::pairsAt(table, at[6]), p7 = L::pairsAt(table, at[7]);
        // Steps of two neighbouring lanes a load: start, next, start, next.
        const __m512i k = _mm512_castps_si512(L::join(_mm_shuffle_ps(p0, p1, 0x88), _mm_shuffle_ps(p2, p3, 0x88),
                                                      _mm_shuffle_ps(p4, p5, 0x88), _mm_shuffle_ps(p6, p7, 0x88)));
        const __m512 next = L::join(_mm_shuffle_ps(p0, p1, 0xDD), _mm_shuffle_ps(p2, p3, 0xDD),
                                    _mm_shuffle_ps(p4, p5, 0xDD), _mm_shuffle_ps(p6, p7, 0xDD));
        return _mm512_mask_add_epi32(k, _mm512_cmp_ps_mask(x, next, _CMP_GE_OQ), k, oneI);
    };
    const bool identity = t.identity;
    std::size_t done = 0;
    for (; done + 16 <= n; done += 16, in += 64, out += 64) {
        const __m512 q0 = _mm512_loadu_ps(in), q1 = _mm512_loadu_ps(in + 16), q2 = _mm512_loadu_ps(in + 32),
                     q3 = _mm512_loadu_ps(in + 48);
        const __m512 rg0 = _mm512_permutex2var_ps(q0, pairRG, q1), rg1 = _mm512_permutex2var_ps(q2, pairRG, q3);
        const __m512 ba0 = _mm512_permutex2var_ps(q0, pairBA, q1), ba1 = _mm512_permutex2var_ps(q2, pairBA, q3);
        const __m512 a = _mm512_permutex2var_ps(ba0, high, ba1);
        if (_mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_sub_ps(a, one)), tiny, _CMP_LE_OQ) != 0xFFFF) break;
        const __m512 r = _mm512_permutex2var_ps(rg0, low, rg1), g = _mm512_permutex2var_ps(rg0, high, rg1),
                     b = _mm512_permutex2var_ps(ba0, low, ba1);
        auto channel = [&](int c) {
            return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(f[3 * c]), r),
                                               _mm512_mul_ps(_mm512_set1_ps(f[3 * c + 1]), g)),
                                 _mm512_mul_ps(_mm512_set1_ps(f[3 * c + 2]), b));
        };
        __m512i r8, g8, b8;
        if (identity) {
            // 1 · c is c, so each sum is that of the matrix, its products by zero made once for all three.
            const __m512 zr = _mm512_mul_ps(zero, r), zg = _mm512_mul_ps(zero, g), zb = _mm512_mul_ps(zero, b);
            r8 = bytes(_mm512_add_ps(_mm512_add_ps(r, zg), zb));
            g8 = bytes(_mm512_add_ps(_mm512_add_ps(zr, g), zb));
            b8 = bytes(_mm512_add_ps(_mm512_add_ps(zr, zg), b));
        } else {
            r8 = bytes(channel(0)), g8 = bytes(channel(1)), b8 = bytes(channel(2));
        }
        const __m512i word = _mm512_or_si512(
            _mm512_or_si512(_mm512_sllv_epi32(r8, _mm512_set1_epi32(t.redShift)), _mm512_slli_epi32(g8, 8)),
            _mm512_or_si512(_mm512_sllv_epi32(b8, _mm512_set1_epi32(t.blueShift)), _mm512_set1_epi32(int(0xFF000000u))));
        _mm512_storeu_si512(out, word);
        if (counts) {
            alignas(64) std::uint32_t rs[16], gs[16], bs[16], ms[16];
            _mm512_store_si512(rs, r8);
            _mm512_store_si512(gs, g8);
            _mm512_store_si512(bs, b8);
            _mm512_store_si512(ms, _mm512_max_epu32(_mm512_max_epu32(r8, g8), b8));
            for (int i = 0; i < 16; i += 2) {
                ++counts[rs[i]];
                ++counts[256 + gs[i]];
                ++counts[512 + bs[i]];
                ++counts[768 + ms[i]];
                std::uint32_t* odd = counts + 1024;
                ++odd[rs[i + 1]];
                ++odd[256 + gs[i + 1]];
                ++odd[512 + bs[i + 1]];
                ++odd[768 + ms[i + 1]];
            }
        }
    }
    return done;
}

}  // namespace k58::detail
