#include "platform/blur_lanes.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// OpenCV's separable Gaussian of float rows from five taps (a row filter of every tap in
// turn, or at five its small symmetric one, then a symmetric column filter), its operations made in the
// same order with the same fused multiply-adds, so the values are OpenCV's to the bit: the
// row pass of each row once per band instead of again for every band whose reach it is in,
// and no copy of each row into a filter engine's buffer. Only where AVX2 and FMA are there,
// as OpenCV's own kernels need; OpenCV blurs otherwise.
bool exactBlurLanes() { return cpu::runs(cpu::Isa::avx2Fma); }

// Whether the row pass may take sixteen floats a vector: each value is still the same
// chain of fused multiply-adds, so the same to the bit.
bool wideBlurLanes() { return cpu::runs(cpu::Isa::avx512f); }

// The edge-clamped row of `w` pixels of `cn` floats into `padded`: `radius` copies of the
// first pixel, the row, `radius` copies of the last.
void padRow(const float* src, int w, int cn, int radius, float* padded) {
    const std::size_t pixel = std::size_t(cn) * sizeof(float);
    for (int i = 0; i < radius; ++i) {
        std::memcpy(padded + std::size_t(i) * cn, src, pixel);
        std::memcpy(padded + std::size_t(radius + w + i) * cn, src + std::size_t(w - 1) * cn, pixel);
    }
    std::memcpy(padded + std::size_t(radius) * cn, src, std::size_t(w) * pixel);
}

// Outputs i … of a padded row from `i` to `width`, eight at a time and then one by one.
[[gnu::target("avx2,fma")]] void rowTail(const float* padded, int i, int width, int cn, const float* kx, int taps,
                                         float* dst) {
    for (; i <= width - 8; i += 8) {
        const float* p = padded + i;
        __m256 s = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k, p += cn) s = _mm256_fmadd_ps(_mm256_loadu_ps(p), _mm256_set1_ps(kx[k]), s);
        _mm256_storeu_ps(dst + i, s);
    }
    for (; i < width; ++i) {
        const float* p = padded + i;
        float s = kx[0] * p[0];
        for (int k = 1; k < taps; ++k) s = __builtin_fmaf(kx[k], p[k * cn], s);
        dst[i] = s;
    }
}

// Each output's sum is one chain of a multiply-add a tap, which waits on the one before:
// four chains of neighbouring outputs are worked side by side so the processor overlaps them.
[[gnu::target("avx2,fma")]] void blurRowAvx2(const float* padded, int width, int cn, const float* kx, int taps,
                                             float* dst) {
    int i = 0;
    for (; i <= width - 32; i += 32) {
        const float* p = padded + i;
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < taps; ++k, p += cn) {
            const __m256 t = _mm256_set1_ps(kx[k]);
            s0 = _mm256_fmadd_ps(_mm256_loadu_ps(p), t, s0);
            s1 = _mm256_fmadd_ps(_mm256_loadu_ps(p + 8), t, s1);
            s2 = _mm256_fmadd_ps(_mm256_loadu_ps(p + 16), t, s2);
            s3 = _mm256_fmadd_ps(_mm256_loadu_ps(p + 24), t, s3);
        }
        _mm256_storeu_ps(dst + i, s0);
        _mm256_storeu_ps(dst + i + 8, s1);
        _mm256_storeu_ps(dst + i + 16, s2);
        _mm256_storeu_ps(dst + i + 24, s3);
    }
    rowTail(padded, i, width, cn, kx, taps, dst);
}

