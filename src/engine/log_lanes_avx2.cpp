// The tabled log decode eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt), so each product and
// sum rounds as in the loop it stands for. Table entries are read a pair of neighbours a load:
// on AMD's Zen cores that costs less than gathering each.
#include <immintrin.h>

#include "engine/log_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"

namespace k58::detail {

namespace {

using L = lanes::Lanes8;

// table[at] + (table[at + 1] − table[at]) · f, each lane's pair loaded together.
inline __m256 interpolated(const float* table, __m256i at, __m256 f) {
    alignas(32) std::uint64_t pairs[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs), at);
    // Read back from memory two lanes a load, not taken out of the vector lane by lane.
    asm("" : "+m"(pairs));
    const __m128 p01 = L::pairsAt(table, pairs[0]), p23 = L::pairsAt(table, pairs[1]);
    const __m128 p45 = L::pairsAt(table, pairs[2]), p67 = L::pairsAt(table, pairs[3]);
    const __m256 lo = _mm256_set_m128(_mm_shuffle_ps(p45, p67, 0x88), _mm_shuffle_ps(p01, p23, 0x88));
    const __m256 hi = _mm256_set_m128(_mm_shuffle_ps(p45, p67, 0xDD), _mm_shuffle_ps(p01, p23, 0xDD));
    return _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(hi, lo), f));
}

// Whether every lane of x is within the decode's table.
inline bool decodable(__m256 x) {
    const __m256 in = _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(LogTablesView::kDecodeLow), _CMP_GE_OQ),
                                    _mm256_cmp_ps(x, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
    return _mm256_movemask_ps(in) == 0xFF;
}

inline __m256 decoded(const LogTablesView& t, __m256 x) {
    const __m256 p = _mm256_mul_ps(x, _mm256_set1_ps(float(LogTablesView::kDecodeSteps)));
    const __m256i at = _mm256_cvttps_epi32(p);
    return interpolated(t.decoded, at, _mm256_sub_ps(p, _mm256_cvtepi32_ps(at)));
}

// The shoulder of l from its table, or false where a lane is above 0 and outside it (NaN and
// values at or below 0 pass as they are).
inline bool shouldered(const LogTablesView& t, __m256& l) {
    const __m256 passes = _mm256_cmp_ps(l, _mm256_setzero_ps(), _CMP_NGT_UQ);
    const __m256 within = _mm256_and_ps(_mm256_cmp_ps(l, _mm256_set1_ps(LogTablesView::kShoulderLow), _CMP_GE_OQ),
                                        _mm256_cmp_ps(l, _mm256_set1_ps(LogTablesView::kShoulderHigh), _CMP_LT_OQ));
    if (_mm256_movemask_ps(_mm256_or_ps(passes, within)) != 0xFF) return false;
    const __m256i w = _mm256_castps_si256(within);
    const __m256i b = _mm256_sub_epi32(_mm256_and_si256(_mm256_castps_si256(l), w), _mm256_and_si256(_mm256_set1_epi32(t.lowBits), w));
    const __m256i at = _mm256_srai_epi32(b, LogTablesView::kShoulderShift);
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(b, _mm256_set1_epi32((1 << LogTablesView::kShoulderShift) - 1))),
                                   _mm256_set1_ps(float(1.0 / (1 << LogTablesView::kShoulderShift))));
    l = _mm256_blendv_ps(l, interpolated(t.shoulder, at, f), within);
    return true;
}

// a·r + b·g + c·bl, summed in that order.
inline __m256 mix(__m256 a, __m256 b, __m256 c, __m256 r, __m256 g, __m256 bl) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, r), _mm256_mul_ps(b, g)), _mm256_mul_ps(c, bl));
}

}  // namespace

std::size_t logTabled8(float* px, std::size_t count, const LogTablesView& t) {
    const float* m = t.m;
    const __m256 m0 = _mm256_set1_ps(m[0]), m1 = _mm256_set1_ps(m[1]), m2 = _mm256_set1_ps(m[2]);
    const __m256 m3 = _mm256_set1_ps(m[3]), m4 = _mm256_set1_ps(m[4]), m5 = _mm256_set1_ps(m[5]);
    const __m256 m6 = _mm256_set1_ps(m[6]), m7 = _mm256_set1_ps(m[7]), m8 = _mm256_set1_ps(m[8]);
    std::size_t done = 0;
    for (; done + 8 <= count; done += 8) {
        float* p = px + 4 * done;
        __m256 r, g, b, a;
        L::load4(p, r, g, b, a);
        if (!decodable(r) || !decodable(g) || !decodable(b)) break;
        const __m256 dr = decoded(t, r), dg = decoded(t, g), db = decoded(t, b);
        __m256 outR = mix(m0, m1, m2, dr, dg, db), outG = mix(m3, m4, m5, dr, dg, db), outB = mix(m6, m7, m8, dr, dg, db);
        if (!shouldered(t, outR) || !shouldered(t, outG) || !shouldered(t, outB)) break;
        L::store4(p, outR, outG, outB, a);
    }
    return done;
}

}  // namespace k58::detail
