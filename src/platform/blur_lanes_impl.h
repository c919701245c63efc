#pragma once
// The exact blur's passes over the lanes of `L` (blur_lanes_avx2.cpp, blur_lanes_avx512.cpp):
// each output the chain of fused multiply-adds OpenCV's AVX2 kernels make of it, so every
// width gives the same bits. Its fused multiply-adds are the lanes' `fma`; `spreadThree` and
// `packThree` move pixels of three floats (`packThree` may write up to `lanes` floats).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/blur_lanes.h"

namespace k58::detail::blur_lanes {

// Outputs i … width − 1 of a padded row, `taps` taps `cn` floats apart: four chains of
// neighbouring outputs side by side (each sum waits on the multiply-add before it, so the
// processor overlaps them), then one, then the outputs left in whole eights as one masked
// vector (OpenCV's vectors hold eight; their sums start from 0 as these do), then one by one
// as OpenCV's scalar tail sums them, from the first tap's product.
template <class L>
void rowFrom(const float* padded, int i, int width, int cn, const float* kx, int taps, float* dst) {
    using F = typename L::F;
    constexpr int n = L::lanes;
    for (; i <= width - 4 * n; i += 4 * n) {
        const float* p = padded + i;
        F s0 = L::set1(0.0f), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < taps; ++k, p += cn) {
            const F t = L::set1(kx[k]);
            s0 = L::fma(L::load(p), t, s0);
            s1 = L::fma(L::load(p + n), t, s1);
            s2 = L::fma(L::load(p + 2 * n), t, s2);
            s3 = L::fma(L::load(p + 3 * n), t, s3);
        }
        L::store(dst + i, s0);
        L::store(dst + i + n, s1);
        L::store(dst + i + 2 * n, s2);
        L::store(dst + i + 3 * n, s3);
    }
    for (; i <= width - n; i += n) {
        const float* p = padded + i;
        F s = L::set1(0.0f);
        for (int k = 0; k < taps; ++k, p += cn) s = L::fma(L::load(p), L::set1(kx[k]), s);
        L::store(dst + i, s);
    }
    if (const int eights = (width - i) / 8 * 8; eights > 0) {
        const typename L::M m = L::firstLanes(eights);
        const float* p = padded + i;
        F s = L::set1(0.0f);
        for (int k = 0; k < taps; ++k, p += cn) s = L::fma(L::loadWhere(m, p), L::set1(kx[k]), s);
        L::storeWhere(dst + i, m, s);
        i += eights;
    }
    for (; i < width; ++i) {
        const float* p = padded + i;
        float s = kx[0] * p[0];
        for (int k = 1; k < taps; ++k) s = __builtin_fmaf(kx[k], p[k * cn], s);
        dst[i] = s;
    }
}

// OpenCV's row filter of five symmetric taps (its small-kernel one) sums in its own order:
// the nearer pair's product, the centre's fused onto it, then the outer pair's; `kx` the
// five taps. It works in pairs of floats, and the last float of a row of an odd count
// (three-float pixels) alone, with its general filter's order.
template <class L>
void row5(const float* padded, int width, int cn, const float* kx, float* dst) {
    using F = typename L::F;
    const F k0 = L::set1(kx[2]), k1 = L::set1(kx[3]), k2 = L::set1(kx[4]);
    int i = 0;
    for (; i <= width - L::lanes; i += L::lanes) {
        const float* p = padded + i + 2 * cn;
        const F inner = L::add(L::load(p - cn), L::load(p + cn));
        const F outer = L::add(L::load(p - 2 * cn), L::load(p + 2 * cn));
        L::store(dst + i, L::fma(k2, outer, L::fma(k0, L::load(p), L::mul(k1, inner))));
    }
    for (; i < width; ++i) {
        const float* p = padded + i + 2 * cn;
        const float inner = p[-cn] + p[cn], outer = p[-2 * cn] + p[2 * cn];
        dst[i] = i == width - 1 && (width & 1) != 0
                     ? __builtin_fmaf(kx[4], outer, __builtin_fmaf(kx[3], inner, kx[2] * p[0]))
                     : __builtin_fmaf(kx[4], outer, __builtin_fmaf(kx[2], p[0], kx[3] * inner));
    }
}

