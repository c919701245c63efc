#pragma once
// The upsampler's pass along a row over the lanes of `L` (along_row_lanes_avx2.cpp). Compiled
// for wider vectors than the rest of the program, so it uses no inline function shared with
// other files.
#include <cstddef>

#include "platform/along_row_lanes.h"

namespace k58::detail::along_row_lanes {

template <class L>
std::size_t alongRow(const float* between, const int* column, const float* weight, int c0, int right, std::size_t m,
                     float* out) {
    using F = typename L::F;
    constexpr std::size_t k = L::lanes;
    std::size_t i = 0;
    for (; i + k <= m; i += k) {
        // Each lane picks its pair from the values read from its vector's first column.
        const int first = column[i];
        const auto pick = L::subi(L::loadi(column + i), L::set1i(first));
        const float* at = between + (first - c0);
        const F a = L::permute(L::load(at), pick), b = L::permute(L::load(at + right), pick);
        L::store(out + i, L::add(a, L::mul(L::sub(b, a), L::load(weight + i))));
    }
    return i;
}

}  // namespace k58::detail::along_row_lanes
