#pragma once
// The video rows' conversions, built at each vector width (platform/vector_clones.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "platform/colour_cube_lanes.h"
#include "platform/lane_shuffle.h"
#include "platform/vector_clones.h"
#include "platform/video_rows.h"

namespace k58::videorows::video_rows_loops {

// Always inlined, so no call passes a vector and the calling-convention warning does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight lanes as GCC's vector types: the plain copy splits them into SSE2 halves, the AVX2
// copy keeps them whole; each lane rounds as the scalar loop would (no contracted products).
using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Words8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));

[[gnu::always_inline]] inline Lanes8 splat(float v) { return Lanes8{} + v; }
[[gnu::always_inline]] inline Lanes8 load(const float* p) {
    Lanes8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store(float* p, Lanes8 v) { std::memcpy(p, &v, sizeof v); }
// std::clamp(v, lo, hi), lane by lane.
[[gnu::always_inline]] inline Lanes8 clampLanes(Lanes8 v, float lo, float hi) {
    v = v < lo ? splat(lo) : v;
    return hi < v ? splat(hi) : v;
}

[[gnu::always_inline]] inline Lanes8 samplesOf(const std::uint8_t* p) {
    Bytes8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Lanes8);
}

[[gnu::always_inline]] inline Lanes8 samplesOf(const std::uint16_t* p) {
    Words8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Lanes8);
}

// Codes already within the sample's range, truncated as a cast does.
[[gnu::always_inline]] inline void storeCodes(std::uint8_t* p, Lanes8 v) {
    const Bytes8 c = __builtin_convertvector(__builtin_convertvector(v, Ints8), Bytes8);
    std::memcpy(p, &c, sizeof c);
}

[[gnu::always_inline]] inline void storeCodes(std::uint16_t* p, Lanes8 v) {
    const Words8 c = __builtin_convertvector(__builtin_convertvector(v, Ints8), Words8);
    std::memcpy(p, &c, sizeof c);
}

// ---- Y'CbCr to R'G'B'A -------------------------------------------------------------------

inline std::uint16_t unitCode(float v) { return std::uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f); }

template <class Sample>
[[gnu::always_inline]] inline void toRgbaLoop(const Sample* luma, const float* cb, const float* cr, const Sample* alpha,
                                              int w, const FromYcbcr& k, std::uint16_t* out) {
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const Lanes8 Y = (samplesOf(luma + x) - k.yAdd) * k.yMul;
        const Lanes8 Cb = (load(cb + x) - k.cAdd) * k.cMul, Cr = (load(cr + x) - k.cAdd) * k.cMul;
        const Lanes8 R = Y + k.rCr * Cr, B = Y + k.bCb * Cb;
        const Lanes8 G = (Y - k.kr * R - k.kb * B) / k.kg;
        const auto codes = [](Lanes8 v) {
            return __builtin_convertvector(__builtin_convertvector(clampLanes(v, 0.0f, 1.0f) * 65535.0f + 0.5f, Ints8),
                                           Words8);
        };
        const Words8 r = codes(R), g = codes(G), b = codes(B);
        const Words8 a = alpha ? codes(samplesOf(alpha + x) / k.maxCode) : Words8{} + std::uint16_t(65535);
        using Mask = std::int16_t __attribute__((vector_size(16)));
        const Words8 rgLo = shuffleLanes(r, g, Mask{0, 8, 1, 9, 2, 10, 3, 11});
        const Words8 rgHi = shuffleLanes(r, g, Mask{4, 12, 5, 13, 6, 14, 7, 15});
        const Words8 baLo = shuffleLanes(b, a, Mask{0, 8, 1, 9, 2, 10, 3, 11});
        const Words8 baHi = shuffleLanes(b, a, Mask{4, 12, 5, 13, 6, 14, 7, 15});
        const Words8 quads[4] = {shuffleLanes(rgLo, baLo, Mask{0, 1, 8, 9, 2, 3, 10, 11}),
                                 shuffleLanes(rgLo, baLo, Mask{4, 5, 12, 13, 6, 7, 14, 15}),
                                 shuffleLanes(rgHi, baHi, Mask{0, 1, 8, 9, 2, 3, 10, 11}),
                                 shuffleLanes(rgHi, baHi, Mask{4, 5, 12, 13, 6, 7, 14, 15})};
        std::memcpy(out + 4 * std::size_t(x), quads, sizeof quads);
    }
    for (; x < w; ++x) {
        const float Y = (float(luma[x]) - k.yAdd) * k.yMul;
        const float Cb = (cb[x] - k.cAdd) * k.cMul, Cr = (cr[x] - k.cAdd) * k.cMul;
        const float R = Y + k.rCr * Cr, B = Y + k.bCb * Cb;
        const float G = (Y - k.kr * R - k.kb * B) / k.kg;
        std::uint16_t* o = out + 4 * std::size_t(x);
        o[0] = unitCode(R);
        o[1] = unitCode(G);
        o[2] = unitCode(B);
        o[3] = alpha ? unitCode(float(alpha[x]) / k.maxCode) : 65535;
    }
}