// The row pass of a padded row: the small filter at five taps, the general one otherwise.
template <class L>
void row(const float* padded, int width, int cn, const float* kx, int taps, float* dst) {
    if (taps == 5) row5<L>(padded, width, cn, kx, dst);
    else rowFrom<L>(padded, 0, width, cn, kx, taps, dst);
}

// The row pass of three-float pixels for the kernels sharpening uses: each block of 4 · lanes
// outputs loads the floats it reads once, in whole aligned vectors, and takes each tap's
// vectors out of them (`across`) instead of loading them across cache lines.
template <class L, int k, int V>
inline void rowTap3(const typename L::F (&a)[V], const float* kx, typename L::F (&s)[4]) {
    constexpr int q = 3 * k / L::lanes, shift = 3 * k % L::lanes;
    const typename L::F t = L::set1(kx[k]);
    // Written out, not a loop: an array indexed in a loop the compiler has not yet unrolled
    // is kept in memory.
    if constexpr (shift == 0) {  // whole vectors: a[q + 4] may be past what the taps read
        s[0] = L::fma(a[q], t, s[0]);
        s[1] = L::fma(a[q + 1], t, s[1]);
        s[2] = L::fma(a[q + 2], t, s[2]);
        s[3] = L::fma(a[q + 3], t, s[3]);
    } else {
        s[0] = L::fma(L::template across<shift>(a[q], a[q + 1]), t, s[0]);
        s[1] = L::fma(L::template across<shift>(a[q + 1], a[q + 2]), t, s[1]);
        s[2] = L::fma(L::template across<shift>(a[q + 2], a[q + 3]), t, s[2]);
        s[3] = L::fma(L::template across<shift>(a[q + 3], a[q + 4]), t, s[3]);
    }
}

template <class L, int V, int... K>
inline void rowTaps3(std::integer_sequence<int, K...>, const typename L::F (&a)[V], const float* kx,
                     typename L::F (&s)[4]) {
    (rowTap3<L, K>(a, kx, s), ...);
}

// From a padded row on a 64-byte boundary with kAlignedSpare floats to spare, `Taps` taps:
// each output the same chain of fused multiply-adds as rowFrom's, so the same bits.
template <class L, int Taps>
void rowAligned3(const float* padded, int width, const float* kx, float* dst) {
    using F = typename L::F;
    constexpr int n = L::lanes;
    constexpr int vectors = 4 + (3 * (Taps - 1) + n - 1) / n;
    static_assert(n * vectors - 4 * n <= int(kAlignedSpare) + 3 * (Taps - 1));
    int i = 0;
    for (; i <= width - 4 * n; i += 4 * n) {
        const float* p = padded + i;
        F a[vectors];
        for (int v = 0; v < vectors; ++v) a[v] = L::loadAligned(p + n * v);
        F s[4] = {L::set1(0.0f), L::set1(0.0f), L::set1(0.0f), L::set1(0.0f)};
        rowTaps3<L>(std::make_integer_sequence<int, Taps>{}, a, kx, s);
        L::store(dst + i, s[0]);
        L::store(dst + i + n, s[1]);
        L::store(dst + i + 2 * n, s[2]);
        L::store(dst + i + 3 * n, s[3]);
    }
    rowFrom<L>(padded, i, width, 3, kx, Taps, dst);
}

