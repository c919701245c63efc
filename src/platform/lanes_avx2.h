#pragma once
// Eight float lanes of AVX2 for the kernels that work on many pixels at once (the colour cube,
// particle_lanes.h, grain_lanes.h). Include it only after `#pragma GCC target("avx2")`, in
// a file whose code runs only where the processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace k58::lanes {

// Lane q of entry m the q-th lane set in m (0 past them), as a permute takes it: eight lanes
// have no compress instruction.
struct LeftPack8 {
    alignas(32) int lanes[256][8];
};
inline constexpr LeftPack8 kLeftPack8 = [] {
    LeftPack8 t{};
    for (int m = 0; m < 256; ++m) {
        int q = 0;
        for (int b = 0; b < 8; ++b)
            if (m >> b & 1) t.lanes[m][q++] = b;
    }
    return t;
}();

struct Lanes8 {
    using F = __m256;   // floats
    using I = __m256i;  // an int a float lane
    using M = __m256;   // all bits of a lane set where it is true
    using D = __m256d;  // doubles: half the float lanes
    using H = __m128i;  // an int a double lane
    static constexpr int lanes = 8;
    // Whether permute2 is one instruction (here it is four, and loads a lane at a time cost less).
    static constexpr bool cheapPermute2 = false;

    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    // Past the caches, to p aligned to the vector's 32 bytes; seen by other threads after a fence.
    static void stream(float* p, F v) { _mm256_stream_ps(p, v); }
    static void storeWhere(float* p, M m, F v) { _mm256_maskstore_ps(p, _mm256_castps_si256(m), v); }
    // p's floats where m is set, 0 elsewhere; the others are not read.
    static F loadWhere(M m, const float* p) { return _mm256_maskload_ps(p, _mm256_castps_si256(m)); }
    static F set1(float v) { return _mm256_set1_ps(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    // a · b + c rounded once; only in files whose target has FMA as well.
    static F fma(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F sqrt(F a) { return _mm256_sqrt_ps(a); }
    // a > b ? a : b and a < b ? a : b, as the instructions have them (b when either is NaN).
    static F max(F a, F b) { return _mm256_max_ps(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F select(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
    static F keep(M m, F a) { return _mm256_and_ps(a, m); }  // a where m is set, 0 elsewhere
    static M lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static M eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static M le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static M ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static M ngt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }  // not a > b: NaN too
    // base[at] where m is set, 0 elsewhere. Loaded a lane at a time: on some processors (AMD's
    // first Zen among them) the gather instruction takes several times as long as its loads.
    static F gather(M m, const float* base, I at) {
        alignas(32) std::int32_t k[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(k), at);
        const unsigned set = unsigned(_mm256_movemask_ps(m));
        if (set == 0xFF)
            return _mm256_setr_ps(base[k[0]], base[k[1]], base[k[2]], base[k[3]], base[k[4]], base[k[5]], base[k[6]],
                                  base[k[7]]);
        alignas(32) float v[8];
        for (int i = 0; i < 8; ++i) v[i] = set >> i & 1u ? base[k[i]] : 0.0f;
        return _mm256_load_ps(v);
    }
    // base[at] of every lane by the gather instruction, for tables of 32-bit entries.
    static I gatherInts(const int* base, I at) { return _mm256_i32gather_epi32(base, at, 4); }
    static F gatherFloats(const float* base, I at) { return _mm256_i32gather_ps(base, at, 4); }
    static F floor(F x) { return _mm256_floor_ps(x); }
    static F tofloat(I v) { return _mm256_cvtepi32_ps(v); }
    // The 8 bytes at base + i and at base + j (i the low 32 bits of ij, j the high ones) as
    // four floats, two loads of any alignment: tables read a lane at a time, which on AMD's
    // Zen cores costs less than a gather.
    template <class T>
    static __m128 pairsAt(const T* base, std::uint64_t ij) {
        const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + std::uint32_t(ij))));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(base + (ij >> 32)));
    }

    // table[at] and table[at + 1] of each lane, a pair of neighbours a load.
    static void neighbours(const float* table, I at, F& lo, F& hi) { halves(table, at, lo, hi); }
    // The same, the offsets taken out of the vector two at a time as 64-bit words rather than
    // stored and read back: the colour cube's curves measure faster so (a quarter at 16 lanes).
    template <class T>
    static void neighboursInRegisters(const T* table, I at, F& lo, F& hi) {
        const __m128i l = _mm256_castsi256_si128(at), h = _mm256_extracti128_si256(at, 1);
        const std::uint64_t q0 = std::uint64_t(_mm_cvtsi128_si64(l)), q1 = std::uint64_t(_mm_extract_epi64(l, 1));
        const std::uint64_t q2 = std::uint64_t(_mm_cvtsi128_si64(h)), q3 = std::uint64_t(_mm_extract_epi64(h, 1));
        pairsApart(pairsAt(table, q0), pairsAt(table, q1), pairsAt(table, q2), pairsAt(table, q3), lo, hi);
    }
    // The 8 bytes at table + at of each lane (at counted in T), their first and second halves.
    template <class T>
    static void halves(const T* table, I at, F& lo, F& hi) {
        alignas(32) std::uint64_t ij[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(ij), at);
        // Read back from memory two lanes a load, not taken out of the vector lane by lane.
        asm("" : "+m"(ij));
        pairsApart(pairsAt(table, ij[0]), pairsAt(table, ij[1]), pairsAt(table, ij[2]), pairsAt(table, ij[3]), lo, hi);
    }
    // The 8 bytes at table + at of each lane, for a kernel of many reads apart from one another
    // (the raw gains' curves): stored and read back.
    template <class T>
    static void manyPairs(const T* table, I at, F& lo, F& hi) { halves(table, at, lo, hi); }
    // The first and second floats of the pairs of lanes 0 1, 2 3, 4 5 and 6 7. Lanes 0 1 | 4 5
    // and 2 3 | 6 7 are joined first: two shuffles of the whole vector, not four of its halves.
    static void pairsApart(__m128 p01, __m128 p23, __m128 p45, __m128 p67, F& first, F& second) {
        const F p = _mm256_set_m128(p45, p01), q = _mm256_set_m128(p67, p23);
        first = _mm256_shuffle_ps(p, q, 0x88), second = _mm256_shuffle_ps(p, q, 0xDD);
    }

    // Eight RGBA pixels, two a vector, as four planes; load4 reads them from memory first.
    static void planes(const F* q, F& r, F& g, F& b, F& a) {
        // Rows of pixels (0 | 4), (1 | 5), (2 | 6), (3 | 7), then a 4 × 4 transpose in each half.
        const F t0 = _mm256_permute2f128_ps(q[0], q[2], 0x20), t1 = _mm256_permute2f128_ps(q[0], q[2], 0x31);
        const F t2 = _mm256_permute2f128_ps(q[1], q[3], 0x20), t3 = _mm256_permute2f128_ps(q[1], q[3], 0x31);
        const F lo01 = _mm256_unpacklo_ps(t0, t1), hi01 = _mm256_unpackhi_ps(t0, t1);
        const F lo23 = _mm256_unpacklo_ps(t2, t3), hi23 = _mm256_unpackhi_ps(t2, t3);
        r = _mm256_shuffle_ps(lo01, lo23, 0x44), g = _mm256_shuffle_ps(lo01, lo23, 0xEE);
        b = _mm256_shuffle_ps(hi01, hi23, 0x44), a = _mm256_shuffle_ps(hi01, hi23, 0xEE);
    }
    // The same, and back.
    static void load4(const float* p, F& r, F& g, F& b, F& a) {
        const F q[4] = {load(p), load(p + 8), load(p + 16), load(p + 24)};
        planes(q, r, g, b, a);
    }
    // Eight RGBA pixels as four planes in the order cheapest to make, pixels 0 2 4 6 | 1 3 5 7
    // (no lane crosses a half), for kernels whose lanes do not meet; storeiInOrder puts a vector
    // of that order back in the pixels' order, and store4AnyOrder four planes of it.
    static void load4AnyOrder(const float* p, F& r, F& g, F& b, F& a) {
        r = load(p), g = load(p + 8), b = load(p + 16), a = load(p + 24);
        turnWithinHalves(r, g, b, a);
    }
    static void store4AnyOrder(float* p, F r, F g, F b, F a) {
        turnWithinHalves(r, g, b, a);
        store(p, r), store(p + 8, g), store(p + 16, b), store(p + 24, a);
    }
    // A 4 × 4 transpose in each half of the four vectors, its own inverse.
    static void turnWithinHalves(F& q0, F& q1, F& q2, F& q3) {
        const F t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
        const F t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
        q0 = _mm256_shuffle_ps(t0, t2, 0x44), q1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        q2 = _mm256_shuffle_ps(t1, t3, 0x44), q3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    }
    static void storeiInOrder(int* p, I v) {
        storei(p, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    static void store4(float* p, F r, F g, F b, F a) {
        const F rg0 = _mm256_unpacklo_ps(r, g), rg1 = _mm256_unpackhi_ps(r, g);
        const F ba0 = _mm256_unpacklo_ps(b, a), ba1 = _mm256_unpackhi_ps(b, a);
        const F q0 = _mm256_shuffle_ps(rg0, ba0, 0x44), q1 = _mm256_shuffle_ps(rg0, ba0, 0xEE);
        const F q2 = _mm256_shuffle_ps(rg1, ba1, 0x44), q3 = _mm256_shuffle_ps(rg1, ba1, 0xEE);
        store(p, _mm256_permute2f128_ps(q0, q1, 0x20)), store(p + 8, _mm256_permute2f128_ps(q2, q3, 0x20));
        store(p + 16, _mm256_permute2f128_ps(q0, q1, 0x31)), store(p + 24, _mm256_permute2f128_ps(q2, q3, 0x31));
    }

    // Pixels of three floats, packed: two four-float pixels at src as six floats at dst, a store
    // of eight (the last two left for the next to overwrite); and the 24 floats of eight such
    // pixels in s spread to four a pixel, two pixels a vector.
    static void packThree(const float* src, float* dst) {
        _mm256_storeu_ps(dst, _mm256_permutevar8x32_ps(_mm256_loadu_ps(src), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0)));
    }
    static void spreadThree(const F* s, F* out) {
        out[0] = _mm256_permutevar8x32_ps(s[0], _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
        out[1] = _mm256_blend_ps(_mm256_permutevar8x32_ps(s[1], _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 3, 0)),
                                 _mm256_permutevar8x32_ps(s[0], _mm256_setr_epi32(6, 7, 0, 0, 0, 0, 0, 0)), 0x03);
        out[2] = _mm256_blend_ps(_mm256_permutevar8x32_ps(s[1], _mm256_setr_epi32(4, 5, 6, 0, 7, 0, 0, 0)),
                                 _mm256_permutevar8x32_ps(s[2], _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 1, 0)), 0x60);
        out[3] = _mm256_permutevar8x32_ps(s[2], _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0));
    }

