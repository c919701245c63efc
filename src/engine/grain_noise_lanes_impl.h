#pragma once
// The grain noise's weighted sums over the lanes of `L` (grain_noise_lanes_avx2.cpp,
// _avx512.cpp): each lane a product and a sum a tap, in the taps' order, as the one-by-one
// loops in grain_noise.cpp (these files are built without contracted multiply-adds). Compiled
// for wider vectors than the rest of the program, so it uses no inline function shared with
// other files.
#include <cstddef>

#include "engine/grain_noise_lanes.h"

namespace k58::detail::grain_noise_lanes {

template <class L>
int windowedTaps(const float* grid, const float* w, const int* v, int taps, float* out, int n) {
    using F = typename L::F;
    // Only the sixteens Spread::windowed vouches for; at eight lanes, two vectors a window.
    const int end = n / 16 * 16;
    int x = 0;
    for (; x + L::lanes <= end; x += L::lanes) {
        const int start = x / 16 * 16;
        const typename L::I from = L::set1i(v[start]);
        const float* window = grid + v[start];
        F acc = L::set1(0.0f);
        for (int q = 0; q < taps; ++q) {
            const std::size_t at = std::size_t(q) * std::size_t(n) + std::size_t(x);
            acc = L::add(acc, L::mul(L::load(w + at), L::pickFrom16(window, L::subi(L::loadi(v + at), from))));
        }
        L::store(out + x, acc);
    }
    return x;
}

template <class L>
std::size_t weightedRowPair(const float* rows, std::size_t pitch, const float* wa, int na, const float* wb, int d,
                            int nb, float* oa, float* ob, std::size_t n) {
    using F = typename L::F;
    constexpr std::size_t k = L::lanes;
    const int u = na > d + nb ? na : d + nb;
    std::size_t i = 0;
    for (; i + 4 * k <= n; i += 4 * k) {
        F a0 = L::set1(0.0f), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        const float* v = rows + i;
        for (int q = 0; q < u; ++q, v += pitch) {
            const F v0 = L::load(v), v1 = L::load(v + k), v2 = L::load(v + 2 * k), v3 = L::load(v + 3 * k);
            if (q < na) {
                const F wq = L::set1(wa[q]);
                a0 = L::add(a0, L::mul(wq, v0)), a1 = L::add(a1, L::mul(wq, v1));
                a2 = L::add(a2, L::mul(wq, v2)), a3 = L::add(a3, L::mul(wq, v3));
            }
            if (q >= d && q - d < nb) {
                const F wq = L::set1(wb[q - d]);
                b0 = L::add(b0, L::mul(wq, v0)), b1 = L::add(b1, L::mul(wq, v1));
                b2 = L::add(b2, L::mul(wq, v2)), b3 = L::add(b3, L::mul(wq, v3));
            }
        }
        L::store(oa + i, a0), L::store(oa + i + k, a1), L::store(oa + i + 2 * k, a2), L::store(oa + i + 3 * k, a3);
        L::store(ob + i, b0), L::store(ob + i + k, b1), L::store(ob + i + 2 * k, b2), L::store(ob + i + 3 * k, b3);
    }
    return i;
}

// The table of these kernels over the lanes of L.
template <class L>
constexpr GrainNoiseLanes table() {
    return {windowedTaps<L>, weightedRowPair<L>};
}

}  // namespace k58::detail::grain_noise_lanes
