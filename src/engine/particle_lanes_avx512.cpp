// The particle disc count sixteen pixels at a time, for processors with AVX-512; only
// called where the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
#include "engine/particle_cells.h"

#include <immintrin.h>

#pragma GCC target("avx512f")

namespace k58::particles {
namespace {

// The sixteen-lane counterpart of Lanes8. A mask here is a 16-bit integer with one bit a lane, not
// a vector, so masks are joined by plain integer operations and bits only widens one.
struct Lanes16 {
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    static constexpr int lanes = 16;
    // The zero-masking forms below keep every lane: GCC 12 warns of the plain ones' undefined
    // pass-through operand.
    static constexpr M all = 0xFFFF;
    static F load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
    static F set1(float v) { return _mm512_set1_ps(v); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static M lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    // Lanes off in m come out 0 and their addresses are not read. The operands run in another
    // order than in the AVX2 intrinsic: mask and indices before the base.
    static F gather(M m, const float* base, I at) { return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, at, base, 4); }

    // The constant's upper four bits, the count of fractional bits to keep, are 0, so this rounds
    // down to a whole number: −0.25 gives −1.
    static F floor(F x) { return _mm512_maskz_roundscale_ps(all, x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static F tofloat(I v) { return _mm512_maskz_cvtepi32_ps(all, v); }

    static I set1i(int v) { return _mm512_set1_epi32(v); }
    static I iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static void storei(int* p, I v) { _mm512_storeu_si512(p, v); }
    static I floorInt(F x) { return _mm512_maskz_cvttps_epi32(all, floor(x)); }
    static I addi(I a, I b) { return _mm512_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm512_sub_epi32(a, b); }
    static I mulci(I a, int c) { return _mm512_mullo_epi32(a, _mm512_set1_epi32(c)); }
    static I mini(I a, I b) { return _mm512_maskz_min_epi32(all, a, b); }
    static I maxi(I a, I b) { return _mm512_maskz_max_epi32(all, a, b); }
    static M lti(I a, I b) { return _mm512_cmplt_epi32_mask(a, b); }
    static M gei(I a, I b) { return _mm512_cmpge_epi32_mask(a, b); }

    static M empty() { return 0; }
    // n = 3 gives 0b111 and n = 16 gives 0xFFFF. Unlike the AVX2 form it needs n within 0 … 31,
    // the shift being undefined outside that, so callers clamp to the lanes first.
    static M firstLanes(int n) { return M((1u << n) - 1); }
    static M mand(M a, M b) { return M(a & b); }
    static M mor(M a, M b) { return M(a | b); }
    static int bits(M m) { return m; }
};

}  // namespace
}  // namespace k58::particles

#include "engine/particle_lanes.h"

namespace k58::particles {

void coveredCounts16(CellGrid& grid, const LaneSamples& s, const Walk* walks, int n, int* counts) {
    // A single run, with no loop: n must be at most 16, since countLanes clamps it and would leave
    // later counts unwritten. All sixteen lanes of the samples are loaded even for a smaller n.
    countLanes<Lanes16>(grid, s, 0, walks, n, counts);
}

void fillCells16(int i0, int j, float seed, float cs, float r, int n, float* h, Disc* first) {
    fillLanes<Lanes16>(i0, j, seed, cs, r, n, h, first);
}

}  // namespace k58::particles
