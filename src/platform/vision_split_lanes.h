#pragma once
// Two steps of the networks' own filters over a row many floats at a time
// (vision_split_lanes_avx2.cpp, vision_split_lanes_avx512.cpp), one body for every width
// (vision_split_lanes_impl.h): whether a row is one value, and a row's columns parted by parity.
// Both move or compare bits, so every width gives the same ones.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

struct VisionSplitLanes {
    // Where a one-by-one check of `count` values against values[0], to the bit, takes over:
    // after the last whole vector that holds values[0] alone, or at the first that does not.
    int (*sameUpTo)(const float* values, int count);
    // The columns of a row from px (an even one) on to `even` and `odd` at their column / 2,
    // two vectors at a time; where the one-by-one loop takes over.
    int (*split)(const float* row, int px, int to, float* even, float* odd);
};
const VisionSplitLanes& visionSplitLanes8();   // AVX2 only
const VisionSplitLanes& visionSplitLanes16();  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const VisionSplitLanes* visionSplitLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? &visionSplitLanes16() : cpu::runs(cpu::Isa::avx2) ? &visionSplitLanes8() : nullptr;
}

}  // namespace k58::detail