[[gnu::always_inline]] inline void toRgba8Loop(const std::uint8_t* luma, const float* cb, const float* cr,
                                               const std::uint8_t* alpha, int w, const FromYcbcr& k, std::uint16_t* out) {
    toRgbaLoop(luma, cb, cr, alpha, w, k, out);
}

[[gnu::always_inline]] inline void toRgba16Loop(const std::uint16_t* luma, const float* cb, const float* cr,
                                                const std::uint16_t* alpha, int w, const FromYcbcr& k, std::uint16_t* out) {
    toRgbaLoop(luma, cb, cr, alpha, w, k, out);
}

// ---- chroma at every pixel ---------------------------------------------------------------

template <class Sample>
[[gnu::always_inline]] inline void betweenLoop(const Sample* a, const Sample* b, int n, float f, float* out) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const Lanes8 s0 = samplesOf(a + x), s1 = samplesOf(b + x);
        store(out + x, s0 + (s1 - s0) * f);
    }
    for (; x < n; ++x) {
        const float s0 = float(a[x]), s1 = float(b[x]);
        out[x] = s0 + (s1 - s0) * f;
    }
}

[[gnu::always_inline]] inline void between8Loop(const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out) {
    betweenLoop(a, b, n, f, out);
}

[[gnu::always_inline]] inline void between16Loop(const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out) {
    betweenLoop(a, b, n, f, out);
}

[[gnu::always_inline]] inline void acrossLoop(const float* half, int cw, int w, float* full) {
    using Pick = std::int32_t __attribute__((vector_size(32)));
    int k = 0;
    // Eight samples and the next eight past them give sixteen pixels, none at the clamped edge.
    for (; k + 9 <= cw && 2 * k + 16 <= w; k += 8) {
        const Lanes8 here = load(half + k), next = load(half + k + 1);
        const Lanes8 odd = 0.5f * (here + next);
        store(full + 2 * k, shuffleLanes(here, odd, Pick{0, 8, 1, 9, 2, 10, 3, 11}));
        store(full + 2 * k + 8, shuffleLanes(here, odd, Pick{4, 12, 5, 13, 6, 14, 7, 15}));
    }
    for (int x = 2 * k; x < w; ++x) {
        if (x & 1) {
            const int a = x >> 1, b = std::min(a + 1, cw - 1);
            full[x] = 0.5f * (half[a] + half[b]);
        } else {
            full[x] = half[x >> 1];
        }
    }
}

// ---- R'G'B'A codes to linear RGBA --------------------------------------------------------

// Each pixel's four floats go straight to memory, past the caches: a frame's picture is larger
// than they are and is read again only once the whole frame is done, so reading the lines in
// before writing them over only cost time. Stores of 16 bytes, which every x86-64 has.
[[gnu::always_inline]] inline void opaqueLinearLoop(const std::uint16_t* codes, int w, const float* table, float* out) {
    int x = 0;
    if (std::uintptr_t(out) % 16 == 0) {
        for (; x < w; ++x) {
            const std::uint16_t* s = codes + 4 * std::size_t(x);
            _mm_stream_ps(out + 4 * std::size_t(x), _mm_setr_ps(table[s[0]], table[s[1]], table[s[2]], 1.0f));
        }
        _mm_sfence();  // seen by the threads that read the picture next
    }
    for (; x < w; ++x) {
        const std::uint16_t* s = codes + 4 * std::size_t(x);
        float* d = out + 4 * std::size_t(x);
        d[0] = table[s[0]];
        d[1] = table[s[1]];
        d[2] = table[s[2]];
        d[3] = 1.0f;
    }
}

// ---- linear RGBA to R'G'B' ---------------------------------------------------------------

inline float encodedOne(float v, const float* curve, int steps) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 1) return 1;
    const float at = v * float(steps);
    const int i = int(at);
    const float f = at - float(i);
    return curve[i] + (curve[i + 1] - curve[i]) * f;
}

