#pragma once
// Tone's luminance of a row of pixels a vector at a time, in files of their own
// (luma_row_lanes_avx2.cpp, luma_row_lanes_avx512.cpp), one body for every width
// (luma_row_lanes_impl.h): each lane the one-by-one form's products and sums, in its order.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// The lumas of the first pixels of `n` (RGBA floats) into y, a whole number of vectors; returns
// how many, the caller does the rest.
using LumaRowLanes = std::size_t (*)(const float* rgba, float* y, std::size_t n);
std::size_t lumaRow8(const float* rgba, float* y, std::size_t n);   // AVX2 only
std::size_t lumaRow16(const float* rgba, float* y, std::size_t n);  // AVX-512 only

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline LumaRowLanes lumaRowLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? lumaRow16 : cpu::runs(cpu::Isa::avx2) ? lumaRow8 : nullptr;
}

}  // namespace k58::detail
