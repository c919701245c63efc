#pragma once
// The grain noise's loops, built at each vector width (platform/vector_clones.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/vector_clones.h"

namespace k58::grain_noise_loops {

// A uniform value in [0, 1) for each whole position and channel of the endless random plane:
// those of positions x0 … x0 + n − 1 of row y into out[i · step].
[[gnu::always_inline]] inline void randomRowLoop(std::int64_t x0, std::int64_t y, int channel, std::size_t n,
                                                 std::size_t step, float* __restrict out) {
    const std::uint32_t rest = std::uint32_t(y) * 0xd8163841u ^ std::uint32_t(channel) * 0xcb1ab31fu;
    const std::uint32_t x = std::uint32_t(x0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t h = (x + std::uint32_t(i)) * 0x8da6b343u ^ rest;
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        out[i * step] = float(h >> 8) * 0x1.0p-24f;
    }
}

// out[x] = Σ_q w[q][x] · grid[v[q][x]] for x0 ≤ x < n (the planes n apart), summed in the order
// of q from 0: a padding weight of 0 adds +0 and leaves the sum as it was.
[[gnu::always_inline]] inline void weightedTapsLoop(const float* __restrict grid, const float* __restrict w,
                                                    const int* __restrict v, int taps, float* __restrict out, int x0,
                                                    int n) {
    for (int x = x0; x < n; ++x) out[x] = 0.0f;
    for (int q = 0; q < taps; ++q) {
        const float* wq = w + std::size_t(q) * std::size_t(n);
        const int* vq = v + std::size_t(q) * std::size_t(n);
        for (int x = x0; x < n; ++x) out[x] += wq[x] * grid[vq[x]];
    }
}

// out[i] = Σ_q w[q] · rows[q · pitch + i] for i0 ≤ i < n, summed in the order of q from 0 (the
// same sums whichever instructions run them: no fused multiply-adds here).
[[gnu::always_inline]] inline void weightedRowsLoop(const float* rows, std::size_t pitch, const float* w, int taps,
                                                    float* out, std::size_t i0, std::size_t n) {
    constexpr std::size_t kRun = 256;
    float acc[kRun];
    for (; i0 < n; i0 += kRun) {
        const std::size_t m = std::min(kRun, n - i0);
        for (std::size_t i = 0; i < m; ++i) acc[i] = 0.0f;
        for (int q = 0; q < taps; ++q) {
            const float wq = w[q];
            const float* v = rows + std::size_t(q) * pitch + i0;
            for (std::size_t i = 0; i < m; ++i) acc[i] += wq * v[i];
        }
        for (std::size_t i = 0; i < m; ++i) out[i0 + i] = acc[i];
    }
}

#define K58_GRAIN_NOISE_LOOPS(X) \
    X(void, randomRow, (std::int64_t x0, std::int64_t y, int channel, std::size_t n, std::size_t step, \
      float* __restrict out), (x0, y, channel, n, step, out), randomRowLoop) \
    X(void, weightedTaps, (const float* __restrict grid, const float* __restrict w, const int* __restrict v, \
      int taps, float* __restrict out, int x0, int n), (grid, w, v, taps, out, x0, n), weightedTapsLoop) \
    X(void, weightedRows, (const float* rows, std::size_t pitch, const float* w, int taps, float* out, \
      std::size_t i0, std::size_t n), (rows, pitch, w, taps, out, i0, n), weightedRowsLoop)
K58_VECTOR_LOOPS_DECLARED(K58_GRAIN_NOISE_LOOPS)

}  // namespace k58::grain_noise_loops
