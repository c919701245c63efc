#pragma once
// The upsampler's pass along a row many pixels at a time (along_row_lanes_avx2.cpp), one body
// for any width (along_row_lanes_impl.h): each lane the one-by-one form's difference, product
// and sum, so every width gives the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// Values `between` must hold past the last column a stretch reads: the eight lanes of a vector
// read seven beyond their first column and pick only their own.
constexpr std::size_t kAlongRowSpare = 8;

// Full pixel k of a stretch between the values `between` holds at its reduced column (less
// c0) and the one `right` of it, by its weight.
inline void alongRowOneByOne(const float* between, const int* column, const float* weight, int c0, int right,
                             std::size_t from, std::size_t m, float* out) {
    for (std::size_t k = from; k < m; ++k) {
        const int i = column[k] - c0;
        out[k] = between[i] + (between[i + right] - between[i]) * weight[k];
    }
}

// The first pixels of m in whole vectors, where the columns grow by at most one a pixel (so a
// vector's lie within as many of its first one's); returns how many, the caller does the rest.
using AlongRowLanes = std::size_t (*)(const float* between, const int* column, const float* weight, int c0, int right,
                                      std::size_t m, float* out);
std::size_t alongRow8(const float* between, const int* column, const float* weight, int c0, int right, std::size_t m,
                      float* out);  // AVX2 only

// The kernel where AVX2 runs (cpu_dispatch.h); null: not. Eight lanes at AVX-512 too: sixteen
// took about 5 % more of the presence stage's time on Zen 5 (its stretches are short, and
// each vector's loads span more cache lines).
inline AlongRowLanes alongRowLanes() {
    return cpu::runs(cpu::Isa::avx2) ? alongRow8 : nullptr;
}

}  // namespace k58::detail
