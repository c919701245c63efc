// Highlights, shadows and the soft roll-off of raw and HDR sources, in scene-linear light,
// judged against an edge-preserving map of local brightness.
#include "engine/engine.h"
#include "engine/tone.h"
#include "engine/fast_math.h"
#include "engine/roll_off.h"
#include "engine/white_balance.h"

#include "edit/edit_settings.h"
#include "platform/codec.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/lane_shuffle.h"
#include "platform/memory_budget.h"
#include "platform/pixel_maths.h"
#include "platform/plane.h"
#include "platform/vector_clones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace k58 {

namespace {

// Held to 0…1 by selects of values, which keep a NaN and −0 as std::clamp does and, unlike its
// references, let the loops over kept maps vectorise.
inline float smoothstep(float a, float b, float x) {
    float t = (x - a) / (b - a);
    t = t < 0.0f ? 0.0f : t;
    t = 1.0f < t ? 1.0f : t;
    return t * t * (3 - 2 * t);
}

inline float qfTanh(float x) {
    x = std::clamp(x, -8.0f, 8.0f);
    const float e = fastmath::exp(2 * x);
    return (e - 1) / (e + 1);
}

// Eight and sixteen lanes of floats: GCC vector types, lowered to SSE quarters or halves on
// plain x86-64.
// The helpers taking them are always inlined, so no call passes one and the warning about
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Lanes16 = float __attribute__((vector_size(64)));
using Ints16 = std::int32_t __attribute__((vector_size(64)));

constexpr std::size_t kChunk = 256;  // pixels worked on at once inside a span
constexpr std::size_t kShortChunk = 64;  // those of a span's end short of a chunk
constexpr std::size_t kRollGroup = 16;  // pixels the roll-off judges at once: a bright one rolls them all

template <typename V = Lanes8>
[[gnu::always_inline]] inline V splat(float v) { return V{} + v; }

// The roll-off of one roll group (kRollGroup RGBA pixels, eight lanes at a time, all held in
// registers): every float rolled as min(v, 0.85) + 0.15·(1 − exp(−max(v − 0.85, 0) / 0.15)),
// alpha kept. A group whose colours all lie at or below the knee (alpha is not judged, and a
// NaN is not at or below it) is only given +0 (alpha −0): there the roll is
// min(v, 0.85) + 0.15·(1 − exp(−0)), and exp(−0) is exactly 1.
[[gnu::always_inline]] inline void rollGroup(float* q) {
    constexpr int kVectors = int(4 * kRollGroup / 8);
    const Ints8 alpha{0, 0, 0, -1, 0, 0, 0, -1};
    const Lanes8 knee = splat(roll_off::kKnee);
    auto at = [q](int k) __attribute__((always_inline)) {
        Lanes8 v;
        std::memcpy(&v, q + 8 * k, sizeof v);
        return v;
    };
    Ints8 above{};
#pragma GCC unroll 8
    for (int k = 0; k < kVectors; ++k) above |= ~(at(k) <= knee);
    above &= ~alpha;
    above |= shuffleLanes(above, Ints8{4, 5, 6, 7, 0, 1, 2, 3});
    above |= shuffleLanes(above, Ints8{2, 3, 0, 1, 6, 7, 4, 5});
    above |= shuffleLanes(above, Ints8{1, 0, 3, 2, 5, 4, 7, 6});
    const Lanes8 zero{0.0f, 0.0f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, -0.0f};
    if (above[0] == 0) {
        for (int k = 0; k < kVectors; ++k) {
            const Lanes8 v = at(k) + zero;
            std::memcpy(q + 8 * k, &v, sizeof v);
        }
        return;
    }
    using roll_off::rolled;
    // Four vectors' colours in three: the fourth's two pixels ride in the alpha lanes of the
    // three before it (its red in the first's, and so on), so no lane works out an alpha.
    for (int k = 0; k < kVectors; k += 4) {
        const Lanes8 a = at(k), b = at(k + 1), c = at(k + 2), d = at(k + 3);
        const Lanes8 ra = rolled(shuffleLanes(a, d, Ints8{0, 1, 2, 8, 4, 5, 6, 12}));
        const Lanes8 rb = rolled(shuffleLanes(b, d, Ints8{0, 1, 2, 9, 4, 5, 6, 13}));
        const Lanes8 rc = rolled(shuffleLanes(c, d, Ints8{0, 1, 2, 10, 4, 5, 6, 14}));
        const Ints8 keepAlpha{0, 1, 2, 11, 4, 5, 6, 15};
        const Lanes8 outA = shuffleLanes(ra, a, keepAlpha), outB = shuffleLanes(rb, b, keepAlpha),
                     outC = shuffleLanes(rc, c, keepAlpha);
        const Lanes8 redGreen = shuffleLanes(ra, rb, Ints8{3, 11, 3, 11, 7, 15, 7, 15});
        const Lanes8 blueAlpha = shuffleLanes(rc, d, Ints8{3, 11, 3, 11, 7, 15, 7, 15});
        const Lanes8 outD = shuffleLanes(redGreen, blueAlpha, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
        std::memcpy(q + 8 * k, &outA, sizeof outA);
        std::memcpy(q + 8 * (k + 1), &outB, sizeof outB);
        std::memcpy(q + 8 * (k + 2), &outC, sizeof outC);
        std::memcpy(q + 8 * (k + 3), &outD, sizeof outD);
    }
}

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

// The stops of a map value from middle grey, e = log₂(max(b, 10⁻⁵) / 0.18); `quick`, in the
// cheaper logarithm.
template <bool quick>
[[gnu::always_inline]] inline float stopsOf(float b) {
    const float x = (b < 0.00001f ? 0.00001f : b) / 0.18f;  // std::max's result, as a value
    return (quick ? fastmath::quickLog(x) : fastmath::log(x)) * 1.44269504f;
}

[[gnu::always_inline]] inline float reachOf(float e) { return 1 - smoothstep(-5.0f, 0.3f, e); }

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
K58_VECTOR_CLONES(void, quickStops,
                  (const float* __restrict b, float* __restrict stops, float* __restrict reach, std::size_t n),
                  (b, stops, reach, n), quickStopsLoop, optimize("tree-vectorize", "vect-cost-model=dynamic"))
[[gnu::always_inline]] inline void settledStopsLoop(const float* __restrict b, float* __restrict stops,
                                                    float* __restrict reach, std::size_t n) {
    stopsAndReachLoop<false>(b, stops, reach, n);
}
K58_VECTOR_CLONES(void, settledStops,
                  (const float* __restrict b, float* __restrict stops, float* __restrict reach, std::size_t n),
                  (b, stops, reach, n), settledStopsLoop, optimize("tree-vectorize", "vect-cost-model=dynamic"))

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
K58_VECTOR_CLONES(void, liftGains, (const float* __restrict r, float sh, std::size_t n, float* __restrict gain),
                  (r, sh, n, gain), liftGainsLoop)

// Highlights and shadows (when `local`) and the roll-off (when `roll`) of a chunk of RGBA
// pixels, judged by the map values `b`. Whole chunks with the choices made outside the
// loops, so each loop vectorises; built for wide vector units too, picked when the process
// starts. `quick` (a live frame): the local shift's logarithm and power in their cheaper forms.
// `kept` (a live frame of a kept map): b holds the map's stops and r their reach.
// N pixels, kChunk or kShortChunk.
template <bool quick, bool kept = false, std::size_t N = kChunk>
[[gnu::always_inline]] inline void toneChunkOf(float* __restrict px, const float* __restrict b,
                                               const float* __restrict r, float hi, float sh, bool local, bool roll) {
    static_assert(N % kRollGroup == 0 && N % 16 == 0);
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
                    if (roll)
                        for (std::size_t g = 0; g < N; g += kRollGroup) rollGroup(px + 4 * g);
                    return;
                }
            }
            for (std::size_t i = 0; i < N; ++i) gain[i] = shiftAt<false, false, quick, kept>(b, r, i, sh, soft, boost);
        }
        for (std::size_t i = 0; i < N; ++i)
            gain[i] = quick ? fastmath::quickExp(gain[i] * 0.693147181f) : fastmath::exp(gain[i] * 0.693147181f);
        for (std::size_t i = 0; i < N; i += 16) scaleColours16(px + 4 * i, gain + i);
    }
    if (roll)
        for (std::size_t g = 0; g < N; g += kRollGroup) rollGroup(px + 4 * g);
}