// blurRowAvx512's outputs from `i` on.
[[gnu::target("avx512f,avx2,fma")]] void blurRowAvx512From(const float* padded, int i, int width, int cn,
                                                           const float* kx, int taps, float* dst) {
    for (; i <= width - 64; i += 64) {
        const float* p = padded + i;
        __m512 s0 = _mm512_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < taps; ++k, p += cn) {
            const __m512 t = _mm512_set1_ps(kx[k]);
            s0 = _mm512_fmadd_ps(_mm512_loadu_ps(p), t, s0);
            s1 = _mm512_fmadd_ps(_mm512_loadu_ps(p + 16), t, s1);
            s2 = _mm512_fmadd_ps(_mm512_loadu_ps(p + 32), t, s2);
            s3 = _mm512_fmadd_ps(_mm512_loadu_ps(p + 48), t, s3);
        }
        _mm512_storeu_ps(dst + i, s0);
        _mm512_storeu_ps(dst + i + 16, s1);
        _mm512_storeu_ps(dst + i + 32, s2);
        _mm512_storeu_ps(dst + i + 48, s3);
    }
    for (; i <= width - 16; i += 16) {
        const float* p = padded + i;
        __m512 s = _mm512_setzero_ps();
        for (int k = 0; k < taps; ++k, p += cn) s = _mm512_fmadd_ps(_mm512_loadu_ps(p), _mm512_set1_ps(kx[k]), s);
        _mm512_storeu_ps(dst + i, s);
    }
    rowTail(padded, i, width, cn, kx, taps, dst);
}

[[gnu::target("avx512f,avx2,fma")]] void blurRowAvx512(const float* padded, int width, int cn, const float* kx,
                                                       int taps, float* dst) {
    blurRowAvx512From(padded, 0, width, cn, kx, taps, dst);
}

// OpenCV's row filter of five symmetric taps (its small-kernel one) sums in its own order:
// the nearer pair's product, the centre's fused onto it, then the outer pair's; `kx` the
// five taps. It works in pairs of floats, and the last float of a row of an odd count
// (three-float pixels) alone, with its general filter's order. Outputs from `i` on.
inline void blurRow5Tail(const float* padded, int i, int width, int cn, const float* kx, float* dst) {
    for (; i < width; ++i) {
        const float* p = padded + i + 2 * cn;
        const float inner = p[-cn] + p[cn], outer = p[-2 * cn] + p[2 * cn];
        dst[i] = i == width - 1 && (width & 1) != 0
                     ? __builtin_fmaf(kx[4], outer, __builtin_fmaf(kx[3], inner, kx[2] * p[0]))
                     : __builtin_fmaf(kx[4], outer, __builtin_fmaf(kx[2], p[0], kx[3] * inner));
    }
}

[[gnu::target("avx2,fma")]] void blurRow5Avx2(const float* padded, int width, int cn, const float* kx, float* dst) {
    const __m256 k0 = _mm256_set1_ps(kx[2]), k1 = _mm256_set1_ps(kx[3]), k2 = _mm256_set1_ps(kx[4]);
    int i = 0;
    for (; i <= width - 8; i += 8) {
        const float* p = padded + i + 2 * cn;
        const __m256 inner = _mm256_add_ps(_mm256_loadu_ps(p - cn), _mm256_loadu_ps(p + cn));
        const __m256 outer = _mm256_add_ps(_mm256_loadu_ps(p - 2 * cn), _mm256_loadu_ps(p + 2 * cn));
        _mm256_storeu_ps(dst + i, _mm256_fmadd_ps(k2, outer, _mm256_fmadd_ps(k0, _mm256_loadu_ps(p), _mm256_mul_ps(k1, inner))));
    }
    blurRow5Tail(padded, i, width, cn, kx, dst);
}

[[gnu::target("avx512f,avx2,fma")]] void blurRow5Avx512(const float* padded, int width, int cn, const float* kx,
                                                        float* dst) {
    const __m512 k0 = _mm512_set1_ps(kx[2]), k1 = _mm512_set1_ps(kx[3]), k2 = _mm512_set1_ps(kx[4]);
    int i = 0;
    for (; i <= width - 16; i += 16) {
        const float* p = padded + i + 2 * cn;
        const __m512 inner = _mm512_add_ps(_mm512_loadu_ps(p - cn), _mm512_loadu_ps(p + cn));
        const __m512 outer = _mm512_add_ps(_mm512_loadu_ps(p - 2 * cn), _mm512_loadu_ps(p + 2 * cn));
        _mm512_storeu_ps(dst + i, _mm512_fmadd_ps(k2, outer, _mm512_fmadd_ps(k0, _mm512_loadu_ps(p), _mm512_mul_ps(k1, inner))));
    }
    blurRow5Tail(padded, i, width, cn, kx, dst);
}

