#pragma once
// A colour range's selection of a run of pixels, built at each vector width
// (platform/vector_clones.h): four pixels a vector in double, with the cube roots and the hue's
// arc tangent worked out in a few products instead of libm's calls, one pixel at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/color_space.h"
#include "platform/vector_clones.h"

namespace k58::colour_band_loops {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the vectors below never cross a call

// A pick worked out once a part: its OKLab lightness and chroma, its hue as a unit vector, the
// widths as scales (the hue's in degrees a radian), the smoothstep's start and span.
struct Pick {
    double l, c, cosH, sinH, hueScale, chromaScale, lightScale;
    float inner, span;
};

using D4 = double __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// The cube roots of x ≥ 0 as x·r², r = x^(−1/3): a guess from its float's bits (the exponent and
// mantissa a third) within 7 %, then four of Newton's steps, 4r/3 − (x/3)·r⁴, which need no
// division: within 2·10⁻¹⁵. Below 10⁻³⁰ it gives 0: that black is black to far better than any
// width tells. Three at once, so that their steps' chains of products overlap.
[[gnu::always_inline]] inline D4 rootGuess(D4 x) {
    const F4 xf = __builtin_convertvector(x, F4);
    I4 bits;
    std::memcpy(&bits, &xf, sizeof bits);
    const I4 guess = 0x54a21d2a - __builtin_convertvector(__builtin_convertvector(bits, F4) * (1.0f / 3), I4);
    F4 rf;
    std::memcpy(&rf, &guess, sizeof rf);
    return __builtin_convertvector(rf, D4);
}
[[gnu::always_inline]] inline void cubeRoots(D4& a, D4& b, D4& c) {
    D4 ra = rootGuess(a), rb = rootGuess(b), rc = rootGuess(c);
    const D4 a3 = a * (1.0 / 3), b3 = b * (1.0 / 3), c3 = c * (1.0 / 3);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const D4 sa = ra * ra, sb = rb * rb, sc = rc * rc;
        ra = ra * (4.0 / 3) - a3 * (sa * sa);
        rb = rb * (4.0 / 3) - b3 * (sb * sb);
        rc = rc * (4.0 / 3) - c3 * (sc * sc);
    }
    a = a > 1e-30 ? a * (ra * ra) : D4{};
    b = b > 1e-30 ? b * (rb * rb) : D4{};
    c = c > 1e-30 ? c * (rc * rc) : D4{};
}

// atan(lo / hi) for 0 ≤ lo ≤ hi, 0 where hi is 0: Cephes' rational form, about 1 beyond a ratio
// of 0.66 (x = (lo − hi)/(lo + hi)); within 2·10⁻¹⁶.
[[gnu::always_inline]] inline D4 atanOfRatio(D4 lo, D4 hi) {
    const auto big = lo > 0.66 * hi;
    D4 x = (big ? lo - hi : lo) / (big ? lo + hi : hi);
    x = hi > 0 ? x : D4{};
    const D4 z = x * x;
    const D4 p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z -
                  1.228866684490136173410e2) * z - 6.485021904942025371773e1;
    const D4 q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z +
                  4.853903996359136964868e2) * z + 1.945506571482613964425e2;
    const D4 r = x + x * z * p / q;
    return big ? r + 0.78539816339744830962 : r;
}

[[gnu::always_inline]] inline D4 absOf(D4 v) { return v < 0 ? -v : v; }
[[gnu::always_inline]] inline D4 sqrtOf(D4 v) {
    for (int i = 0; i < 4; ++i) v[i] = __builtin_sqrt(v[i]);
    return v;
}

