#pragma once
// Sixteen float lanes of AVX-512 for the kernels that work on many pixels at once (the colour
// cube, particle_lanes.h, grain_lanes.h). Include it only after `#pragma GCC target("avx512f")`,
// in a file whose code runs only where the processor has AVX-512.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace k58::lanes {

struct Lanes16 {
    using F = __m512;   // floats
    using I = __m512i;  // an int a float lane
    using M = __mmask16;
    using D = __m512d;  // doubles: half the float lanes
    using H = __m256i;  // an int a double lane
    static constexpr int lanes = 16;
    static constexpr bool cheapPermute2 = true;  // one instruction
    // The zero-masking forms below keep every lane: GCC 12 warns of the plain ones' undefined
    // pass-through operand.
    static constexpr M all = 0xFFFF;

    static F load(const float* p) { return _mm512_loadu_ps(p); }
    static F loadAligned(const float* p) { return _mm512_load_ps(p); }  // p on a 64-byte boundary
    // Lanes shift … shift + 15 of lo then hi, 0 ≤ shift < 16: a vector across two loaded ones.
    template <int shift>
    static F across(F lo, F hi) {
        if constexpr (shift == 0) return lo;
        else return _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(all, _mm512_castps_si512(hi), _mm512_castps_si512(lo), shift));
    }
    static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
    // Past the caches, to p aligned to the vector's 64 bytes; seen by other threads after a fence.
    static void stream(float* p, F v) { _mm512_stream_ps(p, v); }
    static void storeWhere(float* p, M m, F v) { _mm512_mask_storeu_ps(p, m, v); }
    // p's floats where m is set, 0 elsewhere; the others are not read.
    static F loadWhere(M m, const float* p) { return _mm512_maskz_loadu_ps(m, p); }
    static F set1(float v) { return _mm512_set1_ps(v); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    // a · b + c rounded once.
    static F fma(F a, F b, F c) { return _mm512_fmadd_ps(a, b, c); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static F sqrt(F a) { return _mm512_sqrt_ps(a); }
    // a > b ? a : b and a < b ? a : b, as the instructions have them (b when either is NaN).
    static F max(F a, F b) { return _mm512_max_ps(a, b); }
    static F min(F a, F b) { return _mm512_min_ps(a, b); }
    static F select(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
    static F keep(M m, F a) { return _mm512_maskz_mov_ps(m, a); }  // a where m is set, 0 elsewhere
    static M lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M eq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static M le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static M ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static M ngt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_NGT_UQ); }  // not a > b: NaN too
    static F gather(M m, const float* base, I at) { return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, at, base, 4); }
    // base[at] of every lane by the gather instruction, for tables of 32-bit entries.
    static I gatherInts(const int* base, I at) { return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, at, base, 4); }
    static F gatherFloats(const float* base, I at) { return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), all, at, base, 4); }
    static F floor(F x) { return _mm512_maskz_roundscale_ps(all, x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static F tofloat(I v) { return _mm512_maskz_cvtepi32_ps(all, v); }

    // The 8 bytes at base + i and at base + j (i the low 32 bits of ij, j the high ones) as
    // four floats, two loads of any alignment: tables read a lane at a time, which on AMD's
    // Zen cores costs less than a gather.
    template <class T>
    static __m128 pairsAt(const T* base, std::uint64_t ij) {
        const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + std::uint32_t(ij))));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(base + (ij >> 32)));
    }
    // Quarters a, b, c and d (lowest first) as one vector.
    static F join(__m128 a, __m128 b, __m128 c, __m128 d) {
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm256_set_m128(b, a))),
                                                   _mm256_castps_pd(_mm256_set_m128(d, c)), 1));
    }

    // table[at] and table[at + 1] of each lane, a pair of neighbours a load.
    static void neighbours(const float* table, I at, F& lo, F& hi) { halves(table, at, lo, hi); }
    // The same, the offsets taken out of the vector two at a time as 64-bit words rather than
    // stored and read back: the colour cube's curves measure faster so (a quarter at 16 lanes).
    template <bool soon = true, class T>
    static void neighboursInRegisters(const T* table, I at, F& lo, F& hi) {
        __m128 p[8];
#pragma GCC unroll 4
        for (int h = 0; h < 4; ++h) {
            // Each quarter's index a constant, as the instruction needs, once the loop is unrolled.
            const __m128i part = h == 0   ? _mm512_castsi512_si128(at)
                                 : h == 1 ? _mm512_extracti32x4_epi32(at, 1)
                                 : h == 2 ? _mm512_extracti32x4_epi32(at, 2)
                                          : _mm512_extracti32x4_epi32(at, 3);
            p[2 * h] = pairsAt(table, std::uint64_t(_mm_cvtsi128_si64(part)));
            p[2 * h + 1] = pairsAt(table, std::uint64_t(_mm_extract_epi64(part, 1)));
        }
        pairsApart<soon>(p, lo, hi);
    }
    // The 8 bytes at table + at of each lane, for a kernel of many reads apart from one another
    // (the raw gains' curves): the offsets taken out in registers, the pairs joined late.
    template <class T>
    static void manyPairs(const T* table, I at, F& lo, F& hi) { neighboursInRegisters<false>(table, at, lo, hi); }
    // The 8 bytes at table + at of each lane (at counted in T), their first and second halves.
    template <class T>
    static void halves(const T* table, I at, F& lo, F& hi) {
        alignas(64) std::uint64_t ij[8];
        _mm512_store_si512(ij, at);
        // Read back from memory two lanes a load, not taken out of the vector lane by lane.
        asm("" : "+m"(ij));
        // Unrolled, so that the pairs stay in registers: as a loop they went to memory and back.
        __m128 p[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) p[k] = pairsAt(table, ij[k]);
        pairsApart<false>(p, lo, hi);
    }
    // The first and second floats of the pairs of lanes 0 1, 2 3, … 14 15 (p[k]: lanes 2k and
    // 2k + 1): each two pairs parted as soon as they are read (`soon`, for reads on a chain of
    // work), or the even pairs joined in one vector and the odd in another, then two shuffles
    // of the whole vectors, not eight of their quarters (fewer instructions, a longer wait).
    template <bool soon>
    static void pairsApart(const __m128 (&p)[8], F& first, F& second) {
        if constexpr (soon) {
            first = join(_mm_shuffle_ps(p[0], p[1], 0x88), _mm_shuffle_ps(p[2], p[3], 0x88), _mm_shuffle_ps(p[4], p[5], 0x88),
                         _mm_shuffle_ps(p[6], p[7], 0x88));
            second = join(_mm_shuffle_ps(p[0], p[1], 0xDD), _mm_shuffle_ps(p[2], p[3], 0xDD),
                          _mm_shuffle_ps(p[4], p[5], 0xDD), _mm_shuffle_ps(p[6], p[7], 0xDD));
        } else {
            const F even = join(p[0], p[2], p[4], p[6]), odd = join(p[1], p[3], p[5], p[7]);
            first = _mm512_shuffle_ps(even, odd, 0x88), second = _mm512_shuffle_ps(even, odd, 0xDD);
        }
    }

    // Pixels of three floats, packed: four four-float pixels at src as twelve floats at dst;
    // and the 48 floats of sixteen such pixels in s spread to four a pixel, four pixels a vector.
    static void packThree(const float* src, float* dst) {
        const I pick = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
        _mm512_mask_storeu_ps(dst, 0x0FFF, _mm512_maskz_permutexvar_ps(all, pick, _mm512_loadu_ps(src)));
    }
    static void spreadThree(const F* s, F* out) {
        const I g0 = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
        out[0] = _mm512_maskz_permutexvar_ps(all, g0, s[0]);
        out[1] = _mm512_permutex2var_ps(s[0], _mm512_add_epi32(g0, _mm512_set1_epi32(12)), s[1]);
        out[2] = _mm512_permutex2var_ps(s[1], _mm512_add_epi32(g0, _mm512_set1_epi32(8)), s[2]);
        out[3] = _mm512_maskz_permutexvar_ps(all, _mm512_add_epi32(g0, _mm512_set1_epi32(4)), s[2]);
    }

    // Sixteen RGBA pixels, four a vector, as four planes; load4 reads them from memory first.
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
    // The same, and back.
    static void load4(const float* p, F& r, F& g, F& b, F& a) {
        const F q[4] = {load(p), load(p + 16), load(p + 32), load(p + 48)};
        planes(q, r, g, b, a);
    }
    // Sixteen RGBA pixels as four planes in the order cheapest to make, pixels 0 4 8 12 | 1 5 9
    // 13 | 2 6 10 14 | 3 7 11 15 (no lane crosses a quarter), for kernels whose lanes do not
    // meet; storeiInOrder puts a vector of that order back in the pixels' order, and
    // store4AnyOrder four planes of it.
    static void load4AnyOrder(const float* p, F& r, F& g, F& b, F& a) {
        r = load(p), g = load(p + 16), b = load(p + 32), a = load(p + 48);
        turnWithinQuarters(r, g, b, a);
    }
    static void store4AnyOrder(float* p, F r, F g, F b, F a) {
        turnWithinQuarters(r, g, b, a);
        store(p, r), store(p + 16, g), store(p + 32, b), store(p + 48, a);
    }
    static void storeiInOrder(int* p, I v) {
        storei(p, _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), v));
    }
    // A 4 × 4 transpose in each quarter of the four vectors, its own inverse.
    static void turnWithinQuarters(F& q0, F& q1, F& q2, F& q3) {
        const F t0 = _mm512_unpacklo_ps(q0, q1), t1 = _mm512_unpackhi_ps(q0, q1);
        const F t2 = _mm512_unpacklo_ps(q2, q3), t3 = _mm512_unpackhi_ps(q2, q3);
        q0 = _mm512_shuffle_ps(t0, t2, 0x44), q1 = _mm512_shuffle_ps(t0, t2, 0xEE);
        q2 = _mm512_shuffle_ps(t1, t3, 0x44), q3 = _mm512_shuffle_ps(t1, t3, 0xEE);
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

    // Sixteen rows of sixteen floats turned about: v[r] holds row r, after it v[j] holds float j
    // of every row, row r's in lane r. A 4 × 4 turn in each quarter of four rows, then the
    // quarters turned as transposePixels turns pixels.
    static void transpose(F (&v)[16]) {
        F s[16];
        _Pragma("GCC unroll 4") for (int h = 0; h < 16; h += 4) {
            const F t0 = _mm512_unpacklo_ps(v[h], v[h + 1]), t1 = _mm512_unpackhi_ps(v[h], v[h + 1]);
            const F t2 = _mm512_unpacklo_ps(v[h + 2], v[h + 3]), t3 = _mm512_unpackhi_ps(v[h + 2], v[h + 3]);
            s[h] = _mm512_shuffle_ps(t0, t2, 0x44), s[h + 1] = _mm512_shuffle_ps(t0, t2, 0xEE);
            s[h + 2] = _mm512_shuffle_ps(t1, t3, 0x44), s[h + 3] = _mm512_shuffle_ps(t1, t3, 0xEE);
        }
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j) {
            F q[4] = {s[j], s[4 + j], s[8 + j], s[12 + j]};
            transposePixels(q);
            v[j] = q[0], v[4 + j] = q[1], v[8 + j] = q[2], v[12 + j] = q[3];
        }
    }
    // Four rows' RGBA pixels turned about: v[r] holds pixels x … x + 3 of row r, after it v[j]
    // holds pixel x + j of each row, row r's in quarter r. (The all-lanes masked shuffle: the
    // plain one's header trips GCC 12's 'may be used uninitialized'.)
    static void transposePixels(F (&v)[4]) {
        const F ab01 = _mm512_maskz_shuffle_f32x4(all, v[0], v[1], 0x44), ab23 = _mm512_maskz_shuffle_f32x4(all, v[0], v[1], 0xEE);
        const F cd01 = _mm512_maskz_shuffle_f32x4(all, v[2], v[3], 0x44), cd23 = _mm512_maskz_shuffle_f32x4(all, v[2], v[3], 0xEE);
        v[0] = _mm512_maskz_shuffle_f32x4(all, ab01, cd01, 0x88), v[1] = _mm512_maskz_shuffle_f32x4(all, ab01, cd01, 0xDD);
        v[2] = _mm512_maskz_shuffle_f32x4(all, ab23, cd23, 0x88), v[3] = _mm512_maskz_shuffle_f32x4(all, ab23, cd23, 0xDD);
    }
    // The even and the odd pixels of the eight RGBA pixels in a then b, four a vector each.
    static void evenOddPixels(F a, F b, F& even, F& odd) {
        even = _mm512_permutex2var_ps(a, _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27), b);
        odd = _mm512_permutex2var_ps(a, _mm512_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31), b);
    }
    // The even and the odd floats of a then b, in order.
    static void evenOdd(F a, F b, F& even, F& odd) {
        const I e = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        even = _mm512_permutex2var_ps(a, e, b), odd = _mm512_permutex2var_ps(a, _mm512_add_epi32(e, _mm512_set1_epi32(1)), b);
    }
    // The four values at p, each over its RGBA pixel's four lanes.
    static I pixelInts(const int* p) {
        return _mm512_maskz_permutexvar_epi32(all, _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3),
                                              _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
    static F pixelFloats(const float* p) {
        return _mm512_maskz_permutexvar_ps(all, _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3),
                                           _mm512_castps128_ps512(_mm_loadu_ps(p)));
    }
    // The lanes of a then b picked by the lanes of `at` (each 0 … 31).
    static F permute2(F a, F b, I at) { return _mm512_permutex2var_ps(a, at, b); }

    // p[at] of each lane, at 0 … 15: the sixteen floats at p loaded and picked by lane.
    static F pickFrom16(const float* p, I at) { return permute(load(p), at); }

    // Sixteen-bit samples of RGBA pixels, four pixels a vector: the sixteen at p as ints, and
    // sixteen ints of 0 … 65535 back to samples at p.
    static I samplesAt(const std::uint16_t* p) { return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))); }
    static void storeSamples(std::uint16_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(v)); }
    // The sixteen bytes at p as ints.
    static I bytesAt(const std::uint8_t* p) { return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    // Half-precision samples, sixteen a vector, as their bits: those at p as floats (exactly),
    // and the lanes to halves at p (nearest, ties to even).
    static F fromHalves(const std::uint16_t* p) {
        return _mm512_maskz_cvtph_ps(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static __m256i halvesOf(F v) { return _mm512_maskz_cvtps_ph(all, v, _MM_FROUND_TO_NEAREST_INT); }
    static void storeHalves(std::uint16_t* p, F v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), halvesOf(v)); }
    // The four RGBA pixels of v as the halves of their red, green and blue, twelve at p: each
    // pair's six halves to the front of its half of the vector, the two halves joined.
    static void storeRgbHalves(std::uint16_t* p, F v) {
        const __m256i pairs = _mm256_shuffle_epi8(halvesOf(v), _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,
                                                                                 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1));
        const __m256i rgb = _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(rgb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8), _mm256_extracti128_si256(rgb, 1));
    }
    // Pixel q's four lanes from the four floats at at(q), and v(q) over pixel q's four lanes:
    // RGBA pixels from anywhere.
    template <class At>
    static F pixelsFrom(At at) {
        const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(0))), _mm_loadu_ps(at(1)), 1);
        const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(2))), _mm_loadu_ps(at(3)), 1);
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
    }
    template <class V>
    static F overPixels(V v) {
        const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(v(0))), _mm_set1_ps(v(1)), 1);
        const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(v(2))), _mm_set1_ps(v(3)), 1);
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
    }
    // The four floats at p in every pixel's four lanes; lane c of each pixel over its four.
    static F eachPixel(const float* p) { return _mm512_broadcast_f32x4(_mm_loadu_ps(p)); }
    template <int c>
    static F pixelLane(F v) { return _mm512_permute_ps(v, c * 0x55); }
    // a with each pixel's fourth lane taken from b.
    static I fourthFrom(I a, I b) { return _mm512_mask_blend_epi32(0x8888, a, b); }

    static I set1i(int v) { return _mm512_set1_epi32(v); }
    static I loadi(const int* p) { return _mm512_loadu_si512(p); }
    // The lanes of v picked by the lanes of `at` (each 0 … 15).
    static F permute(F v, I at) { return _mm512_maskz_permutexvar_ps(all, at, v); }
    // Lanes 4q … 4q + 3 of v, each across a quarter of the vector (one RGBA pixel's four lanes).
    static F spread(F v, int q) {
        const I at = _mm512_add_epi32(_mm512_set1_epi32(4 * q),
                                      _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
        return _mm512_permutexvar_ps(at, v);
    }
    static I iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static void storei(int* p, I v) { _mm512_storeu_si512(p, v); }
    static I ori(I a, I b) { return _mm512_or_si512(a, b); }
    static I sari(I v, int n) { return _mm512_srai_epi32(v, unsigned(n)); }  // the sign shifted in
    static I keepi(M m, I v) { return _mm512_maskz_mov_epi32(m, v); }         // v where m is set, 0 elsewhere
    static I selecti(M m, I a, I b) { return _mm512_mask_blend_epi32(m, b, a); }
    // p's ints where m is set, 0 elsewhere; the others are not read.
    static I loadiWhere(M m, const int* p) { return _mm512_maskz_loadu_epi32(m, p); }
    // v with p's floats where m is set; the others are not read.
    static F loadWhereOnto(F v, M m, const float* p) { return _mm512_mask_loadu_ps(v, m, p); }
    // acc with `bit` set in the lanes of m.
    static I orWhere(I acc, M m, int bit) { return _mm512_mask_or_epi32(acc, m, acc, _mm512_set1_epi32(bit)); }
    // The lanes of v whose bits() are set in m packed to the front, in order; the lanes after
    // them are to be overwritten.
    static I compressi(I v, int m) { return _mm512_maskz_compress_epi32(M(m), v); }
    static F compress(F v, int m) { return _mm512_maskz_compress_ps(M(m), v); }
    // Lanes 0 … n − 1 of v (0 < n ≤ 16) into every other float from p on: p[0], p[2], …
    static void storeEveryOther(float* p, F v, int n) {
        const __m512i lo = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
        const __m512i hi = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
        const unsigned live = n >= 16 ? 0xFFFFFFFFu : (1u << (2 * n)) - 1;
        _mm512_mask_storeu_ps(p, M(0x5555u & live), _mm512_permutexvar_ps(lo, v));
        if (n > 8) _mm512_mask_storeu_ps(p + 16, M(0x5555u & (live >> 16)), _mm512_permutexvar_ps(hi, v));
    }
    // Lanes 0 … n − 1 of a and of b (0 < n ≤ 16) side by side from p on: a0 b0 a1 b1 …
    static void storeInterleaved(float* p, F a, F b, int n) {
        const __m512i lo = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i hi = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        const F first = _mm512_permutex2var_ps(a, lo, b), second = _mm512_permutex2var_ps(a, hi, b);
        if (n == 16) {
            _mm512_storeu_ps(p, first), _mm512_storeu_ps(p + 16, second);
        } else {
            const unsigned live = (1u << (2 * n)) - 1;
            _mm512_mask_storeu_ps(p, M(live), first);
            if (n > 8) _mm512_mask_storeu_ps(p + 16, M(live >> 16), second);
        }
    }
    // The lanes of a, b and c as 16 triples from p on: a0 b0 c0 a1 b1 c1 … (48 floats).
    static void storeTriples(float* p, F a, F b, F c) {
        // Float s of the 48 is plane s % 3's lane s / 3: first a and b, then c.
        alignas(64) static constexpr auto tables = [] {
            struct { int ab[3][16], c[3][16]; } t{};
            for (int v = 0; v < 3; ++v)
                for (int q = 0; q < 16; ++q) {
                    const int s = 16 * v + q, lane = s / 3, plane = s % 3;
                    t.ab[v][q] = plane == 1 ? 16 + lane : lane;
                    t.c[v][q] = plane == 2 ? 16 + lane : q;
                }
            return t;
        }();
        for (int v = 0; v < 3; ++v) {
            const F ab = _mm512_permutex2var_ps(a, _mm512_load_si512(tables.ab[v]), b);
            _mm512_storeu_ps(p + 16 * v, _mm512_permutex2var_ps(ab, _mm512_load_si512(tables.c[v]), c));
        }
    }
    static I floorInt(F x) { return _mm512_maskz_cvttps_epi32(all, floor(x)); }
    static I truncInt(F x) { return _mm512_maskz_cvttps_epi32(all, x); }
    // The bits of the float lanes as ints, and back; shifts and masks of those bits.
    static I bitsOf(F x) { return _mm512_castps_si512(x); }
    static F fromBits(I v) { return _mm512_castsi512_ps(v); }
    static I shri(I v, int n) { return _mm512_srli_epi32(v, unsigned(n)); }
    static I shli(I v, int n) { return _mm512_slli_epi32(v, unsigned(n)); }
    static I andci(I v, int m) { return _mm512_and_si512(v, _mm512_set1_epi32(m)); }
    static I orci(I v, int m) { return _mm512_or_si512(v, _mm512_set1_epi32(m)); }
    static I addi(I a, I b) { return _mm512_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm512_sub_epi32(a, b); }
    static I mulci(I a, int c) { return _mm512_mullo_epi32(a, _mm512_set1_epi32(c)); }
    // v + 1, v − 1 where m is set.
    static I plusOneWhere(I v, M m) { return _mm512_mask_add_epi32(v, m, v, _mm512_set1_epi32(1)); }
    static I minusOneWhere(I v, M m) { return _mm512_mask_sub_epi32(v, m, v, _mm512_set1_epi32(1)); }
    static I mini(I a, I b) { return _mm512_maskz_min_epi32(all, a, b); }
    static I maxi(I a, I b) { return _mm512_maskz_max_epi32(all, a, b); }
    static M lti(I a, I b) { return _mm512_cmplt_epi32_mask(a, b); }
    static M eqi(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
    static M gei(I a, I b) { return _mm512_cmpge_epi32_mask(a, b); }

    // Sixteen-bit words, thirty-two a vector; these need AVX-512BW as well, in the files that
    // use them. p[at] of each word lane, at 0 … 63: one permute of the 64 words at p.
    static constexpr int words = 32;
    static I pickWords64(const std::int16_t* p, const std::uint16_t* at) {
        return _mm512_permutex2var_epi16(_mm512_loadu_si512(p), _mm512_loadu_si512(at), _mm512_loadu_si512(p + 32));
    }
    static void storeWords(std::int16_t* p, I v) { _mm512_storeu_si512(p, v); }
    // Bit k set where word lane k is not zero.
    static std::uint64_t nonzeroWords(I v) { return _mm512_test_epi16_mask(v, v); }

    static M empty() { return 0; }
    static M firstLanes(int n) { return M((1u << n) - 1); }
    static M mand(M a, M b) { return M(a & b); }
    static M mor(M a, M b) { return M(a | b); }
    static M mandnot(M a, M b) { return M(~a & b); }  // b where a is not set
    static M mnot(M a) { return M(~a); }
    static int bits(M m) { return m; }
    static constexpr int full = 0xFFFF;  // bits() of a mask set in every lane

    // −v, the sign bit flipped (NaN too); |v|; and the magnitude of `m` with the sign of `v`
    // (integer forms: AVX-512F alone has no float ones).
    static F negated(F v) { return _mm512_castsi512_ps(_mm512_xor_epi32(_mm512_castps_si512(v), _mm512_set1_epi32(int(0x80000000u)))); }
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
    // The RGBA pixels at base + at[0…3] (near), one a quarter of the vector, and the pixels
    // after them (far): each pixel and the next read as one 256-bit load, then split.
    static void entryPairs(const float* base, const std::uint32_t* at, F& near, F& far) {
        auto two = [&](int j) {
            const __m512d v = _mm512_castpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(base + at[j])));
            return _mm512_castpd_ps(_mm512_insertf64x4(v, _mm256_castps_pd(_mm256_loadu_ps(base + at[j + 1])), 1));
        };
        const F a = two(0), b = two(2);
        near = _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        far = _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }

    // The float lanes as two halves of doubles, and back (rounded to nearest).
    static void widen(F x, D& lo, D& hi) {
        lo = _mm512_cvtps_pd(_mm512_castps512_ps256(x));
        hi = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)));
    }
    static F narrow(D lo, D hi) {
        const __m256d a = _mm256_castps_pd(_mm512_cvtpd_ps(lo)), b = _mm256_castps_pd(_mm512_cvtpd_ps(hi));
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(a), b, 1));
    }
    static D dset1(double v) { return _mm512_set1_pd(v); }
    static D dload(const double* p) { return _mm512_loadu_pd(p); }
    static void dstore(double* p, D v) { _mm512_storeu_pd(p, v); }
    // p[0], p[step], … p[7 · step] as doubles: loads, not a gather (on some processors the
    // gather is slow).
    static D stridedDoubles(const float* p, int step) {
        return _mm512_cvtps_pd(
            _mm256_setr_ps(p[0], p[step], p[2 * step], p[3 * step], p[4 * step], p[5 * step], p[6 * step], p[7 * step]));
    }
    // The four floats at p and the four at p + step as doubles, in that order.
    static D quadsAsDoubles(const float* p, std::size_t step) {
        return _mm512_cvtps_pd(_mm256_set_m128(_mm_loadu_ps(p + step), _mm_loadu_ps(p)));
    }
    static D dadd(D a, D b) { return _mm512_add_pd(a, b); }
    static D dsub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D dmul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D ddiv(D a, D b) { return _mm512_div_pd(a, b); }
    static D dfloor(D x) { return _mm512_maskz_roundscale_pd(0xFF, x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    // The upper 32 bits of each double, and the double with its exponent set to 0 (1 ≤ m < 2).
    static H highWord(D x) { return _mm512_cvtepi64_epi32(_mm512_srli_epi64(_mm512_castpd_si512(x), 32)); }
    static D mantissa(D x) {
        const __m512i bits = _mm512_castpd_si512(x);
        return _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64(0x000fffffffffffffLL)),
                                                   _mm512_set1_epi64(0x3ff0000000000000LL)));
    }
    // Ints of the lower float lanes, then of the upper ones, as one vector of ints.
    static I joinInts(H lo, H hi) { return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1); }
    // Ints of 0 … 255 as bytes at p, a byte a lane.
    static void storeBytes(std::uint8_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(v)); }
    static H hshift(H v, int n) { return _mm256_srli_epi32(v, n); }
    static H hand(H v, int m) { return _mm256_and_si256(v, _mm256_set1_epi32(m)); }
    static H hsub(H v, int c) { return _mm256_sub_epi32(v, _mm256_set1_epi32(c)); }
    static D todouble(H v) { return _mm512_cvtepi32_pd(v); }
    static H toint(D whole) { return _mm512_maskz_cvttpd_epi32(0xFF, whole); }
    static D dgather(const double* base, H at) { return _mm512_i32gather_pd(at, base, 8); }
    // 2^q for whole q within the normal exponents.
    static D pow2(D q) {
        const __m512i e = _mm512_add_epi64(_mm512_cvtepi32_epi64(toint(q)), _mm512_set1_epi64(1023));
        return _mm512_castsi512_pd(_mm512_slli_epi64(e, 52));
    }
};

}  // namespace k58::lanes
