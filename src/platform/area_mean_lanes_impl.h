#pragma once
// The area mean's rows over the lanes of `L` (area_mean_lanes_avx2.cpp, _avx512.cpp), an RGBA
// output a quarter of the vector. Compiled for wider vectors than the rest of the program, so
// it uses no inline function shared with other files.
#include <algorithm>
#include <cstddef>

#include "platform/area_mean_lanes.h"

namespace k58::detail::area_mean_lanes {

// The outputs x … x + n − 1 (n at most a vector's), each summed as the plain loop sums it; made
// part of the loop over the row (a call a vector costs more than its sums).
template <class L, bool whole>
[[gnu::always_inline]] inline void group(const float* S, const AreaTap* taps, const int* first, int x, int n, float* buf) {
    using F = typename L::F;
    constexpr int P = L::lanes / 4;
    int at[P], count[P];
    int common = 1 << 30;
    for (int q = 0; q < P; ++q) {
        at[q] = q < n ? first[x + q] : 0;
        count[q] = q < n ? first[x + q + 1] - first[x + q] : 0;
        common = std::min(common, count[q]);
    }
    F acc = L::set1(0.0f);
    for (int k = 0; k < common; ++k) {
        const F p = L::pixelsFrom([&](int q) { return S + std::size_t(taps[at[q] + k].source) * 4; });
        const F w = L::overPixels([&](int q) { return taps[at[q] + k].weight; });
        acc = L::add(acc, L::mul(p, w));
    }
    // Then each output's own last taps, its pixel's lanes alone changed.
    for (int q = 0; q < P; ++q) {
        if (count[q] == common) continue;
        const typename L::M own = L::mand(L::gei(L::iota(), L::set1i(4 * q)), L::lti(L::iota(), L::set1i(4 * q + 4)));
        for (int k = common; k < count[q]; ++k) {
            const AreaTap t = taps[at[q] + k];
            acc = L::select(own, L::add(acc, L::mul(L::eachPixel(S + std::size_t(t.source) * 4), L::set1(t.weight))), acc);
        }
    }
    if constexpr (whole)
        L::store(buf + std::size_t(x) * 4, acc);
    else
        L::storeWhere(buf + std::size_t(x) * 4, L::firstLanes(4 * n), acc);
}

template <class L>
void across(const float* S, const AreaTap* taps, const int* first, int outputs, float* buf) {
    constexpr int P = L::lanes / 4;
    int x = 0;
    for (; x + P <= outputs; x += P) group<L, true>(S, taps, first, x, P, buf);
    if (x < outputs) group<L, false>(S, taps, first, x, outputs - x, buf);
}

template <class L>
std::size_t down(float* sum, const float* buf, float weight, std::size_t n) {
    constexpr std::size_t k = L::lanes;
    const typename L::F beta = L::set1(weight);
    std::size_t i = 0;
    for (; i + k <= n; i += k) L::store(sum + i, L::add(L::mul(beta, L::load(buf + i)), L::load(sum + i)));
    return i;
}

}  // namespace k58::detail::area_mean_lanes