// The rolling mask's row pass (blurRow3), for lanes whose `across` is one instruction: the
// aligned form at seven to fifteen taps.
template <class L>
void row3(const float* padded, int width, const float* kx, int taps, float* dst) {
    switch (taps) {
    case 7: return rowAligned3<L, 7>(padded, width, kx, dst);
    case 9: return rowAligned3<L, 9>(padded, width, kx, dst);
    case 11: return rowAligned3<L, 11>(padded, width, kx, dst);
    case 13: return rowAligned3<L, 13>(padded, width, kx, dst);
    case 15: return rowAligned3<L, 15>(padded, width, kx, dst);
    default: return row<L>(padded, width, 3, kx, taps, dst);
    }
}

// The column pass of one row: `rows[k]` the row-passed row k rows below it (−radius … radius),
// `ky` the kernel's centre; two vectors a step, then one, then one value at a time.
template <class L>
void column(const float* const* rows, const float* ky, int radius, int width, float* dst) {
    using F = typename L::F;
    constexpr int n = L::lanes;
    int i = 0;
    for (; i <= width - 2 * n; i += 2 * n) {
        const F f = L::set1(ky[0]);
        F s0 = L::mul(L::load(rows[0] + i), f), s1 = L::mul(L::load(rows[0] + i + n), f);
        for (int k = 1; k <= radius; ++k) {
            const F fk = L::set1(ky[k]);
            s0 = L::fma(L::add(L::load(rows[k] + i), L::load(rows[-k] + i)), fk, s0);
            s1 = L::fma(L::add(L::load(rows[k] + i + n), L::load(rows[-k] + i + n)), fk, s1);
        }
        L::store(dst + i, s0);
        L::store(dst + i + n, s1);
    }
    for (; i <= width - n; i += n) {
        F s = L::mul(L::load(rows[0] + i), L::set1(ky[0]));
        for (int k = 1; k <= radius; ++k)
            s = L::fma(L::add(L::load(rows[k] + i), L::load(rows[-k] + i)), L::set1(ky[k]), s);
        L::store(dst + i, s);
    }
    for (; i < width; ++i) {
        float s = ky[0] * rows[0][i];
        for (int k = 1; k <= radius; ++k) s = __builtin_fmaf(ky[k], rows[k][i] + rows[-k][i], s);
        dst[i] = s;
    }
}

// One row of `w` four-float pixels packed to red, green and blue and edge-clamped into
// `padded` as padRow lays it out, without the packed row in between; `padded` has `lanes`
// floats to spare.
template <class L>
void packPad(const float* src, int w, int radius, float* padded) {
    constexpr int step = L::lanes / 4;
    float* dst = padded + std::size_t(radius) * 3;
    int x = 0;
    for (; x + step <= w; x += step) L::packThree(src + std::size_t(x) * 4, dst + std::size_t(x) * 3);
    for (; x < w; ++x) std::memcpy(dst + std::size_t(x) * 3, src + std::size_t(x) * 4, 3 * sizeof(float));
    for (int i = 0; i < radius; ++i) {
        std::memcpy(padded + std::size_t(i) * 3, src, 3 * sizeof(float));
        std::memcpy(padded + std::size_t(radius + w + i) * 3, src + std::size_t(w - 1) * 4, 3 * sizeof(float));
    }
}

// The unsharp mix of `lanes` pixels of `base` into `out` (which may be `base`), their blurred
// red, green and blue the 3 · lanes floats of `s[0…2]`: b + amount · (b − blur), alpha kept.
template <class L>
inline void sharpenLanes(const float* base, float* out, const typename L::F* s, typename L::F k) {
    using F = typename L::F;
    F blur[4];
    L::spreadThree(s, blur);
    // The red, green and blue lanes of each pixel.
    const typename L::M colour = L::lti(L::andci(L::iota(), 3), L::set1i(3));
    for (int q = 0; q < 4; ++q) {
        const F b = L::load(base + q * L::lanes);
        L::store(out + q * L::lanes, L::select(colour, L::add(b, L::mul(k, L::sub(b, blur[q]))), b));
    }
}

