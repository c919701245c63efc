#pragma once
// The film light effects' kernels many pixels at a time (film_light_lanes_avx2.cpp,
// film_light_lanes_avx512.cpp), one body for every width (film_light_lanes_impl.h): each lane
// does the operations of the four-pixel loop that finishes the work, in their order, so every
// width gives the same pixels. Each returns how many pixels (or floats) it did, a whole
// number of vectors; the caller does the rest.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// A grey plane's row as a kernel reads it: `lo` blended to `hi` by `t`, or `lo` alone where
// `hi` is null.
struct GreyRow {
    const float *lo, *hi;
    float t;
};

struct FilmLightLanes {
    // filmVignette's gain on `n` pixels from column `x` of the row `dy` from the centre: red,
    // green and blue of the pixels outside the circle of `radius` about `cx` multiplied by
    // max(1 − intensity · smoothstep over `band` beyond it, 0), the others left as they are.
    std::size_t (*vignette)(float* px, std::size_t n, int x, float dy, float cx, float radius, float band,
                            float intensity);
    // Halation's light of the pixels of a row of `w` into `out`: luma (`weights`) above the
    // threshold `t` with a soft knee, more where light clips.
    int (*light)(const float* px, int w, float t, float knee, const float* weights, float* out);
    // Target pixels of a one-channel row, each blended from src[lo[i]] and src[hi[i]] by f[i],
    // while a vector's sources lie in as many floats from its first lower tap (within `width`).
    std::size_t (*stretchGrey)(const float* src, const int* lo, const int* hi, const float* f, std::size_t n,
                               int width, float* dst);
    // The same of a four-channel row, each target pixel's four channels from its taps' pixels.
    std::size_t (*stretchPixels)(const float* src, const int* lo, const int* hi, const float* f, std::size_t n,
                                 int width, float* dst);
    // out = a + (b − a) · t over n floats.
    std::size_t (*blendRows)(const float* a, const float* b, float t, std::size_t n, float* out);
    // `count` (even) target pixels of a four-channel row from an even one whose taps are a
    // reduction by 2's, `src` at the source pixel left of the first.
    std::size_t (*halves)(const float* src, std::size_t count, float* dst);
    // The means of 2 × 2 blocks of RGBA rows `top` and `bottom` (null: `top`'s pairs alone) of
    // `w` pixels; returns how many pixels it did.
    int (*halfMeans)(const float* top, const float* bottom, int w, float* out);
    // The means of 2 × 2 blocks of two whole rows of a grey plane of `w` pixels.
    int (*greyHalfMeans)(const float* top, const float* bottom, int w, float* out);
    // out[i] = float(sums[i] / n) for i < count: block means from their sums.
    std::size_t (*means)(const double* sums, std::size_t count, double n, float* out);
    // Bloom's glow, the rows `lo` and `hi` blended by `t` and scaled by `gain`, added to the
    // RGBA pixels where there is room below 1; softenedGlow over the pixels mixed `blend` of
    // the way to `soft` first (bloomGlow ignores soft and blend).
    std::size_t (*bloomGlow)(float* px, const float* soft, const float* lo, const float* hi, float t, float gain,
                             float blend, std::size_t count);
    std::size_t (*softenedGlow)(float* px, const float* soft, const float* lo, const float* hi, float t, float gain,
                                float blend, std::size_t count);
    // Halation's glow of the tight, mid and wide planes, weighted by wr, wg and wb (three
    // each), added to red, green and blue where there is room below 1.
    std::size_t (*halationGlow)(float* px, std::size_t n, const GreyRow (&planes)[3], const float* wr,
                                const float* wg, const float* wb);
    // A row of `w` pixels (four channels or one) added to the sums of its blocks of `factor`
    // pixels (four doubles a block or one), each block's pixels in their order; only whole
    // blocks, and returns how many.
    int (*blockSums4)(const float* p, int w, int factor, double* sums);
    int (*blockSums1)(const float* p, int w, int factor, double* sums);
};
const FilmLightLanes& filmLightLanes8();   // AVX2 only
const FilmLightLanes& filmLightLanes16();  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const FilmLightLanes* filmLightLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? &filmLightLanes16() : cpu::runs(cpu::Isa::avx2) ? &filmLightLanes8() : nullptr;
}

}  // namespace k58::detail
