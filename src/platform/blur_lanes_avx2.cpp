// The exact blur's passes eight floats a vector, for processors with AVX2 and FMA; only called
// where the processor has them. Built without contracted multiply-adds (see CMakeLists.txt):
// the only fused ones are those OpenCV makes. Other files' headers are included before the
// target is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include "platform/blur_lanes.h"

#pragma GCC target("avx2,fma")

#include "platform/blur_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {
namespace {

// The shared lanes with what the blur adds to them.
struct Lanes8 : lanes::Lanes8 {
    static F fmadd(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
    // Two pixels a store, the store's last two floats left for the next to overwrite.
    static void packThree(const float* src, float* dst) {
        _mm256_storeu_ps(dst, _mm256_permutevar8x32_ps(_mm256_loadu_ps(src), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0)));
    }
    // Eight pixels' 24 floats, two pixels' floats spread to four a pixel a vector.
    static void spreadThree(const F* s, F* out) {
        out[0] = _mm256_permutevar8x32_ps(s[0], _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
        out[1] = _mm256_blend_ps(_mm256_permutevar8x32_ps(s[1], _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 3, 0)),
                                 _mm256_permutevar8x32_ps(s[0], _mm256_setr_epi32(6, 7, 0, 0, 0, 0, 0, 0)), 0x03);
        out[2] = _mm256_blend_ps(_mm256_permutevar8x32_ps(s[1], _mm256_setr_epi32(4, 5, 6, 0, 7, 0, 0, 0)),
                                 _mm256_permutevar8x32_ps(s[2], _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 1, 0)), 0x60);
        out[3] = _mm256_permutevar8x32_ps(s[2], _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0));
    }
};

void row3(const float* padded, int width, const float* kx, int taps, float* dst) {
    blur_lanes::row<Lanes8>(padded, width, 3, kx, taps, dst);
}

}  // namespace

const BlurLanes& blurLanes8() {
    static constexpr BlurLanes lanes{blur_lanes::row<Lanes8>, blur_lanes::column<Lanes8>,
                                     {blur_lanes::packPad<Lanes8>, row3, blur_lanes::columnMix<Lanes8>,
                                      blur_lanes::columnMix4<Lanes8>}};
    return lanes;
}

}  // namespace k58::detail
