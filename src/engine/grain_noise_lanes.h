#pragma once
// The grain noise's weighted sums many floats at a time (grain_noise_lanes_avx2.cpp,
// grain_noise_lanes_avx512.cpp), one body for every width (grain_noise_lanes_impl.h): each
// lane the products and sums of the one-by-one loops in grain_noise.cpp, in the order of the
// taps (no fused multiply-adds), so every width gives the same bits. Each returns how many
// positions or floats it did, a whole number of vectors; the caller does the rest.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

struct GrainNoiseLanes {
    // out[x] = Σ_q w[q · n + x] · grid[v[q · n + x]] for x < n / 16 · 16, where every sixteen positions
    // from a multiple of 16 read only the sixteen grid values from their first position's
    // first (v[x]), and the grid holds sixteen readable values from every position's first:
    // a lane pick of those values instead of a gather a tap.
    int (*windowedTaps)(const float* grid, const float* w, const int* v, int taps, float* out, int n);
    // Two rows' sums at once, each grid row loaded once for both: row a weighs the first na
    // grid rows from `rows` (`pitch` floats apart) by wa, row b the nb from the d-th (d ≥ 0)
    // by wb; oa[i] = Σ_q wa[q] · rows[q · pitch + i] for i < n. (One row alone:
    // platform/row_sum_lanes.h.)
    std::size_t (*weightedRowPair)(const float* rows, std::size_t pitch, const float* wa, int na, const float* wb,
                                   int d, int nb, float* oa, float* ob, std::size_t n);
};
const GrainNoiseLanes& grainNoiseLanes8();   // AVX2 only
const GrainNoiseLanes& grainNoiseLanes16();  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const GrainNoiseLanes* grainNoiseLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? &grainNoiseLanes16() : cpu::runs(cpu::Isa::avx2) ? &grainNoiseLanes8() : nullptr;
}

}  // namespace k58::detail
