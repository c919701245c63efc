#pragma once
// Tone's roll-off many pixels at a time (tone_roll_lanes_avx2.cpp, tone_roll_lanes_avx512.cpp),
// one body for every width (tone_roll_lanes_impl.h), and the pixel-by-pixel loop where no lanes
// run: each colour roll_off::rolled (a NaN kept as it came, quieted), so the same bits at every
// width.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// Red, green and blue of n RGBA pixels rolled off above the knee (roll_off.h), alpha kept.
// Rolled at or below the knee a value is v + 0, which is all a pixel there is given.
using RollRun = void (*)(float* rgba, std::size_t n);
void rollRun8(float* rgba, std::size_t n);   // AVX2 only
void rollRun16(float* rgba, std::size_t n);  // AVX-512 only
void rollRunPlain(float* rgba, std::size_t n);

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline RollRun rollRunLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? rollRun16 : cpu::runs(cpu::Isa::avx2) ? rollRun8 : nullptr;
}
inline void rollRunOf(float* rgba, std::size_t n) {
    if (const RollRun lanes = rollRunLanes()) lanes(rgba, n);
    else rollRunPlain(rgba, n);
}

}  // namespace k58::detail
