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
// it to the bit): the products a pixel-by-pixel loop makes. The gains are read as one vector:
// a quarter read into a wider one stalls on the store that wrote it.
[[gnu::always_inline]] inline void scaleColours16(float* px, const float* gain) {
    using Lanes16 = float __attribute__((vector_size(64)));
    using Ints16 = std::int32_t __attribute__((vector_size(64)));
    static constexpr Ints16 spread[4] = {{0, 0, 0, 16, 1, 1, 1, 16, 2, 2, 2, 16, 3, 3, 3, 16},
                                         {4, 4, 4, 16, 5, 5, 5, 16, 6, 6, 6, 16, 7, 7, 7, 16},
                                         {8, 8, 8, 16, 9, 9, 9, 16, 10, 10, 10, 16, 11, 11, 11, 16},
                                         {12, 12, 12, 16, 13, 13, 13, 16, 14, 14, 14, 16, 15, 15, 15, 16}};
    const Lanes16 ones = Lanes16{} + 1.0f;
    Lanes16 g;
    std::memcpy(&g, gain, sizeof g);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        Lanes16 v;
        std::memcpy(&v, px + 16 * q, sizeof v);
        v *= shuffleLanes(g, ones, spread[q]);
        std::memcpy(px + 16 * q, &v, sizeof v);
    }
}

}  // namespace k58

#pragma GCC diagnostic pop