// The padded row on a 64-byte boundary in `v`, which holds the row, kAlignedSpare floats and 16 more.
float* alignedRow(std::vector<float>& v) {
    return reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(v.data()) + 63) & ~std::uintptr_t(63));
}

// The vector of sixteen floats `shift` floats into a[j] and on into a[j + 1].
template <int shift, int V>
[[gnu::target("avx512f")]] inline __m512 shifted(const __m512i (&a)[V], int j) {
    if constexpr (shift == 0) return _mm512_castsi512_ps(a[j]);
    else return _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(0xFFFF, a[j + 1], a[j], shift));
}

// Tap k of blurRow3Aligned on its four sums.
template <int k, int V>
[[gnu::target("avx512f,avx2,fma")]] inline void rowTap3(const __m512i (&a)[V], const float* kx, __m512 (&s)[4]) {
    constexpr int q = 3 * k / 16, shift = 3 * k % 16;
    const __m512 t = _mm512_set1_ps(kx[k]);
    s[0] = _mm512_fmadd_ps(shifted<shift>(a, q), t, s[0]);
    s[1] = _mm512_fmadd_ps(shifted<shift>(a, q + 1), t, s[1]);
    s[2] = _mm512_fmadd_ps(shifted<shift>(a, q + 2), t, s[2]);
    s[3] = _mm512_fmadd_ps(shifted<shift>(a, q + 3), t, s[3]);
}

template <int V, int... K>
[[gnu::target("avx512f,avx2,fma")]] inline void rowTaps3(std::integer_sequence<int, K...>, const __m512i (&a)[V],
                                                         const float* kx, __m512 (&s)[4]) {
    (rowTap3<K>(a, kx, s), ...);
}

// blurRowAvx512 of three-float pixels and `Taps` taps from a padded row on a 64-byte boundary:
// each block of 64 outputs loads the floats it reads once, in whole aligned vectors, and takes
// each tap's vectors out of them with a shift instead of a load across cache lines. Each output
// the same chain of fused multiply-adds, so the same bits; `padded` has kAlignedSpare floats
// to spare.
template <int Taps>
[[gnu::target("avx512f,avx2,fma")]] void blurRow3Aligned(const float* padded, int width, const float* kx, float* dst) {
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
    blurRowAvx512From(padded, i, width, 3, kx, Taps, dst);
}

// The row pass of three-float pixels from a padded row on a 64-byte boundary with
// kAlignedSpare floats to spare: blurRow3Aligned for the kernels sharpening uses, else
// blurRowAvx512.
[[gnu::target("avx512f,avx2,fma")]] void blurRow3(const float* padded, int width, const float* kx, int taps,
                                                  float* dst) {
    switch (taps) {
    case 5: return blurRow5Avx512(padded, width, 3, kx, dst);
    case 7: return blurRow3Aligned<7>(padded, width, kx, dst);
    case 9: return blurRow3Aligned<9>(padded, width, kx, dst);
    case 11: return blurRow3Aligned<11>(padded, width, kx, dst);
    case 13: return blurRow3Aligned<13>(padded, width, kx, dst);
    case 15: return blurRow3Aligned<15>(padded, width, kx, dst);
    default: return blurRowAvx512(padded, width, 3, kx, taps, dst);
    }
}

// The row pass of one row of `w` pixels of `cn` floats into `dst` (w × cn floats), edges
// clamped: `padded` holds (w + 2 · radius) × cn floats and 8 to spare.
void blurRow(const float* src, int w, int cn, const float* kx, int radius, float* padded, float* dst) {
    padRow(src, w, cn, radius, padded);
    if (radius == 2) {
        if (wideBlurLanes()) blurRow5Avx512(padded, w * cn, cn, kx, dst);
        else blurRow5Avx2(padded, w * cn, cn, kx, dst);
        return;
    }
    if (wideBlurLanes()) blurRowAvx512(padded, w * cn, cn, kx, 2 * radius + 1, dst);
    else blurRowAvx2(padded, w * cn, cn, kx, 2 * radius + 1, dst);
}

