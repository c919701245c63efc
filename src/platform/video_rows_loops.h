#pragma once
// The video rows' lighter conversions, built at each vector width (platform/vector_clones.h);
// the heavier ones are on the lane layer (video_rows_lanes.h).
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

// The codes themselves as floats, alpha 1, to memory past the caches as above.
[[gnu::always_inline]] inline void opaqueCodesLoop(const std::uint16_t* codes, int w, float* out) {
    int x = 0;
    if (std::uintptr_t(out) % 16 == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128 rgb = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), one = _mm_setr_ps(0, 0, 0, 1.0f);
        for (; x < w; ++x) {
            __m128i four;
            std::memcpy(&four, codes + 4 * std::size_t(x), 8);  // the upper half is not read
            const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(four, zero));
            _mm_stream_ps(out + 4 * std::size_t(x), _mm_or_ps(_mm_and_ps(v, rgb), one));
        }
        _mm_sfence();
    }
    for (; x < w; ++x) {
        const std::uint16_t* s = codes + 4 * std::size_t(x);
        float* d = out + 4 * std::size_t(x);
        d[0] = float(s[0]);
        d[1] = float(s[1]);
        d[2] = float(s[2]);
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

#define K58_VIDEO_ROWS_LOOPS(X) \
    X(void, betweenOf8, (const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out), \
      (a, b, n, f, out), between8Loop) \
    X(void, betweenOf16, (const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out), \
      (a, b, n, f, out), between16Loop) \
    X(void, acrossRows, (const float* half, int cw, int w, float* full), (half, cw, w, full), acrossLoop) \
    X(void, opaqueLinearRows, (const std::uint16_t* codes, int w, const float* table, float* out), \
      (codes, w, table, out), opaqueLinearLoop) \
    X(void, opaqueCodesRows, (const std::uint16_t* codes, int w, float* out), (codes, w, out), opaqueCodesLoop) \
    X(void, encodedRows, (const float* rgba, std::size_t count, const float* curve, int steps, float* r, float* g, \
      float* b), (rgba, count, curve, steps, r, g, b), encodedLoop)
K58_AVX2_LOOPS_DECLARED(K58_VIDEO_ROWS_LOOPS)

}  // namespace k58::videorows::video_rows_loops