[[gnu::always_inline]] inline void toneChunkLoop(float* __restrict px, const float* __restrict b, float hi, float sh,
                                                 bool local, bool roll) {
    toneChunkOf<false>(px, b, nullptr, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneChunk, (float* __restrict px, const float* __restrict b, float hi, float sh, bool local,
                   bool roll), (px, b, hi, sh, local, roll), toneChunkLoop)

[[gnu::always_inline]] inline void toneChunkQuickLoop(float* __restrict px, const float* __restrict b, float hi,
                                                      float sh, bool local, bool roll) {
    toneChunkOf<true>(px, b, nullptr, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneChunkQuick, (float* __restrict px, const float* __restrict b, float hi, float sh,
                   bool local, bool roll), (px, b, hi, sh, local, roll), toneChunkQuickLoop)

[[gnu::always_inline]] inline void toneChunkKeptLoop(float* __restrict px, const float* __restrict stops,
                                                     const float* __restrict reach, float hi, float sh, bool local,
                                                     bool roll) {
    toneChunkOf<true, true>(px, stops, reach, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneChunkKept, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), toneChunkKeptLoop)

// The same of a settled render's kept map: its exact exponential.
[[gnu::always_inline]] inline void toneChunkKeptSettledLoop(float* __restrict px, const float* __restrict stops,
                                                            const float* __restrict reach, float hi, float sh,
                                                            bool local, bool roll) {
    toneChunkOf<false, true>(px, stops, reach, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneChunkKeptSettled, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), toneChunkKeptSettledLoop)

// The same of kShortChunk pixels: a span's end short of a chunk costs what it holds, not a
// whole chunk.
[[gnu::always_inline]] inline void toneShortLoop(float* __restrict px, const float* __restrict b, float hi, float sh,
                                                 bool local, bool roll) {
    toneChunkOf<false, false, kShortChunk>(px, b, nullptr, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneShort, (float* __restrict px, const float* __restrict b, float hi, float sh, bool local,
                   bool roll), (px, b, hi, sh, local, roll), toneShortLoop)

[[gnu::always_inline]] inline void toneShortQuickLoop(float* __restrict px, const float* __restrict b, float hi,
                                                      float sh, bool local, bool roll) {
    toneChunkOf<true, false, kShortChunk>(px, b, nullptr, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneShortQuick, (float* __restrict px, const float* __restrict b, float hi, float sh,
                   bool local, bool roll), (px, b, hi, sh, local, roll), toneShortQuickLoop)

[[gnu::always_inline]] inline void toneShortKeptLoop(float* __restrict px, const float* __restrict stops,
                                                     const float* __restrict reach, float hi, float sh, bool local,
                                                     bool roll) {
    toneChunkOf<true, true, kShortChunk>(px, stops, reach, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneShortKept, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), toneShortKeptLoop)

[[gnu::always_inline]] inline void toneShortKeptSettledLoop(float* __restrict px, const float* __restrict stops,
                                                            const float* __restrict reach, float hi, float sh,
                                                            bool local, bool roll) {
    toneChunkOf<false, true, kShortChunk>(px, stops, reach, hi, sh, local, roll);
}
K58_VECTOR_CLONES(void, toneShortKeptSettled, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), toneShortKeptSettledLoop)

// The tone kernel over a span: `map` is the brightness map at the same pixels (one float
// a pixel) when `local`; `quick`, a live frame's cheaper kernel; `reach` (a kept map, whose
// `map` holds the stops of the map's values), the shadows' reach at the same pixels.
void toneSpan(float* c, const float* map, std::size_t n, float hi, float sh, bool local, bool roll, bool quick = false,
              const float* reach = nullptr) {
    const bool kept = reach != nullptr;
    alignas(64) float b[kShortChunk], r[kShortChunk], tail[4 * kShortChunk];
    auto chunk = [&](float* p, const float* values, const float* reaches) {
        if (kept) (quick ? toneChunkKept : toneChunkKeptSettled)(p, values, reaches, hi, sh, local, roll);
        else (quick ? toneChunkQuick : toneChunk)(p, values, hi, sh, local, roll);
    };
    auto shortChunk = [&](float* p, const float* values, const float* reaches) {
        if (kept) (quick ? toneShortKept : toneShortKeptSettled)(p, values, reaches, hi, sh, local, roll);
        else (quick ? toneShortQuick : toneShort)(p, values, hi, sh, local, roll);
    };
    std::size_t done = 0;
    // Whole chunks read their map values in place.
    for (; done + kChunk <= n; done += kChunk) chunk(c + done * 4, map + done, kept ? reach + done : nullptr);
    // The rest in short chunks, on the same groups of the roll-off; the last of them, when
    // short itself, worked out whole in a copy and its tail dropped.
    for (; done < n; done += kShortChunk) {
        const std::size_t m = std::min(kShortChunk, n - done);
        float* p = c + done * 4;
        if (m == kShortChunk) {
            shortChunk(p, map + done, kept ? reach + done : nullptr);
            continue;
        }
        if (local) {
            std::copy(map + done, map + done + m, b);
            std::fill(b + m, b + kShortChunk, kept ? 0.0f : 0.18f);
            if (kept) {
                std::copy(reach + done, reach + done + m, r);
                std::fill(r + m, r + kShortChunk, reachOf(0.0f));
            }
        }
        std::copy(p, p + 4 * m, tail);
        std::fill(tail + 4 * m, tail + 4 * kShortChunk, 0.0f);
        shortChunk(tail, b, r);
        std::copy(tail, tail + 4 * m, p);
    }
}


// fastmath::exp on eight or sixteen lanes of x in [-80, 0] (or NaN), as the upsample's
// weights are: the same bits. There z lies in [-115.5, 0] with its sign set, so exp's clamps
// of z and of the rounded power change nothing and the half it adds is −0.5; they are left out.
template <typename V, typename I>
[[gnu::always_inline]] inline V expLanesOfWeight(V x) {
    const V z = x * 1.44269504f;
    const I whole = __builtin_convertvector(z - 0.5f, I);
    const V n = __builtin_convertvector(whole, V);
    const V f = (z - n) * 0.693147181f;
    const V p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    return p * std::bit_cast<V>((whole + 127) << 23);
}

// The weight e^a of a live frame's map, a = x·log₂e the same power in powers of two (below 0,
// held at −115 or more): a cubic for the fraction's power, relative error below 1.1e-4,
// which moves the map by about that share of its local spread and a pixel's gain by far less
// than an 8-bit step. Half the work of expLanesOfWeight.
template <typename V, typename I>
[[gnu::always_inline]] inline V quickExpLanesOfWeight(V z) {
    const I whole = __builtin_convertvector(z - 0.5f, I);
    const V f = z - __builtin_convertvector(whole, V);
    const V p = 1.0f + f * (0.693283013f + f * (0.24221113f + f * 0.0550085248f));
    return p * std::bit_cast<V>((whole + 127) << 23);
}

// The luminance weight of one tap from the squared difference dd: the settled frame's exact
// one, or (quick) the live frame's cheaper one, whose scale k is invL·log₂e folded together.
template <bool quick, typename V, typename I>
[[gnu::always_inline]] inline V lumaWeight(V dl, float invL, float k) {
    if constexpr (quick) {
        V z = dl * dl * -k;
        z = z < splat<V>(-115.0f) ? splat<V>(-115.0f) : z;
        return quickExpLanesOfWeight<V, I>(z);
    } else {
        V a = -dl * dl * invL;
        a = a < splat<V>(-80.0f) ? splat<V>(-80.0f) : a;
        return expLanesOfWeight<V, I>(a);
    }
}

constexpr int kRadius = 2, kTaps = 2 * kRadius, kTaps2 = kTaps * kTaps;

// What one row of the upsample reads: the small rows its taps fall on and their distance
// weights down, and per full column the distance weights across, one plane per tap.
struct UpsampleRow {
    const float* smallRow[kTaps];
    const float* guideRow[kTaps];
    float rowWeight[kTaps];
    const float* nearest;        // the small row nearest to this one
    const float* guide;          // the full guide row (luminance, one float a pixel)
    const float* colWeight[kTaps];  // [tap][x], padded by a lane group
    const int* colAt;            // [x][tap]: the small pixel's float offset
    const int* colCell;          // [x]: the small column left of the full one, padded as colWeight
    int width, smallWidth;
    float invL;
    float invL2;  // invL·log₂e, for the quick weights
};

// One row of the upsample. Neighbouring full pixels read the same small ones, so the row
// goes in runs of pixels of one small column, eight of them at a time in vector lanes;
// each lane works its pixel exactly as a scalar loop would.
template <bool quick>
[[gnu::always_inline]] inline void upsampleRowLoop(const UpsampleRow& r, float* dst) {
    float G[kTaps2], S[kTaps2];
    int x = 0;
    while (x < r.width) {
        const int cell = r.colCell[x];
        int end = x + 1;
        while (end < r.width && r.colCell[end] == cell) ++end;
        const int* at = r.colAt + std::size_t(x) * kTaps;
        for (int ty = 0; ty < kTaps; ++ty)
            for (int tx = 0; tx < kTaps; ++tx) {
                G[ty * kTaps + tx] = r.guideRow[ty][at[tx]];
                S[ty * kTaps + tx] = r.smallRow[ty][at[tx]];
            }
        const float fallback = r.nearest[std::size_t(std::clamp(cell, 0, r.smallWidth - 1)) * 4];
        for (int m = 0; x < end; x += m) {
            m = std::min(8, end - x);
            Lanes8 gl{};
            for (int i = 0; i < m; ++i) gl[i] = r.guide[x + i];
            Lanes8 cw[kTaps];
            for (int tx = 0; tx < kTaps; ++tx) std::memcpy(&cw[tx], r.colWeight[tx] + x, sizeof(Lanes8));
            Lanes8 wgt[kTaps2];
            for (int t = 0; t < kTaps2; ++t) {
                const Lanes8 dl = G[t] - gl;
                wgt[t] = r.rowWeight[t / kTaps] * cw[t % kTaps] * lumaWeight<quick, Lanes8, Ints8>(dl, r.invL, r.invL2);
            }
            Lanes8 sum{}, weight{};
            for (int t = 0; t < kTaps2; ++t) {
                sum += wgt[t] * S[t];
                weight += wgt[t];
            }
            const Lanes8 v = weight > splat(1e-12f) ? sum / weight : splat(fallback);
            for (int i = 0; i < m; ++i) dst[x + i] = v[i];
        }
    }
}
// Its AVX2 and plain copies, run as the vector width allows (vector_clones.h).
template <bool quick>
[[gnu::target("avx2")]] void upsampleRowAvx2(const UpsampleRow& r, float* dst) {
    upsampleRowLoop<quick>(r, dst);
}
template <bool quick>
void upsampleRowPlain(const UpsampleRow& r, float* dst) {
    upsampleRowLoop<quick>(r, dst);
}
template <bool quick>
void upsampleRow(const UpsampleRow& r, float* dst) {
    cpu::runs(cpu::Isa::avx2) ? upsampleRowAvx2<quick>(r, dst) : upsampleRowPlain<quick>(r, dst);
}

// The small pixels each tap of a row reads, laid out along the row once, one value a small
// column: [tap][column] of the guide, then of the map, then [column] of the nearest map row.
// Rows whose taps fall on the same small rows share it. Holds upsampleTableFloats(r).
std::size_t upsampleTableStride(const UpsampleRow& r) { return std::size_t(r.colCell[r.width - 1] - r.colCell[0] + 1) + 16; }
std::size_t upsampleTableFloats(const UpsampleRow& r) { return (2 * kTaps2 + 1) * upsampleTableStride(r); }

void fillUpsampleTable(const UpsampleRow& r, float* table) {
    const int c0 = r.colCell[0];
    const std::size_t stride = upsampleTableStride(r);
    float* G = table;
    float* S = table + kTaps2 * stride;
    float* fallback = table + 2 * kTaps2 * stride;
    for (std::size_t c = 0; c + 16 < stride; ++c) {
        const int cell = c0 + int(c);
        for (int ty = 0; ty < kTaps; ++ty)
            for (int tx = 0; tx < kTaps; ++tx) {
                const int at = std::clamp(cell + tx - kRadius + 1, 0, r.smallWidth - 1) * 4;
                G[std::size_t(ty * kTaps + tx) * stride + c] = r.guideRow[ty][at];
                S[std::size_t(ty * kTaps + tx) * stride + c] = r.smallRow[ty][at];
            }
        fallback[c] = r.nearest[std::size_t(std::clamp(cell, 0, r.smallWidth - 1)) * 4];
    }
}

// One row of the upsample sixteen full pixels at a time, whichever small columns they fall
// in, each lane picking its small pixels from the row's table (fillUpsampleTable) by its
// column. Every lane works its pixel as the scalar loop would, so the same bits as
// upsampleRow.
template <bool quick>
[[gnu::target("avx512f")]] void upsampleRow16(const UpsampleRow& r, float* dst, const float* table) {
    const int c0 = r.colCell[0];
    const std::size_t stride = upsampleTableStride(r);
    const float* G = table;
    const float* S = table + kTaps2 * stride;
    const float* fallback = table + 2 * kTaps2 * stride;
    for (int x = 0; x < r.width; x += 16) {
        const int m = std::min(16, r.width - x);
        Ints16 cell;
        std::memcpy(&cell, r.colCell + x, sizeof cell);
        const int first = r.colCell[x] - c0;  // columns only grow, by at most one a pixel
        const Ints16 pick = cell - r.colCell[x];
        // Whole groups are moved in one vector: a copy of m floats would be a string move.
        Lanes16 gl{};
        if (m == 16) std::memcpy(&gl, r.guide + x, sizeof gl);
        else
            for (int i = 0; i < m; ++i) gl[i] = r.guide[x + i];
        Lanes16 cw[kTaps];
        for (int tx = 0; tx < kTaps; ++tx) std::memcpy(&cw[tx], r.colWeight[tx] + x, sizeof(Lanes16));
        Lanes16 sum{}, weight{};
#pragma GCC unroll 4
        for (int t = 0; t < kTaps2; ++t) {
            Lanes16 g, v;
            std::memcpy(&g, G + std::size_t(t) * stride + std::size_t(first), sizeof g);
            std::memcpy(&v, S + std::size_t(t) * stride + std::size_t(first), sizeof v);
            g = shuffleLanes(g, pick);
            v = shuffleLanes(v, pick);
            const Lanes16 dl = g - gl;
            const Lanes16 wgt =
                r.rowWeight[t / kTaps] * cw[t % kTaps] * lumaWeight<quick, Lanes16, Ints16>(dl, r.invL, r.invL2);
            sum += wgt * v;
            weight += wgt;
        }
        Lanes16 fb;
        std::memcpy(&fb, fallback + first, sizeof fb);
        fb = shuffleLanes(fb, pick);
        const Lanes16 v = weight > splat<Lanes16>(1e-12f) ? sum / weight : fb;
        if (m == 16) std::memcpy(dst + x, &v, sizeof v);
        else
            for (int i = 0; i < m; ++i) dst[x + i] = v[i];
    }
}

// Brings the small blurred map back to full size, each full pixel weighing the small
// neighbours by distance (sigma in small pixels) and by how far their luminance lies from
// its own (the guide), so edges of the full image stay sharp in the map.
// The guide and the map hold one float a pixel. `quick`: a live frame's cheaper weights.
std::unique_ptr<float[]> edgePreservingUpsample(const Image& small, const Image& smallGuide, const Plane& guide,
                                          double spatialSigma, double lumaSigma, bool quick) {
    const Image s = small.flattened(), sg = smallGuide.flattened();
    const int sw = s.width(), sh = s.height(), w = guide.width(), h = guide.height();
    auto out = std::make_unique_for_overwrite<float[]>(guide.extent().pixelCount());  // every pixel is written below
    float* dst = out.get();
    const float* sp = s.data();
    const float* sgp = sg.data();
    const double scaleX = double(sw) / w, scaleY = double(sh) / h;
    const float invS = float(1 / (2 * spatialSigma * spatialSigma));
    const float invL = float(1 / (2 * lumaSigma * lumaSigma));
    // The distance weight is a product of one across and one down, each the same for a whole
    // column or row: worked out once, so only the luminance weight is left per tap.
    const std::size_t padded = std::size_t(w) + 16;
    std::vector<int> colAt(std::size_t(w) * kTaps), colCell(padded, 0);
    std::vector<float> colWeight(padded * kTaps, 0.0f);
    for (int x = 0; x < w; ++x) {
        const double fx = (x + 0.5) * scaleX - 0.5;
        const int cx = int(std::floor(fx));
        colCell[std::size_t(x)] = cx;
        for (int t = 0; t < kTaps; ++t) {
            const int dx = t - kRadius + 1;
            const float d = float(cx + dx - fx);
            colAt[std::size_t(x) * kTaps + std::size_t(t)] = std::clamp(cx + dx, 0, sw - 1) * 4;
            colWeight[std::size_t(t) * padded + std::size_t(x)] = std::exp(-d * d * invS);
        }
    }
    std::fill(colCell.begin() + w, colCell.end(), colCell[std::size_t(w) - 1]);
    const bool wide = cpu::runs(cpu::Isa::avx512f);
    // Runs of rows whose taps fall on the same small rows, worked by one core each.
    auto cellOf = [&](int y) { return int(std::floor((y + 0.5) * scaleY - 0.5)); };
    std::vector<int> runStart{0};
    for (int y = 1; y < h; ++y)
        if (cellOf(y) != cellOf(y - 1)) runStart.push_back(y);
    runStart.push_back(h);
    parallelFor(runStart.size() - 1, [&](std::size_t run) {
        std::vector<float> table;
        for (int y = runStart[run]; y < runStart[run + 1]; ++y) {
            const double fy = (y + 0.5) * scaleY - 0.5;
            const int cy = int(std::floor(fy));
            UpsampleRow r;
            for (int t = 0; t < kTaps; ++t) {
                const int dy = t - kRadius + 1;
                const std::size_t at = std::size_t(std::clamp(cy + dy, 0, sh - 1)) * std::size_t(sw) * 4;
                r.smallRow[t] = sp + at;
                r.guideRow[t] = sgp + at;
                const float d = float(cy + dy - fy);
                r.rowWeight[t] = std::exp(-d * d * invS);
                r.colWeight[t] = colWeight.data() + std::size_t(t) * padded;
            }
            r.nearest = sp + std::size_t(std::clamp(cy, 0, sh - 1)) * std::size_t(sw) * 4;
            r.guide = guide.row(y);
            r.colAt = colAt.data();
            r.colCell = colCell.data();
            r.width = w;
            r.smallWidth = sw;
            r.invL = invL;
            r.invL2 = invL * 1.44269504f;
            if (!wide) {
                (quick ? upsampleRow<true> : upsampleRow<false>)(r, dst + std::size_t(y) * std::size_t(w));
                continue;
            }
            if (table.empty()) {
                table.resize(upsampleTableFloats(r));
                fillUpsampleTable(r, table.data());
            }
            (quick ? upsampleRow16<true> : upsampleRow16<false>)(r, dst + std::size_t(y) * std::size_t(w), table.data());
        }
    });
    return out;
}

// A plane's values as a grey picture (the same value in every channel, alpha 1), for the
// filters that work on pictures: each channel of those is worked alike and apart.
Image greyOf(const Plane& plane) {
    Image out = Image::uninitialised(plane.extent());
    float* px = out.mutableData();
    const std::size_t n = plane.extent().pixelCount();
    const float* v = plane.data();
    for (std::size_t i = 0; i < n; ++i, px += 4) px[0] = px[1] = px[2] = v[i], px[3] = 1;
    return out;
}

// The map of a luminance plane as one float a pixel, which is all tone reads of it. The
// luminance is reduced on its own, not as a grey picture: the same values at a quarter of
// the reading.
std::unique_ptr<float[]> planeOfLuminance(const Plane& lum, double unit, bool quick = false) {
    const Extent small{std::max(int(std::floor(lum.width() * 0.125)), 1),
                       std::max(int(std::floor(lum.height() * 0.125)), 1)};
    const Image smallLum = greyOf(resampleLanczos(lum, small));
    const Image blurred = gaussianBlur(smallLum, unit * 1.6, EdgeMode::clamp);
    return edgePreservingUpsample(blurred, smallLum, lum, 3, 0.15, quick);
}

constexpr int kLumaRows = 8;  // rows a band of the luminance pass

// The luminance of one row of n flattened pixels into `out`, the same sum in the same order
// for every pixel, read straight from the row (it was set into a copy of each span's pixels
// and read back from there). Built for wide vector units too.
[[gnu::always_inline]] inline void lumaOfRowLoop(const float* __restrict px, float* __restrict out, int n) {
    int i = 0;
    // Eight pixels at a time, in vectors of eight that AVX2 shuffles within its registers
    // (sixteen-lane shuffles it makes of single floats): pixels i and i + 4 are put in the
    // halves of one vector, so one transpose within the halves leaves each channel's lanes
    // in pixel order.
    for (; i + 8 <= n; i += 8) {
        const float* p = px + 4 * std::size_t(i);
        Lanes8 v0, v1, v2, v3;  // apart, so each stays in a register
        std::memcpy(&v0, p, sizeof v0);
        std::memcpy(&v1, p + 8, sizeof v1);
        std::memcpy(&v2, p + 16, sizeof v2);
        std::memcpy(&v3, p + 24, sizeof v3);
        const Lanes8 p04 = shuffleLanes(v0, v2, Ints8{0, 1, 2, 3, 8, 9, 10, 11});
        const Lanes8 p15 = shuffleLanes(v0, v2, Ints8{4, 5, 6, 7, 12, 13, 14, 15});
        const Lanes8 p26 = shuffleLanes(v1, v3, Ints8{0, 1, 2, 3, 8, 9, 10, 11});
        const Lanes8 p37 = shuffleLanes(v1, v3, Ints8{4, 5, 6, 7, 12, 13, 14, 15});
        const Lanes8 rg01 = shuffleLanes(p04, p15, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
        const Lanes8 rg23 = shuffleLanes(p26, p37, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
        const Lanes8 ba01 = shuffleLanes(p04, p15, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
        const Lanes8 ba23 = shuffleLanes(p26, p37, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
        const Lanes8 r = shuffleLanes(rg01, rg23, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
        const Lanes8 g = shuffleLanes(rg01, rg23, Ints8{2, 3, 10, 11, 6, 7, 14, 15});
        const Lanes8 b = shuffleLanes(ba01, ba23, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
        const Lanes8 y = lumaWeightsF[0] * r + lumaWeightsF[1] * g + lumaWeightsF[2] * b;
        std::memcpy(out + i, &y, sizeof y);
    }
    for (; i < n; ++i) out[i] = luma(px[4 * i], px[4 * i + 1], px[4 * i + 2]);
}
K58_VECTOR_CLONES(void, lumaOfRow, (const float* __restrict px, float* __restrict out, int n),
                  (px, out, n), lumaOfRowLoop)

// The luminance of rows [y0, y1) of flattened pixels `px` (width w) into the plane's rows.
void luminanceRows(const float* px, int y0, int y1, int w, Plane& lum) {
    for (int y = y0; y < y1; ++y) lumaOfRow(px + std::size_t(y - y0) * std::size_t(w) * 4, lum.row(y), w);
}

// Whether the luminance is taken from rows worked out in scratch, the picture's pending work
// left to run again with tone's own kernel where it is next flattened: when others share its
// pixels, flattening it now would fill a second full-size buffer only for tone's kernel to read
// and write it all again.
bool luminanceFromScratch(const Image& image) { return image.hasPendingKernels() && !image.ownsBuffer(); }

// The image with its luminance plane made band by band, while each band is still in the
// core's cache; with `parts`, a digest of each band's luminance. See luminanceFromScratch.
Image withLuminance(Image image, Plane& lum, std::vector<std::uint64_t>* parts);

std::unique_ptr<float[]> brightnessPlane(const Image& image, double unit, bool quick = false) {
    Plane lum;
    (void)withLuminance(image, lum, nullptr);
    return planeOfLuminance(lum, unit, quick);
}

// A digest of `words` 64-bit words (two floats each) of one band, seeded by the band.
std::uint64_t digestOfBand(const float* data, std::size_t words, std::size_t band) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ band, g = 0xC2B2AE3D27D4EB4Full;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w;
        std::memcpy(&w, data + 2 * i, sizeof w);
        h = (h ^ w) * 0x100000001B3ull;
        g = (g + w) * 0xFF51AFD7ED558CCDull;
        g ^= g >> 29;
    }
    return h ^ (g * 0x9E3779B97F4A7C15ull);
}

Image withLuminance(Image image, Plane& lum, std::vector<std::uint64_t>* parts) {
    const int w = image.width(), h = image.height();
    lum = Plane::uninitialised(image.extent());
    const std::size_t bands = std::size_t((h + kLumaRows - 1) / kLumaRows);
    if (parts) parts->assign(bands, 0);
    const auto band = [&](int y0, int y1, const float* px) {
        luminanceRows(px, y0, y1, w, lum);
        if (!parts) return;
        // Whole 64-bit words, the odd float of an odd count in the last one.
        const std::size_t floats = std::size_t(y1 - y0) * std::size_t(w), index = std::size_t(y0 / kLumaRows);
        std::uint64_t d = digestOfBand(lum.row(y0), floats / 2, index);
        if (floats % 2) {
            std::uint32_t last;
            std::memcpy(&last, lum.row(y0) + floats - 1, sizeof last);
            d = (d ^ last) * 0x100000001B3ull;
        }
        (*parts)[index] = d;
    };
    if (!luminanceFromScratch(image)) return std::move(image).flattenedInBands(kLumaRows, band);
    parallelFor(bands, [&](std::size_t b) {
        thread_local std::vector<float> rows;
        rows.resize(std::size_t(kLumaRows) * std::size_t(w) * 4);
        const int y0 = int(b) * kLumaRows, y1 = std::min(h, y0 + kLumaRows);
        image.flattenRows(y0, y1, rows.data());
        band(y0, y1, rows.data());
    });
    return image;
}

// Pictures at most this large have their map kept for the next render: a preview's, not an
// export's, whose digest would cost for no later use.
constexpr std::size_t kCachedMapPixels = std::size_t(6) << 20;

// A brightness map as tone's kernel reads it: one float a pixel, its value or (`stops`, a kept
// map) the value's stops followed by the shadows' reach at each.
struct ToneMap {
    std::shared_ptr<const float[]> plane;
    bool stops = false;
};

// The stops of a kept map of n values, then their reach, worked out by the pool; `quick`, a
// live frame's map, in the cheaper logarithm.
std::shared_ptr<const float[]> keptStopsOf(const float* map, std::size_t n, bool quick) {
    auto out = std::make_unique_for_overwrite<float[]>(2 * n);
    constexpr std::size_t kPart = std::size_t(1) << 14;
    float* stops = out.get();
    parallelFor((n + kPart - 1) / kPart, [&](std::size_t part) {
        const std::size_t from = part * kPart, count = std::min(kPart, n - from);
        (quick ? quickStops : settledStops)(map + from, stops + from, stops + n + from, count);
    });
    return std::shared_ptr<const float[]>(std::move(out));
}


// ---- anchors: a kept map taken on to new gains on its source ----

// Anchors' stops in steps of 1/2048 stop over −16…+16: within 2.5·10⁻⁴ stop, a change of a
// lift's gain below 2·10⁻⁵.
constexpr float kAnchorLow = -16, kAnchorStep = 32.0f / 65535;
// Anchors kept in all, each a 16-bit value a pixel: enough for a drag to and fro over five
// stops of a 2400-pixel preview, within a thirty-second of what a large render may claim.
std::size_t anchorBytes() {
    static const std::size_t bytes = std::size_t(std::min<std::uint64_t>(std::uint64_t(128) << 20, memoryBudget() / 32));
    return bytes;
}
constexpr std::size_t kAnchorsASource = 24;

[[gnu::always_inline]] inline void quantisedStopsLoop(const float* __restrict stops, std::uint16_t* __restrict q,
                                                      std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float v = (stops[i] - kAnchorLow) * (1 / kAnchorStep) + 0.5f;
        v = v < 0.0f ? 0.0f : v;  // NaN, too
        v = 65535.0f < v ? 65535.0f : v;
        q[i] = std::uint16_t(v);
    }
}
K58_VECTOR_CLONES(void, quantisedStops, (const float* __restrict stops, std::uint16_t* __restrict q, std::size_t n),
                  (stops, q, n), quantisedStopsLoop, optimize("tree-vectorize", "vect-cost-model=dynamic"))

// How a map value moves from an anchor's gains to a frame's, in stops: by `delta` where the
// gains multiply (a JPEG's, and a raw picture's above its curve), else by the table `moved`
// of new stops at even steps of the anchor's stops from `from`, up to `top`.
struct StopsMove {
    float delta = 0;
    float floor = 0;  // the stops of a black map value
    float from = 0, invStep = 0, top = 0;
    std::vector<float> moved;  // empty where the gains only multiply
};

// The new stops and their reach of n anchor values at `moveBy`'s even shift.
[[gnu::always_inline]] inline void shiftedStopsLoop(const std::uint16_t* __restrict q, float delta, float floor,
                                                    float* __restrict stops, float* __restrict reach,
                                                    std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float e = (kAnchorLow + float(q[i]) * kAnchorStep) + delta;
        e = e < floor ? floor : e;
        stops[i] = e;
        reach[i] = reachOf(e);
    }
}
K58_VECTOR_CLONES(void, shiftedStops, (const std::uint16_t* __restrict q, float delta, float floor,
                  float* __restrict stops, float* __restrict reach, std::size_t n),
                  (q, delta, floor, stops, reach, n), shiftedStopsLoop,
                  optimize("tree-vectorize", "vect-cost-model=dynamic"))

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
        j = j > last - 1 ? last - 1 : j;
        const float f = t - float(j);
        float e = moved[j] + f * (moved[j + 1] - moved[j]);
        e = a > top ? a + delta : e;
        e = e < floor ? floor : e;
        stops[i] = e;
        reach[i] = reachOf(e);
    }
}
K58_VECTOR_CLONES(void, movedStops, (const std::uint16_t* __restrict q, const float* __restrict moved, int last,
                  float from, float invStep, float top, float delta, float floor, float* __restrict stops,
                  float* __restrict reach, std::size_t n),
                  (q, moved, last, from, invStep, top, delta, floor, stops, reach, n), movedStopsLoop,
                  optimize("tree-vectorize", "vect-cost-model=dynamic"))

// The moves beneath the curve are sampled where the gains' own tables are.
constexpr int kMoveSamples = beneathSteps;

double stopsOfLuma(double m) { return std::log2(std::max(m, 0.00001) / 0.18); }

// How the map values of a picture made by gains `from` on a source move when the gains are
// `to`: as the luminance of a grey of the source that gives that value.
StopsMove stopsMove(const std::array<double, 3>& from, const std::array<double, 3>& to, bool beneath) {
    StopsMove m;
    m.floor = stopsOf<true>(0.0f);
    const double lumaFrom = luma(from[0], from[1], from[2]), lumaTo = luma(to[0], to[1], to[2]);
    m.delta = float(std::log2(lumaTo / lumaFrom));
    if (!beneath) return m;
    // Beneath the curve: the luminance of a grey p under each gain, sampled along p.
    const std::vector<double>& linear = beneathSampleLight();
    std::vector<double> a(kMoveSamples + 1), b(kMoveSamples + 1);
    for (int i = 1; i <= kMoveSamples; ++i) {
        const double l = linear[std::size_t(i)];
        double la = 0, lb = 0;
        for (int c = 0; c < 3; ++c) {
            const bool inside = i < kMoveSamples;  // the curve passes 1 and above unchanged
            la += lumaWeights[std::size_t(c)] * (inside ? double(rawBaseContrast(float(l * from[std::size_t(c)]))) : from[std::size_t(c)]);
            lb += lumaWeights[std::size_t(c)] * (inside ? double(rawBaseContrast(float(l * to[std::size_t(c)]))) : to[std::size_t(c)]);
        }
        a[std::size_t(i)] = stopsOfLuma(la);
        b[std::size_t(i)] = stopsOfLuma(lb);
    }
    constexpr int kSteps = 1024;
    const double low = a[1], high = a[std::size_t(kMoveSamples)];
    if (!(high > low)) return m;
    m.from = float(low);
    m.top = float(high);
    m.invStep = float(kSteps / (high - low));
    m.moved.resize(kSteps + 1);
    std::size_t i = 1;
    for (int k = 0; k <= kSteps; ++k) {
        const double e = low + (high - low) * k / kSteps;
        while (i + 1 < a.size() && a[i + 1] < e) ++i;
        const double span = i + 1 < a.size() ? a[i + 1] - a[i] : 0;
        const double f = span > 0 ? std::clamp((e - a[i]) / span, 0.0, 1.0) : 0;
        m.moved[std::size_t(k)] = float(i + 1 < b.size() ? b[i] + f * (b[i + 1] - b[i]) : b[i]);
    }
    return m;
}

// How far two sets of gains lie apart: the largest channel's ratio, in stops.
double gainsApart(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(std::log2(a[std::size_t(c)] / b[std::size_t(c)])));
    return d;
}

// The image flattened and its brightness map, the map looked up in `cache` by a digest of
// the luminance's every bit and whether it is a live frame's quick one (or made and kept
// there). A kept map is kept as its stops: each frame of a drag, and each settled render of
// the same picture (a look clicked after another), reads them again.
std::pair<Image, ToneMap> flattenedWithMap(Image image, double unit, BrightnessMapCache* cache, bool quick,
                                           const BrightnessMapCache::Upstream* upstream) {
    const bool kept = cache && image.extent().pixelCount() <= kCachedMapPixels;
    // A picture whose pending work is gains on a source others hold (a preview's).
    const bool madeOfGains = kept && upstream && image.hasPendingKernels() && !upstream->source.empty() &&
                             !upstream->source.hasPendingKernels() && !upstream->source.ownsBuffer();
    // A live frame's is found by those, its work left pending, or taken on from a map made for
    // gains near its own. (A settled render's source, an export's, need not outlive it.)
    const bool byUpstream = madeOfGains && quick;
    const Extent extent = image.extent();
    if (byUpstream) {
        if (auto found = cache->find(*upstream, extent, unit, quick))
            return {std::move(image), ToneMap{std::move(found), true}};
        if (auto moved = cache->takenOn(*upstream, extent, unit))
            return {std::move(image), ToneMap{std::move(moved), true}};
    }
    // A live frame's picture that others hold, with nothing pending, is found by its buffer: no
    // pass over it. One handed over alone is not kept, which would stop its buffer being
    // flattened in place, nor a settled render's unless a live frame's map holds it already (a
    // window's preview, clicked from look to look): an export's source need not outlive it.
    Image held;
    if (kept && !image.hasPendingKernels() && !image.ownsBuffer()) {
        if (auto found = cache->find(image, unit, quick)) return {std::move(image), ToneMap{std::move(found), true}};
        if (quick || cache->holds(image)) held = image;
    }
    Plane lum;
    std::vector<std::uint64_t> parts;
    Image flat = withLuminance(std::move(image), lum, kept ? &parts : nullptr);
    if (!kept) return {std::move(flat), ToneMap{planeOfLuminance(lum, unit, quick), false}};
    std::uint64_t d = 0xCBF29CE484222325ull;
    for (std::uint64_t p : parts) d = (d ^ p) * 0x100000001B3ull ^ (d >> 31);
    const BrightnessMapCache::Key key{d, lum.width(), lum.height(), unit, quick};
    std::shared_ptr<const float[]> plane = cache->find(key);
    if (!plane) plane = keptStopsOf(planeOfLuminance(lum, unit, quick).get(), lum.extent().pixelCount(), quick);
    cache->store(key, plane, std::move(held));
    if (byUpstream) cache->madeFrom(key, *upstream);
    // Either kind's map, for the live frames of gains near these.
    if (madeOfGains) cache->anchor(*upstream, extent, unit, plane.get());
    return {std::move(flat), ToneMap{std::move(plane), true}};
}

}  // namespace

Image detail::brightnessMap(const Image& image, double unit, bool quick) {
    if (image.empty()) return Image();
    const std::unique_ptr<float[]> plane = brightnessPlane(image, unit, quick);
    std::vector<float> grey(image.extent().pixelCount() * 4);
    for (std::size_t i = 0; i < image.extent().pixelCount(); ++i) {
        grey[i * 4] = grey[i * 4 + 1] = grey[i * 4 + 2] = plane[i];
        grey[i * 4 + 3] = 1;
    }
    return Image::fromPixels(image.extent(), std::move(grey));
}

Image Tone::brightnessMap(const Image& image, double unit) { return detail::brightnessMap(image, unit, false); }

std::shared_ptr<const float[]> BrightnessMapCache::find(const Key& key) const {
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.key == key) return item.plane;
    return nullptr;
}