// The column pass of one row: `rows[k]` the row-passed row k rows below it (−radius … radius,
// clamped at the picture's edges), `ky` the kernel's centre.
[[gnu::target("avx2,fma")]] void blurColumn(const float* const* rows, const float* ky, int radius, int width,
                                             float* dst) {
    int i = 0;
    for (; i <= width - 16; i += 16) {
        const __m256 f = _mm256_set1_ps(ky[0]);
        __m256 s0 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i), f);
        __m256 s1 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i + 8), f);
        for (int k = 1; k <= radius; ++k) {
            const __m256 fk = _mm256_set1_ps(ky[k]);
            s0 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(rows[k] + i), _mm256_loadu_ps(rows[-k] + i)), fk, s0);
            s1 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(rows[k] + i + 8), _mm256_loadu_ps(rows[-k] + i + 8)), fk, s1);
        }
        _mm256_storeu_ps(dst + i, s0);
        _mm256_storeu_ps(dst + i + 8, s1);
    }
    for (; i <= width - 4; i += 4) {
        __m128 s = _mm_mul_ps(_mm_loadu_ps(rows[0] + i), _mm_set1_ps(ky[0]));
        for (int k = 1; k <= radius; ++k)
            s = _mm_fmadd_ps(_mm_add_ps(_mm_loadu_ps(rows[k] + i), _mm_loadu_ps(rows[-k] + i)), _mm_set1_ps(ky[k]), s);
        _mm_storeu_ps(dst + i, s);
    }
    for (; i < width; ++i) {
        float s = ky[0] * rows[0][i];
        for (int k = 1; k <= radius; ++k) s = __builtin_fmaf(ky[k], rows[k][i] + rows[-k][i], s);
        dst[i] = s;
    }
}

// One row of `w` four-float pixels packed to red, green and blue and edge-clamped into
// `padded` as padRow lays it out, without the packed row in between; `padded` has 8 floats
// to spare.
[[gnu::target("avx512f")]] void packPadRow(const float* src, int w, int radius, float* padded) {
    const __m512i pick = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
    float* dst = padded + std::size_t(radius) * 3;
    int x = 0;
    for (; x + 4 <= w; x += 4)
        _mm512_mask_storeu_ps(dst + std::size_t(x) * 3, 0x0FFF, _mm512_maskz_permutexvar_ps(0xFFFF, pick, _mm512_loadu_ps(src + std::size_t(x) * 4)));
    for (; x < w; ++x) std::memcpy(dst + std::size_t(x) * 3, src + std::size_t(x) * 4, 3 * sizeof(float));
    for (int i = 0; i < radius; ++i) {
        std::memcpy(padded + std::size_t(i) * 3, src, 3 * sizeof(float));
        std::memcpy(padded + std::size_t(radius + w + i) * 3, src + std::size_t(w - 1) * 4, 3 * sizeof(float));
    }
}

// packPadRow at AVX2's width: two pixels a store, the store's last two floats overwritten
// by the next (and the last pair's by the right edge's copies).
[[gnu::target("avx2")]] void packPadRowAvx2(const float* src, int w, int radius, float* padded) {
    const __m256i pick = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
    float* dst = padded + std::size_t(radius) * 3;
    int x = 0;
    for (; x + 2 <= w; x += 2)
        _mm256_storeu_ps(dst + std::size_t(x) * 3, _mm256_permutevar8x32_ps(_mm256_loadu_ps(src + std::size_t(x) * 4), pick));
    for (; x < w; ++x) std::memcpy(dst + std::size_t(x) * 3, src + std::size_t(x) * 4, 3 * sizeof(float));
    for (int i = 0; i < radius; ++i) {
        std::memcpy(padded + std::size_t(i) * 3, src, 3 * sizeof(float));
        std::memcpy(padded + std::size_t(radius + w + i) * 3, src + std::size_t(w - 1) * 4, 3 * sizeof(float));
    }
}

// The row pass of three-float pixels at AVX2's width: blurRow's, from its padded row.
[[gnu::target("avx2,fma")]] void blurRow3Avx2(const float* padded, int width, const float* kx, int taps, float* dst) {
    if (taps == 5) blurRow5Avx2(padded, width, 3, kx, dst);
    else blurRowAvx2(padded, width, 3, kx, taps, dst);
}

