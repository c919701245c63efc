#pragma once
// libjpeg's 5 × 5 and 10 × 10 slow-integer inverse transforms over the eight int lanes of `L`
// (jpeg_scaled_idct_avx2.cpp; lanes_plain.h's in jpeg_scaled_idct.cpp): the columns of a block
// in the first pass, its rows in the second, with libjpeg's constants, rounding and range
// limit. Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files: its steps are inlined, its tables worked out while compiling.
// Include after <cstdio> and <jpeglib.h>.
#include <cstdint>
#include <cstring>

#include "platform/jpeg_scaled_idct.h"

namespace k58::detail::scaled_idct_lanes {

// libjpeg's dequantising table holds 16-bit multipliers in a build with its SIMD code
// (jmorecfg.h), 32-bit ones otherwise.
#ifndef WITH_SIMD
#error "libjpeg built without its SIMD code keeps 32-bit multipliers"
#endif

constexpr int kConstBits = 13, kPass1Bits = 2;
consteval int fix(double x) { return int(x * (1 << kConstBits) + 0.5); }

// libjpeg works in 64 bits; these lanes in 32. The passes give the same values while every
// step stays within 32 bits, which holds (worked out step by step over the widest inputs)
// while the dequantised coefficients and the first pass's values are within these; the
// first pass's are held to 16 bits as well, for the second's multiply-adds of pairs. No
// picture's blocks come near them; any other block goes to libjpeg's own transform.
constexpr int kLargest5 = 36000, kLargest10 = 25000, kWorkLargest5 = 32767;

// The second pass of either size adds no rounding until its last shift: each sample is a
// sum of the row's work values times whole numbers (that shift's rounding added), the map
// found by running the pass over each unit row. Those numbers are under 2^15, and so are
// the work values that reach it: a row is the sum of products of 16-bit pairs.
consteval void row5(const long long* w, long long* o) {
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

consteval void row10(const long long* w, long long* o) {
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
// as 16-bit halves, for a multiply-add of pairs. Samples 8 and 9 in `pairsHigh`'s first lanes.
struct RowMap {
    alignas(32) std::int32_t pairs[4][8] = {};
    alignas(32) std::int32_t pairsHigh[4][8] = {};
};

template <int N, int Samples>
consteval RowMap rowMap() {
    RowMap m;
    for (int k = 0; k < N; ++k) {
        long long unit[8] = {}, o[10] = {};
        unit[k] = 1;
        if constexpr (N == 5) row5(unit, o);
        else row10(unit, o);
        for (int j = 0; j < Samples; ++j) {
            if (o[j] <= -32768 || o[j] >= 32768) throw "a whole number beyond 16 bits";
            const std::uint32_t half = std::uint32_t(std::uint16_t(std::int16_t(o[j]))) << (16 * (k % 2));
            std::int32_t& lane = j < 8 ? m.pairs[k / 2][j] : m.pairsHigh[k / 2][j - 8];
            lane = std::int32_t(std::uint32_t(lane) | half);
        }
    }
    return m;
}

constexpr RowMap kRowMap5 = rowMap<5, 5>();
constexpr RowMap kRowMap10 = rowMap<8, 10>();

// Row `r` of the block dequantised, a column a lane.
template <class L>
[[gnu::always_inline]] inline typename L::I dequantised(const JCOEF* block, const short* quant, int r) {
    return L::mulli(L::wordsAt(block + 8 * r), L::wordsAt(quant + 8 * r));
}

// Whether any lane of any of the `n` vectors is further from 0 than `largest`.
template <class L>
[[gnu::always_inline]] inline bool beyond(const typename L::I* v, int n, int largest) {
    typename L::I m = L::absi(v[0]);
#pragma GCC unroll 10
    for (int i = 1; i < n; ++i) m = L::maxi(m, L::absi(v[i]));
    return L::bits(L::lti(L::set1i(largest), m)) != 0;
}

// A second pass's sum as libjpeg's range limit takes it: bits 18 … 27 as a signed number,
// centred on 128 (clamped to 0 … 255 when stored as bytes).
template <class L>
[[gnu::always_inline]] inline typename L::I limited(typename L::I x) {
    return L::addi(L::sari(L::shli(x, 4), 22), L::set1i(128));
}

// Samples 0 … 7 (of `pairs`) of the second pass of one row of `Pairs` pairs of 16-bit work values.
template <class L, int Pairs>
[[gnu::always_inline]] inline typename L::I rowOf(const std::int16_t* w, const std::int32_t (*pairs)[8]) {
    typename L::I sum = L::set1i(kRowRounding);
#pragma GCC unroll 4
    for (int m = 0; m < Pairs; ++m) {
        std::int32_t two;
        std::memcpy(&two, w + 2 * m, 4);
        sum = L::addi(sum, L::maddWords(L::set1i(two), L::loadi(pairs[m])));
    }
    return limited<L>(sum);
}

// The 1-D 5-point transform of libjpeg over lanes; `first` is in[0] scaled with its pass's
// rounding.
template <class L>
[[gnu::always_inline]] inline void idct5(const typename L::I* in, typename L::I* out, typename L::I first) {
    using I = typename L::I;
    I tmp12 = first;
    I tmp0 = in[2], tmp1 = in[4];
    I z1 = L::mulci(L::addi(tmp0, tmp1), fix(0.790569415));
    I z2 = L::mulci(L::subi(tmp0, tmp1), fix(0.353553391));
    I z3 = L::addi(tmp12, z2);
    const I tmp10 = L::addi(z3, z1), tmp11 = L::subi(z3, z1);
    tmp12 = L::subi(tmp12, L::shli(z2, 2));
    z2 = in[1], z3 = in[3];
    z1 = L::mulci(L::addi(z2, z3), fix(0.831253876));
    tmp0 = L::addi(z1, L::mulci(z2, fix(0.513743148)));
    tmp1 = L::subi(z1, L::mulci(z3, fix(2.176250899)));
    out[0] = L::addi(tmp10, tmp0), out[4] = L::subi(tmp10, tmp0);
    out[1] = L::addi(tmp11, tmp1), out[3] = L::subi(tmp11, tmp1);
    out[2] = tmp12;
}

template <class L>
[[gnu::always_inline]] inline void idct5x5(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out,
                                           JDIMENSION column) {
    using I = typename L::I;
    const short* quant = static_cast<const short*>(component->dct_table);
    // Columns 5 … 7 are not read: their lanes held at 0.
    const typename L::M five = L::firstLanes(5);
    I in[8];
#pragma GCC unroll 10
    for (int r = 0; r < 5; ++r) in[r] = L::keepi(five, dequantised<L>(block, quant, r));
    if (beyond<L>(in, 5, kLargest5)) return jpeg_idct_5x5(info, component, block, out, column);
    I ws[5];
    idct5<L>(in, ws, L::addi(L::shli(in[0], kConstBits), L::set1i(1 << (kConstBits - kPass1Bits - 1))));
#pragma GCC unroll 10
    for (int r = 0; r < 5; ++r) ws[r] = L::sari(ws[r], kConstBits - kPass1Bits);
    if (beyond<L>(ws, 5, kWorkLargest5)) return jpeg_idct_5x5(info, component, block, out, column);
    // The work values as 16-bit words, a row of eight after another (they are within 16 bits).
    alignas(32) std::int16_t work[6][8];
    L::storeWords(work[0], ws[0], ws[1]);
    L::storeWords(work[2], ws[2], ws[3]);
    L::storeWords(work[4], ws[4], ws[4]);
#pragma GCC unroll 10
    for (int r = 0; r < 5; ++r) L::storeBytes(out[r] + column, rowOf<L, 3>(work[r], kRowMap5.pairs), 5);
}

// The 1-D 10-point transform of libjpeg over lanes, as far as its first and second passes
// share it; `first` is in[0] scaled with its fudge, `second` says which pass.
template <class L>
[[gnu::always_inline]] inline void idct10(const typename L::I* in, typename L::I* out, typename L::I first, bool second) {
    using I = typename L::I;
    I z3 = first, z4 = in[4];
    I z1 = L::mulci(z4, fix(1.144122806)), z2 = L::mulci(z4, fix(0.437016024));
    I tmp10 = L::addi(z3, z1), tmp11 = L::subi(z3, z2);
    I tmp22 = L::subi(z3, L::shli(L::subi(z1, z2), 1));
    if (!second) tmp22 = L::sari(tmp22, kConstBits - kPass1Bits);
    z2 = in[2], z3 = in[6];
    z1 = L::mulci(L::addi(z2, z3), fix(0.831253876));
    I tmp12 = L::addi(z1, L::mulci(z2, fix(0.513743148)));
    I tmp13 = L::subi(z1, L::mulci(z3, fix(2.176250899)));
    const I tmp20 = L::addi(tmp10, tmp12), tmp24 = L::subi(tmp10, tmp12);
    const I tmp21 = L::addi(tmp11, tmp13), tmp23 = L::subi(tmp11, tmp13);

    z1 = in[1], z2 = in[3], z3 = in[5], z4 = in[7];
    tmp11 = L::addi(z2, z4);
    tmp13 = L::subi(z2, z4);
    tmp12 = L::mulci(tmp13, fix(0.309016994));
    const I z5 = L::shli(z3, kConstBits);
    z2 = L::mulci(tmp11, fix(0.951056516));
    z4 = L::addi(z5, tmp12);
    tmp10 = L::addi(L::addi(L::mulci(z1, fix(1.396802247)), z2), z4);
    const I tmp14 = L::addi(L::subi(L::mulci(z1, fix(0.221231742)), z2), z4);
    z2 = L::mulci(tmp11, fix(0.587785252));
    z4 = L::subi(L::subi(z5, tmp12), L::shli(tmp13, kConstBits - 1));
    tmp12 = second ? L::subi(L::shli(L::subi(z1, tmp13), kConstBits), z5) : L::shli(L::subi(L::subi(z1, tmp13), z3), kPass1Bits);
    tmp11 = L::subi(L::subi(L::mulci(z1, fix(1.260073511)), z2), z4);
    tmp13 = L::addi(L::subi(L::mulci(z1, fix(0.642039522)), z2), z4);

    out[0] = L::addi(tmp20, tmp10), out[9] = L::subi(tmp20, tmp10);
    out[1] = L::addi(tmp21, tmp11), out[8] = L::subi(tmp21, tmp11);
    out[2] = L::addi(tmp22, tmp12), out[7] = L::subi(tmp22, tmp12);
    out[3] = L::addi(tmp23, tmp13), out[6] = L::subi(tmp23, tmp13);
    out[4] = L::addi(tmp24, tmp14), out[5] = L::subi(tmp24, tmp14);
}

template <class L>
[[gnu::always_inline]] inline void idct10x10(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block,
                                             JSAMPARRAY out, JDIMENSION column) {
    using I = typename L::I;
    const short* quant = static_cast<const short*>(component->dct_table);
    I in[8];
#pragma GCC unroll 10
    for (int r = 0; r < 8; ++r) in[r] = dequantised<L>(block, quant, r);
    if (beyond<L>(in, 8, kLargest10)) return jpeg_idct_10x10(info, component, block, out, column);
    I ws[10];
    idct10<L>(in, ws, L::addi(L::shli(in[0], kConstBits), L::set1i(1 << (kConstBits - kPass1Bits - 1))), false);
#pragma GCC unroll 10
    for (int r = 0; r < 10; ++r)
        if (r != 2 && r != 7) ws[r] = L::sari(ws[r], kConstBits - kPass1Bits);
    if (beyond<L>(ws, 10, kLargest10)) return jpeg_idct_10x10(info, component, block, out, column);

    // Rows 8 and 9 by the pass's map, from their work values as words.
    alignas(32) std::int16_t last[2][8];
    L::storeWords(last[0], ws[8], ws[9]);
#pragma GCC unroll 10
    for (int r = 0; r < 2; ++r) {
        JSAMPLE* row = out[8 + r] + column;
        L::storeBytes(row, rowOf<L, 4>(last[r], kRowMap10.pairs), 8);
        L::storeBytes(row + 8, rowOf<L, 4>(last[r], kRowMap10.pairsHigh), 2);
    }

    // Rows 0 … 7 a row a lane.
    L::transpose(ws);  // ws[k]: column k's work values of rows 0 … 7
    I o[10];
    idct10<L>(ws, o, L::shli(L::addi(ws[0], L::set1i(1 << (kPass1Bits + 2))), kConstBits), true);
#pragma GCC unroll 10
    for (int j = 0; j < 10; ++j) o[j] = limited<L>(o[j]);
    // Samples 8 and 9 of row r in lane r.
    alignas(8) JSAMPLE eighth[8], ninth[8];
    L::storeBytes(eighth, o[8], 8);
    L::storeBytes(ninth, o[9], 8);
    L::transpose(o);
#pragma GCC unroll 10
    for (int r = 0; r < 8; ++r) {
        JSAMPLE* row = out[r] + column;
        L::storeBytes(row, o[r], 8);
        row[8] = eighth[r], row[9] = ninth[r];
    }
}

}  // namespace k58::detail::scaled_idct_lanes