std::shared_ptr<const float[]> BrightnessMapCache::find(const Image& picture, double unit, bool quick) const {
    if (picture.empty() || picture.hasPendingKernels()) return nullptr;
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.key.unit == unit && item.key.quick == quick && item.picture.extent() == picture.extent() &&
            item.picture.sharesPixelsWith(picture))
            return item.plane;
    return nullptr;
}

std::shared_ptr<const float[]> BrightnessMapCache::find(const Upstream& upstream, Extent extent, double unit,
                                                        bool quick) const {
    if (upstream.source.empty() || upstream.source.hasPendingKernels()) return nullptr;
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.upstream && item.key.unit == unit && item.key.quick == quick && item.key.width == extent.width &&
            item.key.height == extent.height && item.upstream->gains == upstream.gains &&
            item.upstream->beneath == upstream.beneath && item.upstream->source.extent() == upstream.source.extent() &&
            item.upstream->source.sharesPixelsWith(upstream.source))
            return item.plane;
    return nullptr;
}

void BrightnessMapCache::madeFrom(const Key& key, const Upstream& upstream) {
    if (upstream.source.hasPendingKernels()) return;
    const std::lock_guard guard(lock_);
    for (Item& item : items_)
        if (item.key == key) item.upstream = upstream;
}

bool BrightnessMapCache::holds(const Image& picture) const {
    if (picture.empty()) return false;
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.picture.extent() == picture.extent() && item.picture.sharesPixelsWith(picture)) return true;
    return false;
}

