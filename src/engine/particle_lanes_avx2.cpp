// The particle disc count eight pixels at a time, for processors with AVX2; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
#include "engine/particle_cells.h"

#include <immintrin.h>

#pragma GCC target("avx2")

namespace k58::particles {
namespace {

// The `V` of particle_lanes.h over 256-bit vectors. A comparison gives a vector mask, which mand
// and mor combine bitwise and bits packs into an int, lane l at bit l. Loads and stores take
// unaligned addresses, since runs start part way into the caller's arrays.
struct Lanes8 {
    using F = __m256;
    using I = __m256i;
    using M = __m256;  // all bits of a lane set where it is true
    static constexpr int lanes = 8;
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F set1(float v) { return _mm256_set1_ps(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static M lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    // Lanes off in m are not read and come out 0, so a run may hang past the end of a row. `at`
    // counts floats, 4 bytes each.
    static F gather(M m, const float* base, I at) { return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, at, m, 4); }

    static F floor(F x) { return _mm256_floor_ps(x); }
    static F tofloat(I v) { return _mm256_cvtepi32_ps(v); }

    static I set1i(int v) { return _mm256_set1_epi32(v); }
    static I iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static void storei(int* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Floored before the truncating conversion, which alone would round towards zero: −0.5 must
    // give cell −1, not 0.
    static I floorInt(F x) { return _mm256_cvttps_epi32(floor(x)); }
    static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I mulci(I a, int c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
    static I mini(I a, I b) { return _mm256_min_epi32(a, b); }
    static I maxi(I a, I b) { return _mm256_max_epi32(a, b); }
    static M lti(I a, I b) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(b, a)); }
    // AVX2 has no integer ≥, so a ≥ b is the inverse of b > a.
    static M gei(I a, I b) { return _mm256_castsi256_ps(_mm256_xor_si256(_mm256_cmpgt_epi32(b, a), _mm256_set1_epi32(-1))); }

    static M empty() { return _mm256_setzero_ps(); }
    // Any n will do: 0 or less sets no lane, 8 or more sets them all.
    static M firstLanes(int n) { return lti(iota(), set1i(n)); }
    static M mand(M a, M b) { return _mm256_and_ps(a, b); }
    static M mor(M a, M b) { return _mm256_or_ps(a, b); }
    static int bits(M m) { return _mm256_movemask_ps(m); }
};

}  // namespace
}  // namespace k58::particles

#include "engine/particle_lanes.h"

namespace k58::particles {

void coveredCounts8(CellGrid& grid, const LaneSamples& s, const Walk* walks, int n, int* counts) {
    // countLanes clamps n − l to eight: n = 11 is counted as 8 pixels and then 3. The second run
    // still loads lanes 8 to 15 of the samples, so those must be readable.
    for (int l = 0; l < n; l += Lanes8::lanes) countLanes<Lanes8>(grid, s, l, walks + l, n - l, counts + l);
}

void fillCells8(int i0, int j, float seed, float cs, float r, int n, float* h, Disc* first) {
    fillLanes<Lanes8>(i0, j, seed, cs, r, n, h, first);
}

}  // namespace k58::particles
