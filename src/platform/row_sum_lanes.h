#pragma once
// Weighted sums of rows many floats at a time, for the resampler's down pass and the grain
// noise (row_sum_lanes_avx2.cpp, row_sum_lanes_avx512.cpp), one body for every width
// (row_sum_lanes_impl.h): each lane a product and a sum a tap, in the taps' order (no fused
// multiply-adds), as a plain loop over a zeroed row makes it, so every width gives the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// row[i] = Σ_k wt[k] · rows[k][i] from zero in tap order, for the first floats of n: four
// vectors a step kept in registers through all the taps, then a vector a step. Returns how
// many floats it did, a whole number of vectors; the caller does the rest.
using SumRows = std::size_t (*)(const float* const* rows, const float* wt, int taps, std::size_t n, float* row);
std::size_t sumRows8(const float* const* rows, const float* wt, int taps, std::size_t n, float* row);   // AVX2 only
std::size_t sumRows16(const float* const* rows, const float* wt, int taps, std::size_t n, float* row);  // AVX-512 only

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline SumRows sumRowsLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? sumRows16 : cpu::runs(cpu::Isa::avx2) ? sumRows8 : nullptr;
}

}  // namespace k58::detail