// sharpenRows3's mix of four pixels of `base` into `out` (which may be `base`), their blur
// spread four floats a pixel in `blur`, alpha kept.
[[gnu::target("avx512f")]] inline void sharpenFour(const float* base, float* out, __m512 blur, __m512 k) {
    const __m512 b = _mm512_loadu_ps(base);
    _mm512_storeu_ps(out, _mm512_mask_blend_ps(0x7777, b, _mm512_add_ps(b, _mm512_mul_ps(k, _mm512_sub_ps(b, blur)))));
}

// sharpenFour over sixteen pixels whose blurred red, green and blue are the 48 floats of
// `s[0…2]` in order: each four pixels' floats spread to four a pixel first.
[[gnu::target("avx512f")]] inline void sharpenSixteen(const float* base, float* out, const __m512* s, __m512 k) {
    const __m512i g0 = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    sharpenFour(base, out, _mm512_maskz_permutexvar_ps(0xFFFF, g0, s[0]), k);
    sharpenFour(base + 16, out + 16, _mm512_permutex2var_ps(s[0], _mm512_add_epi32(g0, _mm512_set1_epi32(12)), s[1]), k);
    sharpenFour(base + 32, out + 32, _mm512_permutex2var_ps(s[1], _mm512_add_epi32(g0, _mm512_set1_epi32(8)), s[2]), k);
    sharpenFour(base + 48, out + 48, _mm512_maskz_permutexvar_ps(0xFFFF, _mm512_add_epi32(g0, _mm512_set1_epi32(4)), s[2]), k);
}

// sharpenFour at AVX2's width: two pixels.
[[gnu::target("avx2")]] inline void sharpenTwo(const float* base, float* out, __m256 blur, __m256 k) {
    const __m256 b = _mm256_loadu_ps(base);
    _mm256_storeu_ps(out, _mm256_blend_ps(_mm256_add_ps(b, _mm256_mul_ps(k, _mm256_sub_ps(b, blur))), b, 0x88));
}

// sharpenSixteen at AVX2's width: eight pixels whose blurred red, green and blue are the 24
// floats of `s[0…2]`, each two pixels' floats spread to four a pixel first.
[[gnu::target("avx2")]] inline void sharpenEight(const float* base, float* out, const __m256* s, __m256 k) {
    sharpenTwo(base, out, _mm256_permutevar8x32_ps(s[0], _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0)), k);
    sharpenTwo(base + 8, out + 8,
               _mm256_blend_ps(_mm256_permutevar8x32_ps(s[1], _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 3, 0)),
                               _mm256_permutevar8x32_ps(s[0], _mm256_setr_epi32(6, 7, 0, 0, 0, 0, 0, 0)), 0x03),
               k);
    sharpenTwo(base + 16, out + 16,
               _mm256_blend_ps(_mm256_permutevar8x32_ps(s[1], _mm256_setr_epi32(4, 5, 6, 0, 7, 0, 0, 0)),
                               _mm256_permutevar8x32_ps(s[2], _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 1, 0)), 0x60),
               k);
    sharpenTwo(base + 24, out + 24, _mm256_permutevar8x32_ps(s[2], _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0)), k);
}

// blurColumnSharpen's pixels from `p` on, one value at a time.
inline void sharpenRest(const float* const* rows, const float* ky, int radius, int p, int w, float amount,
                        const float* base, float* out) {
    for (int i = p * 3; p < w; ++p) {
        const float* b = base + std::size_t(p) * 4;
        float* o = out + std::size_t(p) * 4;
        for (int c = 0; c < 3; ++c, ++i) {
            float s = ky[0] * rows[0][i];
            for (int t = 1; t <= radius; ++t) s = __builtin_fmaf(ky[t], rows[t][i] + rows[-t][i], s);
            o[c] = b[c] + amount * (b[c] - s);
        }
        o[3] = b[3];
    }
}

