// libjpeg's 5 × 5 and 10 × 10 slow-integer inverse transforms, eight 32-bit lanes a vector:
// the columns of a block in the first pass, its rows in the second, with libjpeg's constants,
// rounding and range limit. Only called where the processor has AVX2. Other files' headers
// are included before the target is widened.
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/jpeg_scaled_idct.h"

#pragma GCC target("avx2")

namespace k58::detail {
namespace {

// libjpeg's dequantising table holds 16-bit multipliers in a build with its SIMD code
// (jmorecfg.h), 32-bit ones otherwise.
#ifndef WITH_SIMD
#error "libjpeg built without its SIMD code keeps 32-bit multipliers"
#endif

constexpr int kConstBits = 13, kPass1Bits = 2;
constexpr int fix(double x) { return int(x * (1 << kConstBits) + 0.5); }

// libjpeg works in 64 bits; these lanes in 32. The passes give the same values while every
// step stays within 32 bits, which holds (worked out step by step over the widest inputs)
// while the dequantised coefficients and the first pass's values are within these; the
// first pass's are held to 16 bits as well, for the second's multiply-adds of pairs. No
// picture's blocks come near them; any other block goes to libjpeg's own transform.
constexpr int kLargest5 = 36000, kLargest10 = 25000, kWorkLargest5 = 32767;

using V = __m256i;
inline V add(V a, V b) { return _mm256_add_epi32(a, b); }
inline V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
inline V mul(V a, int k) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(k)); }
inline V shl(V a, int n) { return _mm256_slli_epi32(a, n); }
inline V shr(V a, int n) { return _mm256_srai_epi32(a, n); }
inline V constant(int k) { return _mm256_set1_epi32(k); }

// Row `r` of the block dequantised, a column a lane.
inline V dequantised(const JCOEF* block, const short* quant, int r) {
    const V c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r)));
    const V q = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * r)));
    return _mm256_mullo_epi32(c, q);
}

// Whether any lane of any of the `n` vectors is further from 0 than `largest`.
[[gnu::always_inline]] inline bool beyond(const V* v, int n, int largest) {
    V m = _mm256_abs_epi32(v[0]);
#pragma GCC unroll 10
    for (int i = 1; i < n; ++i) m = _mm256_max_epi32(m, _mm256_abs_epi32(v[i]));
    return _mm256_movemask_epi8(_mm256_cmpgt_epi32(m, constant(largest))) != 0;
}

[[gnu::always_inline]] inline void transpose(V* r) {
    const V t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const V t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const V t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const V t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const V u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const V u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const V u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const V u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20), r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20), r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20), r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20), r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// A second pass's sum as libjpeg's range limit takes it: bits 18 … 27 as a signed number,
// centred on 128 (clamped to 0 … 255 when packed to bytes).
inline V limited(V x) { return add(shr(_mm256_slli_epi32(x, 4), 22), constant(128)); }

// The second pass of either size adds no rounding until its last shift: each sample is a
// sum of the row's work values times whole numbers (that shift's rounding added), the map
// found by running the pass over each unit row. Those numbers are under 2^15, and so are
// the work values that reach it: a row is the sum of products of 16-bit pairs.
constexpr void row5(const long long* w, long long* o) {
    long long tmp12 = w[0] * (1 << kConstBits), tmp0 = w[2], tmp1 = w[4];
    long long z1 = (tmp0 + tmp1) * fix(0.790569415), z2 = (tmp0 - tmp1) * fix(0.353553391);
    long long z3 = tmp12 + z2;
    const long long tmp10 = z3 + z1, tmp11 = z3 - z1;
    tmp12 -= z2 * 4;
    z2 = w[1], z3 = w[3];
    z1 = (z2 + z3) * fix(0.831253876);
    tmp0 = z1 + z2 * fix(0.513743148);
    tmp1 = z1 - z3 * fix(2.176250899);
    o[0] = tmp10 + tmp0, o[4] = tmp10 - tmp0, o[1] = tmp11 + tmp1, o[3] = tmp11 - tmp1, o[2] = tmp12;
}

