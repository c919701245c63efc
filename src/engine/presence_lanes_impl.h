#pragma once
// The presence stage's lumas over the lanes of `L` (presence_lanes_avx2.cpp, _avx512.cpp),
// built without contracted multiply-adds, so the products and sums round as the
// pixel-by-pixel loop's. Compiled for wider vectors than the rest of the program, so it uses
// no inline function shared with other files but those included before the target.
#include <algorithm>
#include <cstddef>

#include "engine/presence_lanes.h"
#include "platform/pixel_maths.h"

namespace k58::detail::presence_lanes {

template <class L>
void lumasOf(const float* rgba, std::size_t n, float* y) {
    constexpr std::size_t kChunk = 256;
    using F = typename L::F;
    const F zero = L::set1(0.0f);
    const F wr = L::set1(lumaWeightsF[0]), wg = L::set1(lumaWeightsF[1]), wb = L::set1(lumaWeightsF[2]);
    std::size_t i = 0;
    // max(0, v) keeps a NaN (and −0) as std::max(v, 0) does.
    for (; i + L::lanes <= n; i += L::lanes) {
        F r, g, b, a;
        L::load4(rgba + i * 4, r, g, b, a);
        r = L::max(zero, r), g = L::max(zero, g), b = L::max(zero, b);
        L::store(y + i, L::add(L::add(L::mul(wr, r), L::mul(wg, g)), L::mul(wb, b)));
    }
    for (; i < n; ++i) {
        const float* p = rgba + i * 4;
        y[i] = luma(std::max(p[0], 0.0f), std::max(p[1], 0.0f), std::max(p[2], 0.0f));
    }
    std::fill(y + n, y + kChunk, 0.5f);
}

// The pixels from `from` on times their gains, one at a time: the tail of every width and the
// whole where no lanes run. Of internal linkage, so no copy built for a wider target stands in
// for another file's.
static inline void scaleColoursFrom(float* rgba, const float* gain, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i) {
        float* p = rgba + 4 * i;
        p[0] *= gain[i], p[1] *= gain[i], p[2] *= gain[i];
    }
}

// A vector of gains, one a pixel, spread over each pixel's colours (alpha's lane times 1,
// which keeps it to the bit): a permute and a blend a vector of pixels, no transpose.
template <class L>
void scaleColours(float* rgba, const float* gain, std::size_t n) {
    using F = typename L::F;
    constexpr int kPerVector = L::lanes / 4;  // pixels a vector
    const typename L::I ones = L::bitsOf(L::set1(1.0f));
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const F g = L::load(gain + i);
        float* p = rgba + 4 * i;
        _Pragma("GCC unroll 4") for (int q = 0; q < 4; ++q) {
            const F spread = L::fromBits(L::fourthFrom(L::bitsOf(L::spread(g, q)), ones));
            L::store(p + q * 4 * kPerVector, L::mul(L::load(p + q * 4 * kPerVector), spread));
        }
    }
    scaleColoursFrom(rgba, gain, i, n);
}

}  // namespace k58::detail::presence_lanes
