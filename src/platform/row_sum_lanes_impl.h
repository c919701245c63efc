#pragma once
// Weighted sums of rows over the lanes of `L` (row_sum_lanes_avx2.cpp, _avx512.cpp).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstddef>

#include "platform/row_sum_lanes.h"

namespace k58::detail::row_sum_lanes {

template <class L>
std::size_t sumRows(const float* const* rows, const float* wt, int taps, std::size_t n, float* row) {
    using F = typename L::F;
    constexpr std::size_t k = L::lanes;
    std::size_t i = 0;
    for (; i + 4 * k <= n; i += 4 * k) {
        F a = L::set1(0.0f), b = a, c = a, d = a;
        for (int t = 0; t < taps; ++t) {
            const F w = L::set1(wt[t]);
            const float* s = rows[t] + i;
            a = L::add(a, L::mul(w, L::load(s)));
            b = L::add(b, L::mul(w, L::load(s + k)));
            c = L::add(c, L::mul(w, L::load(s + 2 * k)));
            d = L::add(d, L::mul(w, L::load(s + 3 * k)));
        }
        L::store(row + i, a), L::store(row + i + k, b), L::store(row + i + 2 * k, c), L::store(row + i + 3 * k, d);
    }
    for (; i + k <= n; i += k) {
        F a = L::set1(0.0f);
        for (int t = 0; t < taps; ++t) a = L::add(a, L::mul(L::set1(wt[t]), L::load(rows[t] + i)));
        L::store(row + i, a);
    }
    return i;
}

}  // namespace k58::detail::row_sum_lanes
