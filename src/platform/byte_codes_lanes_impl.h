#pragma once
// Display values to 0–255 codes over the lanes of `L` (byte_codes_lanes_avx2.cpp, _avx512.cpp).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstddef>
#include <cstdint>

#include "platform/byte_codes_lanes.h"

namespace k58::detail::byte_codes_lanes {

template <class L>
std::size_t byteCodes(const float* src, std::uint8_t* dst, std::size_t count) {
    using F = typename L::F;
    using D = typename L::D;
    constexpr std::size_t k = L::lanes;
    const F scale = L::set1(255.0f), one = L::set1(1.0f), zero = L::set1(0.0f);
    const D half = L::dset1(0.5);
    const F white = L::fromBits(L::set1i(255)), black = L::fromBits(L::set1i(0));
    std::size_t i = 0;
    for (; i + k <= count; i += k) {
        const F v = L::load(src + i);
        D lo, hi;
        L::widen(L::mul(v, scale), lo, hi);
        const F cut = L::fromBits(L::joinInts(L::toint(L::dadd(lo, half)), L::toint(L::dadd(hi, half))));
        // 255 at and over white, then 0 at and under black and for NaN (the ints' bits moved as they are).
        const F codes = L::select(L::ngt(v, zero), black, L::select(L::ge(v, one), white, cut));
        L::storeBytes(dst + i, L::bitsOf(codes));
    }
    return i;
}

}  // namespace k58::detail::byte_codes_lanes