void BrightnessMapCache::store(const Key& key, std::shared_ptr<const float[]> plane, Image picture) {
    if (picture.hasPendingKernels()) picture = Image();
    const std::lock_guard guard(lock_);
    std::erase_if(items_, [&](const Item& item) { return item.key == key; });
    if (items_.size() >= capacity) items_.erase(items_.begin());
    items_.push_back(Item{key, std::move(plane), std::move(picture), std::nullopt});
}

std::optional<Image> BrightnessMapCache::rolled(const Image& picture) const {
    if (picture.empty() || picture.hasPendingKernels()) return std::nullopt;
    const std::lock_guard guard(lock_);
    if (rolledFrom_.extent() != picture.extent() || !rolledFrom_.sharesPixelsWith(picture)) return std::nullopt;
    return rolled_;
}

void BrightnessMapCache::keepRolled(Image picture, Image rolled) {
    if (picture.hasPendingKernels() || rolled.hasPendingKernels()) return;
    const std::lock_guard guard(lock_);
    // What was kept is let go outside the lock.
    std::swap(rolledFrom_, picture);
    std::swap(rolled_, rolled);
}


struct BrightnessMapCache::Anchors {
    struct Map {
        std::array<double, 3> gains{};
        std::shared_ptr<const std::vector<std::uint16_t>> stops;
        std::uint64_t used = 0;
    };
    // The anchors of one source, at one size and unit, gains beneath the curve or not.
    struct Source {
        Image source;  // held: its pixel buffer is how a frame's source is recognised
        Extent extent;
        double unit = 0;
        bool beneath = false;
        std::vector<Map> maps;
        std::uint64_t used = 0;
    };
    std::mutex lock;
    std::vector<Source> sources;  // at most two: the window's preview and one other
    std::uint64_t clock = 0;
    // A plane whose memory the next frame's plane takes (no new pages each frame).
    std::vector<std::unique_ptr<float[]>> spare;
    std::size_t spareFloats = 0;

