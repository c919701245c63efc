// The colour cube kernel sixteen pixels at a time, for processors with AVX-512; only called where
// the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Everything shared with other files is included before the target is widened.
#include <immintrin.h>

#include "platform/colour_cube_lanes.h"

#pragma GCC target("avx512f")

#include "platform/colour_cube_lanes_impl.h"

namespace k58::detail {
namespace {

struct Lanes16 {
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    static constexpr int lanes = 16;
    static constexpr unsigned full = 0xFFFF;

    static F load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
    static F set1(float v) { return _mm512_set1_ps(v); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static F select(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
    static M lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M eq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static M le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static M unordered(F a) { return _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q); }
    static M mand(M a, M b) { return M(a & b); }
    static M mandnot(M a, M b) { return M(~a & b); }
    static M mnot(M a) { return M(~a); }
    static unsigned bits(M m) { return m; }
    static F gather(const float* base, I at) { return _mm512_i32gather_ps(at, base, 4); }
    // Truncation, as a cast to int does; the kernel only converts values from 0 to 65536.
    static I cvtt(F x) { return _mm512_cvttps_epi32(x); }
    static F tofloat(I v) { return _mm512_cvtepi32_ps(v); }
    static I set1i(int v) { return _mm512_set1_epi32(v); }
    static I addi(I a, I b) { return _mm512_add_epi32(a, b); }
    static I mulci(I a, int c) { return _mm512_mullo_epi32(a, _mm512_set1_epi32(c)); }
    static I mini(I a, I b) { return _mm512_min_epi32(a, b); }

    // base[at] and base[at + 1] of each lane, the pair as one double.
    static void gatherPairs(const float* base, I at, F& first, F& second) {
        const F a = _mm512_castpd_ps(_mm512_i32gather_pd(_mm512_castsi512_si256(at), base, 4));
        const F b = _mm512_castpd_ps(_mm512_i32gather_pd(_mm512_extracti64x4_epi64(at, 1), base, 4));
        const I even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        first = _mm512_permutex2var_ps(a, even, b);
        second = _mm512_permutex2var_ps(a, _mm512_add_epi32(even, _mm512_set1_epi32(1)), b);
    }
    static void storei(int* p, I v) { _mm512_storeu_si512(p, v); }
    // The RGBA entries at base + at[0…3], one a quarter of the vector.
    static F entries(const float* base, const int* at) {
        F v = _mm512_castps128_ps512(_mm_loadu_ps(base + at[0]));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(base + at[1]), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(base + at[2]), 2);
        return _mm512_insertf32x4(v, _mm_loadu_ps(base + at[3]), 3);
    }
    // Lanes 4q … 4q + 3 of v, each across a quarter of the vector.
    static F spread(F v, int q) {
        const I at = _mm512_add_epi32(_mm512_set1_epi32(4 * q),
                                      _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
        return _mm512_permutexvar_ps(at, v);
    }

    // Sixteen RGBA pixels, four a vector, as four planes; and back.
    static void planes(const F* q, F& r, F& g, F& b, F& a) {
        const I even = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
        const I odd = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
        const F rg01 = _mm512_permutex2var_ps(q[0], even, q[1]), ba01 = _mm512_permutex2var_ps(q[0], odd, q[1]);
        const F rg23 = _mm512_permutex2var_ps(q[2], even, q[3]), ba23 = _mm512_permutex2var_ps(q[2], odd, q[3]);
        const I low = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        const I high = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
        r = _mm512_permutex2var_ps(rg01, low, rg23), g = _mm512_permutex2var_ps(rg01, high, rg23);
        b = _mm512_permutex2var_ps(ba01, low, ba23), a = _mm512_permutex2var_ps(ba01, high, ba23);
    }
    static void load4(const float* p, F& r, F& g, F& b, F& a) {
        const F q[4] = {load(p), load(p + 16), load(p + 32), load(p + 48)};
        planes(q, r, g, b, a);
    }
    static void store4(float* p, F r, F g, F b, F a) {
        const I low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const I high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        const F rg0 = _mm512_permutex2var_ps(r, low, g), rg1 = _mm512_permutex2var_ps(r, high, g);
        const F ba0 = _mm512_permutex2var_ps(b, low, a), ba1 = _mm512_permutex2var_ps(b, high, a);
        const I low2 = _mm512_setr_epi32(0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
        const I high2 = _mm512_setr_epi32(8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
        store(p, _mm512_permutex2var_ps(rg0, low2, ba0)), store(p + 16, _mm512_permutex2var_ps(rg0, high2, ba0));
        store(p + 32, _mm512_permutex2var_ps(rg1, low2, ba1)), store(p + 48, _mm512_permutex2var_ps(rg1, high2, ba1));
    }
};

}  // namespace

std::size_t cubeLanes16(float* rgba, std::size_t count, const CubeKernel& k) {
    return cube_lanes::run<Lanes16>(rgba, count, k);
}

std::size_t curveLanes16(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float)) {
    return cube_lanes::curveRun<Lanes16>(rgba, count, table, steps, exact);
}

}  // namespace k58::detail
