#pragma once
// Tone's row lumas over the lanes of `L` (luma_row_lanes_avx2.cpp, _avx512.cpp), built without
// contracted multiply-adds, so the products and sums round as luma()'s. Compiled for wider
// vectors than the rest of the program, so it uses no inline function shared with other files
// but those included before the target.
#include <cstddef>

#include "engine/luma_row_lanes.h"
#include "platform/pixel_maths.h"

namespace k58::detail::luma_row_lanes {

template <class L>
std::size_t lumaRow(const float* rgba, float* y, std::size_t n) {
    using F = typename L::F;
    const F wr = L::set1(lumaWeightsF[0]), wg = L::set1(lumaWeightsF[1]), wb = L::set1(lumaWeightsF[2]);
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        F r, g, b, a;
        L::load4(rgba + i * 4, r, g, b, a);
        L::store(y + i, L::add(L::add(L::mul(wr, r), L::mul(wg, g)), L::mul(wb, b)));
    }
    return i;
}

}  // namespace k58::detail::luma_row_lanes