    Source* sourceOf(const Upstream& u, Extent e, double unit) {
        for (Source& s : sources)
            if (s.extent == e && s.unit == unit && s.beneath == u.beneath &&
                s.source.extent() == u.source.extent() && s.source.sharesPixelsWith(u.source))
                return &s;
        return nullptr;
    }
    // Sources no one else holds any more go (a photo left, its preview let go).
    void dropUnheld() {
        std::erase_if(sources, [](const Source& s) { return s.source.ownsBuffer(); });
    }
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const Source& s : sources) n += s.maps.size() * s.extent.pixelCount() * sizeof(std::uint16_t);
        return n;
    }
};

BrightnessMapCache::BrightnessMapCache() : anchors_(std::make_shared<Anchors>()) {}
BrightnessMapCache::~BrightnessMapCache() = default;

void BrightnessMapCache::anchor(const Upstream& upstream, Extent extent, double unit, const float* stops) {
    if (upstream.source.empty() || upstream.source.hasPendingKernels() || !stops) return;
    const std::size_t n = extent.pixelCount();
    auto q = std::make_shared<std::vector<std::uint16_t>>(n);
    constexpr std::size_t kPart = std::size_t(1) << 14;
    parallelFor((n + kPart - 1) / kPart, [&](std::size_t part) {
        const std::size_t from = part * kPart;
        quantisedStops(stops + from, q->data() + from, std::min(kPart, n - from));
    });
    Anchors& a = *anchors_;
    const std::lock_guard guard(a.lock);
    a.dropUnheld();
    Anchors::Source* s = a.sourceOf(upstream, extent, unit);
    if (!s) {
        if (a.sources.size() >= 2)
            a.sources.erase(std::min_element(a.sources.begin(), a.sources.end(),
                                             [](const auto& x, const auto& y) { return x.used < y.used; }));
        a.sources.push_back(Anchors::Source{upstream.source, extent, unit, upstream.beneath, {}, 0});
        s = &a.sources.back();
    }
    s->used = ++a.clock;
    std::erase_if(s->maps, [&](const Anchors::Map& m) { return m.gains == upstream.gains; });
    s->maps.push_back(Anchors::Map{upstream.gains, std::move(q), a.clock});
    // The least recently used go first, of any source, until the rest fit.
    while (a.bytes() > anchorBytes() || s->maps.size() > kAnchorsASource) {
        Anchors::Source* oldestIn = nullptr;
        std::size_t oldest = 0;
        for (Anchors::Source& src : a.sources)
            for (std::size_t i = 0; i < src.maps.size(); ++i)
                if (!oldestIn || src.maps[i].used < oldestIn->maps[oldest].used) oldestIn = &src, oldest = i;
        if (!oldestIn || (oldestIn == s && s->maps.size() == 1)) break;
        oldestIn->maps.erase(oldestIn->maps.begin() + std::ptrdiff_t(oldest));
    }
    std::erase_if(a.sources, [](const Anchors::Source& src) { return src.maps.empty(); });
}