    // Eight rows of eight floats turned about: v[r] holds row r, after it v[j] holds float j of
    // every row, row r's in lane r.
    static void transpose(F (&v)[8]) {
        F s[8];
        _Pragma("GCC unroll 2") for (int h = 0; h < 8; h += 4) {
            const F t0 = _mm256_unpacklo_ps(v[h], v[h + 1]), t1 = _mm256_unpackhi_ps(v[h], v[h + 1]);
            const F t2 = _mm256_unpacklo_ps(v[h + 2], v[h + 3]), t3 = _mm256_unpackhi_ps(v[h + 2], v[h + 3]);
            s[h] = _mm256_shuffle_ps(t0, t2, 0x44), s[h + 1] = _mm256_shuffle_ps(t0, t2, 0xEE);
            s[h + 2] = _mm256_shuffle_ps(t1, t3, 0x44), s[h + 3] = _mm256_shuffle_ps(t1, t3, 0xEE);
        }
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j) {
            F q[2] = {s[j], s[4 + j]};
            transposePixels(q);
            v[j] = q[0], v[4 + j] = q[1];
        }
    }
    // Two rows' RGBA pixels turned about: v[r] holds pixels x and x + 1 of row r, after it v[j]
    // holds pixel x + j of each row, row r's in half r.
    static void transposePixels(F (&v)[2]) {
        const F a = _mm256_permute2f128_ps(v[0], v[1], 0x20), b = _mm256_permute2f128_ps(v[0], v[1], 0x31);
        v[0] = a, v[1] = b;
    }
    // The even and the odd pixels of the four RGBA pixels in a then b, two a vector each.
    static void evenOddPixels(F a, F b, F& even, F& odd) {
        even = _mm256_permute2f128_ps(a, b, 0x20), odd = _mm256_permute2f128_ps(a, b, 0x31);
    }
    // The even and the odd floats of a then b, in order.
    static void evenOdd(F a, F b, F& even, F& odd) {
        even = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xD8));
        odd = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8));
    }
    // The two values at p, each over its RGBA pixel's four lanes.
    template <class T>
    static I pixelsOf(const T* p) {
        return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                                           _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    }
    static I pixelInts(const int* p) { return pixelsOf(p); }
    static F pixelFloats(const float* p) { return _mm256_castsi256_ps(pixelsOf(p)); }
    // The lanes of a then b picked by the lanes of `at` (each 0 … 15).
    static F permute2(F a, F b, I at) {
        return _mm256_blendv_ps(_mm256_permutevar8x32_ps(b, at), _mm256_permutevar8x32_ps(a, at), lti(at, set1i(8)));
    }

    // p[at] of each lane, at 0 … 15: the sixteen floats at p loaded and picked by lane.
    static F pickFrom16(const float* p, I at) { return permute2(load(p), load(p + 8), at); }

    // Sixteen-bit samples of RGBA pixels, two pixels a vector: the eight at p as ints, and
    // eight ints of 0 … 65535 back to samples at p.
    static I samplesAt(const std::uint16_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static void storeSamples(std::uint16_t* p, I v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08)));
    }
    // The eight bytes at p as ints.
    static I bytesAt(const std::uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    // Half-precision samples, eight a vector, as their bits: those at p as floats (exactly), and
    // the lanes to halves at p (nearest, ties to even); only in files whose target has F16C as well.
    static F fromHalves(const std::uint16_t* p) { return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static __m128i halvesOf(F v) { return _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT); }
    static void storeHalves(std::uint16_t* p, F v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), halvesOf(v)); }
    // The two RGBA pixels of v as the halves of their red, green and blue, six at p.
    static void storeRgbHalves(std::uint16_t* p, F v) {
        const __m128i rgb = _mm_shuffle_epi8(halvesOf(v), _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), rgb);
        _mm_storeu_si32(p + 4, _mm_srli_si128(rgb, 8));
    }
    // Pixel q's four lanes from the four floats at at(q), and v(q) over pixel q's four lanes:
    // RGBA pixels from anywhere.
    template <class At>
    static F pixelsFrom(At at) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(0))), _mm_loadu_ps(at(1)), 1);
    }
    template <class V>
    static F overPixels(V v) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(v(0))), _mm_set1_ps(v(1)), 1);
    }
    // The four floats at p in every pixel's four lanes; lane c of each pixel over its four.
    static F eachPixel(const float* p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); }
    template <int c>
    static F pixelLane(F v) { return _mm256_permute_ps(v, c * 0x55); }
    // a with each pixel's fourth lane taken from b.
    static I fourthFrom(I a, I b) { return _mm256_blend_epi32(a, b, 0x88); }

    static I set1i(int v) { return _mm256_set1_epi32(v); }
    static I loadi(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    // p's ints where m is set, 0 elsewhere; the others are not read.
    static I loadiWhere(M m, const int* p) { return _mm256_maskload_epi32(p, _mm256_castps_si256(m)); }
    // The lanes of v picked by the lanes of `at` (each 0 … 7).
    static F permute(F v, I at) { return _mm256_permutevar8x32_ps(v, at); }
    // Lanes 2q and 2q + 1 of v, each across a half of the vector (one RGBA pixel's four lanes).
    static F spread(F v, int q) {
        return _mm256_permutevar8x32_ps(v, _mm256_add_epi32(_mm256_set1_epi32(2 * q), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)));
    }
    static I iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static void storei(int* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static I ori(I a, I b) { return _mm256_or_si256(a, b); }
    static I sari(I v, int n) { return _mm256_srai_epi32(v, n); }  // the sign shifted in
    static I keepi(M m, I v) { return _mm256_and_si256(_mm256_castps_si256(m), v); }  // v where m is set, 0 elsewhere
    static I selecti(M m, I a, I b) { return _mm256_blendv_epi8(b, a, _mm256_castps_si256(m)); }
    // acc with `bit` set in the lanes of m.
    static I orWhere(I acc, M m, int bit) {
        return _mm256_or_si256(acc, _mm256_and_si256(_mm256_castps_si256(m), _mm256_set1_epi32(bit)));
    }
    // The lanes of v whose bits() are set in m packed to the front, in order; the lanes after
    // them are to be overwritten.
    static I compressi(I v, int m) {
        return _mm256_permutevar8x32_epi32(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack8.lanes[m])));
    }
    static F compress(F v, int m) {
        return _mm256_permutevar8x32_ps(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack8.lanes[m])));
    }
    // Lanes 0 … n − 1 of v (0 < n ≤ 8) into every other float from p on: p[0], p[2], …
    static void storeEveryOther(float* p, F v, int n) {
        const __m256i lo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), hi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
        // Even floats of lanes below n.
        const __m256i even = _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0), count = _mm256_set1_epi32(n);
        _mm256_maskstore_ps(p, _mm256_and_si256(even, _mm256_cmpgt_epi32(count, lo)), _mm256_permutevar8x32_ps(v, lo));
        if (n > 4)
            _mm256_maskstore_ps(p + 8, _mm256_and_si256(even, _mm256_cmpgt_epi32(count, hi)), _mm256_permutevar8x32_ps(v, hi));
    }
    // Lanes 0 … n − 1 of a and of b (0 < n ≤ 8) side by side from p on: a0 b0 a1 b1 …
    static void storeInterleaved(float* p, F a, F b, int n) {
        const F l = _mm256_unpacklo_ps(a, b), h = _mm256_unpackhi_ps(a, b);  // a0 b0 a1 b1 a4 b4 a5 b5 | a2 b2 a3 b3 a6 b6 a7 b7
        const F first = _mm256_permute2f128_ps(l, h, 0x20), second = _mm256_permute2f128_ps(l, h, 0x31);
        if (n == 8) {
            _mm256_storeu_ps(p, first), _mm256_storeu_ps(p + 8, second);
        } else {
            const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), count = _mm256_set1_epi32(2 * n);
            _mm256_maskstore_ps(p, _mm256_cmpgt_epi32(count, index), first);
            if (n > 4) _mm256_maskstore_ps(p + 8, _mm256_cmpgt_epi32(count, _mm256_add_epi32(index, _mm256_set1_epi32(8))), second);
        }
    }
    // The lanes of a, b and c as 8 triples from p on: a0 b0 c0 a1 b1 c1 … (24 floats), a lane at
    // a time (permute2 is not one instruction here).
    static void storeTriples(float* p, F a, F b, F c) {
        alignas(32) float x[8], y[8], z[8];
        store(x, a), store(y, b), store(z, c);
        for (int q = 0; q < 8; ++q) p[3 * q] = x[q], p[3 * q + 1] = y[q], p[3 * q + 2] = z[q];
    }
    static I floorInt(F x) { return _mm256_cvttps_epi32(floor(x)); }
    static I truncInt(F x) { return _mm256_cvttps_epi32(x); }
    // The bits of the float lanes as ints, and back; shifts and masks of those bits.
    static I bitsOf(F x) { return _mm256_castps_si256(x); }
    static F fromBits(I v) { return _mm256_castsi256_ps(v); }
    static I shri(I v, int n) { return _mm256_srli_epi32(v, n); }
    static I shli(I v, int n) { return _mm256_slli_epi32(v, n); }
    static I andci(I v, int m) { return _mm256_and_si256(v, _mm256_set1_epi32(m)); }
    static I orci(I v, int m) { return _mm256_or_si256(v, _mm256_set1_epi32(m)); }
    static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I mulci(I a, int c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
    static I mulli(I a, I b) { return _mm256_mullo_epi32(a, b); }  // the low 32 bits
    // v + 1, v − 1 where m is set.
    static I plusOneWhere(I v, M m) { return _mm256_sub_epi32(v, _mm256_castps_si256(m)); }
    static I minusOneWhere(I v, M m) { return _mm256_add_epi32(v, _mm256_castps_si256(m)); }
    static I mini(I a, I b) { return _mm256_min_epi32(a, b); }
    static I maxi(I a, I b) { return _mm256_max_epi32(a, b); }
    static M lti(I a, I b) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(b, a)); }
    static M eqi(I a, I b) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)); }
    static M gei(I a, I b) { return _mm256_castsi256_ps(_mm256_xor_si256(_mm256_cmpgt_epi32(b, a), _mm256_set1_epi32(-1))); }

    // Sixteen-bit words, sixteen a vector. p[at] of each word lane, at 0 … 63: a word at a
    // time, as AVX2 has no word permute across the vector.
    static constexpr int words = 16;
    static I pickWords64(const std::int16_t* p, const std::uint16_t* at) {
        return _mm256_setr_epi16(p[at[0]], p[at[1]], p[at[2]], p[at[3]], p[at[4]], p[at[5]], p[at[6]], p[at[7]],
                                 p[at[8]], p[at[9]], p[at[10]], p[at[11]], p[at[12]], p[at[13]], p[at[14]], p[at[15]]);
    }
    static void storeWords(std::int16_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Bit k set where word lane k is not zero.
    static std::uint64_t nonzeroWords(I v) {
        const __m256i zero = _mm256_cmpeq_epi16(v, _mm256_setzero_si256());
        const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(zero), _mm256_extracti128_si256(zero, 1));
        return ~unsigned(_mm_movemask_epi8(bytes)) & 0xFFFFu;
    }

    static M empty() { return _mm256_setzero_ps(); }
    static M firstLanes(int n) { return lti(iota(), set1i(n)); }
    static M mand(M a, M b) { return _mm256_and_ps(a, b); }
    static M mor(M a, M b) { return _mm256_or_ps(a, b); }
    static M mandnot(M a, M b) { return _mm256_andnot_ps(a, b); }  // b where a is not set
    static M mnot(M a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
    static int bits(M m) { return _mm256_movemask_ps(m); }
    static constexpr int full = 0xFF;  // bits() of a mask set in every lane

    // −v, the sign bit flipped (NaN too); |v|; and the magnitude of `m` with the sign of `v`.
    static F negated(F v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }
    static F magnitude(F v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
    static F copysign(F m, F v) {
        const F sign = _mm256_set1_ps(-0.0f);
        return _mm256_or_ps(_mm256_andnot_ps(sign, m), _mm256_and_ps(sign, v));
    }

    // The lanes of quarter q of `v` (none negative), taken out of the vector as one 64-bit
    // word rather than stored and read back.
    static void quarter(I v, int q, std::uint32_t* out) {
        const __m128i half = q < 2 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
        const std::uint64_t w = std::uint64_t(q % 2 ? _mm_extract_epi64(half, 1) : _mm_cvtsi128_si64(half));
        out[0] = std::uint32_t(w);
        out[1] = std::uint32_t(w >> 32);
    }
    // The RGBA pixels at base + at[0] and base + at[1] (near), one a half of the vector, and
    // the pixels after them (far).
    static void entryPairs(const float* base, const std::uint32_t* at, F& near, F& far) {
        near = _mm256_loadu2_m128(base + at[1], base + at[0]);
        far = _mm256_loadu2_m128(base + 4 + at[1], base + 4 + at[0]);
    }

    // The float lanes as two halves of doubles, and back (rounded to nearest).
    static void widen(F x, D& lo, D& hi) {
        lo = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
        hi = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    }
    static F narrow(D lo, D hi) { return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo)); }
    static D dset1(double v) { return _mm256_set1_pd(v); }
    static D dload(const double* p) { return _mm256_loadu_pd(p); }
    static void dstore(double* p, D v) { _mm256_storeu_pd(p, v); }
    // p[0], p[step], p[2 · step], p[3 · step] as doubles: loads, not a gather (see gather).
    static D stridedDoubles(const float* p, int step) {
        return _mm256_cvtps_pd(_mm_setr_ps(p[0], p[step], p[2 * step], p[3 * step]));
    }
    // The four floats at p as doubles (one a lane of doubles per four; `step` is for wider
    // vectors, whose next four come from p + step).
    static D quadsAsDoubles(const float* p, std::size_t) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static D dadd(D a, D b) { return _mm256_add_pd(a, b); }
    static D dsub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D dmul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D ddiv(D a, D b) { return _mm256_div_pd(a, b); }
    static D dfloor(D x) { return _mm256_floor_pd(x); }
    // The upper 32 bits of each double, and the double with its exponent set to 0 (1 ≤ m < 2).
    static H highWord(D x) {
        const __m256i odd = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
        return _mm256_castsi256_si128(odd);
    }
    static D mantissa(D x) {
        const __m256i bits = _mm256_castpd_si256(x);
        return _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL)),
                                                   _mm256_set1_epi64x(0x3ff0000000000000LL)));
    }
    // Ints of the lower float lanes, then of the upper ones, as one vector of ints.
    static I joinInts(H lo, H hi) { return _mm256_set_m128i(hi, lo); }
    // Ints of 0 … 255 as bytes at p, a byte a lane.
    static void storeBytes(std::uint8_t* p, I v) {
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
    }
    // The first n (1 … 8) lanes as bytes at p, each clamped to 0 … 255; nothing past them written.
    static void storeBytes(std::uint8_t* p, I v, int n) {
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        const std::uint64_t bytes = std::uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(words, words)));
        __builtin_memcpy(p, &bytes, std::size_t(n));  // no <cstring> under the widened target
    }
    // Eight signed sixteen-bit words at p as ints.
    static I wordsAt(const std::int16_t* p) { return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    // a's lanes then b's at p as sixteen words, each clamped to −32768 … 32767.
    static void storeWords(std::int16_t* p, I a, I b) { storeWords(p, _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8)); }
    // Each lane as two sixteen-bit words (low, high): a.low · b.low + a.high · b.high, wrapping.
    static I maddWords(I a, I b) { return _mm256_madd_epi16(a, b); }
    static I absi(I v) { return _mm256_abs_epi32(v); }  // INT32_MIN stays as it is
    // Eight vectors as the rows of an 8 × 8 matrix of ints, transposed in place.
    static void transpose(I* r) {
        const I t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
        const I t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
        const I t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
        const I t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
        const I u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
        const I u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
        const I u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
        const I u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
        r[0] = _mm256_permute2x128_si256(u0, u4, 0x20), r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
        r[1] = _mm256_permute2x128_si256(u1, u5, 0x20), r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
        r[2] = _mm256_permute2x128_si256(u2, u6, 0x20), r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
        r[3] = _mm256_permute2x128_si256(u3, u7, 0x20), r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
    }
    static H hshift(H v, int n) { return _mm_srli_epi32(v, n); }
    static H hand(H v, int m) { return _mm_and_si128(v, _mm_set1_epi32(m)); }
    static H hsub(H v, int c) { return _mm_sub_epi32(v, _mm_set1_epi32(c)); }
    static D todouble(H v) { return _mm256_cvtepi32_pd(v); }
    static H toint(D whole) { return _mm256_cvttpd_epi32(whole); }
    static D dgather(const double* base, H at) { return _mm256_i32gather_pd(base, at, 8); }
    // 2^q for whole q within the normal exponents.
    static D pow2(D q) {
        const __m256i e = _mm256_add_epi64(_mm256_cvtepi32_epi64(toint(q)), _mm256_set1_epi64x(1023));
        return _mm256_castsi256_pd(_mm256_slli_epi64(e, 52));
    }
};

}  // namespace k58::lanes