constexpr void row10(const long long* w, long long* o) {
    long long z3 = w[0] * (1 << kConstBits), z4 = w[4];
    long long z1 = z4 * fix(1.144122806), z2 = z4 * fix(0.437016024);
    long long tmp10 = z3 + z1, tmp11 = z3 - z2;
    const long long tmp22 = z3 - (z1 - z2) * 2;
    z2 = w[2], z3 = w[6];
    z1 = (z2 + z3) * fix(0.831253876);
    long long tmp12 = z1 + z2 * fix(0.513743148), tmp13 = z1 - z3 * fix(2.176250899);
    const long long tmp20 = tmp10 + tmp12, tmp24 = tmp10 - tmp12, tmp21 = tmp11 + tmp13, tmp23 = tmp11 - tmp13;
    z1 = w[1], z2 = w[3], z3 = w[5] * (1 << kConstBits), z4 = w[7];
    tmp11 = z2 + z4;
    tmp13 = z2 - z4;
    tmp12 = tmp13 * fix(0.309016994);
    z2 = tmp11 * fix(0.951056516);
    z4 = z3 + tmp12;
    tmp10 = z1 * fix(1.396802247) + z2 + z4;
    const long long tmp14 = z1 * fix(0.221231742) - z2 + z4;
    z2 = tmp11 * fix(0.587785252);
    z4 = z3 - tmp12 - tmp13 * (1 << (kConstBits - 1));
    tmp12 = (z1 - tmp13) * (1 << kConstBits) - z3;
    tmp11 = z1 * fix(1.260073511) - z2 - z4;
    tmp13 = z1 * fix(0.642039522) - z2 + z4;
    o[0] = tmp20 + tmp10, o[9] = tmp20 - tmp10, o[1] = tmp21 + tmp11, o[8] = tmp21 - tmp11;
    o[2] = tmp22 + tmp12, o[7] = tmp22 - tmp12, o[3] = tmp23 + tmp13, o[6] = tmp23 - tmp13;
    o[4] = tmp24 + tmp14, o[5] = tmp24 - tmp14;
}

constexpr int kRowRounding = 1 << (kConstBits + kPass1Bits + 2);

// For each pair of work values (k = 2m, 2m + 1), a lane a sample j: its two whole numbers
// as 16-bit halves, for a multiply-add of pairs. Samples 8 and 9 in `pairsHigh`.
struct RowMap {
    alignas(32) std::int32_t pairs[4][8] = {};
    alignas(16) std::int32_t pairsHigh[4][4] = {};
};

template <int N, int Samples>
constexpr RowMap rowMap(void (*row)(const long long*, long long*)) {
    RowMap m;
    for (int k = 0; k < N; ++k) {
        long long unit[8] = {}, o[10] = {};
        unit[k] = 1;
        row(unit, o);
        for (int j = 0; j < Samples; ++j) {
            if (o[j] <= -32768 || o[j] >= 32768) throw "a whole number beyond 16 bits";
            const std::uint32_t half = std::uint32_t(std::uint16_t(std::int16_t(o[j]))) << (16 * (k % 2));
            std::int32_t& lane = j < 8 ? m.pairs[k / 2][j] : m.pairsHigh[k / 2][j - 8];
            lane = std::int32_t(std::uint32_t(lane) | half);
        }
    }
    return m;
}

constexpr RowMap kRowMap5 = rowMap<5, 5>(row5);
constexpr RowMap kRowMap10 = rowMap<8, 10>(row10);

// Two rows of work values as 16-bit words, one after the other (they are within 16 bits).
inline void words(V a, V b, std::int16_t* to) {
    _mm256_store_si256(reinterpret_cast<V*>(to), _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
}

// Samples 0 … 7 of the second pass of one row of `Pairs` pairs of 16-bit work values.
template <int Pairs>
[[gnu::always_inline]] inline V rowOf(const std::int16_t* w, const std::int32_t (*pairs)[8], V rounding) {
    V sum = rounding;
#pragma GCC unroll 4
    for (int m = 0; m < Pairs; ++m) {
        std::int32_t two;
        std::memcpy(&two, w + 2 * m, 4);
        sum = add(sum, _mm256_madd_epi16(_mm256_set1_epi32(two), _mm256_load_si256(reinterpret_cast<const V*>(pairs[m]))));
    }
    return limited(sum);
}

// The eight (limited) values of `row` as bytes.
inline __m128i bytes(V row) {
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(row), _mm256_extracti128_si256(row, 1));
    return _mm_packus_epi16(words, words);
}

