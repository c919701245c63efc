#pragma once
// The area mean's four-channel rows many floats at a time (area_mean_lanes_avx2.cpp,
// area_mean_lanes_avx512.cpp), one body for every width (area_mean_lanes_impl.h): each lane a
// product and then a sum, in the taps' order (no fused multiply-adds), as the plain loops make
// them, so every width gives the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

struct AreaTap {
    int source;
    float weight;
};

// buf[4x + c] = Σ S[4 · taps[k].source + c] · taps[k].weight, k from first[x] to first[x + 1],
// from zero in tap order, for every output x < outputs (first holds outputs + 1 entries): the
// outputs of a vector summed side by side over their common taps, then each one's own last
// taps with the others' lanes kept.
using AreaAcross = void (*)(const float* S, const AreaTap* taps, const int* first, int outputs, float* buf);
void areaAcross8(const float* S, const AreaTap* taps, const int* first, int outputs, float* buf);   // AVX2 only
void areaAcross16(const float* S, const AreaTap* taps, const int* first, int outputs, float* buf);  // AVX-512 only

// sum[i] = weight · buf[i] + sum[i] (the product first, then the sum added to it) for the
// first floats of n; returns how many it did, a whole number of vectors; the caller does the rest.
using AreaDown = std::size_t (*)(float* sum, const float* buf, float weight, std::size_t n);
std::size_t areaDown8(float* sum, const float* buf, float weight, std::size_t n);   // AVX2 only
std::size_t areaDown16(float* sum, const float* buf, float weight, std::size_t n);  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline AreaAcross areaAcrossLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? areaAcross16 : cpu::runs(cpu::Isa::avx2) ? areaAcross8 : nullptr;
}
inline AreaDown areaDownLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? areaDown16 : cpu::runs(cpu::Isa::avx2) ? areaDown8 : nullptr;
}

}  // namespace k58::detail