// columnMix's pixels from `p` on, one value at a time (a template, so that each width has its
// own copy).
template <class L>
void sharpenRest(const float* const* rows, const float* ky, int radius, int p, int w, float amount,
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

// column's sums of one packed row and the unsharp mix of them with the row's `w` four-float
// pixels `base` into `out` (which may be `base`; alpha kept), `lanes` pixels at a time while
// the blur is still in registers: each value the same operations in the same order.
template <class L>
void columnMix(const float* const* rows, const float* ky, int radius, int w, float amount, const float* base,
               float* out) {
    using F = typename L::F;
    constexpr int n = L::lanes;
    const int width = w * 3;
    const F k = L::set1(amount);
    int i = 0, p = 0;
    for (; i + 3 * n <= width; i += 3 * n, p += n) {
        const F f = L::set1(ky[0]);
        F s[3] = {L::mul(L::load(rows[0] + i), f), L::mul(L::load(rows[0] + i + n), f),
                  L::mul(L::load(rows[0] + i + 2 * n), f)};
        for (int t = 1; t <= radius; ++t) {
            const F ft = L::set1(ky[t]);
            const float *a = rows[t] + i, *b = rows[-t] + i;
            for (int j = 0; j < 3; ++j) s[j] = L::fma(L::add(L::load(a + j * n), L::load(b + j * n)), ft, s[j]);
        }
        sharpenLanes<L>(base + std::size_t(p) * 4, out + std::size_t(p) * 4, s, k);
    }
    sharpenRest<L>(rows, ky, radius, p, w, amount, base, out);
}

// columnMix of four rows, `rows[0 … 3]` their own rows, `base[o]` and `out[o]` output row o's
// pixels: each row read once for all four and carried in registers from tap to tap, each sum
// and mix the same as the row's alone.
template <class L>
void columnMix4(const float* const* rows, const float* ky, int radius, int w, float amount, const float* const* base,
                float* const* out) {
    using F = typename L::F;
    constexpr int n = L::lanes;
    const int width = w * 3;
    const F k = L::set1(amount);
    int i = 0, p = 0;
    for (; i + 3 * n <= width; i += 3 * n, p += n) {
        F s[4][3];
        for (int j = 0; j < 3; ++j) {
            const std::size_t at = std::size_t(i + n * j);
            const F f = L::set1(ky[0]);
            // pN the row t below output row N, mN the row t above it; named so they stay in registers.
            F p0 = L::load(rows[0] + at), p1 = L::load(rows[1] + at), p2 = L::load(rows[2] + at),
              p3 = L::load(rows[3] + at);
            F m0 = p0, m1 = p1, m2 = p2, m3 = p3;
            F a0 = L::mul(p0, f), a1 = L::mul(p1, f), a2 = L::mul(p2, f), a3 = L::mul(p3, f);
            for (int t = 1; t <= radius; ++t) {
                const F ft = L::set1(ky[t]);
                p0 = p1, p1 = p2, p2 = p3, p3 = L::load(rows[t + 3] + at);
                m3 = m2, m2 = m1, m1 = m0, m0 = L::load(rows[-t] + at);
                a0 = L::fma(L::add(p0, m0), ft, a0);
                a1 = L::fma(L::add(p1, m1), ft, a1);
                a2 = L::fma(L::add(p2, m2), ft, a2);
                a3 = L::fma(L::add(p3, m3), ft, a3);
            }
            s[0][j] = a0, s[1][j] = a1, s[2][j] = a2, s[3][j] = a3;
        }
        const std::size_t at = std::size_t(p) * 4;
        for (int o = 0; o < 4; ++o) sharpenLanes<L>(base[o] + at, out[o] + at, s[o], k);
    }
    for (int o = 0; o < 4; ++o) sharpenRest<L>(rows + o, ky, radius, p, w, amount, base[o], out[o]);
}

}  // namespace k58::detail::blur_lanes
