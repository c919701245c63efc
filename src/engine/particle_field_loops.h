#pragma once
// The particle field's loops, built at each vector width (platform/vector_clones.h).
#include <algorithm>
#include <cstddef>
#include "engine/particle_cells.h"

#include "platform/vector_clones.h"

namespace k58::particle_field_loops {

// A tile's field values over its tones: (count / 6 − tone) · scale · gain + 0.5.
[[gnu::always_inline]] inline void fieldValuesLoop(const float* count, float* tone, float scale, float gain, int n) {
    for (int e = 0; e < n; ++e) tone[e] = (count[e] / particles::kSamples - tone[e]) * scale * gain + 0.5f;
}

// Entries [from, to) of `planes` planes `apart` floats apart set to v: a tile's padding (in
// vector lanes, where std::fill went a float at a time).
[[gnu::always_inline]] inline void fillPlanesLoop(float* first, int planes, std::size_t apart, std::size_t from,
                                                  std::size_t to, float v) {
    for (int p = 0; p < planes; ++p) {
        float* const at = first + std::size_t(p) * apart;
        for (std::size_t e = from; e < to; ++e) at[e] = v;
    }
}

// to[q] = from[2q] for q < n: one row's values out of a tile's pair of rows.
[[gnu::always_inline]] inline void everyOtherLoop(const float* __restrict from, int n, float* __restrict to) {
    for (int q = 0; q < n; ++q) to[q] = from[2 * q];
}

// The reduction across of a run of fine rows held pixel by pixel, the rows side by side
// (entry (X · channels + c) · kTileRows + row): each output pixel's Lanczos sum of each row in
// its own lane, in the order of its taps, as a row summed alone gives it. Rows [0, rows) go to
// `out`, row l at l · rowPitch, pixel x at x · outStride (channel c after it, and alpha 1 where
// the stride is 4).
[[gnu::always_inline]] inline void acrossRowsLoop(const float* __restrict fineT, int channels, int rw,
                                                  const int* first, const int* count, const std::size_t* at,
                                                  const float* weights, int W, int rows, float* __restrict out,
                                                  std::size_t rowPitch, int outStride) {
    constexpr int lanes = particles::kTileRows;
    for (int x = 0; x < W; ++x) {
        const float* w = weights + at[x];
        const int f0 = first[x], n = count[x];
        for (int c = 0; c < channels; ++c) {
            float acc[lanes] = {};
            for (int q = 0; q < n; ++q) {
                const float* f = fineT + (std::size_t(std::clamp(f0 + q, 0, rw - 1)) * std::size_t(channels) + std::size_t(c)) * lanes;
                const float wq = w[q];
                for (int l = 0; l < lanes; ++l) acc[l] += wq * f[l];
            }
            float* o = out + std::size_t(x) * std::size_t(outStride) + std::size_t(c);
            for (int l = 0; l < rows; ++l) o[std::size_t(l) * rowPitch] = acc[l];
        }
        if (outStride == 4)
            for (int l = 0; l < rows; ++l) out[std::size_t(l) * rowPitch + std::size_t(x) * 4 + 3] = 1;
    }
}

// out[q] = mix(a[q], b[q], t) for q < n: a fine row's tones between two picture rows already
// read across.
[[gnu::always_inline]] inline void mixRowsLoop(const float* __restrict a, const float* __restrict b, float t,
                                               float* __restrict out, int n) {
    for (int q = 0; q < n; ++q) out[q] = a[q] + (b[q] - a[q]) * t;  // mix(a[q], b[q], t)
}

// acc[x] += w · row[x] for x < n: one tap of the reduction down of a mono field.
[[gnu::always_inline]] inline void addWeightedLoop(float* __restrict acc, const float* __restrict row, float w, int n) {
    for (int x = 0; x < n; ++x) acc[x] += w * row[x];
}

#define K58_PARTICLE_FIELD_LOOPS(X) \
    X(void, fieldValues, (const float* count, float* tone, float scale, float gain, int n), \
      (count, tone, scale, gain, n), fieldValuesLoop) \
    X(void, fillPlanes, (float* first, int planes, std::size_t apart, std::size_t from, std::size_t to, float v), \
      (first, planes, apart, from, to, v), fillPlanesLoop) \
    X(void, everyOther, (const float* __restrict from, int n, float* __restrict to), (from, n, to), \
      everyOtherLoop) \
    X(void, acrossRows, (const float* __restrict fineT, int channels, int rw, const int* first, const int* count, \
      const std::size_t* at, const float* weights, int W, int rows, float* __restrict out, std::size_t rowPitch, \
      int outStride), (fineT, channels, rw, first, count, at, weights, W, rows, out, rowPitch, outStride), \
      acrossRowsLoop) \
    X(void, mixRows, (const float* __restrict a, const float* __restrict b, float t, float* __restrict out, \
      int n), (a, b, t, out, n), mixRowsLoop) \
    X(void, addWeighted, (float* __restrict acc, const float* __restrict row, float w, int n), (acc, row, w, n), \
      addWeightedLoop)
K58_VECTOR_LOOPS_DECLARED(K58_PARTICLE_FIELD_LOOPS)

}  // namespace k58::particle_field_loops
