#pragma once
// Tone's roll-off over the lanes of `L` (tone_roll_lanes_avx2.cpp, _avx512.cpp), built without
// contracted multiply-adds, so each value rounds as roll_off::rolled does. The roll of three
// planes is the colour cube's (colour_cube_lanes_impl.h), whose operations are rolled's in its
// order. Compiled for wider vectors than the rest of the program, so it uses no inline function
// of external linkage shared with other files.
#include <cstddef>

#include "engine/roll_off.h"
#include "engine/tone_roll_lanes.h"
#include "platform/colour_cube_lanes_impl.h"

namespace k58::detail::tone_roll_lanes {

// Pixels from `from` on, a value at a time: the tail of every width and the whole where no
// lanes run. Of internal linkage, so no copy built for a wider target stands in for another
// file's.
static inline void rollFrom(float* rgba, std::size_t from, std::size_t n) {
    for (std::size_t c = 4 * from; c < 4 * n; c += 4)
        for (std::size_t k = c; k < c + 3; ++k) {
            // A NaN is kept (quieted), as the lanes' operations keep it: the roll's last sum
            // meets two NaNs, and which one a sum keeps is the order of its operands.
            const float v = rgba[k];
            rgba[k] = v <= roll_off::kKnee || v != v ? v + 0.0f : roll_off::rolled(v);
        }
}

// A vector of pixels (four vectors of floats) at a time. With no colour above the knee (a NaN
// is not at or below it) the floats are given +0 and alpha −0, which keeps it as it is; else
// the pixels go to planes (in whatever order is cheapest: no lane meets another), their
// colours rolled and alpha kept.
template <class L>
void rollRun(float* rgba, std::size_t n) {
    using F = typename L::F;
    const auto alpha = L::eqi(L::andci(L::iota(), 3), L::set1i(3));
    const F knee = L::set1(roll_off::kKnee), zero = L::fromBits(L::keepi(alpha, L::set1i(int(0x80000000u))));
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        float* at = rgba + 4 * i;
        const F q[4] = {L::load(at), L::load(at + L::lanes), L::load(at + 2 * L::lanes), L::load(at + 3 * L::lanes)};
        const auto below = L::mand(L::mand(L::le(q[0], knee), L::le(q[1], knee)), L::mand(L::le(q[2], knee), L::le(q[3], knee)));
        if (L::bits(L::mor(below, alpha)) == L::full) {
            for (int k = 0; k < 4; ++k) L::store(at + k * L::lanes, L::add(q[k], zero));
            continue;
        }
        F c[4];
        L::load4AnyOrder(at, c[0], c[1], c[2], c[3]);
        const F was[3] = {c[0], c[1], c[2]};
        cube_lanes::rollOffLanes<L>(c);
        // A NaN kept as it came (quieted), whichever NaN the roll's last sum took.
        for (int k = 0; k < 3; ++k) c[k] = L::select(L::eq(was[k], was[k]), c[k], L::add(was[k], knee));
        L::store4AnyOrder(at, c[0], c[1], c[2], c[3]);
    }
    rollFrom(rgba, i, n);
}

}  // namespace k58::detail::tone_roll_lanes
