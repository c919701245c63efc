#pragma once
// Log footage's decode and shoulder eight values at a time, built at each vector width
// (platform/vector_clones.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "colour/color_space.h"
#include "engine/log_footage.h"
#include "engine/log_lanes.h"

#include "platform/vector_clones.h"

namespace k58::log_footage_loops {

// Always inlined, so no call passes a vector and the calling-convention warning does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// The decode and the shoulder eight values at a time. The library's pow, log2 and exp2 go one
// value a call and were most of a graded clip's time: here the same curves are worked out
// with the branch-free logarithm and exponential of fast_math.h (each within a few parts in
// a million of the library's, far below a 16-bit code), both sides of each curve's switch
// computed and one picked.
using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes8 splat(float v) { return Lanes8{} + v; }

// ln x for positive normal x (fastmath::log, lane by lane).
[[gnu::always_inline]] inline Lanes8 lnLanes(Lanes8 x) {
    Ints8 bits;
    std::memcpy(&bits, &x, sizeof bits);
    const Lanes8 e = __builtin_convertvector((bits >> 23) - 127, Lanes8);
    const Ints8 mbits = (bits & 0x007FFFFF) | 0x3F800000;
    Lanes8 m;
    std::memcpy(&m, &mbits, sizeof m);
    const Lanes8 t = (m - 1.5f) / (m + 1.5f), t2 = t * t;
    const Lanes8 series = t * (2.0f + t2 * (0.666666667f + t2 * (0.4f + t2 * (0.285714286f + t2 * 0.222222222f))));
    return series + (0.405465108f + e * 0.693147181f);
}

// 2^z (fastmath::exp after its change to powers of two); z is clamped to −126…128 first.
[[gnu::always_inline]] inline Lanes8 exp2Lanes(Lanes8 z) {
    z = z < -126.0f ? splat(-126.0f) : z;
    z = z > 128.0f ? splat(128.0f) : z;
    const Lanes8 half = z < 0.0f ? splat(-0.5f) : splat(0.5f);
    const Ints8 ni = __builtin_convertvector(z + half, Ints8);  // toward zero, as a cast
    const Lanes8 n = __builtin_convertvector(ni, Lanes8);
    const Lanes8 f = (z - n) * 0.693147181f;
    const Lanes8 p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    const Ints8 scaleBits = (ni + 127) << 23;
    Lanes8 scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return p * scale;
}

[[gnu::always_inline]] inline Lanes8 expLanes(Lanes8 x) { return exp2Lanes(x * 1.44269504f); }
[[gnu::always_inline]] inline Lanes8 pow10Lanes(Lanes8 x) { return exp2Lanes(x * 3.32192809f); }
[[gnu::always_inline]] inline Lanes8 maxLanes(Lanes8 a, float b) { return a > b ? a : splat(b); }

// decode(), lane by lane: the cheap side where a value is NaN, as the scalar form's comparisons give.
template <LogProfile P>
[[gnu::always_inline]] inline Lanes8 decodeLanes(Lanes8 v) {
    const Lanes8 cv = 876.0f * v + 64.0f;
    const Lanes8 y = cv * float(1.0 / 1023);
    if constexpr (P == LogProfile::slog3) {
        return cv >= 171.2102946929f ? pow10Lanes((cv - 420.0f) * float(1 / 261.5)) * 0.19f - 0.01f
                                     : (cv - 95.0f) * float(0.01125 / (171.2102946929 - 95));
    } else if constexpr (P == LogProfile::appleLog) {
        Lanes8 root = maxLanes(v, 0.0f) / 47.28711236f;
        for (int i = 0; i < 8; ++i) root[i] = std::sqrt(root[i]);
        return v >= 0.2085110f ? exp2Lanes((v - 0.69336945f) * float(1 / 0.08550479)) - 0.00964052f : root - 0.05641088f;
    } else if constexpr (P == LogProfile::vlog) {
        return y < 0.181f ? (y - 0.125f) / 5.6f : pow10Lanes((y - 0.598206f) * float(1 / 0.241514)) - 0.00873f;
    } else if constexpr (P == LogProfile::canonLog3) {
        const Lanes8 low = -(pow10Lanes((0.12783901f - v) / 0.36726845f) - 1.0f) / 14.98325f;
        const Lanes8 mid = (v - 0.12512219f) / 1.9754798f;
        const Lanes8 high = (pow10Lanes((v - 0.12240537f) / 0.36726845f) - 1.0f) / 14.98325f;
        return 0.9f * (v < 0.097465473f ? low : v <= 0.15277891f ? mid : high);
    } else if constexpr (P == LogProfile::fLog) {
        return y >= 0.100537775f ? (pow10Lanes((y - 0.790453f) * float(1 / 0.344676)) - 0.009468f) / 0.555556f
                                 : (y - 0.092864f) / 8.735631f;
    } else if constexpr (P == LogProfile::fLog2) {
        return y >= 0.100686685f ? (pow10Lanes((y - 0.384316f) * float(1 / 0.245281)) - 0.064829f) / 5.555556f
                                 : (y - 0.092864f) / 8.799461f;
    } else if constexpr (P == LogProfile::nLog) {
        const Lanes8 u = maxLanes(cv, 0.0f) / 650.0f;
        return cv < 452.0f ? u * u * u - 0.0075f : expLanes((cv - 619.0f) / 150.0f);
    } else {
        return v;
    }
}

// filmic(), lane by lane: values at or below 0 (and NaN) pass. The shoulder is worked out only
// for groups with a value above half a stop over mid grey.
[[gnu::always_inline]] inline Lanes8 filmicLanes(Lanes8 l) {
    const Lanes8 e = lnLanes(maxLanes(l, 1e-30f) * float(1 / 0.18)) * 1.44269504f;
    Lanes8 o = e < 0.0f ? 1.12f * e : e;
    const Ints8 bright = e >= 0.5f;
    bool any = false;
    for (int i = 0; i < 8; ++i) any |= bright[i] != 0;
    if (any) {
        Lanes8 x = (e - 0.5f) * float(1 / 1.97);
        x = x < -8.0f ? splat(-8.0f) : x;
        x = x > 8.0f ? splat(8.0f) : x;
        const Lanes8 ex = expLanes(2.0f * x);
        const Lanes8 shoulder = 0.5f + 1.97f * ((ex - 1.0f) / (ex + 1.0f));
        o = e < 0.5f ? o : shoulder;
    }
    return l > 0.0f ? 0.18f * exp2Lanes(o) : l;
}

// `Span::run<P>` for the clip's profile. A member template, not a lambda: a lambda taking lanes is
// not compiled for a copy's width.
template <class Span, class... Args>
[[gnu::always_inline]] inline void forProfile(LogProfile profile, Args... args) {
    switch (profile) {
        case LogProfile::none: return;
        case LogProfile::slog3: return Span::template run<LogProfile::slog3>(args...);
        case LogProfile::appleLog: return Span::template run<LogProfile::appleLog>(args...);
        case LogProfile::vlog: return Span::template run<LogProfile::vlog>(args...);
        case LogProfile::canonLog3: return Span::template run<LogProfile::canonLog3>(args...);
        case LogProfile::fLog: return Span::template run<LogProfile::fLog>(args...);
        case LogProfile::fLog2: return Span::template run<LogProfile::fLog2>(args...);
        case LogProfile::nLog: return Span::template run<LogProfile::nLog>(args...);
    }
}

// The red, green and blue of pixels i … i + n − 1 (n at most eight), a lane a pixel; and back,
// alpha left as it is.
[[gnu::always_inline]] inline void loadRgb8(const float* __restrict px, std::size_t i, std::size_t n, Lanes8& r,
                                            Lanes8& g, Lanes8& b) {
    for (std::size_t k = 0; k < n; ++k) {
        r[k] = px[4 * (i + k)];
        g[k] = px[4 * (i + k) + 1];
        b[k] = px[4 * (i + k) + 2];
    }
}

[[gnu::always_inline]] inline void storeRgb8(float* __restrict px, std::size_t i, std::size_t n, Lanes8 r, Lanes8 g,
                                             Lanes8 b) {
    for (std::size_t k = 0; k < n; ++k) {
        px[4 * (i + k)] = r[k];
        px[4 * (i + k) + 1] = g[k];
        px[4 * (i + k) + 2] = b[k];
    }
}

template <LogProfile P>
[[gnu::always_inline]] inline void logSpanOf(float* __restrict px, std::size_t count, const float* m) {
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t n = std::min<std::size_t>(8, count - i);
        Lanes8 r{}, g{}, b{};
        loadRgb8(px, i, n, r, g, b);
        const Lanes8 dr = decodeLanes<P>(r), dg = decodeLanes<P>(g), db = decodeLanes<P>(b);
        const Lanes8 outR = filmicLanes(m[0] * dr + m[1] * dg + m[2] * db);
        const Lanes8 outG = filmicLanes(m[3] * dr + m[4] * dg + m[5] * db);
        const Lanes8 outB = filmicLanes(m[6] * dr + m[7] * dg + m[8] * db);
        storeRgb8(px, i, n, outR, outG, outB);
    }
}

