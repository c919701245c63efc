#pragma once
// Picking lanes of GCC vector types by an index vector. GCC has `__builtin_shuffle` for this;
// clang (the fuzz build's compiler) has only shuffles by constant indices, so there the lanes
// are picked one at a time. Indices run as GCC's do: modulo the lane count for one source,
// modulo twice it for two (the second source's lanes follow the first's).

// Always inlined, so no call passes a vector and the calling-convention warning does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace k58 {

template <class V, class M>
[[gnu::always_inline]] inline V shuffleLanes(V v, M pick) {
#if defined(__clang__)
    constexpr int n = int(sizeof(V) / sizeof(v[0]));
    V out;
    for (int i = 0; i < n; ++i) out[i] = v[int(pick[i]) & (n - 1)];
    return out;
#else
    return __builtin_shuffle(v, pick);
#endif
}

template <class V, class M>
[[gnu::always_inline]] inline V shuffleLanes(V a, V b, M pick) {
#if defined(__clang__)
    constexpr int n = int(sizeof(V) / sizeof(a[0]));
    V out;
    for (int i = 0; i < n; ++i) {
        const int k = int(pick[i]) & (2 * n - 1);
        out[i] = k < n ? a[k] : b[k - n];
    }
    return out;
#else
    return __builtin_shuffle(a, b, pick);
#endif
}

// Sixteen RGBA pixels' colours times their sixteen gains, alpha multiplied by 1 (which keeps
// it to the bit): the products a pixel-by-pixel loop makes. Two pixels a vector of eight, each
// gain spread by one shuffle of eight lanes, which AVX2 does in a register (one of sixteen it
// makes of single floats); the gains are read in halves as they were written at that width.
[[gnu::always_inline]] inline void scaleColours16(float* px, const float* gain) {
    using Lanes8 = float __attribute__((vector_size(32)));
    using Ints8 = std::int32_t __attribute__((vector_size(32)));
    static constexpr Ints8 spread[4] = {{0, 0, 0, 8, 1, 1, 1, 8},
                                        {2, 2, 2, 8, 3, 3, 3, 8},
                                        {4, 4, 4, 8, 5, 5, 5, 8},
                                        {6, 6, 6, 8, 7, 7, 7, 8}};
    const Lanes8 ones = Lanes8{} + 1.0f;
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        Lanes8 g;
        std::memcpy(&g, gain + 8 * h, sizeof g);
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            Lanes8 v;
            float* at = px + 32 * h + 8 * q;
            std::memcpy(&v, at, sizeof v);
            v *= shuffleLanes(g, ones, spread[q]);
            std::memcpy(at, &v, sizeof v);
        }
    }
}

}  // namespace k58

#pragma GCC diagnostic pop
