#pragma once
// The networks' row checks and column split over the lanes of `L` (vision_split_lanes_avx2.cpp,
// _avx512.cpp). Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files.
#include "platform/vision_split_lanes.h"

namespace k58::detail::vision_split_lanes {

template <class L>
int sameUpTo(const float* values, int count) {
    constexpr int k = L::lanes;
    if (count < k) return 0;  // values[0] may not be there
    const auto first = L::bitsOf(L::set1(values[0]));
    const int every = L::bits(L::firstLanes(k));
    int x = 0;
    for (; x + k <= count; x += k)
        if (L::bits(L::eqi(L::bitsOf(L::load(values + x)), first)) != every) return x;
    return x;
}

template <class L>
int split(const float* row, int px, int to, float* even, float* odd) {
    constexpr int k = L::lanes;
    for (; px + 2 * k <= to; px += 2 * k) {
        typename L::F e, o;
        L::evenOdd(L::load(row + px), L::load(row + px + k), e, o);
        L::store(even + (px >> 1), e);
        L::store(odd + (px >> 1), o);
    }
    return px;
}

template <class L>
constexpr VisionSplitLanes table() {
    return {sameUpTo<L>, split<L>};
}

}  // namespace k58::detail::vision_split_lanes