struct LogSpan {
    template <LogProfile P>
    [[gnu::always_inline]] static void run(float* __restrict px, std::size_t count, const float* m) {
        logSpanOf<P>(px, count, m);
    }
};

[[gnu::always_inline]] inline void logSpanLoop(float* __restrict px, std::size_t count, LogProfile profile,
                                               const float* m) {
    forProfile<LogSpan>(profile, px, count, m);
}

// The eight lanes of `table` at `at` and the next entry, interpolated by `f`.
[[gnu::always_inline]] inline Lanes8 tableAt(const float* table, Ints8 at, Lanes8 f) {
    Lanes8 lo, hi;
    for (int k = 0; k < 8; ++k) {
        lo[k] = table[at[k]];
        hi[k] = table[at[k] + 1];
    }
    return lo + (hi - lo) * f;
}

// decodeLanes<P> of the sRGB encoding of x, from the table: every lane from its first steps (where
// Apple Log's square root is too steep for them) to 1, else none.
[[gnu::always_inline]] inline bool decodedFromTable(const detail::LogTablesView& t, Lanes8 x, Lanes8& out) {
    const Ints8 in = (x >= detail::LogTablesView::kDecodeLow) & (x <= 1.0f);
    for (int k = 0; k < 8; ++k)
        if (!in[k]) return false;
    const Lanes8 p = x * float(detail::LogTablesView::kDecodeSteps);
    const Ints8 at = __builtin_convertvector(p, Ints8);
    out = tableAt(t.decoded, at, p - __builtin_convertvector(at, Lanes8));
    return true;
}

