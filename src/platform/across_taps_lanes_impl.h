#pragma once
// RGBA rows filtered across over the lanes of `L` (across_taps_lanes_avx2.cpp). Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files.
#include <cstddef>
#include <immintrin.h>

#include "platform/across_taps_lanes.h"

namespace k58::detail::across_taps_lanes {

template <class L>
int acrossRow(const float* row, const AcrossTaps& t, int width, float* out) {
    constexpr int g = L::lanes / 4;  // RGBA pixels a vector
    int x = 0;
    while (x + g <= width) {
        const int n = t.count[x];
        bool same = true;
        for (int j = 1; j < g; ++j) same = same && t.count[x + j] == n;
        if (!same) {
            // Where the photo's edge cuts the taps: this output alone, a pixel's four lanes.
            const float* w = t.weight + t.offset[x];
            const float* p = row + std::size_t(t.first[x]) * 4;
            __m128 acc = _mm_setzero_ps();
            for (int k = 0; k < n; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p + 4 * k)));
            _mm_storeu_ps(out + std::size_t(x) * 4, acc);
            ++x;
            continue;
        }
        const float* w[g];
        const float* p[g];
        for (int j = 0; j < g; ++j) {
            w[j] = t.weight + t.offset[x + j];
            p[j] = row + std::size_t(t.first[x + j]) * 4;
        }
        auto acc = L::set1(0.0f);
        for (int k = 0; k < n; ++k) acc = L::add(acc, L::mul(L::quadSplats(w, std::size_t(k)), L::quads(p, std::size_t(k) * 4)));
        L::store(out + std::size_t(x) * 4, acc);
        x += g;
    }
    return x;
}

}  // namespace k58::detail::across_taps_lanes
