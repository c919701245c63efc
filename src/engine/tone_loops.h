#pragma once
// Tone's loops (the shift of highlights and shadows, the roll-off and the kept maps' stops),
// built at each vector width (platform/vector_clones.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include "engine/fast_math.h"
#include "engine/tone_internal.h"
#include "engine/tone_roll_lanes.h"
#include "platform/lane_shuffle.h"
#include "platform/pixel_maths.h"

#include "platform/vector_clones.h"

namespace k58::tone_loops {

inline float qfTanh(float x) {
    x = std::clamp(x, -8.0f, 8.0f);
    const float e = fastmath::exp(2 * x);
    return (e - 1) / (e + 1);
}

constexpr std::size_t kChunk = 256;  // pixels worked on at once inside a span
constexpr std::size_t kShortChunk = 64;  // those of a span's end short of a chunk

// The shift in stops of one pixel whose local brightness is `b`: shadows lifted, highlights
// recovered towards a shoulder (when `recover`) or boosted; e = log2(b / 0.18) and the
// result is e2 − e. Without `boosted` (boost 0) the boost's term is left out: it adds ±0,
// which can change only the sign of a zero shift, and the gain of either zero is 1.
// `quick`: a live frame's cheaper logarithm.
// `reach` is the shadows' share at e, 1 − smoothstep(−5, 0.3, e).
template <bool recover, bool boosted>
[[gnu::always_inline]] inline float toneShiftOfStops(float e, float reach, float sh, float soft, float boost) {
    float e2 = e + sh * 1.3f * reach;
    if (recover) {
        const float over = std::max(e - 0.8f, 0.0f);
        const float shoulder = std::min(e, 0.8f) + soft * qfTanh(over / soft);
        e2 += shoulder - e;
    }
    if (boosted) e2 += boost * smoothstep(-0.5f, 1.2f, e) * (1 - smoothstep(2.2f, 3.4f, e));
    return e2 - e;
}


template <bool recover, bool boosted, bool quick = false>
[[gnu::always_inline]] inline float toneShift(float b, float sh, float soft, float boost) {
    const float e = stopsOf<quick>(b);
    return toneShiftOfStops<recover, boosted>(e, reachOf(e), sh, soft, boost);
}

// The shift of pixel i read from the map (b) or, `kept`, from a live frame's kept stops (b)
// and the shadows' reach at them (r), the quick map's own logarithms and smoothstep worked
// out once for the whole drag. A live frame's shadows alone take the shift as the reach's share
// of the lift, not as stops lifted less the stops (a few millionths of a stop apart): a kept
// map's stops are then not read at all.
template <bool recover, bool boosted, bool quick, bool kept>
[[gnu::always_inline]] inline float shiftAt(const float* __restrict b, const float* __restrict r, std::size_t i,
                                            float sh, float soft, float boost) {
    if constexpr (quick && !recover && !boosted) {
        if constexpr (kept) return sh * 1.3f * r[i];
        else return sh * 1.3f * reachOf(stopsOf<true>(b[i]));
    } else if constexpr (kept) {
        return toneShiftOfStops<recover, boosted>(b[i], r[i], sh, soft, boost);
    } else {
        return toneShift<recover, boosted, quick>(b[i], sh, soft, boost);
    }
}

// A kept map as its kernel reads it: the stops of n map values, and their reach; `quick`, a
// live frame's map, in the cheaper logarithm.
template <bool quick>
[[gnu::always_inline]] inline void stopsAndReachLoop(const float* __restrict b, float* __restrict stops,
                                                     float* __restrict reach, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        stops[i] = stopsOf<quick>(b[i]);
        reach[i] = reachOf(stops[i]);
    }
}

[[gnu::always_inline]] inline void quickStopsLoop(const float* __restrict b, float* __restrict stops,
                                                  float* __restrict reach, std::size_t n) {
    stopsAndReachLoop<true>(b, stops, reach, n);
}

[[gnu::always_inline]] inline void settledStopsLoop(const float* __restrict b, float* __restrict stops,
                                                    float* __restrict reach, std::size_t n) {
    stopsAndReachLoop<false>(b, stops, reach, n);
}

// A live frame's shadows alone over N pixels of a kept map, in runs of kLiftRun: the gain
// quickExp(shift · ln 2) of shift sh · 1.3 · reach, as the chunk's loops work it, each colour
// times it. A run whose reach is 0 throughout (a bright neighbourhood) has a gain of exactly 1,
// which changes no float, so it is skipped; sh must be finite.
constexpr std::size_t kLiftRun = 32;

// Whether every shift (in powers of two) of a run lies within ±kLiftNearZero (a NaN does not):
// times ln 2 and then log₂e again, as the exponential takes it, within ±fastmath::kNearZero, so
// its exponential has quickExp's bits with no power of two worked out.
constexpr float kLiftNearZero = 0.44f;
static_assert(kLiftNearZero * 1.0001f < fastmath::kNearZero);
[[gnu::always_inline]] inline bool nearZeroRun(const float* __restrict shift) {
    int far = 0;
    for (std::size_t i = 0; i < kLiftRun; ++i) far |= int(!(std::abs(shift[i]) <= kLiftNearZero));
    return far == 0;
}

