// The exact blur's passes sixteen floats a vector, for processors with AVX-512; only called
// where the processor has it. Built without contracted multiply-adds (see CMakeLists.txt):
// the only fused ones are those OpenCV makes. Other files' headers are included before the
// target is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include <utility>

#include "platform/blur_lanes.h"

#pragma GCC target("avx512f,avx2,fma")

#include "platform/blur_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {
namespace {

// What this width adds to the row pass of three-float pixels: for the kernels sharpening uses,
// each block of 64 outputs loads the floats it reads once, in whole aligned vectors, and
// takes each tap's vectors out of them with a shift instead of a load across cache lines.

// The vector of sixteen floats `shift` floats into a[j] and on into a[j + 1].
template <int shift, int V>
inline __m512 shifted(const __m512i (&a)[V], int j) {
    if constexpr (shift == 0) return _mm512_castsi512_ps(a[j]);
    else return _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(0xFFFF, a[j + 1], a[j], shift));
}

// Tap k of rowAligned3 on its four sums.
template <int k, int V>
inline void rowTap3(const __m512i (&a)[V], const float* kx, __m512 (&s)[4]) {
    constexpr int q = 3 * k / 16, shift = 3 * k % 16;
    const __m512 t = _mm512_set1_ps(kx[k]);
    s[0] = _mm512_fmadd_ps(shifted<shift>(a, q), t, s[0]);
    s[1] = _mm512_fmadd_ps(shifted<shift>(a, q + 1), t, s[1]);
    s[2] = _mm512_fmadd_ps(shifted<shift>(a, q + 2), t, s[2]);
    s[3] = _mm512_fmadd_ps(shifted<shift>(a, q + 3), t, s[3]);
}

template <int V, int... K>
inline void rowTaps3(std::integer_sequence<int, K...>, const __m512i (&a)[V], const float* kx, __m512 (&s)[4]) {
    (rowTap3<K>(a, kx, s), ...);
}

// The row pass of three-float pixels and `Taps` taps from a padded row on a 64-byte boundary
// with kAlignedSpare floats to spare: each output the same chain of fused multiply-adds as
// rowFrom's, so the same bits.
template <int Taps>
void rowAligned3(const float* padded, int width, const float* kx, float* dst) {
    constexpr int vectors = 4 + (3 * (Taps - 1) + 15) / 16;
    static_assert(16 * vectors - 64 <= int(kAlignedSpare) + 3 * (Taps - 1));
    int i = 0;
    for (; i <= width - 64; i += 64) {
        const float* p = padded + i;
        __m512i a[vectors];
        for (int v = 0; v < vectors; ++v) a[v] = _mm512_castps_si512(_mm512_load_ps(p + 16 * v));
        __m512 s[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
        rowTaps3(std::make_integer_sequence<int, Taps>{}, a, kx, s);
        _mm512_storeu_ps(dst + i, s[0]);
        _mm512_storeu_ps(dst + i + 16, s[1]);
        _mm512_storeu_ps(dst + i + 32, s[2]);
        _mm512_storeu_ps(dst + i + 48, s[3]);
    }
    blur_lanes::rowFrom<lanes::Lanes16>(padded, i, width, 3, kx, Taps, dst);
}

void row3(const float* padded, int width, const float* kx, int taps, float* dst) {
    switch (taps) {
    case 7: return rowAligned3<7>(padded, width, kx, dst);
    case 9: return rowAligned3<9>(padded, width, kx, dst);
    case 11: return rowAligned3<11>(padded, width, kx, dst);
    case 13: return rowAligned3<13>(padded, width, kx, dst);
    case 15: return rowAligned3<15>(padded, width, kx, dst);
    default: return blur_lanes::row<lanes::Lanes16>(padded, width, 3, kx, taps, dst);
    }
}

}  // namespace

const BlurLanes& blurLanes16() {
    static constexpr BlurLanes lanes{blur_lanes::row<lanes::Lanes16>, blur_lanes::column<lanes::Lanes16>,
                                     {blur_lanes::packPad<lanes::Lanes16>, row3, blur_lanes::columnMix<lanes::Lanes16>,
                                      blur_lanes::columnMix4<lanes::Lanes16>}};
    return lanes;
}

}  // namespace k58::detail
