#pragma once
// RGBA rows filtered across by taps of their own for each output (the retail frames'),
// several outputs a vector (across_taps_lanes_avx2.cpp), one body for the lane types
// (across_taps_lanes_impl.h): each channel's products summed in tap order as the plain loop
// does (no fused multiply-adds), so every width gives the same bits.
#include "platform/cpu_dispatch.h"

namespace k58::detail {

// Output x of `width` reads count[x] RGBA pixels of `row` from pixel first[x], weighed by the
// count[x] floats at weight + offset[x]: out[4x + c] = Σ_k w[k] · row[4 (first[x] + k) + c],
// from zero in the order of k. Outputs go a vector at a time where the pixels a vector holds
// have as many taps, else one alone; returns the first output not done (the caller does the
// rest, fewer than a vector's pixels).
struct AcrossTaps {
    const int* first;
    const int* count;
    const int* offset;
    const float* weight;
};
using AcrossRow = int (*)(const float* row, const AcrossTaps& taps, int width, float* out);
int acrossRow8(const float* row, const AcrossTaps& taps, int width, float* out);  // AVX2 only

// The kernel where AVX2 runs (cpu_dispatch.h), AVX-512 machines too; null: no AVX2. Sixteen
// lanes, four pixels a vector, made the rows across slower here: each tap's four pixels and
// weights cost more to gather into one vector than the products they save.
inline AcrossRow acrossRowLanes() { return cpu::runs(cpu::Isa::avx2) ? acrossRow8 : nullptr; }

}  // namespace k58::detail
