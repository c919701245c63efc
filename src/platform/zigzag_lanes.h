#pragma once
// A block's 64 sixteen-bit coefficients put in an order (the JPEG encoder's zigzag) and which
// of them are not zero, many words at a time (zigzag_lanes_avx2.cpp, zigzag_lanes_avx512.cpp),
// one body for every width (zigzag_lanes_impl.h).
#include <cstdint>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// out[k] = words[order[k]] for k 0 … 63 (order's entries 0 … 63); bit k of the result is set
// where out[k] is not zero. words and out do not overlap.
using WordsInOrder = std::uint64_t (*)(const std::int16_t* words, const std::uint16_t* order, std::int16_t* out);
std::uint64_t wordsInOrder16(const std::int16_t* words, const std::uint16_t* order, std::int16_t* out);  // AVX2 only
std::uint64_t wordsInOrder32(const std::int16_t* words, const std::uint16_t* order, std::int16_t* out);  // AVX-512BW only

// The same a word at a time.
inline std::uint64_t wordsInOrderOneByOne(const std::int16_t* words, const std::uint16_t* order, std::int16_t* out) {
    std::uint64_t nonzero = 0;
    for (int k = 0; k < 64; ++k) {
        out[k] = words[order[k]];
        nonzero |= std::uint64_t(out[k] != 0) << k;
    }
    return nonzero;
}

// The kernel of the widest width that runs (cpu_dispatch.h), else the one a word at a time.
inline WordsInOrder wordsInOrderLanes() {
    return cpu::runs(cpu::Isa::avx512fBw) ? wordsInOrder32
           : cpu::runs(cpu::Isa::avx2)    ? wordsInOrder16
                                          : wordsInOrderOneByOne;
}

}  // namespace k58::detail