std::shared_ptr<const float[]> BrightnessMapCache::takenOn(const Upstream& upstream, Extent extent, double unit) const {
    if (upstream.source.empty() || upstream.source.hasPendingKernels()) return nullptr;
    Anchors& a = *anchors_;
    std::shared_ptr<const std::vector<std::uint16_t>> stops;
    std::array<double, 3> from{};
    const std::size_t n = extent.pixelCount();
    std::unique_ptr<float[]> memory;
    {
        const std::lock_guard guard(a.lock);
        Anchors::Source* s = a.sourceOf(upstream, extent, unit);
        if (!s) return nullptr;
        Anchors::Map* best = nullptr;
        double nearest = kAnchorReach;
        for (Anchors::Map& m : s->maps)
            if (const double d = gainsApart(m.gains, upstream.gains); d <= nearest) nearest = d, best = &m;
        if (!best) return nullptr;
        s->used = ++a.clock;
        best->used = a.clock;
        stops = best->stops;
        from = best->gains;
        if (a.spareFloats == 2 * n && !a.spare.empty()) {
            memory = std::move(a.spare.back());
            a.spare.pop_back();
        }
    }
    if (!memory) memory = std::make_unique_for_overwrite<float[]>(2 * n);
    const StopsMove move = stopsMove(from, upstream.gains, upstream.beneath);
    float* out = memory.get();
    const std::uint16_t* q = stops->data();
    constexpr std::size_t kPart = std::size_t(1) << 14;
    parallelFor((n + kPart - 1) / kPart, [&](std::size_t part) {
        const std::size_t at = part * kPart, count = std::min(kPart, n - at);
        if (move.moved.empty())
            shiftedStops(q + at, move.delta, move.floor, out + at, out + n + at, count);
        else
            movedStops(q + at, move.moved.data(), int(move.moved.size()) - 1, move.from, move.invStep, move.top,
                       move.delta, move.floor, out + at, out + n + at, count);
    });
    // Its memory goes back for a later frame once every kernel reading it has let it go.
    std::weak_ptr<Anchors> back = anchors_;
    return std::shared_ptr<const float[]>(memory.release(), [back, floats = 2 * n](const float* p) {
        std::unique_ptr<float[]> owned(const_cast<float*>(p));
        if (const std::shared_ptr<Anchors> to = back.lock()) {
            const std::lock_guard guard(to->lock);
            if (to->spareFloats != floats) to->spare.clear();
            to->spareFloats = floats;
            if (to->spare.empty() && !to->sources.empty()) to->spare.push_back(std::move(owned));
        }
    });
}

