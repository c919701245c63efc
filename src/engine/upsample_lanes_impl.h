#pragma once
// The upsample's row over the lanes of `L` (upsample_lanes_avx2.cpp, _avx512.cpp), built
// without contracted multiply-adds. Compiled for wider vectors than the rest of the program,
// so it uses no inline function shared with other files.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "engine/upsample_lanes.h"

namespace k58::detail::upsample_lanes {

constexpr int kTaps = 4, kTaps2 = kTaps * kTaps;

// fastmath::exp of x in [-80, 0] (or NaN), as the scalar upsample's weights are: the same bits.
// There z lies in [-115.5, 0] with its sign set, so exp's clamps of z and of the rounded power
// change nothing and the half it adds is −0.5; they are left out.
template <class L>
[[gnu::always_inline]] inline typename L::F expOfWeight(typename L::F x) {
    using F = typename L::F;
    const F z = L::mul(x, L::set1(1.44269504f));
    const typename L::I whole = L::truncInt(L::sub(z, L::set1(0.5f)));
    const F f = L::mul(L::sub(z, L::tofloat(whole)), L::set1(0.693147181f));
    F p = L::add(L::set1(0.00833333333f), L::mul(f, L::set1(0.00138888889f)));
    for (const float c : {0.0416666667f, 0.166666667f, 0.5f, 1.0f, 1.0f}) p = L::add(L::set1(c), L::mul(f, p));
    return L::mul(p, L::fromBits(L::shli(L::addi(whole, L::set1i(127)), 23)));
}

// The live frame's cheaper power of two of z (below 0, held at −115 or more).
template <class L>
[[gnu::always_inline]] inline typename L::F quickExpOfWeight(typename L::F z) {
    using F = typename L::F;
    const typename L::I whole = L::truncInt(L::sub(z, L::set1(0.5f)));
    const F f = L::sub(z, L::tofloat(whole));
    const F p = L::add(L::set1(1.0f),
                       L::mul(f, L::add(L::set1(0.693283013f),
                                        L::mul(f, L::add(L::set1(0.24221113f), L::mul(f, L::set1(0.0550085248f)))))));
    return L::mul(p, L::fromBits(L::shli(L::addi(whole, L::set1i(127)), 23)));
}

// The luminance weight of a tap from its difference dl. −(dl·dl)·s is (dl·dl)·−s to the bit.
// A clamp by comparison, as the scalar one: NaN stays NaN.
template <class L, bool quick>
[[gnu::always_inline]] inline typename L::F lumaWeight(typename L::F dl, float invL, float k) {
    using F = typename L::F;
    const F dd = L::mul(dl, dl);
    if constexpr (quick) {
        const F z = L::mul(dd, L::set1(-k)), low = L::set1(-115.0f);
        return quickExpOfWeight<L>(L::select(L::lt(z, low), low, z));
    } else {
        const F a = L::mul(dd, L::set1(-invL)), low = L::set1(-80.0f);
        return expOfWeight<L>(L::select(L::lt(a, low), low, a));
    }
}

// The first m of a group's lanes from p (the others 0) and into p: a row's last group may be
// short, and nothing past the row is read or written.
template <class L>
[[gnu::always_inline]] inline typename L::F loadFirst(const float* p, int m) {
    if (m == L::lanes) return L::load(p);
    alignas(64) float part[L::lanes] = {};
    for (int i = 0; i < m; ++i) part[i] = p[i];
    return L::load(part);
}
template <class L>
[[gnu::always_inline]] inline void storeFirst(float* p, typename L::F v, int m) {
    if (m == L::lanes) return L::store(p, v);
    alignas(64) float part[L::lanes];
    L::store(part, v);
    std::memcpy(p, part, sizeof(float) * std::size_t(m));
}

template <class L, bool quick>
void upsampleRow(const UpsampleLanesRow& r, float* dst) {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int n = L::lanes;
    const int c0 = r.colCell[0];
    const std::size_t stride = r.stride;
    const float* G = r.table;
    const float* S = r.table + kTaps2 * stride;
    const float* fallback = r.table + 2 * kTaps2 * stride;
    for (int x = 0; x < r.width; x += n) {
        const int m = r.width - x < n ? r.width - x : n;
        const int first = r.colCell[x] - c0;  // columns only grow, by at most one a pixel
        const I pick = L::subi(L::loadi(r.colCell + x), L::set1i(r.colCell[x]));
        const F gl = loadFirst<L>(r.guide + x, m);
        F cw[kTaps];
        for (int tx = 0; tx < kTaps; ++tx) cw[tx] = L::load(r.colWeight[tx] + x);
        F sum = L::set1(0.0f), weight = L::set1(0.0f);
#pragma GCC unroll 4
        for (int t = 0; t < kTaps2; ++t) {
            const F g = L::permute(L::load(G + std::size_t(t) * stride + std::size_t(first)), pick);
            const F v = L::permute(L::load(S + std::size_t(t) * stride + std::size_t(first)), pick);
            const F wgt = L::mul(L::mul(L::set1(r.rowWeight[t / kTaps]), cw[t % kTaps]),
                                 lumaWeight<L, quick>(L::sub(g, gl), r.invL, r.invL2));
            sum = L::add(sum, L::mul(wgt, v));
            weight = L::add(weight, wgt);
        }
        const F fb = L::permute(L::load(fallback + first), pick);
        const F v = L::select(L::gt(weight, L::set1(1e-12f)), L::div(sum, weight), fb);
        storeFirst<L>(dst + x, v, m);
    }
}

// The same row in runs of full pixels of one small column: a run's taps are the same for each
// of its pixels, so they are spread across the lanes from the table once a run, and a run
// shorter than the lanes leaves the rest unused (the plain loop in tone_luminance.cpp's order).
template <class L, bool quick>
void upsampleRowByRuns(const UpsampleLanesRow& r, float* dst) {
    using F = typename L::F;
    constexpr int n = L::lanes;
    const int c0 = r.colCell[0];
    const std::size_t stride = r.stride;
    const float* fallback = r.table + 2 * kTaps2 * stride;
    int x = 0;
    while (x < r.width) {
        const int cell = r.colCell[x];
        int end = x + 1;
        while (end < r.width && r.colCell[end] == cell) ++end;
        const std::size_t c = std::size_t(cell - c0);
        float G[kTaps2], S[kTaps2];
        for (int t = 0; t < kTaps2; ++t) {
            G[t] = r.table[std::size_t(t) * stride + c];
            S[t] = r.table[std::size_t(kTaps2 + t) * stride + c];
        }
        const F fb = L::set1(fallback[c]);
        for (int m = 0; x < end; x += m) {
            m = end - x < n ? end - x : n;
            const F gl = loadFirst<L>(r.guide + x, m);
            F cw[kTaps];
            for (int tx = 0; tx < kTaps; ++tx) cw[tx] = L::load(r.colWeight[tx] + x);
            F sum = L::set1(0.0f), weight = L::set1(0.0f);
            for (int t = 0; t < kTaps2; ++t) {
                const F wgt = L::mul(L::mul(L::set1(r.rowWeight[t / kTaps]), cw[t % kTaps]),
                                     lumaWeight<L, quick>(L::sub(L::set1(G[t]), gl), r.invL, r.invL2));
                sum = L::add(sum, L::mul(wgt, L::set1(S[t])));
                weight = L::add(weight, wgt);
            }
            const F v = L::select(L::gt(weight, L::set1(1e-12f)), L::div(sum, weight), fb);
            storeFirst<L>(dst + x, v, m);
        }
    }
}

}  // namespace k58::detail::upsample_lanes
