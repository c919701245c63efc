// The film kernels sixteen pixels at a time, for processors with AVX-512; only called where the
// processor has it (lanes::kernelsFor). Built without fused multiply-adds (see CMakeLists.txt).
#include "colour/color_space.h"
#include "engine/film_lanes.h"
#include "engine/particle_cells.h"

#include <algorithm>
#include <immintrin.h>

#pragma GCC target("avx512f,avx512vl")

#include "platform/lanes_avx512.h"
#include "engine/grain_lanes.h"
#include "engine/particle_lanes.h"

namespace k58::lanes {
namespace {

// Eight float lanes with AVX-512's masks, for the disc marks of particle_lanes.h: a disc's
// rows span about five pixels, and half-width vectors do half the work of full ones there.
struct Lanes8Masked {
    using F = __m256;
    using M = __mmask8;
    static constexpr int lanes = 8;
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void storeWhere(float* p, M m, F v) { _mm256_mask_storeu_ps(p, m, v); }
    static F set1(float v) { return _mm256_set1_ps(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static M lt(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M gt(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M mand(M a, M b) { return M(a & b); }
    static int bits(M m) { return m; }
};

}  // namespace
}  // namespace k58::lanes

const k58::lanes::Kernels& k58::lanes::kernels16() {
    static const Kernels k{particles::countTileOf<Lanes16, Lanes8Masked>, particles::countBlocksOf<Lanes16>, particles::fillLanes<Lanes16>, applyGrainOf<Lanes16>, applyMonoGrainOf<Lanes16>,
                           particles::coverOf<Lanes16>,
                           particles::pointsRowOf<Lanes16>, particles::pixelsOf<Lanes16>};
    return k;
}