[[gnu::always_inline]] inline Lanes8 encodedLanes(Lanes8 v, const float* curve, int steps) {
    const Ints8 inside = (v > 0.0f) & (v < 1.0f);
    const Lanes8 at = (inside ? v : splat(0.0f)) * float(steps);
    const Ints8 i = __builtin_convertvector(at, Ints8);
    const Lanes8 f = at - __builtin_convertvector(i, Lanes8);
    Lanes8 lo, hi;
    for (int l = 0; l < 8; ++l) {
        lo[l] = curve[i[l]];
        hi[l] = curve[i[l] + 1];
    }
    const Lanes8 out = lo + (hi - lo) * f;
    return inside ? out : (v >= 1.0f ? splat(1.0f) : splat(0.0f));
}

[[gnu::always_inline]] inline void encodedLoop(const float* rgba, std::size_t count, const float* curve, int steps, float* r,
                                               float* g, float* b) {
    using Pick = std::int32_t __attribute__((vector_size(32)));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const float* p = rgba + 4 * i;
        const Lanes8 v0 = load(p), v1 = load(p + 8), v2 = load(p + 16), v3 = load(p + 24);
        const Lanes8 t0 = shuffleLanes(v0, v1, Pick{0, 4, 8, 12, 1, 5, 9, 13});
        const Lanes8 t1 = shuffleLanes(v0, v1, Pick{2, 6, 10, 14, 3, 7, 11, 15});
        const Lanes8 t2 = shuffleLanes(v2, v3, Pick{0, 4, 8, 12, 1, 5, 9, 13});
        const Lanes8 t3 = shuffleLanes(v2, v3, Pick{2, 6, 10, 14, 3, 7, 11, 15});
        const Lanes8 R = shuffleLanes(t0, t2, Pick{0, 1, 2, 3, 8, 9, 10, 11});
        const Lanes8 G = shuffleLanes(t0, t2, Pick{4, 5, 6, 7, 12, 13, 14, 15});
        const Lanes8 B = shuffleLanes(t1, t3, Pick{0, 1, 2, 3, 8, 9, 10, 11});
        const Lanes8 A = shuffleLanes(t1, t3, Pick{4, 5, 6, 7, 12, 13, 14, 15});
        const Lanes8 un = (A > 0.0f) & (A < 1.0f) ? 1.0f / A : splat(1.0f);
        store(r + i, encodedLanes(R * un, curve, steps));
        store(g + i, encodedLanes(G * un, curve, steps));
        store(b + i, encodedLanes(B * un, curve, steps));
    }
    for (; i < count; ++i) {
        const float* p = rgba + 4 * i;
        const float a = p[3];
        const float un = a > 0 && a < 1 ? 1 / a : 1;
        r[i] = encodedOne(p[0] * un, curve, steps);
        g[i] = encodedOne(p[1] * un, curve, steps);
        b[i] = encodedOne(p[2] * un, curve, steps);
    }
}

// ---- R'G'B' to Y'CbCr --------------------------------------------------------------------

template <class Sample>
inline Sample codeOf(float v, float maxCode) {
    return Sample(std::clamp(v, 0.0f, maxCode) + 0.5f);
}

template <class Sample>
[[gnu::always_inline]] inline void lumaLoop(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, Sample* y,
                                            float* cb, float* cr) {
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const Lanes8 R = load(r + x), G = load(g + x), B = load(b + x);
        const Lanes8 luma = k.kr * R + k.kg * G + k.kb * B;
        storeCodes(y + x, clampLanes(k.yAdd + k.yMul * luma, 0.0f, k.maxCode) + 0.5f);
        store(cb + x, (B - luma) * k.cbDiv);
        store(cr + x, (R - luma) * k.crDiv);
    }
    for (; x < w; ++x) {
        const float luma = k.kr * r[x] + k.kg * g[x] + k.kb * b[x];
        y[x] = codeOf<Sample>(k.yAdd + k.yMul * luma, k.maxCode);
        cb[x] = (b[x] - luma) * k.cbDiv;
        cr[x] = (r[x] - luma) * k.crDiv;
    }
}

// One output sample of the scalar form, edges clamped.
inline float halvedAt(const float* row, int w, int sx) {
    const auto at = [&](int x) { return row[std::clamp(x, 0, w - 1)]; };
    return (at(sx - 1) + 2 * at(sx) + at(sx + 1)) * 0.25f;
}