template <std::size_t N>
[[gnu::always_inline]] inline void liftedRuns(float* __restrict px, const float* __restrict r, float sh) {
    static_assert(N % kLiftRun == 0 && kLiftRun % 16 == 0);
    for (std::size_t at = 0; at < N; at += kLiftRun) {
        int lifted = 0;
        for (std::size_t i = 0; i < kLiftRun; ++i) lifted |= int(r[at + i] != 0.0f);
        if (lifted == 0) continue;
        alignas(64) float gain[kLiftRun];
        for (std::size_t i = 0; i < kLiftRun; ++i) gain[i] = sh * 1.3f * r[at + i];
        if (nearZeroRun(gain))
            for (std::size_t i = 0; i < kLiftRun; ++i) gain[i] = fastmath::quickExpNearZero(gain[i] * 0.693147181f);
        else
            for (std::size_t i = 0; i < kLiftRun; ++i) gain[i] = fastmath::quickExp(gain[i] * 0.693147181f);
        for (std::size_t i = 0; i < kLiftRun; i += 16) scaleColours16(px + 4 * (at + i), gain + i);
    }
}

// The gains a live frame's lift of the shadows alone multiplies n pixels by (liftedRuns'), into
// whole runs of kLiftRun (a short last run's reach read into a copy): a run whose reach is 0
// throughout given 1, which is what the exponential gives there. Whole runs, so the loops
// vectorise. `small` (|sh| at most 1): the power of two of a run with no NaN in its reach lies
// within ±1.3 (the reach lies within 0…1), so its exponential is taken without the clamps,
// to the bit.
template <bool small>
[[gnu::always_inline]] inline void liftGainsOf(const float* __restrict r, float sh, std::size_t n,
                                               float* __restrict gain) {
    alignas(64) float tail[kLiftRun];
    for (std::size_t at = 0; at < n; at += kLiftRun) {
        const bool last = n - at < kLiftRun;
        if (last) std::fill(std::copy(r + at, r + n, tail), tail + kLiftRun, 0.0f);
        const float* __restrict reach = last ? tail : r + at;
        float* __restrict out = gain + at;
        int lifted = 0, unordered = 0;
        for (std::size_t i = 0; i < kLiftRun; ++i) {
            lifted |= int(reach[i] != 0.0f);
            unordered |= int(!(reach[i] == reach[i]));
        }
        if (lifted == 0) {
            for (std::size_t i = 0; i < kLiftRun; ++i) out[i] = 1.0f;
            continue;
        }
        for (std::size_t i = 0; i < kLiftRun; ++i) out[i] = sh * 1.3f * reach[i];
        if (nearZeroRun(out))
            for (std::size_t i = 0; i < kLiftRun; ++i) out[i] = fastmath::quickExpNearZero(out[i] * 0.693147181f);
        else if (small && unordered == 0)
            for (std::size_t i = 0; i < kLiftRun; ++i) out[i] = fastmath::quickExpInRange<false>(out[i] * 0.693147181f);
        else
            for (std::size_t i = 0; i < kLiftRun; ++i) out[i] = fastmath::quickExp(out[i] * 0.693147181f);
    }
}

[[gnu::always_inline]] inline void liftGainsLoop(const float* __restrict r, float sh, std::size_t n,
                                                 float* __restrict gain) {
    if (std::abs(sh) <= 1) liftGainsOf<true>(r, sh, n, gain);
    else liftGainsOf<false>(r, sh, n, gain);
}

// Highlights and shadows (when `local`) and the roll-off (when `roll`) of a chunk of RGBA
// pixels, judged by the map values `b`. Whole chunks with the choices made outside the
// loops, so each loop vectorises. `quick` (a live frame): the local shift's logarithm and power
// in their cheaper forms.
// `kept` (a live frame of a kept map): b holds the map's stops and r their reach.
// N pixels, kChunk or kShortChunk.
template <bool quick, bool kept = false, std::size_t N = kChunk>
[[gnu::always_inline]] inline void toneChunkOf(float* __restrict px, const float* __restrict b,
                                               const float* __restrict r, float hi, float sh, bool local, bool roll) {
    static_assert(N % 16 == 0);
    if (local) {
        alignas(64) float gain[N];
        const float a = std::max(-hi, 0.0f), soft = 1.65f / std::max(a, 0.001f), boost = std::max(hi, 0.0f) * 0.9f;
        if (a > 0 && boost != 0)
            for (std::size_t i = 0; i < N; ++i) gain[i] = shiftAt<true, true, quick, kept>(b, r, i, sh, soft, boost);
        else if (a > 0)
            for (std::size_t i = 0; i < N; ++i) gain[i] = shiftAt<true, false, quick, kept>(b, r, i, sh, soft, boost);
        else if (boost != 0)
            for (std::size_t i = 0; i < N; ++i) gain[i] = shiftAt<false, true, quick, kept>(b, r, i, sh, soft, boost);
        else {
            if constexpr (quick && kept) {
                // A live frame's shadows alone: a run whose reach is 0 throughout has a gain of
                // exactly 1 (its shift is 0), so its pixels are left as they are, not worked out.
                if (std::abs(sh) <= std::numeric_limits<float>::max()) {
                    liftedRuns<N>(px, r, sh);
                    if (roll) detail::rollRunOf(px, N);
                    return;
                }
            }
            for (std::size_t i = 0; i < N; ++i) gain[i] = shiftAt<false, false, quick, kept>(b, r, i, sh, soft, boost);
        }
        for (std::size_t i = 0; i < N; ++i)
            gain[i] = quick ? fastmath::quickExp(gain[i] * 0.693147181f) : fastmath::exp(gain[i] * 0.693147181f);
        for (std::size_t i = 0; i < N; i += 16) scaleColours16(px + 4 * i, gain + i);
    }
    if (roll) detail::rollRunOf(px, N);
}

