// Highlights, shadows and the soft roll-off of raw and HDR sources, in scene-linear light,
// judged against an edge-preserving map of local brightness.
#include "engine/tone_internal.h"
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

using namespace tone_parts;

namespace {

inline float qfTanh(float x) {
    x = std::clamp(x, -8.0f, 8.0f);
    const float e = fastmath::exp(2 * x);
    return (e - 1) / (e + 1);
}

constexpr std::size_t kChunk = 256;  // pixels worked on at once inside a span
constexpr std::size_t kShortChunk = 64;  // those of a span's end short of a chunk
constexpr std::size_t kRollGroup = 16;  // pixels the roll-off judges at once: a bright one rolls them all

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

K58_VECTOR_CLONES(void, toneChunkKept, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), (toneChunkOf<true, true>))

// The same of a settled render's kept map: its exact exponential.
K58_VECTOR_CLONES(void, toneChunkKeptSettled, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), (toneChunkOf<false, true>))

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

K58_VECTOR_CLONES(void, toneShortKept, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), (toneChunkOf<true, true, kShortChunk>))

K58_VECTOR_CLONES(void, toneShortKeptSettled, (float* __restrict px, const float* __restrict stops,
                   const float* __restrict reach, float hi, float sh, bool local, bool roll),
                  (px, stops, reach, hi, sh, local, roll), (toneChunkOf<false, true, kShortChunk>))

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

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, false);
}

void Tone::rollOffSpan(float* rgba, std::size_t count) { toneSpan(rgba, rgba, count, 0, 0, false, true); }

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
    const auto roll = [](float* px, std::size_t n) { rollOffSpan(px, n); };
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

namespace {

// The stops of the anchor's map, each moved as the pixels of its brightness moved in its block
// (the blocks' lines blended bilinearly between their centres), then their reach.
std::shared_ptr<const float[]> movedStops(const Tone::MapAnchor& a, const BlockMoves& moves) {
    const int block = a.block;
    const int w = a.extent.width, h = a.extent.height, columns = a.columns;
    const std::size_t n = a.extent.pixelCount();
    // A block's line as offset + slope · (stops + log₂ 0.18), the map's stops being its log
    // luminance less log₂ 0.18.
    constexpr float greyStops = -2.47393119f;
    std::vector<float> offset(moves.shift.size()), slope = moves.slope;
    for (std::size_t i = 0; i < offset.size(); ++i)
        offset[i] = moves.shift[i] + slope[i] * (greyStops - moves.mean[i]);
    // Where a pixel falls between block centres: the lower block and the weight of the next.
    auto between = [block](int i, int count, int& lower, float& t) {
        const float f = std::clamp((float(i) + 0.5f) / block - 0.5f, 0.0f, float(count - 1));
        lower = std::min(int(f), count - 1);
        t = f - float(lower);
    };
    std::vector<int> left(std::size_t(w), 0);
    std::vector<float> across(std::size_t(w), 0.0f);
    for (int x = 0; x < w; ++x) between(x, columns, left[std::size_t(x)], across[std::size_t(x)]);
    auto out = std::make_unique_for_overwrite<float[]>(2 * n);
    float* stops = out.get();
    const float* kept = a.map.get();
    parallelFor(std::size_t(h), [&](std::size_t y) {
        thread_local std::vector<float> columnOffset, columnSlope, rowOffset, rowSlope;
        columnOffset.resize(std::size_t(columns)), columnSlope.resize(std::size_t(columns));
        rowOffset.resize(std::size_t(w)), rowSlope.resize(std::size_t(w));
        int top = 0;
        float down = 0;
        between(int(y), a.rows, top, down);
        const std::size_t r0 = std::size_t(top) * std::size_t(columns),
                          r1 = std::size_t(std::min(top + 1, a.rows - 1)) * std::size_t(columns);
        for (std::size_t c = 0; c < std::size_t(columns); ++c) {
            columnOffset[c] = offset[r0 + c] + (offset[r1 + c] - offset[r0 + c]) * down;
            columnSlope[c] = slope[r0 + c] + (slope[r1 + c] - slope[r0 + c]) * down;
        }
        // Across the row, one stretch between two block centres at a time.
        for (int x = 0; x < w;) {
            const int c0 = left[std::size_t(x)], c1 = std::min(c0 + 1, columns - 1);
            int end = x + 1;
            while (end < w && left[std::size_t(end)] == c0) ++end;
            const float o0 = columnOffset[std::size_t(c0)], od = columnOffset[std::size_t(c1)] - o0;
            const float s0 = columnSlope[std::size_t(c0)], sd = columnSlope[std::size_t(c1)] - s0;
            for (int i = x; i < end; ++i) {
                rowOffset[std::size_t(i)] = o0 + od * across[std::size_t(i)];
                rowSlope[std::size_t(i)] = s0 + sd * across[std::size_t(i)];
            }
            x = end;
        }
        const float* __restrict from = kept + y * std::size_t(w);
        float* __restrict e = stops + y * std::size_t(w);
        float* __restrict r = stops + n + y * std::size_t(w);
        const float* __restrict o = rowOffset.data();
        const float* __restrict k = rowSlope.data();
        for (int x = 0; x < w; ++x) {
            const float before = stopsOf<true>(from[x]);
            e[x] = before + o[x] + k[x] * before;
            r[x] = reachOf(e[x]);
        }
    });
    return std::shared_ptr<const float[]>(std::move(out));
}

}  // namespace