// blurColumn's sums of one packed row and sharpenRows3's mix of them with the row's `w`
// four-float pixels `base` into `out` (which may be `base`; alpha kept), sixteen pixels at a
// time while the blur is still in registers: each value the same operations in the same
// order, so the same bits.
[[gnu::target("avx512f,avx2,fma")]] void blurColumnSharpen(const float* const* rows, const float* ky, int radius,
                                                            int w, float amount, const float* base, float* out) {
    const int width = w * 3;
    const __m512 k = _mm512_set1_ps(amount);
    int i = 0, p = 0;
    for (; i + 48 <= width; i += 48, p += 16) {
        const __m512 f = _mm512_set1_ps(ky[0]);
        __m512 s0 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + i), f);
        __m512 s1 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + i + 16), f);
        __m512 s2 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + i + 32), f);
        for (int t = 1; t <= radius; ++t) {
            const __m512 ft = _mm512_set1_ps(ky[t]);
            const float *a = rows[t] + i, *b = rows[-t] + i;
            s0 = _mm512_fmadd_ps(_mm512_add_ps(_mm512_loadu_ps(a), _mm512_loadu_ps(b)), ft, s0);
            s1 = _mm512_fmadd_ps(_mm512_add_ps(_mm512_loadu_ps(a + 16), _mm512_loadu_ps(b + 16)), ft, s1);
            s2 = _mm512_fmadd_ps(_mm512_add_ps(_mm512_loadu_ps(a + 32), _mm512_loadu_ps(b + 32)), ft, s2);
        }
        const __m512 sums[3] = {s0, s1, s2};
        sharpenSixteen(base + std::size_t(p) * 4, out + std::size_t(p) * 4, sums, k);
    }
    sharpenRest(rows, ky, radius, p, w, amount, base, out);
}

// blurColumnSharpen at AVX2's width: eight pixels at a time.
[[gnu::target("avx2,fma")]] void blurColumnSharpenAvx2(const float* const* rows, const float* ky, int radius, int w,
                                                        float amount, const float* base, float* out) {
    const int width = w * 3;
    const __m256 k = _mm256_set1_ps(amount);
    int i = 0, p = 0;
    for (; i + 24 <= width; i += 24, p += 8) {
        const __m256 f = _mm256_set1_ps(ky[0]);
        __m256 s0 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i), f);
        __m256 s1 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i + 8), f);
        __m256 s2 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i + 16), f);
        for (int t = 1; t <= radius; ++t) {
            const __m256 ft = _mm256_set1_ps(ky[t]);
            const float *a = rows[t] + i, *b = rows[-t] + i;
            s0 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)), ft, s0);
            s1 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(a + 8), _mm256_loadu_ps(b + 8)), ft, s1);
            s2 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(a + 16), _mm256_loadu_ps(b + 16)), ft, s2);
        }
        const __m256 sums[3] = {s0, s1, s2};
        sharpenEight(base + std::size_t(p) * 4, out + std::size_t(p) * 4, sums, k);
    }
    sharpenRest(rows, ky, radius, p, w, amount, base, out);
}

// blurColumnSharpen of four rows, `rows[0 … 3]` their own rows, `base[o]` and `out[o]` output
// row o's pixels: each row read once for all four and carried in registers from tap to tap,
// each sum and mix the same as the row's alone.
[[gnu::target("avx512f,avx2,fma")]] void blurColumnSharpen4(const float* const* rows, const float* ky, int radius,
                                                             int w, float amount, const float* const* base,
                                                             float* const* out) {
    const int width = w * 3;
    const __m512 k = _mm512_set1_ps(amount);
    int i = 0, p = 0;
    for (; i + 48 <= width; i += 48, p += 16) {
        __m512 s[4][3];
        for (int j = 0; j < 3; ++j) {
            const std::size_t at = std::size_t(i + 16 * j);
            const __m512 f = _mm512_set1_ps(ky[0]);
            // pN the row t below output row N, mN the row t above it; named so they stay in registers.
            __m512 p0 = _mm512_loadu_ps(rows[0] + at), p1 = _mm512_loadu_ps(rows[1] + at);
            __m512 p2 = _mm512_loadu_ps(rows[2] + at), p3 = _mm512_loadu_ps(rows[3] + at);
            __m512 m0 = p0, m1 = p1, m2 = p2, m3 = p3;
            __m512 a0 = _mm512_mul_ps(p0, f), a1 = _mm512_mul_ps(p1, f), a2 = _mm512_mul_ps(p2, f),
                   a3 = _mm512_mul_ps(p3, f);
            for (int t = 1; t <= radius; ++t) {
                const __m512 ft = _mm512_set1_ps(ky[t]);
                p0 = p1, p1 = p2, p2 = p3, p3 = _mm512_loadu_ps(rows[t + 3] + at);
                m3 = m2, m2 = m1, m1 = m0, m0 = _mm512_loadu_ps(rows[-t] + at);
                a0 = _mm512_fmadd_ps(_mm512_add_ps(p0, m0), ft, a0);
                a1 = _mm512_fmadd_ps(_mm512_add_ps(p1, m1), ft, a1);
                a2 = _mm512_fmadd_ps(_mm512_add_ps(p2, m2), ft, a2);
                a3 = _mm512_fmadd_ps(_mm512_add_ps(p3, m3), ft, a3);
            }
            s[0][j] = a0, s[1][j] = a1, s[2][j] = a2, s[3][j] = a3;
        }
        const std::size_t at = std::size_t(p) * 4;
        for (int o = 0; o < 4; ++o) sharpenSixteen(base[o] + at, out[o] + at, s[o], k);
    }
    for (int o = 0; o < 4; ++o) sharpenRest(rows + o, ky, radius, p, w, amount, base[o], out[o]);
}