template <class Sample>
[[gnu::always_inline]] inline void chromaLoop(const float* row, const float* below, int w, bool halve, const ToYcbcr& k,
                                              Sample* out) {
    if (!halve) {
        int x = 0;
        for (; x + 8 <= w; x += 8) storeCodes(out + x, clampLanes(k.cAdd + k.cMul * load(row + x), 0.0f, k.maxCode) + 0.5f);
        for (; x < w; ++x) out[x] = codeOf<Sample>(k.cAdd + k.cMul * row[x], k.maxCode);
        return;
    }
    const int cw = (w + 1) >> 1;
    const auto one = [&](int x) {
        float v = halvedAt(row, w, 2 * x);
        if (below) v = (v + halvedAt(below, w, 2 * x)) * 0.5f;
        out[x] = codeOf<Sample>(k.cAdd + k.cMul * v, k.maxCode);
    };
    using Pick = std::int32_t __attribute__((vector_size(32)));
    const auto halved = [](const float* p) {  // p at the first output's centre sample
        const Lanes8 m0 = load(p), m1 = load(p + 8), l0 = load(p - 2), l1 = load(p + 6);
        const Lanes8 mid = shuffleLanes(m0, m1, Pick{0, 2, 4, 6, 8, 10, 12, 14});
        const Lanes8 right = shuffleLanes(m0, m1, Pick{1, 3, 5, 7, 9, 11, 13, 15});
        const Lanes8 left = shuffleLanes(l0, l1, Pick{1, 3, 5, 7, 9, 11, 13, 15});
        return (left + 2.0f * mid + right) * 0.25f;
    };
    int x = 0;
    if (x < cw) one(x++);  // the left edge repeats its first sample
    for (; 2 * x + 16 <= w; x += 8) {
        Lanes8 v = halved(row + 2 * x);
        if (below) v = (v + halved(below + 2 * x)) * 0.5f;
        storeCodes(out + x, clampLanes(k.cAdd + k.cMul * v, 0.0f, k.maxCode) + 0.5f);
    }
    for (; x < cw; ++x) one(x);
}

[[gnu::always_inline]] inline void luma8Loop(const float* r, const float* g, const float* b, int w, const ToYcbcr& k,
                                             std::uint8_t* y, float* cb, float* cr) {
    lumaLoop(r, g, b, w, k, y, cb, cr);
}

[[gnu::always_inline]] inline void luma16Loop(const float* r, const float* g, const float* b, int w, const ToYcbcr& k,
                                              std::uint16_t* y, float* cb, float* cr) {
    lumaLoop(r, g, b, w, k, y, cb, cr);
}

[[gnu::always_inline]] inline void chroma8Loop(const float* row, const float* below, int w, bool halve, const ToYcbcr& k,
                                               std::uint8_t* out) {
    chromaLoop(row, below, w, halve, k, out);
}

[[gnu::always_inline]] inline void chroma16Loop(const float* row, const float* below, int w, bool halve, const ToYcbcr& k,
                                                std::uint16_t* out) {
    chromaLoop(row, below, w, halve, k, out);
}

#define K58_VIDEO_ROWS_LOOPS(X) \
    X(void, toRgbaOf8, (const std::uint8_t* luma, const float* cb, const float* cr, const std::uint8_t* alpha, \
      int w, const FromYcbcr& k, std::uint16_t* out), (luma, cb, cr, alpha, w, k, out), toRgba8Loop) \
    X(void, toRgbaOf16, (const std::uint16_t* luma, const float* cb, const float* cr, const std::uint16_t* alpha, \
      int w, const FromYcbcr& k, std::uint16_t* out), (luma, cb, cr, alpha, w, k, out), toRgba16Loop) \
    X(void, betweenOf8, (const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out), \
      (a, b, n, f, out), between8Loop) \
    X(void, betweenOf16, (const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out), \
      (a, b, n, f, out), between16Loop) \
    X(void, acrossRows, (const float* half, int cw, int w, float* full), (half, cw, w, full), acrossLoop) \
    X(void, opaqueLinearRows, (const std::uint16_t* codes, int w, const float* table, float* out), \
      (codes, w, table, out), opaqueLinearLoop) \
    X(void, encodedRows, (const float* rgba, std::size_t count, const float* curve, int steps, float* r, float* g, \
      float* b), (rgba, count, curve, steps, r, g, b), encodedLoop) \
    X(void, lumaOf8, (const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint8_t* y, \
      float* cb, float* cr), (r, g, b, w, k, y, cb, cr), luma8Loop) \
    X(void, lumaOf16, (const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint16_t* y, \
      float* cb, float* cr), (r, g, b, w, k, y, cb, cr), luma16Loop) \
    X(void, chromaOf8, (const float* row, const float* below, int w, bool halve, const ToYcbcr& k, \
      std::uint8_t* out), (row, below, w, halve, k, out), chroma8Loop) \
    X(void, chromaOf16, (const float* row, const float* below, int w, bool halve, const ToYcbcr& k, \
      std::uint16_t* out), (row, below, w, halve, k, out), chroma16Loop)
K58_AVX2_LOOPS_DECLARED(K58_VIDEO_ROWS_LOOPS)

}  // namespace k58::videorows::video_rows_loops