int Tone::MapAnchor::blockFor(double unit) { return std::clamp(int(std::lround(16 * unit)), 8, 64); }

Image Tone::toneFromAnchor(Image image, double highlights, double shadows, bool rolloff, double unit,
                           std::shared_ptr<const MapAnchor>& anchor, bool* made) {
    if (made) *made = false;
    if ((highlights == 0 && shadows == 0) || image.empty()) return tone(std::move(image), highlights, shadows, rolloff, unit);
    const int block = MapAnchor::blockFor(unit);
    const Extent extent = image.extent();
    const std::size_t w = std::size_t(extent.width), pixels = extent.pixelCount();
    constexpr int step = MapAnchor::kSampledRow;
    std::shared_ptr<const float[]> stops, map;
    if (anchor && anchor->extent == extent && anchor->unit == unit && anchor->block == block) {
        const BlockMoves moves = movesOf(image, anchor->logLuminance.data(), block, step);
        bool near = true;
        for (std::size_t i = 0; near && i < moves.shift.size(); ++i)
            near = std::abs(moves.shift[i]) <= float(kMapMoveReach);  // a NaN is not near
        if (near) stops = movedStops(*anchor, moves);
    }
    if (!stops) {
        // A live frame's map, of the cheaper weights, read by the live kernel as it reads any.
        Plane lum;
        image = withLuminance(std::move(image), lum, nullptr);
        auto fresh = std::make_shared<MapAnchor>();
        fresh->map = std::shared_ptr<const float[]>(planeOfLuminance(lum, unit, true));
        fresh->extent = extent;
        fresh->unit = unit;
        fresh->block = block;
        fresh->columns = (extent.width + block - 1) / block;
        fresh->rows = (extent.height + block - 1) / block;
        fresh->logLuminance = logLuminanceOf(lum, step);
        map = fresh->map;
        anchor = std::move(fresh);
    }
    if (made) *made = map != nullptr;
    const float hi = float(highlights), sh = float(shadows);
    return image.applied(PlacedKernel([stops, map, w, pixels, hi, sh, rolloff](float* c, std::size_t n, SpanStart at) {
        const std::size_t from = std::size_t(at.y) * w + std::size_t(at.x);
        if (stops) toneSpan(c, stops.get() + from, n, hi, sh, true, rolloff, true, stops.get() + pixels + from);
        else toneSpan(c, map.get() + from, n, hi, sh, true, rolloff, true);
    }));
}

bool toneActive(const EditSettings& s, const SourceInfo& info) {
    return s.highlights != 0 || s.shadows != 0 || info.isRAW || info.isHDR;
}

}  // namespace k58