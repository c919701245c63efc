#pragma once
// The mask layers' row digest, luminance band and mix, built at each vector width
// (platform/vector_clones.h).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/pixel_maths.h"
#include "platform/vector_clones.h"

namespace k58::mask_layers_loops {

// One row's digest: 32 lanes of 32 bits, eight to a 32-byte block and four blocks to a step
// (the multiplies of one step do not wait on one another), each lane (lane ^ word) · an odd
// constant (a change in any word changes its lane for good), the rest word by word into the
// first lane, then the lanes folded into 64 bits.
[[gnu::always_inline]] inline std::uint64_t rowDigestLoop(const float* row, std::size_t floats, std::uint64_t y) {
    using U8 = std::uint32_t __attribute__((vector_size(32)));
    constexpr std::uint32_t prime = 0x01000193u;
    U8 lane[4];
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 8; ++k) lane[j][k] = 0x9E3779B9u * std::uint32_t(8 * j + k + 1) ^ std::uint32_t(y);
    const auto* bytes = reinterpret_cast<const unsigned char*>(row);
    const std::size_t words = floats;
    std::size_t i = 0;
    for (; i + 32 <= words; i += 32)
        for (int j = 0; j < 4; ++j) {
            U8 v;
            std::memcpy(&v, bytes + 4 * (i + 8 * std::size_t(j)), 32);
            lane[j] = (lane[j] ^ v) * prime;
        }
    for (; i < words; ++i) {
        std::uint32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        lane[0][0] = (lane[0][0] ^ v) * prime;
    }
    std::uint64_t r = y;
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 8; k += 2) {
            const std::uint64_t pair = std::uint64_t(lane[j][k]) << 32 | lane[j][k + 1];
            r = (r ^ pair ^ (pair >> 31)) * 0xFF51AFD7ED558CCDull;
        }
    return r;
}

// q + (p − q)·t over a run of pixels, t the run's weights (0…1); where t is 0 the pixel
// stays as it was, whatever its adjusted value (an infinite one would give NaN). Two pixels'
// channels are one vector.
[[gnu::always_inline]] inline void mixRunLoop(float* __restrict q, const float* __restrict p,
                                              const float* __restrict m, std::size_t n) {
    using V8 = float __attribute__((vector_size(32)));
    auto mix = [](float* q, const float* p, const V8& t) {
        V8 a, b;
        std::memcpy(&a, q, sizeof a);
        std::memcpy(&b, p, sizeof b);
        const V8 out = t > V8{} ? a + (b - a) * t : a;
        std::memcpy(q, &out, sizeof out);
    };
    std::size_t x = 0;
    for (; x + 2 <= n; x += 2) {
        const float t0 = m[x], t1 = m[x + 1];
        mix(q + 4 * x, p + 4 * x, V8{t0, t0, t0, t0, t1, t1, t1, t1});
    }
    if (x < n) {
        // The last pixel alone, through a pair whose second pixel is its own copy.
        float qq[8], pp[8];
        std::memcpy(qq, q + 4 * x, 16);
        std::memcpy(qq + 4, q + 4 * x, 16);
        std::memcpy(pp, p + 4 * x, 16);
        std::memcpy(pp + 4, p + 4 * x, 16);
        const float t = m[x];
        mix(qq, pp, V8{t, t, t, t, t, t, t, t});
        std::memcpy(q + 4 * x, qq, 16);
    }
}

// A luminance band worked out once a part: smoothstep(lo − soft, lo, l) · (1 − smoothstep(hi,
// hi + soft, l)), l the cube root of max(luma, 0), or the red itself when `direct`; lumas below
// `shortOf` or past `beyond` select 0 and those within [inFrom, inTo] 1, with no root taken.
struct LumaBand {
    float lo, hi, soft;
    bool direct;
    float shortOf, inFrom, inTo, beyond;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the vectors below never cross a call

using F8 = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline F8 unitClamped(F8 v) { return v > 0 ? (v < 1 ? v : F8{} + 1) : F8{}; }  // NaN gives 0
// The scalar smoothstep's bits: the same quotient, and below an empty span a step at `lo`.
[[gnu::always_inline]] inline F8 smoothOf(float lo, float hi, F8 x) {
    if (!(hi > lo)) return x < lo ? F8{} : F8{} + 1;
    const F8 t = unitClamped((x - lo) / (hi - lo));
    return t * t * (3 - 2 * t);
}

// Eight pixels' selections. Only the lanes the bounds leave undecided take libm's cube root, one
// at a time: those bits are the scalar form's.
[[gnu::always_inline]] inline F8 eightLumas(const float* p, const LumaBand& b) {
    F8 r, g, bl;
    for (int k = 0; k < 8; ++k) r[k] = p[4 * k], g[k] = p[4 * k + 1], bl[k] = p[4 * k + 2];
    if (b.direct) return smoothOf(b.lo - b.soft, b.lo, r) * (1 - smoothOf(b.hi, b.hi + b.soft, r));
    F8 y = lumaWeightsF[0] * r + lumaWeightsF[1] * g + lumaWeightsF[2] * bl;
    y = y < 0 ? F8{} : y;  // std::max(y, 0): a NaN stays
    const auto none = (y < b.shortOf) | (y > b.beyond), all = (y >= b.inFrom) & (y <= b.inTo);
    const auto open = ~(none | all);
    F8 l{};
    bool any = false;
    for (int k = 0; k < 8; ++k) any |= open[k] != 0;
    if (any)
        for (int k = 0; k < 8; ++k)
            if (open[k]) l[k] = std::cbrt(y[k]);
    const F8 v = smoothOf(b.lo - b.soft, b.lo, l) * (1 - smoothOf(b.hi, b.hi + b.soft, l));
    return none ? F8{} : all ? F8{} + 1 : v;
}

// The selections of n pixels (four floats each) into out.
[[gnu::always_inline]] inline void lumaBandLoop(const float* __restrict px, float* __restrict out, std::size_t n,
                                                const LumaBand& b) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const F8 v = eightLumas(px + 4 * i, b);
        std::memcpy(out + i, &v, sizeof v);
    }
    if (i < n) {
        // The last few through a block filled out with black.
        float p[32] = {};
        std::memcpy(p, px + 4 * i, (n - i) * 4 * sizeof(float));
        const F8 v = eightLumas(p, b);
        std::memcpy(out + i, &v, (n - i) * sizeof(float));
    }
}

#pragma GCC diagnostic pop

#define K58_MASK_LAYERS_LOOPS(X) \
    X(std::uint64_t, rowDigest, (const float* row, std::size_t floats, std::uint64_t y), (row, floats, y), \
      rowDigestLoop) \
    X(void, mixRun, (float* __restrict q, const float* __restrict p, const float* __restrict m, std::size_t n), \
      (q, p, m, n), mixRunLoop) \
    X(void, lumaBand, (const float* __restrict px, float* __restrict out, std::size_t n, const LumaBand& b), \
      (px, out, n, b), lumaBandLoop)
K58_AVX2_LOOPS_DECLARED(K58_MASK_LAYERS_LOOPS)

}  // namespace k58::mask_layers_loops
