// The colour cube kernel sixteen pixels at a time, for processors with AVX-512; only called where
// the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made
// only for files built for this width, come after.
#include <immintrin.h>

#include <cstdint>

#include "platform/colour_cube_lanes.h"

#pragma GCC target("avx512f")

#include "platform/colour_cube_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {
namespace {

// The shared lanes with what the cube kernel adds to them.
struct Lanes16 : lanes::Lanes16 {
    static constexpr unsigned full = 0xFFFF;

    static M mandnot(M a, M b) { return M(~a & b); }
    static M mnot(M a) { return M(~a); }
    // v where m is set, +0 elsewhere.
    static F keepWhere(M m, F v) { return _mm512_maskz_mov_ps(m, v); }
    static unsigned bits(M m) { return m; }
    static F gather(const float* base, I at) { return _mm512_i32gather_ps(at, base, 4); }
    // Truncation, as a cast to int does; the kernel only converts values from 0 to 65536.
    static I cvtt(F x) { return _mm512_cvttps_epi32(x); }

    // base[at] and base[at + 1] of each lane, the pair as one double, each pair loaded by
    // itself: on AMD's Zen cores sixteen loads cost less than two gathers.
    static void gatherPairs(const float* base, I at, F& first, F& second) {
        __m128 p[8];
#pragma GCC unroll 4
        for (int h = 0; h < 4; ++h) {
            // Each quarter's index a constant, as the instruction needs, once the loop is unrolled.
            const __m128i part = h == 0   ? _mm512_castsi512_si128(at)
                                 : h == 1 ? _mm512_extracti32x4_epi32(at, 1)
                                 : h == 2 ? _mm512_extracti32x4_epi32(at, 2)
                                          : _mm512_extracti32x4_epi32(at, 3);
            p[2 * h] = pairsAt(base, std::uint64_t(_mm_cvtsi128_si64(part)));
            p[2 * h + 1] = pairsAt(base, std::uint64_t(_mm_extract_epi64(part, 1)));
        }
        first = join(_mm_shuffle_ps(p[0], p[1], 0x88), _mm_shuffle_ps(p[2], p[3], 0x88),
                     _mm_shuffle_ps(p[4], p[5], 0x88), _mm_shuffle_ps(p[6], p[7], 0x88));
        second = join(_mm_shuffle_ps(p[0], p[1], 0xDD), _mm_shuffle_ps(p[2], p[3], 0xDD),
                      _mm_shuffle_ps(p[4], p[5], 0xDD), _mm_shuffle_ps(p[6], p[7], 0xDD));
    }
    // −v, the sign bit flipped (NaN too), in the integer form AVX-512F has.
    static F negated(F v) { return _mm512_castsi512_ps(_mm512_xor_epi32(_mm512_castps_si512(v), _mm512_set1_epi32(int(0x80000000u)))); }
    // |v|, and the magnitude of `m` with the sign of `v` (integer forms: AVX-512F alone has no
    // float ones).
    static F magnitude(F v) { return _mm512_castsi512_ps(_mm512_and_epi32(_mm512_castps_si512(v), _mm512_set1_epi32(0x7FFFFFFF))); }
    static F copysign(F m, F v) {
        const __m512i sign = _mm512_set1_epi32(int(0x80000000u));
        return _mm512_castsi512_ps(_mm512_or_epi32(_mm512_andnot_epi32(sign, _mm512_castps_si512(m)),
                                                   _mm512_and_epi32(sign, _mm512_castps_si512(v))));
    }
    // The lanes of quarter q of `v` (none negative), taken out of the vector as two 64-bit
    // words rather than stored and read back.
    static void quarter(I v, int q, std::uint32_t* out) {
        const __m256i half = q < 2 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1);
        const __m128i part = q % 2 ? _mm256_extracti128_si256(half, 1) : _mm256_castsi256_si128(half);
        const std::uint64_t w0 = std::uint64_t(_mm_cvtsi128_si64(part)), w1 = std::uint64_t(_mm_extract_epi64(part, 1));
        out[0] = std::uint32_t(w0);
        out[1] = std::uint32_t(w0 >> 32);
        out[2] = std::uint32_t(w1);
        out[3] = std::uint32_t(w1 >> 32);
    }
    // The entries at base + at[0…3] and the ones after them, one a quarter of each vector:
    // each pair read as one 256-bit load, then split.
    static void entryPairs(const float* base, const std::uint32_t* at, F& near, F& far) {
        auto two = [&](int j) {
            const __m512d v = _mm512_castpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(base + at[j])));
            return _mm512_castpd_ps(_mm512_insertf64x4(v, _mm256_castps_pd(_mm256_loadu_ps(base + at[j + 1])), 1));
        };
        const F a = two(0), b = two(2);
        near = _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        far = _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
};

}  // namespace

std::size_t cubeLanes16(const float* in, float* out, std::size_t count, const CubeKernel& k) {
    return cube_lanes::run<Lanes16>(in, out, count, k);
}

std::size_t gamutClampLanes16(float* rgba, std::size_t count, const float* to, const float* from) {
    return cube_lanes::clampRun<Lanes16>(rgba, count, to, from);
}

std::size_t curveLanes16(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float),
                         bool mirror) {
    return cube_lanes::curveRun<Lanes16>(rgba, count, table, steps, exact, mirror);
}

}  // namespace k58::detail
