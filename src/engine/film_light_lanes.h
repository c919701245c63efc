#pragma once
// The film light effects' kernels many pixels at a time (film_light_lanes_avx2.cpp,
// film_light_lanes_avx512.cpp), one body for every width (film_light_lanes_impl.h): each lane
// does the operations of the four-pixel loop that finishes the work, in their order, so every
// width gives the same pixels. Each returns how many pixels (or floats) it did, a whole
// number of vectors; the caller does the rest.
#include <cstddef>

namespace k58::detail {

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
};
const FilmLightLanes& filmLightLanes8();   // AVX2 only
const FilmLightLanes& filmLightLanes16();  // AVX-512 only

}  // namespace k58::detail
