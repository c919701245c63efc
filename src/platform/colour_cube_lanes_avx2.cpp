// The colour cube kernel eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made
// only for files built for this width, come after.
#include <immintrin.h>

#include <cstdint>

#include "platform/colour_cube_lanes.h"

#pragma GCC target("avx2")

#include "platform/colour_cube_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {
namespace {

// The shared lanes with what the cube kernel adds to them.
struct Lanes8 : lanes::Lanes8 {
    static constexpr unsigned full = 0xFF;

    static M mandnot(M a, M b) { return _mm256_andnot_ps(a, b); }
    static M mnot(M a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
    // v where m is set, +0 elsewhere.
    static F keepWhere(M m, F v) { return _mm256_and_ps(m, v); }
    static unsigned bits(M m) { return unsigned(_mm256_movemask_ps(m)); }
    // The lanes of `at` stored to `k` for reading one at a time. The empty statement makes the
    // compiler read them back from memory: left to itself it takes each out of the vector with
    // two-step extracts, which cost more than the table loads they feed.
    static void indices(std::int32_t* k, I at) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(k), at);
        asm("" : "+m"(*reinterpret_cast<std::int32_t(*)[8]>(k)));
    }
    // Loads one lane at a time: on some processors (AMD's first Zen among them) the gather
    // instructions take several times as long as the eight loads.
    static F gather(const float* base, I at) {
        alignas(32) std::int32_t k[8];
        indices(k, at);
        return _mm256_setr_ps(base[k[0]], base[k[1]], base[k[2]], base[k[3]], base[k[4]], base[k[5]], base[k[6]],
                              base[k[7]]);
    }
    // Truncation, as a cast to int does; the kernel only converts values from 0 to 65536.
    static I cvtt(F x) { return _mm256_cvttps_epi32(x); }

    // base[at] and base[at + 1] of each lane, each pair loaded by itself, as gather() loads its
    // lanes; the offsets taken out of the vector two at a time as 64-bit words, which leaves
    // the loads to the table.
    static void gatherPairs(const float* base, I at, F& first, F& second) {
        const __m128i lo = _mm256_castsi256_si128(at), hi = _mm256_extracti128_si256(at, 1);
        const std::uint64_t q0 = std::uint64_t(_mm_cvtsi128_si64(lo)), q1 = std::uint64_t(_mm_extract_epi64(lo, 1));
        const std::uint64_t q2 = std::uint64_t(_mm_cvtsi128_si64(hi)), q3 = std::uint64_t(_mm_extract_epi64(hi, 1));
        const __m128 p01 = pairsAt(base, q0), p23 = pairsAt(base, q1), p45 = pairsAt(base, q2), p67 = pairsAt(base, q3);
        first = _mm256_set_m128(_mm_shuffle_ps(p45, p67, 0x88), _mm_shuffle_ps(p01, p23, 0x88));
        second = _mm256_set_m128(_mm_shuffle_ps(p45, p67, 0xDD), _mm_shuffle_ps(p01, p23, 0xDD));
    }
    // The RGBA entries at base + at[0] and base + at[1], one a half of the vector.
    static F entries(const float* base, const std::uint32_t* at) { return _mm256_loadu2_m128(base + at[1], base + at[0]); }
    // The lanes of quarter q of `v` (none negative), taken out of the vector as one 64-bit
    // word rather than stored and read back.
    static void quarter(I v, int q, std::uint32_t* out) {
        const __m128i half = q < 2 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
        const std::uint64_t w = std::uint64_t(q % 2 ? _mm_extract_epi64(half, 1) : _mm_cvtsi128_si64(half));
        out[0] = std::uint32_t(w);
        out[1] = std::uint32_t(w >> 32);
    }
    // The entries at base + at[0…1] and the ones after them.
    static void entryPairs(const float* base, const std::uint32_t* at, F& near, F& far) {
        near = entries(base, at);
        far = entries(base + 4, at);
    }
    // −v, the sign bit flipped (NaN too).
    static F negated(F v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }
    // |v|, and the magnitude of `m` with the sign of `v`.
    static F magnitude(F v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
    static F copysign(F m, F v) {
        const F sign = _mm256_set1_ps(-0.0f);
        return _mm256_or_ps(_mm256_andnot_ps(sign, m), _mm256_and_ps(sign, v));
    }
};

}  // namespace

std::size_t cubeLanes8(const float* in, float* out, std::size_t count, const CubeKernel& k) {
    return cube_lanes::run<Lanes8>(in, out, count, k);
}

std::size_t gamutClampLanes8(float* rgba, std::size_t count, const float* to, const float* from) {
    return cube_lanes::clampRun<Lanes8>(rgba, count, to, from);
}

std::size_t curveLanes8(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float),
                         bool mirror) {
    return cube_lanes::curveRun<Lanes8>(rgba, count, table, steps, exact, mirror);
}

std::size_t displayLanes8(const float* rgba, std::size_t count, const float* table, int steps, float* r, float* g,
                          float* b) {
    return cube_lanes::displayRun<Lanes8>(rgba, count, table, steps, r, g, b);
}

}  // namespace k58::detail