// The 1-D 5-point transform of libjpeg over lanes; `first` is in[0] scaled with its pass's
// rounding.
[[gnu::always_inline]] inline void idct5(const V* in, V* out, V first) {
    V tmp12 = first;
    V tmp0 = in[2], tmp1 = in[4];
    V z1 = mul(add(tmp0, tmp1), fix(0.790569415));
    V z2 = mul(sub(tmp0, tmp1), fix(0.353553391));
    V z3 = add(tmp12, z2);
    const V tmp10 = add(z3, z1), tmp11 = sub(z3, z1);
    tmp12 = sub(tmp12, shl(z2, 2));
    z2 = in[1], z3 = in[3];
    z1 = mul(add(z2, z3), fix(0.831253876));
    tmp0 = add(z1, mul(z2, fix(0.513743148)));
    tmp1 = sub(z1, mul(z3, fix(2.176250899)));
    out[0] = add(tmp10, tmp0), out[4] = sub(tmp10, tmp0);
    out[1] = add(tmp11, tmp1), out[3] = sub(tmp11, tmp1);
    out[2] = tmp12;
}

}  // namespace

void idct5x5Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column) {
    const short* quant = static_cast<const short*>(component->dct_table);
    // Columns 5 … 7 are not read: their lanes held at 0.
    const V five = _mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0);
    V in[8];
#pragma GCC unroll 10
    for (int r = 0; r < 5; ++r) in[r] = _mm256_and_si256(dequantised(block, quant, r), five);
    if (beyond(in, 5, kLargest5)) return jpeg_idct_5x5(info, component, block, out, column);
    V ws[5];
    idct5(in, ws, add(shl(in[0], kConstBits), constant(1 << (kConstBits - kPass1Bits - 1))));
#pragma GCC unroll 10
    for (int r = 0; r < 5; ++r) ws[r] = shr(ws[r], kConstBits - kPass1Bits);
    if (beyond(ws, 5, kWorkLargest5)) return jpeg_idct_5x5(info, component, block, out, column);
    alignas(32) std::int16_t work[6][8];
    words(ws[0], ws[1], work[0]);
    words(ws[2], ws[3], work[2]);
    words(ws[4], ws[4], work[4]);
#pragma GCC unroll 10
    for (int r = 0; r < 5; ++r) {
        const __m128i b = bytes(rowOf<3>(work[r], kRowMap5.pairs, constant(kRowRounding)));
        const std::uint32_t first = std::uint32_t(_mm_cvtsi128_si32(b));
        JSAMPLE* row = out[r] + column;
        std::memcpy(row, &first, 4);
        row[4] = JSAMPLE(_mm_extract_epi8(b, 4));
    }
}

namespace {

// The 1-D 10-point transform of libjpeg over lanes, as far as its first and second passes
// share it; `first` is in[0] scaled with its fudge, `second` says which pass.
[[gnu::always_inline]] inline void idct10(const V* in, V* out, V first, bool second) {
    V z3 = first, z4 = in[4];
    V z1 = mul(z4, fix(1.144122806)), z2 = mul(z4, fix(0.437016024));
    V tmp10 = add(z3, z1), tmp11 = sub(z3, z2);
    V tmp22 = sub(z3, shl(sub(z1, z2), 1));
    if (!second) tmp22 = shr(tmp22, kConstBits - kPass1Bits);
    z2 = in[2], z3 = in[6];
    z1 = mul(add(z2, z3), fix(0.831253876));
    V tmp12 = add(z1, mul(z2, fix(0.513743148)));
    V tmp13 = sub(z1, mul(z3, fix(2.176250899)));
    const V tmp20 = add(tmp10, tmp12), tmp24 = sub(tmp10, tmp12);
    const V tmp21 = add(tmp11, tmp13), tmp23 = sub(tmp11, tmp13);

    z1 = in[1], z2 = in[3], z3 = in[5], z4 = in[7];
    tmp11 = add(z2, z4);
    tmp13 = sub(z2, z4);
    tmp12 = mul(tmp13, fix(0.309016994));
    const V z5 = shl(z3, kConstBits);
    z2 = mul(tmp11, fix(0.951056516));
    z4 = add(z5, tmp12);
    tmp10 = add(add(mul(z1, fix(1.396802247)), z2), z4);
    const V tmp14 = add(sub(mul(z1, fix(0.221231742)), z2), z4);
    z2 = mul(tmp11, fix(0.587785252));
    z4 = sub(sub(z5, tmp12), shl(tmp13, kConstBits - 1));
    tmp12 = second ? sub(shl(sub(z1, tmp13), kConstBits), z5) : shl(sub(sub(z1, tmp13), z3), kPass1Bits);
    tmp11 = sub(sub(mul(z1, fix(1.260073511)), z2), z4);
    tmp13 = add(sub(mul(z1, fix(0.642039522)), z2), z4);

    out[0] = add(tmp20, tmp10), out[9] = sub(tmp20, tmp10);
    out[1] = add(tmp21, tmp11), out[8] = sub(tmp21, tmp11);
    out[2] = add(tmp22, tmp12), out[7] = sub(tmp22, tmp12);
    out[3] = add(tmp23, tmp13), out[6] = sub(tmp23, tmp13);
    out[4] = add(tmp24, tmp14), out[5] = sub(tmp24, tmp14);
}

}  // namespace

