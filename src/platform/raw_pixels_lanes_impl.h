#pragma once
// The raw decoder's colour scaling and conversion over the lanes of `L`
// (raw_pixels_lanes_avx2.cpp, _avx512.cpp). Compiled for wider vectors than the rest of the
// program, so it uses no inline function shared with other files.
#include <cstddef>
#include <cstdint>

#include "platform/raw_pixels_lanes.h"

namespace k58::detail::raw_pixels_lanes {

template <class L>
typename L::I clippedSamples(typename L::F v) {
    return L::mini(L::maxi(L::truncInt(v), L::set1i(0)), L::set1i(65535));
}

template <class L>
std::size_t scaled(std::uint16_t (*image)[4], std::size_t count, const float scale[4]) {
    constexpr std::size_t k = L::lanes / 4;  // pixels a vector
    const auto m = L::eachPixel(scale);
    std::size_t i = 0;
    for (; i + k <= count; i += k) {
        std::uint16_t* at = image[i];
        L::storeSamples(at, clippedSamples<L>(L::mul(L::tofloat(L::samplesAt(at)), m)));
    }
    return i;
}

template <class L>
std::size_t converted(std::uint16_t (*image)[4], std::size_t count, const float m[3][4], int colours) {
    constexpr std::size_t k = L::lanes / 4;
    typename L::F mj[4];
    for (int j = 0; j < 4; ++j) {
        const float column[4] = {m[0][j], m[1][j], m[2][j], 0.0f};
        mj[j] = L::eachPixel(column);
    }
    std::size_t i = 0;
    for (; i + k <= count; i += k) {
        std::uint16_t* at = image[i];
        const auto w = L::samplesAt(at);
        const auto f = L::tofloat(w);
        auto sum = L::add(L::mul(mj[0], L::template pixelLane<0>(f)), L::mul(mj[1], L::template pixelLane<1>(f)));
        sum = L::add(sum, L::mul(mj[2], L::template pixelLane<2>(f)));
        if (colours == 4) sum = L::add(sum, L::mul(mj[3], L::template pixelLane<3>(f)));
        L::storeSamples(at, L::fourthFrom(clippedSamples<L>(sum), w));
    }
    return i;
}

template <class L>
constexpr RawPixelsLanes table() {
    return {scaled<L>, converted<L>};
}

}  // namespace k58::detail::raw_pixels_lanes