// blurColumnSharpen4 at AVX2's width: eight pixels at a time.
[[gnu::target("avx2,fma")]] void blurColumnSharpen4Avx2(const float* const* rows, const float* ky, int radius, int w,
                                                         float amount, const float* const* base, float* const* out) {
    const int width = w * 3;
    const __m256 k = _mm256_set1_ps(amount);
    int i = 0, p = 0;
    for (; i + 24 <= width; i += 24, p += 8) {
        __m256 s[4][3];
        for (int j = 0; j < 3; ++j) {
            const std::size_t at = std::size_t(i + 8 * j);
            const __m256 f = _mm256_set1_ps(ky[0]);
            // pN the row t below output row N, mN the row t above it; named so they stay in registers.
            __m256 p0 = _mm256_loadu_ps(rows[0] + at), p1 = _mm256_loadu_ps(rows[1] + at);
            __m256 p2 = _mm256_loadu_ps(rows[2] + at), p3 = _mm256_loadu_ps(rows[3] + at);
            __m256 m0 = p0, m1 = p1, m2 = p2, m3 = p3;
            __m256 a0 = _mm256_mul_ps(p0, f), a1 = _mm256_mul_ps(p1, f), a2 = _mm256_mul_ps(p2, f),
                   a3 = _mm256_mul_ps(p3, f);
            for (int t = 1; t <= radius; ++t) {
                const __m256 ft = _mm256_set1_ps(ky[t]);
                p0 = p1, p1 = p2, p2 = p3, p3 = _mm256_loadu_ps(rows[t + 3] + at);
                m3 = m2, m2 = m1, m1 = m0, m0 = _mm256_loadu_ps(rows[-t] + at);
                a0 = _mm256_fmadd_ps(_mm256_add_ps(p0, m0), ft, a0);
                a1 = _mm256_fmadd_ps(_mm256_add_ps(p1, m1), ft, a1);
                a2 = _mm256_fmadd_ps(_mm256_add_ps(p2, m2), ft, a2);
                a3 = _mm256_fmadd_ps(_mm256_add_ps(p3, m3), ft, a3);
            }
            s[0][j] = a0, s[1][j] = a1, s[2][j] = a2, s[3][j] = a3;
        }
        const std::size_t at = std::size_t(p) * 4;
        for (int o = 0; o < 4; ++o) sharpenEight(base[o] + at, out[o] + at, s[o], k);
    }
    for (int o = 0; o < 4; ++o) sharpenRest(rows + o, ky, radius, p, w, amount, base[o], out[o]);
}

RollingLanes RollingLanes::inForce() {
    if (wideBlurLanes()) return {packPadRow, blurRow3, blurColumnSharpen, blurColumnSharpen4};
    return {packPadRowAvx2, blurRow3Avx2, blurColumnSharpenAvx2, blurColumnSharpen4Avx2};
}

}  // namespace k58::detail
