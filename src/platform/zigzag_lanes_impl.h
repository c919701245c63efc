#pragma once
// Words put in an order over the word lanes of `L` (zigzag_lanes_avx2.cpp, _avx512.cpp).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstdint>

#include "platform/zigzag_lanes.h"

namespace k58::detail::zigzag_lanes {

template <class L>
std::uint64_t wordsInOrder(const std::int16_t* __restrict words, const std::uint16_t* order, std::int16_t* __restrict out) {
    std::uint64_t nonzero = 0;
    for (int k = 0; k < 64; k += L::words) {
        const auto v = L::pickWords64(words, order + k);
        L::storeWords(out + k, v);
        nonzero |= L::nonzeroWords(v) << k;
    }
    return nonzero;
}

}  // namespace k58::detail::zigzag_lanes
