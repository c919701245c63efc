/*
 * Packs brightness stops into 16-bit anchor values and turns them back into stops for new gains.
 * quantisedStops fills an anchor; later shiftedStops or movedStops decodes it, applies the change
 * of gains and writes two planes, the new stops and the reach of each. The even shift serves gains
 * that only multiply, the table those applied beneath the curve. Each value is worked out from its
 * own index alone, so a caller can split a plane into parts and run them in parallel.
 */
#pragma once
// The loops of tone's kept maps, built at each vector width (platform/vector_clones.h).
#include <cstddef>
#include <cstdint>

#include "engine/tone_internal.h"
#include "platform/vector_clones.h"

namespace k58::tone_map_cache_loops {

// Anchors' stops in steps of 1/2048 stop over −16…+16: within 2.5·10⁻⁴ stop, a change of a
// lift's gain below 2·10⁻⁵.
constexpr float kAnchorLow = -16, kAnchorStep = 32.0f / 65535;

[[gnu::always_inline]] inline void quantisedStopsLoop(const float* __restrict stops, std::uint16_t* __restrict q,
                                                      std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // The half makes the cast below round to nearest: 1 stop gives 34815.97, is kept as 34815
        // and reads back as about 0.99977.
        float v = (stops[i] - kAnchorLow) * (1 / kAnchorStep) + 0.5f;
        v = v >= 0.0f ? v : 0.0f;  // NaN, too
        // Both clamps must come before the cast, as converting a float outside the 16-bit range is
        // undefined.
        v = 65535.0f < v ? 65535.0f : v;
        q[i] = std::uint16_t(v);
    }
}

// The new stops and their reach of n anchor values at `moveBy`'s even shift.
[[gnu::always_inline]] inline void shiftedStopsLoop(const std::uint16_t* __restrict q, float delta, float floor,
                                                    float* __restrict stops, float* __restrict reach,
                                                    std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float e = (kAnchorLow + float(q[i]) * kAnchorStep) + delta;
        // Darkening gains would otherwise take black below the floor, the stops of a black map
        // value.
        e = e < floor ? floor : e;
        stops[i] = e;
        reach[i] = reachOf(e);
    }
}

// The same by the table, the last entry's shift beyond it.
[[gnu::always_inline]] inline void movedStopsLoop(const std::uint16_t* __restrict q, const float* __restrict moved,
                                                  int last, float from, float invStep, float top, float delta,
                                                  float floor, float* __restrict stops, float* __restrict reach,
                                                  std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const float a = kAnchorLow + float(q[i]) * kAnchorStep;
        float t = (a - from) * invStep;
        t = t < 0.0f ? 0.0f : t;
        t = float(last) < t ? float(last) : t;
        int j = int(t);
        // Keeps j + 1 inside the table: with last 1024, t = 1024 gives j = 1023 and f = 1, which
        // lands on moved[1024]. The table needs at least two entries.
        j = j > last - 1 ? last - 1 : j;
        const float f = t - float(j);
        float e = moved[j] + f * (moved[j + 1] - moved[j]);
        // Tested on the anchor's own stops, the scale `top` is on. As t was clamped, the table
        // alone would flatten every brighter value to its last entry.
        e = a > top ? a + delta : e;
        e = e < floor ? floor : e;
        stops[i] = e;
        reach[i] = reachOf(e);
    }
}

#define K58_TONE_MAP_CACHE_LOOPS(X)                                                                        \
    X(void, quantisedStops, (const float* __restrict stops, std::uint16_t* __restrict q, std::size_t n), (stops, q, n), \
      quantisedStopsLoop)                                                                                  \
    X(void, shiftedStops,                                                                                  \
      (const std::uint16_t* __restrict q, float delta, float floor, float* __restrict stops, float* __restrict reach, \
       std::size_t n),                                                                                     \
      (q, delta, floor, stops, reach, n), shiftedStopsLoop)                                                \
    X(void, movedStops,                                                                                    \
      (const std::uint16_t* __restrict q, const float* __restrict moved, int last, float from, float invStep, float top, \
       float delta, float floor, float* __restrict stops, float* __restrict reach, std::size_t n),        \
      (q, moved, last, from, invStep, top, delta, floor, stops, reach, n), movedStopsLoop)
K58_VECTOR_LOOPS_DECLARED(K58_TONE_MAP_CACHE_LOOPS)

}  // namespace k58::tone_map_cache_loops