[[gnu::always_inline]] inline void toneChunkLoop(float* __restrict px, const float* __restrict b, float hi, float sh,
                                                 bool local, bool roll) {
    toneChunkOf<false>(px, b, nullptr, hi, sh, local, roll);
}

[[gnu::always_inline]] inline void toneChunkQuickLoop(float* __restrict px, const float* __restrict b, float hi,
                                                      float sh, bool local, bool roll) {
    toneChunkOf<true>(px, b, nullptr, hi, sh, local, roll);
}

// The same of a settled render's kept map: its exact exponential.
// The same of kShortChunk pixels: a span's end short of a chunk costs what it holds, not a
// whole chunk.
[[gnu::always_inline]] inline void toneShortLoop(float* __restrict px, const float* __restrict b, float hi, float sh,
                                                 bool local, bool roll) {
    toneChunkOf<false, false, kShortChunk>(px, b, nullptr, hi, sh, local, roll);
}

[[gnu::always_inline]] inline void toneShortQuickLoop(float* __restrict px, const float* __restrict b, float hi,
                                                      float sh, bool local, bool roll) {
    toneChunkOf<true, false, kShortChunk>(px, b, nullptr, hi, sh, local, roll);
}

// The stops loops are costed by the full vectoriser's model (engine/vector_loops_searched*.cpp).
#define K58_TONE_STOPS_LOOPS(X) \
    X(void, quickStops, (const float* __restrict b, float* __restrict stops, float* __restrict reach, \
      std::size_t n), (b, stops, reach, n), quickStopsLoop) \
    X(void, settledStops, (const float* __restrict b, float* __restrict stops, float* __restrict reach, \
      std::size_t n), (b, stops, reach, n), settledStopsLoop)
K58_VECTOR_LOOPS_DECLARED(K58_TONE_STOPS_LOOPS)
#define K58_TONE_LOOPS(X) \
    X(void, liftGains, (const float* __restrict r, float sh, std::size_t n, float* __restrict gain), \
      (r, sh, n, gain), liftGainsLoop) \
    X(void, toneChunk, (float* __restrict px, const float* __restrict b, float hi, float sh, bool local, \
      bool roll), (px, b, hi, sh, local, roll), toneChunkLoop) \
    X(void, toneChunkQuick, (float* __restrict px, const float* __restrict b, float hi, float sh, bool local, \
      bool roll), (px, b, hi, sh, local, roll), toneChunkQuickLoop) \
    X(void, toneChunkKept, (float* __restrict px, const float* __restrict stops, const float* __restrict reach, \
      float hi, float sh, bool local, bool roll), (px, stops, reach, hi, sh, local, roll), \
      (toneChunkOf<true, true>)) \
    X(void, toneChunkKeptSettled, (float* __restrict px, const float* __restrict stops, \
      const float* __restrict reach, float hi, float sh, bool local, bool roll), \
      (px, stops, reach, hi, sh, local, roll), (toneChunkOf<false, true>)) \
    X(void, toneShort, (float* __restrict px, const float* __restrict b, float hi, float sh, bool local, \
      bool roll), (px, b, hi, sh, local, roll), toneShortLoop) \
    X(void, toneShortQuick, (float* __restrict px, const float* __restrict b, float hi, float sh, bool local, \
      bool roll), (px, b, hi, sh, local, roll), toneShortQuickLoop) \
    X(void, toneShortKept, (float* __restrict px, const float* __restrict stops, const float* __restrict reach, \
      float hi, float sh, bool local, bool roll), (px, stops, reach, hi, sh, local, roll), \
      (toneChunkOf<true, true, kShortChunk>)) \
    X(void, toneShortKeptSettled, (float* __restrict px, const float* __restrict stops, \
      const float* __restrict reach, float hi, float sh, bool local, bool roll), \
      (px, stops, reach, hi, sh, local, roll), (toneChunkOf<false, true, kShortChunk>))
K58_VECTOR_LOOPS_DECLARED(K58_TONE_LOOPS)

}  // namespace k58::tone_loops
