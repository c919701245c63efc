#pragma once
// Floats to half-precision samples and back many at a time, for the half-float TIFF and the
// merges' kept frames (half_lanes_avx2.cpp, half_lanes_avx512.cpp), one body for every width
// (half_lanes_impl.h): each lane the one-by-one conversion's half (nearest, ties to even), so
// every width gives the same bits.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

constexpr float kLargestHalf = 65504.0f;  // the largest finite half

// v as a half can hold it: clamped to the largest finite half either side, 0 where it is not
// a number or is infinite.
inline float inHalfRange(float v) { return std::isfinite(v) ? std::clamp(v, -kLargestHalf, kLargestHalf) : 0.0f; }

// Halves are passed as their bits and touched only by the vector instructions, so an array of
// any 16-bit half type may be given. Each kernel does the first of `count` (floats or pixels),
// a whole number of vectors, and returns how many; the caller does the rest.
struct HalfLanes {
    int lanes = 0;  // floats a vector; 0: no kernel runs here
    // inHalfRange(src[i]) as halves.
    std::size_t (*toHalves)(const float* src, std::uint16_t* dst, std::size_t count) = nullptr;
    // The halves' values, exactly.
    std::size_t (*fromHalves)(const std::uint16_t* src, float* dst, std::size_t count) = nullptr;
    // RGBA pixels with their colour premultiplied to the halves of their red, green and blue,
    // three a pixel, divided by alpha where it is between 0 and 1 and then put in range.
    std::size_t (*rgbHalves)(const float* src, std::uint16_t* dst, std::size_t pixels) = nullptr;
};

HalfLanes halfLanes8();   // AVX2 and F16C only
HalfLanes halfLanes16();  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); lanes 0: neither.
inline HalfLanes halfLanes() {
    if (cpu::runs(cpu::Isa::avx512f)) return halfLanes16();
    if (cpu::runs(cpu::Isa::avx2) && cpu::runs(cpu::Isa::avxF16c)) return halfLanes8();
    return {};
}

}  // namespace k58::detail
