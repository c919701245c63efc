#pragma once
// The presence stage's kernels written out for a vector width, in files of their own
// (presence_lanes_avx2.cpp, presence_lanes_avx512.cpp), one body for every width
// (presence_lanes_impl.h): the intrinsics' headers in presence.cpp would keep GCC from
// vectorising its other loops.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// The lumas of n pixels (RGBA floats) into y, each of max(r, 0), max(g, 0), max(b, 0) with the
// luma weights, summed red, green, blue; y[n] to y[256] filled with 0.5.
using LumasOf = void (*)(const float* rgba, std::size_t n, float* y);
void lumasOf8(const float* rgba, std::size_t n, float* y);   // AVX2 only
void lumasOf16(const float* rgba, std::size_t n, float* y);  // AVX-512 only

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline LumasOf lumasOfLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? lumasOf16 : cpu::runs(cpu::Isa::avx2) ? lumasOf8 : nullptr;
}

// Red, green and blue of n pixels (RGBA floats) times their gains, alpha kept: the products a
// pixel-by-pixel loop makes. scaleColoursOf runs the widest width, or that loop.
using ScaleColours = void (*)(float* rgba, const float* gain, std::size_t n);
void scaleColours8(float* rgba, const float* gain, std::size_t n);   // AVX2 only
void scaleColours16(float* rgba, const float* gain, std::size_t n);  // AVX-512 only
void scaleColoursPlain(float* rgba, const float* gain, std::size_t n);

inline ScaleColours scaleColoursLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? scaleColours16 : cpu::runs(cpu::Isa::avx2) ? scaleColours8 : nullptr;
}
inline void scaleColoursOf(float* rgba, const float* gain, std::size_t n) {
    if (const ScaleColours lanes = scaleColoursLanes()) lanes(rgba, gain, n);
    else scaleColoursPlain(rgba, gain, n);
}

// Lumas whose band weight's peak is held at 1 in either form of the power: 4·v·(1 − v)·1.15 ≥ 1
// for v = y^0.4545 within 0.3195…0.6805, y within 0.0812…0.4289; at these bounds the product
// is still 1.01, far beyond the power's error. A run of such lumas skips the power.
constexpr float kFlatLow = 0.085f, kFlatHigh = 0.42f;

// Lumas from which the weight's power 0.4545 · log₂ y lies within −0.4415…0 (y clamped to 1
// above), within the near-zero exponential's bounds with the quick logarithm's error to spare.
constexpr float kBrightLow = 0.51f;

}  // namespace k58::detail
