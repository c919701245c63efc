#pragma once
// Picking lanes of GCC vector types by an index vector. GCC has `__builtin_shuffle` for this;
// clang (the fuzz build's compiler) has only shuffles by constant indices, so there the lanes
// are picked one at a time. Indices run as GCC's do: modulo the lane count for one source,
// modulo twice it for two (the second source's lanes follow the first's).

// Always inlined, so no call passes a vector and the calling-convention warning does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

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

}  // namespace k58

#pragma GCC diagnostic pop
