#pragma once
// The mask layers' mix many pixels at a time (mask_mix_lanes_avx2.cpp, mask_mix_lanes_avx512.cpp),
// one body for every width (mask_mix_lanes_impl.h), and the pixel-by-pixel loop where no lanes
// run: the same steps in the same order, so the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// q + (p − q)·t over n RGBA pixels, t = m[i] (0…1), every channel; where t is not above 0 (NaN
// too) the pixel stays as it was, whatever p holds (an infinite one would give NaN).
using MixRun = void (*)(float* q, const float* p, const float* m, std::size_t n);
void mixRun8(float* q, const float* p, const float* m, std::size_t n);   // AVX2 only
void mixRun16(float* q, const float* p, const float* m, std::size_t n);  // AVX-512 only
void mixRunPlain(float* q, const float* p, const float* m, std::size_t n);

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline MixRun mixRunLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? mixRun16 : cpu::runs(cpu::Isa::avx2) ? mixRun8 : nullptr;
}
inline void mixRunOf(float* q, const float* p, const float* m, std::size_t n) {
    if (const MixRun lanes = mixRunLanes()) lanes(q, p, m, n);
    else mixRunPlain(q, p, m, n);
}

}  // namespace k58::detail