void idct10x10Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column) {
    const short* quant = static_cast<const short*>(component->dct_table);
    V in[8];
#pragma GCC unroll 10
    for (int r = 0; r < 8; ++r) in[r] = dequantised(block, quant, r);
    if (beyond(in, 8, kLargest10)) return jpeg_idct_10x10(info, component, block, out, column);
    V ws[10];
    idct10(in, ws, add(shl(in[0], kConstBits), constant(1 << (kConstBits - kPass1Bits - 1))), false);
#pragma GCC unroll 10
    for (int r = 0; r < 10; ++r)
        if (r != 2 && r != 7) ws[r] = shr(ws[r], kConstBits - kPass1Bits);
    if (beyond(ws, 10, kLargest10)) return jpeg_idct_10x10(info, component, block, out, column);

    // Rows 8 and 9 by the pass's map, from their work values as words.
    alignas(32) std::int16_t last[2][8];
    words(ws[8], ws[9], last[0]);
#pragma GCC unroll 10
    for (int r = 0; r < 2; ++r) {
        const V low = rowOf<4>(last[r], kRowMap10.pairs, constant(kRowRounding));
        __m128i high = _mm_set1_epi32(kRowRounding);
    #pragma GCC unroll 10
        for (int m = 0; m < 4; ++m) {
            std::int32_t two;
            std::memcpy(&two, last[r] + 2 * m, 4);
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_set1_epi32(two),
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(kRowMap10.pairsHigh[m]))));
        }
        high = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(high, 4), 22), _mm_set1_epi32(128));
        const __m128i highWords = _mm_packs_epi32(high, high);
        const __m128i highBytes = _mm_packus_epi16(highWords, highWords);
        JSAMPLE* row = out[8 + r] + column;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), bytes(low));
        const std::uint16_t two = std::uint16_t(_mm_extract_epi16(highBytes, 0));
        std::memcpy(row + 8, &two, 2);
    }

    // Rows 0 … 7 a row a lane.
    transpose(ws);  // ws[k]: column k's work values of rows 0 … 7
    V o[10];
    idct10(ws, o, shl(add(ws[0], constant(1 << (kPass1Bits + 2))), kConstBits), true);
#pragma GCC unroll 10
    for (int j = 0; j < 10; ++j) o[j] = limited(o[j]);
    // Samples 8 and 9 of each row side by side, rows in order: a 16-bit pair of bytes a row.
    const V pairs = _mm256_packs_epi32(_mm256_unpacklo_epi32(o[8], o[9]), _mm256_unpackhi_epi32(o[8], o[9]));
    const V pairBytes = _mm256_packus_epi16(pairs, pairs);
    alignas(32) std::uint16_t tail[16];
    _mm256_store_si256(reinterpret_cast<V*>(tail), pairBytes);
    transpose(o);
#pragma GCC unroll 10
    for (int r = 0; r < 8; ++r) {
        JSAMPLE* row = out[r] + column;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), bytes(o[r]));
        std::memcpy(row + 8, &tail[r < 4 ? r : r + 4], 2);
    }
}

}  // namespace k58::detail