// Four pixels' selections: 1 − smoothstep(inner, 1, d), d the OKLab distance from the pick in
// widths, the hue counting as far as both chromas reach 0.05. The hue's distance is the angle
// between the pixel's (a, b) and the pick's hue, atan2(|cross|, dot), which needs no wrap. A
// pixel with a channel that is not a number or infinite gives 1, as the exact form's NaN
// distance does; channels below 0 count as 0, and huge ones as 10³⁰ (which selects nothing).
[[gnu::always_inline]] inline F4 fourPixels(F4 r, F4 g, F4 b, const Pick& pick) {
    r = r < 0 ? F4{} : r;
    g = g < 0 ? F4{} : g;
    b = b < 0 ? F4{} : b;
    constexpr float top = 3.4028234663852886e38f, huge = 1e30f;
    const auto finite = (r <= top) & (g <= top) & (b <= top);
    r = r < huge ? r : huge;
    g = g < huge ? g : huge;
    b = b < huge ? b : huge;
    const D4 R = __builtin_convertvector(r, D4), G = __builtin_convertvector(g, D4), B = __builtin_convertvector(b, D4);
    constexpr auto m1 = CS::okM1, m2 = CS::okM2;
    D4 l = m1(0, 0) * R + m1(0, 1) * G + m1(0, 2) * B;
    D4 m = m1(1, 0) * R + m1(1, 1) * G + m1(1, 2) * B;
    D4 s = m1(2, 0) * R + m1(2, 1) * G + m1(2, 2) * B;
    cubeRoots(l, m, s);
    const D4 L = m2(0, 0) * l + m2(0, 1) * m + m2(0, 2) * s;
    const D4 A = m2(1, 0) * l + m2(1, 1) * m + m2(1, 2) * s;
    const D4 Bb = m2(2, 0) * l + m2(2, 1) * m + m2(2, 2) * s;

    const D4 C = sqrtOf(A * A + Bb * Bb);
    const D4 chroma = (C - pick.c) * pick.chromaScale, light = (L - pick.l) * pick.lightScale;
    const D4 apart = chroma * chroma + light * light;
    // Four pixels already a width or more away select nothing, whatever their hues.
    const auto far = apart >= 1;
    if (far[0] & far[1] & far[2] & far[3] & finite[0] & finite[1] & finite[2] & finite[3]) return F4{};
    const D4 dot = A * pick.cosH + Bb * pick.sinH, across = absOf(Bb * pick.cosH - A * pick.sinH), along = absOf(dot);
    const D4 lo = across < along ? across : along, hi = across < along ? along : across;
    D4 angle = atanOfRatio(lo, hi);
    angle = across > along ? 1.57079632679489661923 - angle : angle;
    angle = dot < 0 ? 3.14159265358979323846 - angle : angle;
    const D4 least = pick.c < C ? D4{} + pick.c : C;
    D4 hf = least * 20;  // a hue's weight: chroma / 0.05
    hf = hf < 1 ? hf : D4{} + 1;
    const D4 hue = angle * hf * pick.hueScale;
    const F4 d = __builtin_convertvector(sqrtOf(hue * hue + apart), F4);
    F4 t = (d - pick.inner) / pick.span;
    t = t > 0 ? (t < 1 ? t : F4{} + 1) : F4{};  // NaN gives 0
    const F4 v = 1 - t * t * (3 - 2 * t);
    return finite ? v : F4{} + 1;
}

// Four pixels' selections from their channels, four floats each (every function here is
// inlined into each width's copy: one left out of line would be one width's code for all).
[[gnu::always_inline]] inline void fourAt(const float* p, float* o, const Pick& pick) {
    F4 q0, q1, q2, q3;
    std::memcpy(&q0, p, 16);
    std::memcpy(&q1, p + 4, 16);
    std::memcpy(&q2, p + 8, 16);
    std::memcpy(&q3, p + 12, 16);
    const F4 t0 = __builtin_shufflevector(q0, q1, 0, 4, 1, 5), t1 = __builtin_shufflevector(q0, q1, 2, 6, 3, 7);
    const F4 t2 = __builtin_shufflevector(q2, q3, 0, 4, 1, 5), t3 = __builtin_shufflevector(q2, q3, 2, 6, 3, 7);
    const F4 v = fourPixels(__builtin_shufflevector(t0, t2, 0, 1, 4, 5), __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                            __builtin_shufflevector(t1, t3, 0, 1, 4, 5), pick);
    std::memcpy(o, &v, 16);
}

// The selections of n pixels (four floats each) into out.
[[gnu::always_inline]] inline void colourBandLoop(const float* __restrict px, float* __restrict out, std::size_t n,
                                                  const Pick& pick) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) fourAt(px + 4 * i, out + i, pick);
    if (i < n) {
        // The last few through a block filled out with black.
        float p[16] = {}, o[4];
        std::memcpy(p, px + 4 * i, (n - i) * 4 * sizeof(float));
        fourAt(p, o, pick);
        std::memcpy(out + i, o, (n - i) * sizeof(float));
    }
}

#define K58_COLOUR_BAND_LOOPS(X)                                                                                     \
    X(void, colourBand, (const float* __restrict px, float* __restrict out, std::size_t n, const Pick& pick), \
      (px, out, n, pick), colourBandLoop)
K58_AVX2_LOOPS_DECLARED(K58_COLOUR_BAND_LOOPS)

#pragma GCC diagnostic pop

}  // namespace k58::colour_band_loops
