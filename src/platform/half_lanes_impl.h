#pragma once
// Floats to half-precision samples and back over the lanes of `L` (half_lanes_avx2.cpp,
// _avx512.cpp). Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files.
#include <cstddef>
#include <cstdint>

#include "platform/half_lanes.h"

namespace k58::detail::half_lanes {

// inHalfRange over the lanes: a value whose magnitude is not below infinity (NaN too) is 0.
template <class L>
typename L::F inRange(typename L::F v) {
    const typename L::F largest = L::set1(kLargestHalf), lowest = L::set1(-kLargestHalf);
    const typename L::F magnitude = L::fromBits(L::andci(L::bitsOf(v), 0x7FFFFFFF));
    const typename L::F infinity = L::fromBits(L::set1i(0x7F800000));
    return L::keep(L::lt(magnitude, infinity), L::min(L::max(v, lowest), largest));
}

template <class L>
std::size_t toHalves(const float* src, std::uint16_t* dst, std::size_t count) {
    constexpr std::size_t k = L::lanes;
    std::size_t i = 0;
    for (; i + k <= count; i += k) L::storeHalves(dst + i, inRange<L>(L::load(src + i)));
    return i;
}

template <class L>
std::size_t fromHalves(const std::uint16_t* src, float* dst, std::size_t count) {
    constexpr std::size_t k = L::lanes;
    std::size_t i = 0;
    for (; i + k <= count; i += k) L::store(dst + i, L::fromHalves(src + i));
    return i;
}

template <class L>
std::size_t rgbHalves(const float* src, std::uint16_t* dst, std::size_t pixels) {
    using F = typename L::F;
    constexpr std::size_t k = L::lanes / 4;  // pixels a vector
    const F zero = L::set1(0.0f), one = L::set1(1.0f);
    std::size_t x = 0;
    for (; x + k <= pixels; x += k) {
        const F v = L::load(src + x * 4);
        const F a = L::template pixelLane<3>(v);
        // Alpha itself is divided too (by itself or 1) and left out of the stores.
        const F by = L::select(L::mand(L::gt(a, zero), L::lt(a, one)), a, one);
        L::storeRgbHalves(dst + x * 3, inRange<L>(L::div(v, by)));
    }
    return x;
}

template <class L>
HalfLanes kernels() {
    return {L::lanes, toHalves<L>, fromHalves<L>, rgbHalves<L>};
}

}  // namespace k58::detail::half_lanes
