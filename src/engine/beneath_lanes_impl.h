#pragma once
// The gains beneath the raw base contrast over the lanes of `L` (beneath_lanes_avx2.cpp,
// _avx512.cpp). Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files.
#include <cstddef>
#include <cstdint>

#include "engine/beneath_lanes.h"
#include "engine/roll_off.h"

namespace k58::detail::beneath_lanes {

// fastmath::exp lane by lane, its operations in its order (roll_off.h's expLanes).
template <class L>
[[gnu::always_inline]] inline typename L::F expOf(typename L::F x) {
    using F = typename L::F;
    F z = L::mul(x, L::set1(1.44269504f));
    // z < −126 ? −126 : z and 128 < z ? 128 : z, NaN kept, as the instructions' max and min have it.
    z = L::max(L::set1(-126.0f), z);
    z = L::min(L::set1(128.0f), z);
    const auto half = L::orci(L::andci(L::bitsOf(z), int(0x80000000u)), 0x3F000000);  // ±0.5 by z's sign
    F y = L::add(z, L::fromBits(half));
    y = L::min(y, L::set1(128.0f));  // y < 128 ? y : 128: NaN gives 128
    const auto whole = L::truncInt(y);
    const F f = L::mul(L::sub(z, L::tofloat(whole)), L::set1(0.693147181f));
    F p = L::mul(f, L::set1(0.00138888889f));
    p = L::mul(f, L::add(L::set1(0.00833333333f), p));
    p = L::mul(f, L::add(L::set1(0.0416666667f), p));
    p = L::mul(f, L::add(L::set1(0.166666667f), p));
    p = L::mul(f, L::add(L::set1(0.5f), p));
    p = L::mul(f, L::add(L::set1(1.0f), p));
    p = L::add(L::set1(1.0f), p);
    return L::mul(p, L::fromBits(L::shli(L::addi(whole, L::set1i(127)), 23)));
}

// Each value rolled off (roll_off.h's rolled); a vector none of whose values lies above the
// knee (a NaN does not lie at or below it) is given +0, which is what the roll gives there.
template <class L>
[[gnu::always_inline]] inline typename L::F rollOff(typename L::F v) {
    using F = typename L::F;
    const F knee = L::set1(roll_off::kKnee), zero = L::set1(0.0f);
    if (L::bits(L::le(v, knee)) == L::full) return L::add(v, zero);
    const F d = L::sub(v, knee);
    const F o = L::max(zero, d), low = L::min(knee, v);  // d < 0 ? 0 : d and knee < v ? knee : v
    const F e = expOf<L>(L::div(L::negated(o), L::set1(0.15f)));
    return L::add(low, L::mul(L::set1(0.15f), L::sub(L::set1(1.0f), e)));
}

// beneathOf on each lane, over a curve of `steps` steps.
template <class L, int steps>
[[gnu::always_inline]] inline typename L::F curve(typename L::F v, const float* table, typename L::F gain) {
    using F = typename L::F;
    const auto inside = L::mand(L::gt(v, L::set1(0.0f)), L::lt(v, L::set1(1.0f)));
    const F at = L::mul(L::sqrt(L::keep(inside, v)), L::set1(float(steps)));
    // No step past the last to hold back: a value below 1 has a square root below 1 (rounded
    // correctly, the largest is 1 − 2⁻²⁴), and a power of two of steps keeps the product below
    // it exactly. One register less: held, the last step spilled.
    static_assert((steps & (steps - 1)) == 0);
    const auto i = L::truncInt(at);
    // Each lane's sample and the next in one 64-bit read.
    F value, next;
    L::manyPairs(table, i, value, next);
    const F f = L::sub(at, L::tofloat(i));
    return L::select(inside, L::add(value, L::mul(f, L::sub(next, value))), L::mul(v, gain));
}

template <class L, int steps, bool roll>
std::size_t run(const float* in, float* px, std::size_t n, const BeneathCurve* rgb) {
    using F = typename L::F;
    constexpr std::size_t k = L::lanes;
    const F one = L::set1(1.0f), zero = L::set1(0.0f);
    // Held in registers: the pixels' stores could otherwise be their floats.
    const float *er = rgb[0].samples, *eg = rgb[1].samples, *eb = rgb[2].samples;
    const F gr = L::set1(rgb[0].gain), gg = L::set1(rgb[1].gain), gb = L::set1(rgb[2].gain);
    std::size_t i = 0;
    for (; i + k <= n; i += k, in += 4 * k, px += 4 * k) {
        F r, g, b, a;
        L::load4AnyOrder(in, r, g, b, a);
        F vr, vg, vb;
        if (L::bits(L::eq(a, one)) == L::full) {
            vr = curve<L, steps>(r, er, gr);
            vg = curve<L, steps>(g, eg, gg);
            vb = curve<L, steps>(b, eb, gb);
        } else {
            // The curve works on colours, not on premultiplied ones.
            const auto covered = L::gt(a, zero);
            vr = L::select(covered, L::mul(curve<L, steps>(L::div(r, a), er, gr), a), r);
            vg = L::select(covered, L::mul(curve<L, steps>(L::div(g, a), eg, gg), a), g);
            vb = L::select(covered, L::mul(curve<L, steps>(L::div(b, a), eb, gb), a), b);
        }
        if constexpr (roll) vr = rollOff<L>(vr), vg = rollOff<L>(vg), vb = rollOff<L>(vb);
        L::store4AnyOrder(px, vr, vg, vb, a);
    }
    return i;
}

template <class L, int steps>
constexpr BeneathLanes table() {
    return {run<L, steps, false>, run<L, steps, true>};
}

}  // namespace k58::detail::beneath_lanes
