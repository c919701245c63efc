#pragma once
// The soft roll-off of raw and HDR sources above their knee,
// min(v, 0.85) + 0.15·(1 − exp(−max(v − 0.85, 0) / 0.15)), on eight lanes and on one value:
// the same operations in the same order, so the same bits wherever a kernel runs it.
#include "engine/fast_math.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace k58::roll_off {

// GCC vector types. The helpers taking them are always inlined, so no call passes one and the
// warning about their calling convention does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));

constexpr float kKnee = 0.85f;

// fastmath::exp on eight lanes, lane by lane the same operations and so the same bits (NaN
// gives NaN, as there).
[[gnu::always_inline]] inline Lanes8 expLanes(Lanes8 x) {
    const auto splat = [](float v) __attribute__((always_inline)) { return Lanes8{} + v; };
    Lanes8 z = x * 1.44269504f;
    z = z < splat(-126.0f) ? splat(-126.0f) : z;
    z = splat(128.0f) < z ? splat(128.0f) : z;
    const Ints8 half = (std::bit_cast<Ints8>(z) & (Ints8{} + std::numeric_limits<std::int32_t>::min())) |
                       std::bit_cast<Ints8>(splat(0.5f));
    Lanes8 y = z + std::bit_cast<Lanes8>(half);
    y = y < splat(128.0f) ? y : splat(128.0f);  // NaN gives 128
    const Ints8 whole = __builtin_convertvector(y, Ints8);
    const Lanes8 f = (z - __builtin_convertvector(whole, Lanes8)) * 0.693147181f;
    const Lanes8 p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    return p * std::bit_cast<Lanes8>((whole + 127) << 23);
}

// Eight values rolled off.
[[gnu::always_inline]] inline Lanes8 rolled(Lanes8 v) {
    const Lanes8 knee = Lanes8{} + kKnee, zero = Lanes8{};
    const Lanes8 d = v - knee;
    const Lanes8 o = d < zero ? zero : d;
    const Lanes8 low = knee < v ? knee : v;
    return low + 0.15f * (1.0f - expLanes(-o / 0.15f));
}
#pragma GCC diagnostic pop

// One value rolled off.
inline float rolled(float v) {
    const float d = v - kKnee;
    const float o = d < 0.0f ? 0.0f : d;
    const float low = kKnee < v ? kKnee : v;
    return low + 0.15f * (1.0f - fastmath::exp(-o / 0.15f));
}

}  // namespace k58::roll_off