// filmicLanes from the table where every lane is within it or at or below 0 (NaN too, which
// passes); otherwise the curve.
[[gnu::always_inline]] inline Lanes8 shoulderLanes(const detail::LogTablesView& t, Lanes8 l) {
    const Ints8 passes = ~(l > 0.0f);
    const Ints8 within = (l >= detail::LogTablesView::kShoulderLow) & (l < detail::LogTablesView::kShoulderHigh);
    for (int k = 0; k < 8; ++k)
        if (!passes[k] && !within[k]) return filmicLanes(l);
    Ints8 bits;
    std::memcpy(&bits, &l, sizeof bits);
    // Masked before the subtraction: a lane outside (a negative float's bits) would overflow.
    const Ints8 b = (bits & within) - (t.lowBits & within);
    const Ints8 at = b >> detail::LogTablesView::kShoulderShift;
    const Lanes8 f = __builtin_convertvector(b & ((1 << detail::LogTablesView::kShoulderShift) - 1), Lanes8) *
                     float(1.0 / (1 << detail::LogTablesView::kShoulderShift));
    const Lanes8 v = tableAt(t.shoulder, at, f);
    return within ? v : l;
}

template <LogProfile P>
[[gnu::always_inline]] inline void tabledSpanOf(float* __restrict px, std::size_t count, const detail::LogTablesView& t) {
    const float* m = t.m;
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t n = std::min<std::size_t>(8, count - i);
        Lanes8 r{}, g{}, b{};
        loadRgb8(px, i, n, r, g, b);
        Lanes8 dr, dg, db;
        if (!decodedFromTable(t, r, dr) || !decodedFromTable(t, g, dg) || !decodedFromTable(t, b, db)) {
            // Not a frame's codes: through the curve and the decode as the stage has them.
            for (Lanes8* c : {&r, &g, &b})
                for (int k = 0; k < 8; ++k) (*c)[k] = float(CS::toEncoded(double((*c)[k])));
            dr = decodeLanes<P>(r), dg = decodeLanes<P>(g), db = decodeLanes<P>(b);
        }
        const Lanes8 outR = shoulderLanes(t, m[0] * dr + m[1] * dg + m[2] * db);
        const Lanes8 outG = shoulderLanes(t, m[3] * dr + m[4] * dg + m[5] * db);
        const Lanes8 outB = shoulderLanes(t, m[6] * dr + m[7] * dg + m[8] * db);
        storeRgb8(px, i, n, outR, outG, outB);
    }
}

struct TabledSpan {
    template <LogProfile P>
    [[gnu::always_inline]] static void run(float* __restrict px, std::size_t count, const detail::LogTablesView* t) {
        tabledSpanOf<P>(px, count, *t);
    }
};

[[gnu::always_inline]] inline void tabledSpanLoop(float* __restrict px, std::size_t count, LogProfile profile,
                                                  const detail::LogTablesView* t) {
    forProfile<TabledSpan>(profile, px, count, t);
}

#define K58_LOG_FOOTAGE_LOOPS(X) \
    X(void, logSpan, (float* __restrict px, std::size_t count, LogProfile profile, const float* m), \
      (px, count, profile, m), logSpanLoop) \
    X(void, tabledSpan, (float* __restrict px, std::size_t count, LogProfile profile, \
      const detail::LogTablesView* t), (px, count, profile, t), tabledSpanLoop)
K58_AVX2_LOOPS_DECLARED(K58_LOG_FOOTAGE_LOOPS)

}  // namespace k58::log_footage_loops
