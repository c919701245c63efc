#pragma once
// The gains beneath the raw base contrast many pixels at a time (beneath_lanes_avx2.cpp,
// beneath_lanes_avx512.cpp), one body for any width (beneath_lanes_impl.h): each lane does the
// operations of the one-by-one form below in their order, so every width gives the same pixels.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// One channel's curve: its samples over the square root, steps + 1 of them (a step's rise is
// its two ends' difference, worked out as it is read: half the table a read of two neighbours
// takes, and a table of 4 KB rather than 8 beside the others' in the core's first cache), and
// the gain outside the curve.
struct BeneathCurve {
    const float* samples;
    float gain;
};

// A value through a channel's curve: values at or below 0 and at or above 1 (and NaN) only
// take the gain.
inline float beneathOf(const BeneathCurve& c, int steps, float v) {
    if (!(v > 0) || v >= 1) return v * c.gain;
    const float at = std::sqrt(v) * float(steps);
    const int i = std::min(int(at), steps - 1);
    const float f = at - float(i);
    const float lo = c.samples[i], hi = c.samples[i + 1];
    return lo + f * (hi - lo);
}

// Pixels from `in` to `px` (the same buffer or apart) through red's, green's and blue's curves
// of beneathSteps steps (white_balance.h), a whole number of vectors; returns how many, the
// caller does the rest. A pixel whose alpha is not 1 has its colours taken out of it and put
// back (a pixel whose alpha is not above 0 is left as it is); `rolled`: each colour then
// rolled off (roll_off.h).
struct BeneathLanes {
    std::size_t (*plain)(const float* in, float* px, std::size_t n, const BeneathCurve* rgb);
    std::size_t (*rolled)(const float* in, float* px, std::size_t n, const BeneathCurve* rgb);
};
const BeneathLanes& beneathLanes8();   // AVX2 only
const BeneathLanes& beneathLanes16();  // AVX-512 F and VL only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const BeneathLanes* beneathLanes() {
    return cpu::runs(cpu::Isa::avx512fVl) ? &beneathLanes16() : cpu::runs(cpu::Isa::avx2) ? &beneathLanes8() : nullptr;
}

}  // namespace k58::detail
