#pragma once
// The mask layers' mix over the lanes of `L` (mask_mix_lanes_avx2.cpp, _avx512.cpp), built
// without contracted multiply-adds, so each product and sum rounds as the pixel-by-pixel loop's.
// Compiled for wider vectors than the rest of the program, so it uses no inline function of
// external linkage shared with other files.
#include <cstddef>

#include "engine/mask_mix_lanes.h"

namespace k58::detail::mask_mix_lanes {

// Pixels from `from` on, a channel at a time: the tail of every width and the whole where no
// lanes run. Of internal linkage, so no copy built for a wider target stands in for another
// file's.
static inline void mixFrom(float* q, const float* p, const float* m, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i) {
        const float t = m[i];
        if (!(t > 0.0f)) continue;
        for (std::size_t c = 4 * i; c < 4 * i + 4; ++c) q[c] = q[c] + (p[c] - q[c]) * t;
    }
}

// A vector of weights, one a pixel, spread over each pixel's four lanes by a permute: no
// transpose of the pixels.
template <class L>
void mixRun(float* q, const float* p, const float* m, std::size_t n) {
    using F = typename L::F;
    constexpr int kPerVector = L::lanes / 4;  // pixels a vector
    const F zero = L::set1(0.0f);
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const F weights = L::load(m + i);
        if (L::bits(L::gt(weights, zero)) == 0) continue;  // none of these pixels moves
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k) {
            float* at = q + 4 * i + 4 * kPerVector * k;
            const F t = L::spread(weights, k), a = L::load(at), b = L::load(p + 4 * i + 4 * kPerVector * k);
            L::store(at, L::select(L::gt(t, zero), L::add(a, L::mul(L::sub(b, a), t)), a));
        }
    }
    mixFrom(q, p, m, i, n);
}

}  // namespace k58::detail::mask_mix_lanes
