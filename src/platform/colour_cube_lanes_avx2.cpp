// The colour cube kernel eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made
// only for files built for this width, come after.
#include <immintrin.h>

#include "platform/colour_cube_lanes.h"

#pragma GCC target("avx2")

#include "platform/colour_cube_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {
namespace {

// The shared lanes with what the cube kernel adds to them.
struct Lanes8 : lanes::Lanes8 {
    static constexpr unsigned full = 0xFF;

    static M le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static M ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static M unordered(F a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_Q); }
    static M mandnot(M a, M b) { return _mm256_andnot_ps(a, b); }
    static M mnot(M a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
    static unsigned bits(M m) { return unsigned(_mm256_movemask_ps(m)); }
    static F gather(const float* base, I at) { return _mm256_i32gather_ps(base, at, 4); }
    // Truncation, as a cast to int does; the kernel only converts values from 0 to 65536.
    static I cvtt(F x) { return _mm256_cvttps_epi32(x); }

    // base[at] and base[at + 1] of each lane, the pair as one double.
    static void gatherPairs(const float* base, I at, F& first, F& second) {
        const double* d = reinterpret_cast<const double*>(base);
        const F a = _mm256_castpd_ps(_mm256_i32gather_pd(d, _mm256_castsi256_si128(at), 4));
        const F b = _mm256_castpd_ps(_mm256_i32gather_pd(d, _mm256_extracti128_si256(at, 1), 4));
        // Lanes 0, 1, 4, 5 | 2, 3, 6, 7 within the halves, then the middle quarters swapped.
        first = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xD8));
        second = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8));
    }
    // The RGBA entries at base + at[0] and base + at[1], one a half of the vector.
    static F entries(const float* base, const int* at) { return _mm256_loadu2_m128(base + at[1], base + at[0]); }
    // The entries at base + at[0…1] and the ones after them.
    static void entryPairs(const float* base, const int* at, F& near, F& far) {
        near = entries(base, at);
        far = entries(base + 4, at);
    }
    // Lanes 2q and 2q + 1 of v, each across a half of the vector.
    static F spread(F v, int q) {
        return _mm256_permutevar8x32_ps(v, _mm256_add_epi32(_mm256_set1_epi32(2 * q), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)));
    }
};

}  // namespace

std::size_t cubeLanes8(float* rgba, std::size_t count, const CubeKernel& k) {
    return cube_lanes::run<Lanes8>(rgba, count, k);
}

std::size_t gamutClampLanes8(float* rgba, std::size_t count, const float* to, const float* from) {
    return cube_lanes::clampRun<Lanes8>(rgba, count, to, from);
}

std::size_t curveLanes8(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float)) {
    return cube_lanes::curveRun<Lanes8>(rgba, count, table, steps, exact);
}

}  // namespace k58::detail
