#pragma once
// The mask layers' row digest and luminance band, built at each vector width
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

// Eight pixels' red, green and blue from their four floats each, by shuffles (lane stores
// read back as a vector would stall).
[[gnu::always_inline]] inline void eightChannels(const float* p, F8& r, F8& g, F8& b) {
    F8 q0, q1, q2, q3;
    std::memcpy(&q0, p, 32);
    std::memcpy(&q1, p + 8, 32);
    std::memcpy(&q2, p + 16, 32);
    std::memcpy(&q3, p + 24, 32);
    const F8 rg0 = __builtin_shufflevector(q0, q1, 0, 4, 8, 12, 1, 5, 9, 13);
    const F8 rg1 = __builtin_shufflevector(q2, q3, 0, 4, 8, 12, 1, 5, 9, 13);
    const F8 b0 = __builtin_shufflevector(q0, q1, 2, 6, 10, 14, 3, 7, 11, 15);
    const F8 b1 = __builtin_shufflevector(q2, q3, 2, 6, 10, 14, 3, 7, 11, 15);
    r = __builtin_shufflevector(rg0, rg1, 0, 1, 2, 3, 8, 9, 10, 11);
    g = __builtin_shufflevector(rg0, rg1, 4, 5, 6, 7, 12, 13, 14, 15);
    b = __builtin_shufflevector(b0, b1, 0, 1, 2, 3, 8, 9, 10, 11);
}

[[gnu::always_inline]] inline F8 bandOf(F8 l, const LumaBand& b) {
    return smoothOf(b.lo - b.soft, b.lo, l) * (1 - smoothOf(b.hi, b.hi + b.soft, l));
}

// The selections of up to 64 pixels whose count is a multiple of 8: the lumas and their bounds a
// vector at a time, then libm's cube root of only the lumas the bounds leave undecided, in a loop
// of its own (so no vector waits across its calls: those bits are the scalar form's), then the
// band.
[[gnu::always_inline]] inline void lumaBlock(const float* __restrict px, float* __restrict out, std::size_t n,
                                             const LumaBand& b) {
    alignas(32) float y[64], l[64];
    alignas(32) std::int32_t decided[64];
    std::uint32_t open[64];
    std::size_t opened = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        F8 r, g, bl;
        eightChannels(px + 4 * i, r, g, bl);
        if (b.direct) {
            const F8 v = bandOf(r, b);
            std::memcpy(out + i, &v, sizeof v);
            continue;
        }
        F8 v = lumaWeightsF[0] * r + lumaWeightsF[1] * g + lumaWeightsF[2] * bl;
        v = v < 0 ? F8{} : v;  // std::max(luma, 0): a NaN stays
        const auto none = (v < b.shortOf) | (v > b.beyond), all = (v >= b.inFrom) & (v <= b.inTo);
        // −1 selects nothing, 1 all, 0 is undecided.
        using I8 = std::int32_t __attribute__((vector_size(32)));
        const I8 d = none ? I8{} - 1 : all ? I8{} + 1 : I8{};
        std::memcpy(y + i, &v, sizeof v);
        std::memcpy(decided + i, &d, sizeof d);
        const I8 undecided = d == 0;
        bool any = false;
        for (std::size_t k = 0; k < 8; ++k) any |= undecided[k] != 0;
        if (any)
            for (std::size_t k = 0; k < 8; ++k) open[opened] = std::uint32_t(i + k), opened += d[k] == 0;
    }
    if (b.direct) return;
    std::memcpy(l, y, n * sizeof(float));
    for (std::size_t k = 0; k < opened; ++k) l[open[k]] = std::cbrt(y[open[k]]);
    using I8 = std::int32_t __attribute__((vector_size(32)));
    for (std::size_t i = 0; i < n; i += 8) {
        F8 v;
        I8 d;
        std::memcpy(&v, l + i, sizeof v);
        std::memcpy(&d, decided + i, sizeof d);
        v = bandOf(v, b);
        v = d < 0 ? F8{} : d > 0 ? F8{} + 1 : v;
        std::memcpy(out + i, &v, sizeof v);
    }
}

// The selections of n pixels (four floats each) into out.
[[gnu::always_inline]] inline void lumaBandLoop(const float* __restrict px, float* __restrict out, std::size_t n,
                                                const LumaBand& b) {
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) lumaBlock(px + 4 * i, out + i, 64, b);
    if (i < n) {
        // The rest, filled out with black to whole vectors.
        alignas(32) float p[4 * 64] = {}, o[64];
        const std::size_t k = n - i;
        std::memcpy(p, px + 4 * i, k * 4 * sizeof(float));
        lumaBlock(p, o, (k + 7) / 8 * 8, b);
        std::memcpy(out + i, o, k * sizeof(float));
    }
}

#pragma GCC diagnostic pop

#define K58_MASK_LAYERS_LOOPS(X) \
    X(std::uint64_t, rowDigest, (const float* row, std::size_t floats, std::uint64_t y), (row, floats, y), \
      rowDigestLoop) \
    X(void, lumaBand, (const float* __restrict px, float* __restrict out, std::size_t n, const LumaBand& b), \
      (px, out, n, b), lumaBandLoop)
K58_AVX2_LOOPS_DECLARED(K58_MASK_LAYERS_LOOPS)

}  // namespace k58::mask_layers_loops