void BrightnessMapCache::dropAnchors() {
    std::vector<Anchors::Source> gone;
    {
        const std::lock_guard guard(anchors_->lock);
        gone.swap(anchors_->sources);
        anchors_->spare.clear();
    }
}

std::size_t BrightnessMapCache::anchors() const {
    const std::lock_guard guard(anchors_->lock);
    std::size_t n = 0;
    for (const auto& s : anchors_->sources) n += s.maps.size();
    return n;
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, false);
}

void Tone::LiveLift::apply(float* rgba, std::size_t n, SpanStart at) const {
    const std::size_t from = std::size_t(at.y) * width + std::size_t(at.x);
    toneSpan(rgba, map.get() + from, n, 0, shadows, true, rolloff, true, map.get() + pixels + from);
}

void Tone::LiveLift::gains(int x, int y, std::size_t n, float* gain) const {
    liftGains(map.get() + pixels + std::size_t(y) * width + std::size_t(x), shadows, n, gain);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
                 bool interactive) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, interactive, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
                 bool interactive, std::optional<LiveLift>* deferred) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, interactive, deferred, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
                 bool interactive, std::optional<LiveLift>* deferred, const BrightnessMapCache::Upstream* upstream) {
    if (deferred) deferred->reset();
    const bool local = highlights != 0 || shadows != 0;
    const float hi = float(highlights), sh = float(shadows);
    if (local && !image.empty()) {
        // The map is shared by every copy of the kernel; one float a pixel, read at the
        // span's place.
        const std::size_t w = std::size_t(image.width()), pixels = image.extent().pixelCount();
        // Named, not bound: clang 14 cannot capture a structured binding.
        auto [flat, shared] = flattenedWithMap(std::move(image), unit, cache, interactive, upstream);
        const std::shared_ptr<const float[]> map = std::move(shared.plane);
        const bool stops = shared.stops;
        // The live frame's lift alone, left to the caller (its gains must be finite).
        if (deferred && interactive && stops && hi == 0 && std::abs(sh) <= 1) {
            deferred->emplace(LiveLift{map, w, pixels, sh, rolloff});
            return std::move(flat);
        }
        return flat.applied(
            PlacedKernel([map, w, pixels, hi, sh, rolloff, interactive, stops](float* c, std::size_t n, SpanStart at) {
                const std::size_t from = std::size_t(at.y) * w + std::size_t(at.x);
                toneSpan(c, map.get() + from, n, hi, sh, true, rolloff, interactive,
                         stops ? map.get() + pixels + from : nullptr);
            }));
    }
    // The image is its own map, so highlights and shadows at 0 change nothing: only the
    // roll-off can.
    if (!rolloff) return image;
    const auto roll = [](float* px, std::size_t n) { toneSpan(px, px, n, 0, 0, false, true); };
    // A picture others hold with nothing pending (a window's preview) is rolled once for a
    // drag, and its rolled pixels found again by its buffer, settled render or live frame.
    if (cache && !image.hasPendingKernels() && !image.ownsBuffer() && image.extent().pixelCount() <= kCachedMapPixels) {
        if (std::optional<Image> kept = cache->rolled(image)) return std::move(*kept);
        if (interactive) {
            Image rolled = image.applied(roll).flattened();
            cache->keepRolled(std::move(image), rolled);
            return rolled;
        }
    }
    return image.applied(roll);
}

bool toneActive(const EditSettings& s, const SourceInfo& info) {
    return s.highlights != 0 || s.shadows != 0 || info.isRAW || info.isHDR;
}

}  // namespace k58
