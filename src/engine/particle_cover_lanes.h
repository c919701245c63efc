#pragma once
// The particle cover of a run of pixels at once, one a lane, and its float logarithm,
// exponential and power. Included where particle_lanes.h is, after the target pragma.
#include "engine/particle_lanes.h"

namespace k58::particles {

// cover::row1, a run of pixels at a time: std::max(a, b) is the instruction max(b, a) and
// std::clamp(v, lo, hi) is min(hi, max(lo, v)).
template <class V>
struct CoverMaths {
    using F = typename V::F;
    K58_GRAIN_INLINE static F c(float v) { return V::set1(v); }
    K58_GRAIN_INLINE static F log(F x) {
        const typename V::I bits = V::bitsOf(x);
        const F e = V::tofloat(V::subi(V::shri(bits, 23), V::set1i(127)));
        const F m = V::fromBits(V::orci(V::andci(bits, 0x007FFFFF), 0x3F800000));
        const F t = V::div(V::sub(m, c(1.5f)), V::add(m, c(1.5f))), t2 = V::mul(t, t);
        F series = V::add(c(0.285714286f), V::mul(t2, c(0.222222222f)));
        series = V::add(c(0.4f), V::mul(t2, series));
        series = V::add(c(0.666666667f), V::mul(t2, series));
        series = V::mul(t, V::add(c(2.0f), V::mul(t2, series)));
        return V::add(series, V::add(c(0.405465108f), V::mul(e, c(0.693147181f))));
    }
    K58_GRAIN_INLINE static F exp(F x) { return exp2Of(V::min(c(127.0f), V::max(c(-126.0f), V::mul(x, c(1.44269504f))))); }
    // exp's steps after its clamp to 2^-126 … 2^127, for x · log2 e known to lie within it.
    K58_GRAIN_INLINE static F expWithin(F x) { return exp2Of(V::mul(x, c(1.44269504f))); }
    // 2^z for z within -126 … 127. Its power of two 2^n made by adding n to 2^23 + 127, whose
    // low bits are then n + 127: the same bits as converting n for the whole n it takes, in one step.
    K58_GRAIN_INLINE static F exp2Of(F z) {
        const F n = V::floor(V::add(z, c(0.5f)));
        const F f = V::mul(V::sub(z, n), c(0.693147181f));
        F p = V::add(c(0.00833333333f), V::mul(f, c(0.00138888889f)));
        p = V::add(c(0.0416666667f), V::mul(f, p));
        p = V::add(c(0.166666667f), V::mul(f, p));
        p = V::add(c(0.5f), V::mul(f, p));
        p = V::add(c(1.0f), V::mul(f, p));
        p = V::add(c(1.0f), V::mul(f, p));
        return V::mul(p, V::fromBits(V::shli(V::bitsOf(V::add(n, c(8388608.0f + 127.0f))), 23)));
    }
    K58_GRAIN_INLINE static F pow(F x, float y) { return exp(V::mul(c(y), log(V::max(c(1e-30f), x)))); }
    static F share(F v) { return V::min(c(0.988f), V::max(c(0.012f), v)); }
};

template <class V>
void coverOf(const float* px, int n, bool mono, float tp, float* out, float* logs) {
    using F = typename V::F;
    using C = CoverMaths<V>;
    const std::size_t pitch = std::size_t(std::max(n, 0));
    int x0 = 0;
    if (mono) {
        // Four runs of lanes at a time, step by step: each run's logarithms and exponentials
        // hang on one another, and four runs' chains side by side keep the processor busy
        // where one waits on its last result.
        constexpr int kRuns = 4;
        for (; x0 + kRuns * V::lanes <= n; x0 += kRuns * V::lanes, px += 4 * kRuns * V::lanes) {
            F rgb[kRuns][3], alpha, lg[kRuns][3], g[kRuns][3], share[kRuns];
            for (int v = 0; v < kRuns; ++v) V::load4(px + 4 * V::lanes * v, rgb[v][0], rgb[v][1], rgb[v][2], alpha);
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) lg[v][c] = C::log(V::max(C::c(1e-30f), V::max(C::c(0.0f), rgb[v][c])));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) g[v][c] = C::exp(V::mul(C::c(1 / 2.2f), lg[v][c]));
            F luma[kRuns];
            for (int v = 0; v < kRuns; ++v)
                luma[v] = V::add(V::add(V::mul(C::c(lumaWeightsF[0]), g[v][0]), V::mul(C::c(lumaWeightsF[1]), g[v][1])),
                                 V::mul(C::c(lumaWeightsF[2]), g[v][2]));
            F lgLuma[kRuns];
            for (int v = 0; v < kRuns; ++v) lgLuma[v] = C::log(V::max(C::c(1e-30f), luma[v]));
            for (int v = 0; v < kRuns; ++v) share[v] = C::share(C::exp(V::mul(C::c(tp), lgLuma[v])));
            F minus[kRuns];
            for (int v = 0; v < kRuns; ++v) minus[v] = V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share[v])));
            for (int v = 0; v < kRuns; ++v) {
                const std::size_t at = std::size_t(x0 + v * V::lanes);
                V::store(out + at, share[v]), V::store(out + pitch + at, minus[v]);
                if (logs)
                    for (int c = 0; c < 3; ++c) V::store(logs + std::size_t(c) * pitch + at, lg[v][c]);
            }
        }
    } else {
        // Each channel's power and logarithm likewise, two runs at a time (three channels'
        // chains a run already).
        constexpr int kRuns = 2;
        for (; x0 + kRuns * V::lanes <= n; x0 += kRuns * V::lanes, px += 4 * kRuns * V::lanes) {
            F rgb[kRuns][3], alpha, lg[kRuns][3], share[kRuns][3];
            for (int v = 0; v < kRuns; ++v) V::load4(px + 4 * V::lanes * v, rgb[v][0], rgb[v][1], rgb[v][2], alpha);
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) lg[v][c] = C::log(V::max(C::c(1e-30f), V::max(C::c(0.0f), rgb[v][c])));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) share[v][c] = C::share(C::exp(V::mul(C::c(tp / 2.2f), lg[v][c])));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) {
                    const std::size_t at = std::size_t(x0 + v * V::lanes);
                    V::store(out + 2 * std::size_t(c) * pitch + at, share[v][c]);
                    V::store(out + (2 * std::size_t(c) + 1) * pitch + at, V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share[v][c]))));
                }
        }
    }
    for (; x0 < n; x0 += V::lanes, px += 4 * V::lanes) {
        const int k = std::min(V::lanes, n - x0);
        alignas(64) float tail[4 * V::lanes] = {};
        const float* p = px;
        if (k < V::lanes) p = std::copy(px, px + 4 * k, tail) - 4 * k;
        F rgb[3], alpha;
        V::load4(p, rgb[0], rgb[1], rgb[2], alpha);
        const auto put = [&](int plane, F v) {
            float* o = out + std::size_t(plane) * pitch + std::size_t(x0);
            if (k == V::lanes) {
                V::store(o, v);
            } else {
                alignas(64) float part[V::lanes];
                V::store(part, v);
                std::copy(part, part + k, o);
            }
        };
        if (mono) {
            F g[3];
            for (int c = 0; c < 3; ++c) {
                // C::pow(max(0, v), 1 / 2.2) in its two steps.
                const F lg = C::log(V::max(C::c(1e-30f), V::max(C::c(0.0f), rgb[c])));
                g[c] = C::exp(V::mul(C::c(1 / 2.2f), lg));
                if (logs) {
                    float* o = logs + std::size_t(c) * pitch + std::size_t(x0);
                    if (k == V::lanes) {
                        V::store(o, lg);
                    } else {
                        alignas(64) float part[V::lanes];
                        V::store(part, lg);
                        std::copy(part, part + k, o);
                    }
                }
            }
            const F luma = V::add(V::add(V::mul(C::c(lumaWeightsF[0]), g[0]), V::mul(C::c(lumaWeightsF[1]), g[1])), V::mul(C::c(lumaWeightsF[2]), g[2]));
            const F share = C::share(C::pow(luma, tp));
            put(0, share), put(1, V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share))));
        } else {
            for (int c = 0; c < 3; ++c) {
                const F share = C::share(C::pow(V::max(C::c(0.0f), rgb[c]), tp / 2.2f));
                put(2 * c, share), put(2 * c + 1, V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share))));
            }
        }
    }
}



// pixels1, a run of lanes at a time.
template <class V>
void pixelsOf(const float* r, const float* g, const float* b, int n, float* px) {
    const typename V::F one = V::set1(1.0f);
    int q = 0;
    for (; q + V::lanes <= n; q += V::lanes) V::store4(px + 4 * q, V::load(r + q), V::load(g + q), V::load(b + q), one);
    pixels1(r + q, g + q, b + q, n - q, px + 4 * q);
}

}  // namespace k58::particles
