#pragma once
// Presence's loops (clarity, texture and the lift's slopes), built at each vector width
// (platform/vector_clones.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "engine/fast_math.h"
#include "engine/presence_lanes.h"
#include "platform/pixel_maths.h"

#include "platform/vector_clones.h"

namespace k58::presence_loops {

constexpr std::size_t kChunk = 256;  // pixels worked on at once inside a span

// The gain e^(amount·d·w) of a detail band for a run of kGainRun pixels of luma y (of
// max(rgb, 0)): d the band (a log-luminance difference, held within ±1.5), w the tone weight,
// which with `midtones` 1 peaks at mid-tones of a display-like encoding and falls to 0 at
// black and white, and with 0 is 1 everywhere. Whole runs, so the loop vectorises.
// `quick` (a live frame): the power and the exponential in their cheaper forms. `flat`: every
// luma of the run lies where the weight's peak is held at 1 (see flatRun), so the power is
// not worked out.
constexpr std::size_t kGainRun = 32;
static_assert(kChunk % kGainRun == 0);

// The largest |amount| whose gains' powers of two stay within ±126: 1.5 · 50 · log₂e is 108.
constexpr float kInRangeAmount = 50;

// `ordered` (a live frame's run with no NaN among its lumas and bands, and |amount| at most
// kInRangeAmount): the power's exponential of 0.4545 · ln x, x within 10⁻³⁰…1, lies within
// −46…0, and the gain's, of at most 1.5 · |amount|, within range, so both are taken without
// their clamps (fastmath::quickExpInRange), to the bit. `near` (a run with no NaN among its
// lumas and bands, each band within nearBand(amount)): the gain's power of two lies within
// ±kNearZero, so it is taken with none worked out (fastmath::quickExpNearZero, expNearZero), to
// the bit. `bright` (an ordered run whose lumas are all at least kBrightLow): the power's power
// of two lies within −kNearZero…0, so its exponential too is taken with none worked out, to the bit.
template <bool quick, bool flat, bool ordered = false, bool near = false, bool bright = false>
[[gnu::always_inline]] inline void bandGainsOf(const float* __restrict y, const float* __restrict band, float amount,
                                               float midtones, float* __restrict gain) {
    static_assert(quick || !ordered);
    static_assert(ordered || !bright);
    for (std::size_t i = 0; i < kGainRun; ++i) {
        float peak = 1;
        if constexpr (!flat) {
            const float x = std::min(y[i], 1.0f);
            const float power = 0.4545f * fastmath::quickLog(std::max(x, 1e-30f));
            const float v = bright  ? fastmath::quickExpNearZero(power)
                            : ordered ? fastmath::quickExpInRange<true>(power)
                            : quick ? fastmath::quickPowUnit(x, 0.4545f)
                                    : fastmath::powUnit(x, 0.4545f);
            peak = std::min(std::max(4 * v * (1 - v) * 1.15f, 0.0f), 1.0f);
        }
        const float weight = 1 + (peak - 1) * midtones;
        const float a = amount * std::min(std::max(band[i], -1.5f), 1.5f) * weight;
        gain[i] = near      ? (quick ? fastmath::quickExpNearZero(a) : fastmath::expNearZero(a))
                  : ordered ? fastmath::quickExpInRange<false>(a)
                  : quick   ? fastmath::quickExp(a)
                            : fastmath::exp(a);
    }
}

// The largest |band| whose gain's power of two stays within ±kNearZero: the weight is at most
// 1 and the products round up by a few parts in 10⁷ at most, which the 4 % left spare covers.
constexpr float kNearBandTimesAmount = 0.3f;
static_assert(kNearBandTimesAmount * 1.44269504f * 1.0001f < fastmath::kNearZero);
inline float nearBand(float amount) { return kNearBandTimesAmount / std::abs(amount); }

// Whether every band of a run lies within `bound` (a NaN does not).
[[gnu::always_inline]] inline bool nearRun(const float* __restrict band, float bound) {
    int far = 0;
    for (std::size_t i = 0; i < kGainRun; ++i) far |= int(!(std::abs(band[i]) <= bound));
    return far == 0;
}

// Whether no luma or band of a run is NaN.
[[gnu::always_inline]] inline bool orderedRun(const float* __restrict y, const float* __restrict band) {
    int unordered = 0;
    for (std::size_t i = 0; i < kGainRun; ++i) unordered |= int(!(y[i] == y[i])) | int(!(band[i] == band[i]));
    return unordered == 0;
}

// Whether every luma of a run is at least kBrightLow (a NaN is not).
[[gnu::always_inline]] inline bool brightRun(const float* __restrict y) {
    int dim = 0;
    for (std::size_t i = 0; i < kGainRun; ++i) dim |= int(!(y[i] >= detail::kBrightLow));
    return dim == 0;
}

// Whether every luma of a run lies within the flat bounds (a NaN does not).
[[gnu::always_inline]] inline bool flatRun(const float* __restrict y) {
    using detail::kFlatHigh, detail::kFlatLow;
    int outside = 0;
    for (std::size_t i = 0; i < kGainRun; ++i) outside |= int(!(y[i] >= kFlatLow)) | int(!(y[i] <= kFlatHigh));
    return outside == 0;
}

// The gains of the first `runs` runs of a chunk, run by run: runs are short, so more of them
// lie within the flat bounds than whole chunks would, and a flat one's peak is exactly the
// power's (1).
// The gains of one run; `inRange`, |amount| at most kInRangeAmount, `bound`, nearBand(amount).
template <bool quick>
[[gnu::always_inline]] inline void bandGainsOfRun(const float* __restrict y, const float* __restrict band,
                                                  float amount, float midtones, float* __restrict gain, bool inRange,
                                                  float bound) {
    const bool flat = flatRun(y);
    if constexpr (quick) {
        if (inRange && orderedRun(y, band)) {
            const bool near = nearRun(band, bound);
            if (flat && near) bandGainsOf<true, true, true, true>(y, band, amount, midtones, gain);
            else if (flat) bandGainsOf<true, true, true>(y, band, amount, midtones, gain);
            else if (brightRun(y)) {
                if (near) bandGainsOf<true, false, true, true, true>(y, band, amount, midtones, gain);
                else bandGainsOf<true, false, true, false, true>(y, band, amount, midtones, gain);
            } else if (near) bandGainsOf<true, false, true, true>(y, band, amount, midtones, gain);
            else bandGainsOf<true, false, true>(y, band, amount, midtones, gain);
            return;
        }
    }
    if constexpr (!quick) {
        if (nearRun(band, bound) && orderedRun(y, band)) {
            if (flat) bandGainsOf<false, true, false, true>(y, band, amount, midtones, gain);
            else bandGainsOf<false, false, false, true>(y, band, amount, midtones, gain);
            return;
        }
    }
    if (flat) bandGainsOf<quick, true>(y, band, amount, midtones, gain);
    else bandGainsOf<quick, false>(y, band, amount, midtones, gain);
}

template <bool quick>
[[gnu::always_inline]] inline void bandGainsOfChunk(const float* __restrict y, const float* __restrict band,
                                                    float amount, float midtones, float* __restrict gain,
                                                    std::size_t runs) {
    const bool inRange = quick && std::abs(amount) <= kInRangeAmount;
    const float bound = nearBand(amount);
    for (std::size_t at = 0; at < runs * kGainRun; at += kGainRun)
        bandGainsOfRun<quick>(y + at, band + at, amount, midtones, gain + at, inRange, bound);
}

// A live frame's clarity gains of the first `runs` runs of a chunk, run by run while each is in
// registers: each luma (`lift`: times its lift gain), its log luminance less the coarse map, its
// band gain (midtones 1) (`lift`: times the lift gain), as the separate passes work them, to the
// bit; the rest of the chunk's gains are not set.
template <bool lift>
[[gnu::always_inline]] inline void clarityGainsOf(float* __restrict y, const float* __restrict lifted,
                                                  const float* __restrict coarse, float amount,
                                                  float* __restrict gain, std::size_t runs) {
    const bool inRange = std::abs(amount) <= kInRangeAmount;
    const float bound = nearBand(amount);
    for (std::size_t at = 0; at < runs * kGainRun; at += kGainRun) {
        alignas(64) float band[kGainRun];
        for (std::size_t i = 0; i < kGainRun; ++i) {
            if constexpr (lift) y[at + i] *= lifted[at + i];
            band[i] = fastmath::quickLog(y[at + i] + 0.003f) - coarse[at + i];
        }
        bandGainsOfRun<true>(y + at, band, amount, 1, gain + at, inRange, bound);
        if constexpr (lift)
            for (std::size_t i = 0; i < kGainRun; ++i) gain[at + i] *= lifted[at + i];
    }
}

[[gnu::always_inline]] inline void quickClarityGainsLoop(float* __restrict y, const float* __restrict coarse,
                                                         float amount, float* __restrict gain, std::size_t runs) {
    clarityGainsOf<false>(y, nullptr, coarse, amount, gain, runs);
}

// The log luminance ln(y + 0.003) of the first `runs` runs of a chunk of lumas, less `minus`
// (the coarse map, or 0): a span's end short of a chunk costs what it holds.
[[gnu::always_inline]] inline void logLumasSettledLoop(const float* __restrict y, const float* __restrict minus,
                                                       float* __restrict out, std::size_t runs) {
    for (std::size_t i = 0; i < runs * kGainRun; ++i) out[i] = fastmath::log(y[i] + 0.003f) - minus[i];
}

[[gnu::always_inline]] inline void logLumasQuickLoop(const float* __restrict y, const float* __restrict minus,
                                                     float* __restrict out, std::size_t runs) {
    for (std::size_t i = 0; i < runs * kGainRun; ++i) out[i] = fastmath::quickLog(y[i] + 0.003f) - minus[i];
}

#pragma GCC diagnostic ignored "-Wpsabi"  // the vectors below never cross a call
using Lanes16 = float __attribute__((vector_size(64)));
using Ints16 = std::int32_t __attribute__((vector_size(64)));

// A chunk of values times a chunk of gains, each in place.
[[gnu::always_inline]] inline void timesChunkLoop(float* __restrict v, const float* __restrict gain) {
    for (std::size_t i = 0; i < kChunk; ++i) v[i] *= gain[i];
}

// How the lifted log luminance ln(y·g + 0.003) of a luma y lifted by g = 2^(s·1.3·reach) moves
// with the shadows s, its first four derivatives in s: φ·κ, q·κ², q·(1 − 2φ)·κ³ and q·(1 − 6q)·κ⁴,
// κ = 1.3·ln 2·reach, φ = y·g / (y·g + 0.003) the luma's share of the sum (1 for an infinite
// luma) and q = φ·(1 − φ).
constexpr float kLiftSlope = 1.3f * 0.693147181f;
[[gnu::always_inline]] inline void liftSlopesLoop(const float* __restrict y, const float* __restrict reach,
                                                  float* __restrict slope, float* __restrict bend,
                                                  float* __restrict twist, float* __restrict curl) {
    for (std::size_t i = 0; i < kChunk; ++i) {
        const float share = 1 - 0.003f / (y[i] + 0.003f), q = share * (1 - share);
        const float k = kLiftSlope * reach[i];
        slope[i] = share * k;
        bend[i] = q * k * k;
        twist[i] = bend[i] * (1 - 2 * share) * k;
        curl[i] = bend[i] * (1 - 6 * q) * k * k;
    }
}

#define K58_PRESENCE_LOOPS(X) \
    X(void, bandGainsSettled, (const float* __restrict y, const float* __restrict band, float amount, \
      float midtones, float* __restrict gain, std::size_t runs), (y, band, amount, midtones, gain, runs), \
      bandGainsOfChunk<false>) \
    X(void, bandGainsQuick, (const float* __restrict y, const float* __restrict band, float amount, \
      float midtones, float* __restrict gain, std::size_t runs), (y, band, amount, midtones, gain, runs), \
      bandGainsOfChunk<true>) \
    X(void, liftedClarityGains, (float* __restrict y, const float* __restrict lifted, \
      const float* __restrict coarse, float amount, float* __restrict gain, std::size_t runs), \
      (y, lifted, coarse, amount, gain, runs), clarityGainsOf<true>) \
    X(void, quickClarityGains, (float* __restrict y, const float* __restrict coarse, float amount, \
      float* __restrict gain, std::size_t runs), (y, coarse, amount, gain, runs), quickClarityGainsLoop) \
    X(void, logLumasSettled, (const float* __restrict y, const float* __restrict minus, float* __restrict out, \
      std::size_t runs), (y, minus, out, runs), logLumasSettledLoop) \
    X(void, logLumasQuick, (const float* __restrict y, const float* __restrict minus, float* __restrict out, \
      std::size_t runs), (y, minus, out, runs), logLumasQuickLoop) \
    X(void, timesChunk, (float* __restrict v, const float* __restrict gain), (v, gain), timesChunkLoop) \
    X(void, liftSlopes, (const float* __restrict y, const float* __restrict reach, float* __restrict slope, \
      float* __restrict bend, float* __restrict twist, float* __restrict curl), \
      (y, reach, slope, bend, twist, curl), liftSlopesLoop)
K58_VECTOR_LOOPS_DECLARED(K58_PRESENCE_LOOPS)

}  // namespace k58::presence_loops
