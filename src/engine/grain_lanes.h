#pragma once
// The grain kernel of film_grain_kernels.cpp for a run of pixels at once, one a lane. Included by
// one source file per instruction set, after its target pragma, with `V` the lanes of that
// set (film_lanes_avx2.cpp, film_lanes_avx512.cpp).
//
// Every lane does the float operations the scalar kernel does, in the same
// order (std::max(a, b) is the instruction max(b, a), std::clamp(v, lo, hi) is
// min(hi, max(lo, v))), and those files are built without fused multiply-adds, so the
// pixels are the same bit for bit.
#include <cstddef>

#include "engine/grain_apply.h"
#include "engine/particle_cover_lanes.h"
#include "platform/pixel_maths.h"

namespace k58::lanes {

template <class V>
struct GrainMaths;

// Two runs of V's lanes worked side by side, each operation on both before the next: the
// kernel's long chains of dependent steps (its powers' series) then overlap, where one run
// at a time leaves the processor waiting on each step. Every lane does what it does in V.
template <class V>
struct Twice {
    struct F {
        typename V::F a, b;
    };
    struct I {
        typename V::I a, b;
    };
    struct M {
        typename V::M a, b;
    };
    static constexpr int lanes = 2 * V::lanes;
    K58_GRAIN_INLINE static F set1(float v) { return {V::set1(v), V::set1(v)}; }
    K58_GRAIN_INLINE static I set1i(int v) { return {V::set1i(v), V::set1i(v)}; }
    K58_GRAIN_INLINE static I iota() { return {V::iota(), V::addi(V::iota(), V::set1i(V::lanes))}; }
    K58_GRAIN_INLINE static F load(const float* p) { return {V::load(p), V::load(p + V::lanes)}; }
    K58_GRAIN_INLINE static void load4(const float* p, F& r, F& g, F& b, F& a) {
        V::load4(p, r.a, g.a, b.a, a.a);
        V::load4(p + 4 * V::lanes, r.b, g.b, b.b, a.b);
    }
    K58_GRAIN_INLINE static void store4(float* p, F r, F g, F b, F a) {
        V::store4(p, r.a, g.a, b.a, a.a);
        V::store4(p + 4 * V::lanes, r.b, g.b, b.b, a.b);
    }
#define K58_TWICE_2(name, T, U) \
    K58_GRAIN_INLINE static T name(U x, U y) { return {V::name(x.a, y.a), V::name(x.b, y.b)}; }
#define K58_TWICE_1(name, T, U) \
    K58_GRAIN_INLINE static T name(U x) { return {V::name(x.a), V::name(x.b)}; }
    K58_TWICE_2(add, F, F)
    K58_TWICE_2(sub, F, F)
    K58_TWICE_2(mul, F, F)
    K58_TWICE_2(div, F, F)
    K58_TWICE_2(max, F, F)
    K58_TWICE_2(min, F, F)
    K58_TWICE_2(gt, M, F)
    K58_TWICE_2(lt, M, F)
    K58_TWICE_2(eq, M, F)
    K58_TWICE_2(mand, M, M)
    K58_TWICE_2(addi, I, I)
    K58_TWICE_2(subi, I, I)
    K58_TWICE_1(sqrt, F, F)
    K58_TWICE_1(floor, F, F)
    K58_TWICE_1(tofloat, F, I)
    K58_TWICE_1(floorInt, I, F)
    K58_TWICE_1(bitsOf, I, F)
    K58_TWICE_1(fromBits, F, I)
#undef K58_TWICE_1
#undef K58_TWICE_2
    K58_GRAIN_INLINE static F select(M m, F x, F y) { return {V::select(m.a, x.a, y.a), V::select(m.b, x.b, y.b)}; }
    K58_GRAIN_INLINE static I shri(I v, int n) { return {V::shri(v.a, n), V::shri(v.b, n)}; }
    K58_GRAIN_INLINE static I shli(I v, int n) { return {V::shli(v.a, n), V::shli(v.b, n)}; }
    K58_GRAIN_INLINE static I andci(I v, int m) { return {V::andci(v.a, m), V::andci(v.b, m)}; }
    K58_GRAIN_INLINE static I orci(I v, int m) { return {V::orci(v.a, m), V::orci(v.b, m)}; }
    K58_GRAIN_INLINE static bool allLanes(M m) { return GrainMaths<V>::allLanes(m.a) && GrainMaths<V>::allLanes(m.b); }
    K58_GRAIN_INLINE static bool noLanes(M m) { return GrainMaths<V>::noLanes(m.a) && GrainMaths<V>::noLanes(m.b); }
};

template <class V>
struct GrainMaths {
    using F = typename V::F;
    K58_GRAIN_INLINE static F c(float v) { return V::set1(v); }
    K58_GRAIN_INLINE static F clamp(F v, float lo, float hi) { return V::min(c(hi), V::max(c(lo), v)); }
    K58_GRAIN_INLINE static F clamp01(F v) { return clamp(v, 0.0f, 1.0f); }
    K58_GRAIN_INLINE static F mix(F a, F b, F t) { return V::add(a, V::mul(V::sub(b, a), t)); }
    K58_GRAIN_INLINE static F mix(F a, F b, float t) { return mix(a, b, c(t)); }
    K58_GRAIN_INLINE static F smoothstep(float lo, float hi, F x) {
        const F t = clamp01(V::div(V::sub(x, c(lo)), c(hi - lo)));
        return V::mul(V::mul(t, t), V::sub(c(3), V::mul(c(2), t)));
    }
    K58_GRAIN_INLINE static F luma(F r, F g, F b) { return V::add(V::add(V::mul(c(lumaWeightsF[0]), r), V::mul(c(lumaWeightsF[1]), g)), V::mul(c(lumaWeightsF[2]), b)); }

    // The cover's float logarithm, exponential and power (particles::CoverMaths).
    K58_GRAIN_INLINE static F exp(F x) { return particles::CoverMaths<V>::exp(x); }
    K58_GRAIN_INLINE static F log(F x) { return particles::CoverMaths<V>::log(x); }
    K58_GRAIN_INLINE static F pow(F x, float y) { return particles::CoverMaths<V>::pow(x, y); }
    // grainPower(v, y) of film_grain_kernels.cpp: v^y through the cover's float logarithm and
    // exponential for v > 0, infinity kept, else 0 (NaN too).
    K58_GRAIN_INLINE static F powerOf(F v, float y) {
        const F p = V::select(V::gt(v, c(0)), pow(v, y), c(0));
        return V::select(V::eq(v, c(__builtin_inff())), v, p);
    }
    K58_GRAIN_INLINE static F encode(F v) { return powerOf(v, kEncodePower); }
    // exp's steps after its clamp, for x · log2 e known to lie within it.
    K58_GRAIN_INLINE static F expWithin(F x) { return particles::CoverMaths<V>::expWithin(x); }
    // The same from log(max(v, 1e-30)) worked out before. Those logarithms lie within
    // -69.1 … 88.8, so the exponential's clamp never acts (its argument · log2 e stays within
    // -45.3 … 58.2 for every positive float) and is left out.
    K58_GRAIN_INLINE static F encodeFromLog(F v, F lg) {
        const F p = V::select(V::gt(v, c(0)), expWithin(V::mul(c(kEncodePower), lg)), c(0));
        return V::select(V::eq(v, c(__builtin_inff())), v, p);
    }
    K58_GRAIN_INLINE static F decode(F v) { return powerOf(v, kDecodePower); }

    // grainQuickPower(v, y) of film_grain_kernels.cpp: log2 v from the exponent and the mantissa
    // folded into 2/3…4/3, 2^(y log2 v) from a power of two and a short series, both series
    // in Estrin's order (fewer steps that wait on each other).
    K58_GRAIN_INLINE static F quickPow(F x, float y) {
        const typename V::I i = V::bitsOf(V::max(c(1e-30f), x));
        const typename V::I j = V::addi(i, V::set1i(0x00555555));  // carries into the exponent from m = 4/3 up
        const F m = V::fromBits(V::addi(V::subi(i, V::andci(j, int(0xFF800000u))), V::set1i(0x3F800000)));
        const F e = V::tofloat(V::subi(V::shri(j, 23), V::set1i(127)));
        const F t = V::sub(m, c(1.0f)), t2 = V::mul(t, t), t4 = V::mul(t2, t2);
        const auto& a = kQuickLog2;
        const F lo = V::add(c(a[0]), V::mul(c(a[1]), t)), mid = V::add(c(a[2]), V::mul(c(a[3]), t));
        const F hi = V::add(c(a[4]), V::mul(c(a[5]), t));
        const F lg = V::add(e, V::mul(t, V::add(V::add(lo, V::mul(t2, mid)), V::mul(t4, hi))));
        const F z = V::min(c(127.0f), V::max(c(-126.0f), V::mul(c(y), lg)));
        const F n = V::floor(V::add(z, c(0.5f)));
        const F f = V::sub(z, n), f2 = V::mul(f, f);
        const auto& b = kQuickExp2;
        const F p = V::add(V::add(V::add(c(b[0]), V::mul(c(b[1]), f)), V::mul(f2, V::add(c(b[2]), V::mul(c(b[3]), f)))),
                           V::mul(V::mul(f2, f2), c(b[4])));
        return V::mul(p, V::fromBits(V::shli(V::bitsOf(V::add(n, c(8388608.0f + 127.0f))), 23)));
    }
    K58_GRAIN_INLINE static F quickPowerOf(F v, float y) {
        const F p = V::select(V::gt(v, c(0)), quickPow(v, y), c(0));
        return V::select(V::eq(v, c(__builtin_inff())), v, p);
    }
    template <bool quick>
    K58_GRAIN_INLINE static F encodeAs(F v) { return quick ? quickPowerOf(v, kEncodePower) : encode(v); }
    template <bool quick>
    K58_GRAIN_INLINE static F decodeAs(F v) { return quick ? quickPowerOf(v, kDecodePower) : decode(v); }

    // Whether every lane of m is set, and whether none is.
    K58_GRAIN_INLINE static bool allLanes(typename V::M m) {
        if constexpr (requires { V::allLanes(m); })
            return V::allLanes(m);
        else
            return V::bits(m) == (1 << V::lanes) - 1;
    }
    K58_GRAIN_INLINE static bool noLanes(typename V::M m) {
        if constexpr (requires { V::noLanes(m); })
            return V::noLanes(m);
        else
            return V::bits(m) == 0;
    }
    // decodeStep of film_grain_kernels.cpp's series, for lanes whose |s| < kNearStep · e.
    K58_GRAIN_INLINE static F decodeNear(F v, F e, F s) {
        const F x = V::div(s, e);
        const auto& a = kQuickNear;
        F q = c(a[4]);
        q = V::add(V::mul(q, x), c(a[3]));
        q = V::add(V::mul(q, x), c(a[2]));
        q = V::add(V::mul(q, x), c(a[1]));
        q = V::add(V::mul(q, x), c(a[0]));
        return V::mul(v, V::add(c(1.0f), V::mul(x, q)));
    }
    // decodeStep of three channels with one step: the series where the step is small beside
    // the channel's e, the quick power elsewhere (a channel's lanes all one way: that one alone).
    template <bool quick>
    K58_GRAIN_INLINE static void decodeSteps(const F* v, const F* e, F s, F* o) {
        if constexpr (!quick) {
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) o[k] = decode(V::add(e[k], s));
        } else {
            const F size = V::fromBits(V::andci(V::bitsOf(s), 0x7FFFFFFF));
            typename V::M near[3];
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) near[k] = V::lt(size, V::mul(c(kNearStep), e[k]));
            if (allLanes(V::mand(near[0], V::mand(near[1], near[2])))) {
#pragma GCC unroll 3
                for (int k = 0; k < 3; ++k) o[k] = decodeNear(v[k], e[k], s);
                return;
            }
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) {
                if (allLanes(near[k]))
                    o[k] = decodeNear(v[k], e[k], s);
                else if (noLanes(near[k]))
                    o[k] = quickPowerOf(V::add(e[k], s), kDecodePower);
                else
                    o[k] = V::select(near[k], decodeNear(v[k], e[k], s), quickPowerOf(V::add(e[k], s), kDecodePower));
            }
        }
    }
};

// The kernel over the first pixels of n, a whole number of runs; returns how many. `low`
// may be `img` (then unread) and `out` may be `img`.
template <class V, bool quick = false>
std::size_t applyGrainOf(const float* img, const float* low, const float* fine, const float* coarse, float* out,
                         std::size_t n, ToneRange range, const GrainApply& p) {
    n = n / V::lanes * V::lanes;
    using F = typename V::F;
    using G = GrainMaths<V>;
    const auto c = G::c;
    const float span = std::max(range.hi - range.lo, 0.05f);
    const float slide = p.slide ? 1.0f : 0.0f, layers = p.layers ? 1.0f : 0.0f;
    const float colourMix = std::max(p.color, layers * 0.7f);
    const bool ownLow = !(low == img || p.dissolve == 0);
    const std::size_t step = std::size_t(V::lanes) * 4;
    if (plainGrain(p)) {
        for (std::size_t i = 0; i < n; i += std::size_t(V::lanes), img += step, fine += step, out += step) {
            F src[4], e[3], f[4];
            V::load4(img, src[0], src[1], src[2], src[3]);
            for (int k = 0; k < 3; ++k) e[k] = G::template encodeAs<quick>(src[k]);
            V::load4(fine, f[0], f[1], f[2], f[3]);
            const F y = G::luma(e[0], e[1], e[2]);
            const F rel = G::clamp01(V::div(V::sub(y, c(range.lo)), c(span)));
            const F filmW = V::max(c(0.12f), V::mul(G::smoothstep(0, 0.16f, rel), V::sub(c(1.3f), V::mul(c(0.95f), rel))));
            const F even = V::add(c(0.25f), V::mul(c(0.75f), G::clamp01(V::mul(V::mul(c(4), y), V::sub(c(1), y)))));
            const F w = G::mix(even, filmW, p.tone);
            const F mono = V::mul(V::add(V::add(V::sub(f[0], c(0.5f)), V::sub(f[1], c(0.5f))), V::sub(f[2], c(0.5f))), c(0.577f));
            const F step = V::mul(V::mul(mono, c(p.amount)), w);
            F o[3];
            G::template decodeSteps<quick>(src, e, step, o);
            V::store4(out, o[0], o[1], o[2], src[3]);
        }
        return n;
    }
    for (std::size_t i = 0; i < n; i += std::size_t(V::lanes), img += step, low += step, fine += step, coarse += step,
                     out += step) {
        F src[4], e[3], le[3], f[4], cr[4];
        V::load4(img, src[0], src[1], src[2], src[3]);
        for (int k = 0; k < 3; ++k) e[k] = G::template encodeAs<quick>(src[k]);
        if (ownLow) {
            F l[4];
            V::load4(low, l[0], l[1], l[2], l[3]);
            for (int k = 0; k < 3; ++k) le[k] = G::template encodeAs<quick>(l[k]);
        } else {
            le[0] = e[0], le[1] = e[1], le[2] = e[2];
        }
        V::load4(fine, f[0], f[1], f[2], f[3]);
        V::load4(coarse, cr[0], cr[1], cr[2], cr[3]);
        const F y = G::luma(e[0], e[1], e[2]);
        const F rel = G::clamp01(V::div(V::sub(y, c(range.lo)), c(span)));
        const F filmW = V::max(c(0.12f), V::mul(G::smoothstep(0, 0.16f, rel), V::sub(c(1.3f), V::mul(c(0.95f), rel))));
        const F even = V::add(c(0.25f), V::mul(c(0.75f), G::clamp01(V::mul(V::mul(c(4), y), V::sub(c(1), y)))));
        F w = G::mix(even, filmW, p.tone);
        const F thin = G::mix(V::sub(c(1), rel), rel, slide);
        const F dw = V::mul(c(p.density), G::smoothstep(0.1f, 0.95f, thin));
        const F undw = V::sub(c(1), dw);
        const F norm = V::div(c(1), V::sqrt(V::max(c(0.5f), V::add(V::mul(undw, undw), V::mul(dw, dw)))));
        F gcn[3], nv[3];
        for (int k = 0; k < 3; ++k) {
            gcn[k] = V::mul(V::sub(cr[k], c(0.5f)), c(p.coarseGain));
            nv[k] = V::mul(G::mix(V::sub(f[k], c(0.5f)), gcn[k], dw), norm);
        }
        const F layered[3] = {V::mul(G::mix(V::sub(f[0], c(0.5f)), gcn[0], 0.4f), c(1.0f)),
                              V::mul(V::sub(f[1], c(0.5f)), c(0.85f)), V::mul(gcn[2], c(1.25f))};
        for (int k = 0; k < 3; ++k) nv[k] = G::mix(nv[k], layered[k], layers);
        w = V::mul(w, V::add(c(1), V::mul(c(p.density), V::sub(V::mul(c(0.85f), thin), c(0.3f)))));
        const F mono = V::mul(V::add(V::add(nv[0], nv[1]), nv[2]), c(0.577f));
        const F t = G::smoothstep(0.25f, 0.8f, y);
        const F tint[3] = {G::mix(c(0.92f), c(1.06f), t), c(1.0f), G::mix(c(1.08f), c(0.86f), t)};
        const F keep = G::clamp(V::add(c(1), V::mul(c(3), mono)), 0.0f, 2.0f);
        F o[3];
        for (int k = 0; k < 3; ++k) {
            const F g = G::mix(mono, V::mul(nv[k], tint[k]), colourMix);
            const F base = G::mix(e[k], V::add(le[k], V::mul(V::sub(e[k], le[k]), keep)), p.dissolve);
            o[k] = G::template decodeAs<quick>(V::add(base, V::mul(V::mul(g, c(p.amount)), w)));
        }
        V::store4(out, o[0], o[1], o[2], src[3]);
    }
    return n;
}

// The mono field's value `value` laid on one run of pixels `src` whose encoded channels are `e`
// (applyMonoGrainOf's step), stored to `out` with the run's alpha.
template <class V, bool quick>
K58_GRAIN_INLINE void monoGrainOn(const typename V::F* src, const typename V::F* e, typename V::F value, float lo,
                                  float span, const GrainApply& p, float* out) {
    using F = typename V::F;
    using G = GrainMaths<V>;
    const auto c = G::c;
    const F f = V::sub(value, c(0.5f));
    const F y = G::luma(e[0], e[1], e[2]);
    const F rel = G::clamp01(V::div(V::sub(y, c(lo)), c(span)));
    const F filmW = V::max(c(0.12f), V::mul(G::smoothstep(0, 0.16f, rel), V::sub(c(1.3f), V::mul(c(0.95f), rel))));
    const F even = V::add(c(0.25f), V::mul(c(0.75f), G::clamp01(V::mul(V::mul(c(4), y), V::sub(c(1), y)))));
    const F w = G::mix(even, filmW, p.tone);
    const F mono = V::mul(V::add(V::add(f, f), f), c(0.577f));
    const F step = V::mul(V::mul(mono, c(p.amount)), w);
    F o[3];
    G::template decodeSteps<quick>(src, e, step, o);
    V::store4(out, o[0], o[1], o[2], src[3]);
}

// The kernel's plain grain (plainGrain) over the first pixels of n, a whole number of runs,
// from a mono field's values, one a pixel (the red, green and blue of its pixels); returns
// how many. `out` may be `img`. `logs`, unless null, holds each channel's log(max(v, 1e-30))
// in planes `logPitch` floats apart (the particle cover's, particle_cells.h).
template <class V, bool quick = false>
std::size_t applyMonoGrainOf(const float* img, const float* field, const float* logs, std::size_t logPitch, float* out,
                             std::size_t n, ToneRange range, const GrainApply& p) {
    n = n / V::lanes * V::lanes;
    using F = typename V::F;
    using G = GrainMaths<V>;
    const float span = std::max(range.hi - range.lo, 0.05f);
    const std::size_t step = std::size_t(V::lanes) * 4;
    const bool fromLogs = logs && !quick;
    // The channel loops unrolled: left as loops, each channel's chain of steps ran alone
    // through values kept on the stack, with the test of `logs` again each time.
    for (std::size_t i = 0; i < n; i += std::size_t(V::lanes), img += step, field += V::lanes, out += step) {
        F src[4], e[3];
        V::load4(img, src[0], src[1], src[2], src[3]);
        if (fromLogs) {
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) e[k] = G::encodeFromLog(src[k], V::load(logs + std::size_t(k) * logPitch + i));
        } else {
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) e[k] = G::template encodeAs<quick>(src[k]);
        }
        monoGrainOn<V, quick>(src, e, V::load(field), range.lo, span, p, out);
    }
    return n;
}

// The film's glow and vignette (FilmSpan) on the red, green and blue of the pixels from `i`,
// each lane the operations withHalation's and filmVignette's kernels do on its pixel, in order.
template <class V>
K58_GRAIN_INLINE void filmOn(typename V::F* src, const FilmSpan& film, std::size_t i) {
    using F = typename V::F;
    using G = GrainMaths<V>;
    const auto c = G::c;
    const F zero = c(0), one = c(1);
    if (film.glow) {
        F plane[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const F a = V::load(film.lo[k] + i);
            plane[k] = film.hi[k] ? V::add(a, V::mul(V::sub(V::load(film.hi[k] + i), a), c(film.t[k]))) : a;
        }
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const float* w = film.w[k];
            const F g = V::add(V::add(V::mul(plane[0], c(w[0])), V::mul(plane[1], c(w[1]))), V::mul(plane[2], c(w[2])));
            const F room = V::sub(one, V::min(one, V::max(zero, src[k])));
            src[k] = V::add(src[k], V::mul(V::max(zero, g), V::mul(room, room)));
        }
    }
    if (film.vignette) {
        const F xi = V::tofloat(V::addi(V::set1i(int(i)), V::iota()));
        const F dx = V::sub(V::add(V::add(c(film.x0), xi), c(0.5f)), c(film.cx));
        const F d = V::sqrt(V::add(V::mul(dx, dx), c(film.dyy)));
        const auto outside = V::gt(d, c(film.radius));
        if (!G::noLanes(outside)) {
            const F t = V::min(V::max(V::div(V::sub(d, c(film.radius)), c(film.band)), zero), one);
            const F s = V::mul(V::mul(t, t), V::sub(c(3), V::mul(c(2), t)));
            const F g = V::max(V::sub(one, V::mul(c(film.intensity), s)), zero);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) src[k] = V::select(outside, V::mul(src[k], g), src[k]);
        }
    }
}

// filmOn over the first pixels of n, a whole number of runs (alpha as it is); returns how many.
// `out` may be `img`.
template <class V>
std::size_t applyFilmOf(const float* img, float* out, std::size_t n, const FilmSpan& film) {
    n = n / V::lanes * V::lanes;
    using F = typename V::F;
    const std::size_t step = std::size_t(V::lanes) * 4;
    for (std::size_t i = 0; i < n; i += std::size_t(V::lanes), img += step, out += step) {
        F src[4];
        V::load4(img, src[0], src[1], src[2], src[3]);
        filmOn<V>(src, film, i);
        V::store4(out, src[0], src[1], src[2], src[3]);
    }
    return n;
}

// applyMonoGrainOf's quick plain grain (no logs) of pixels that first take the film's glow and
// vignette (FilmSpan), each lane the operations withHalation's and filmVignette's kernels do on
// its pixel, in their order: the pixels of those kernels run before the grain, bit for bit.
// Over the first pixels of n, a whole number of runs; returns how many. `out` may be `img`.
template <class V, bool quick = true>
std::size_t applyMonoFilmGrainOf(const float* img, const float* field, float* out, std::size_t n, ToneRange range,
                                 const GrainApply& p, const FilmSpan& film, std::size_t from = 0) {
    n = from + (n - from) / V::lanes * V::lanes;
    using F = typename V::F;
    using G = GrainMaths<V>;
    const float span = std::max(range.hi - range.lo, 0.05f);
    const std::size_t step = std::size_t(V::lanes) * 4;
    img += from * 4, field += from, out += from * 4;
    for (std::size_t i = from; i < n; i += std::size_t(V::lanes), img += step, field += V::lanes, out += step) {
        F src[4];
        V::load4(img, src[0], src[1], src[2], src[3]);
        filmOn<V>(src, film, i);
        F e[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) e[k] = G::template encodeAs<quick>(src[k]);
        monoGrainOn<V, quick>(src, e, V::load(field), range.lo, span, p, out);
    }
    return n;
}

// grain_parts::encode of the doubles x of floats v: the colour code's table-and-Halley power
// 5/11 (CS::fastpow::power), its operations in their order. A float's exponent lies within
// the power's table range, so no lane takes its library fallback but infinity, kept.
template <class V>
K58_GRAIN_INLINE typename V::D displayEncodeOf(typename V::D x) {
    using D = typename V::D;
    using T = CS::fastpow::Tables<5, 11>;
    const typename V::H top = V::highWord(x);
    const typename V::H j = V::hand(V::hshift(top, 13), 127);
    const D one = V::dset1(1.0);
    const D m = V::mantissa(x);
    const D f = V::dsub(V::dmul(V::dsub(m, one), V::dset1(double(T::steps))), V::todouble(j));
    const D t0 = V::dgather(T::mantissa.data(), j), t1 = V::dgather(T::mantissa.data() + 1, j);
    D y = V::dadd(t0, V::dmul(f, V::dsub(t1, t0)));
    const D m2 = V::dmul(m, m), a = V::dmul(m, V::dmul(m2, m2));
    const D y2 = V::dmul(y, y), y4 = V::dmul(y2, y2), y8 = V::dmul(y4, y4);
    const D yn = V::dmul(V::dmul(y, y2), y8);
    const D ten = V::dset1(10.0), twelve = V::dset1(12.0);
    y = V::dmul(y, V::ddiv(V::dadd(V::dmul(ten, yn), V::dmul(twelve, a)), V::dadd(V::dmul(twelve, yn), V::dmul(ten, a))));
    // e · 5 = 11 q + r with 0 ≤ r < 11: the quotient of the doubles is never within a
    // rounding of a whole number it is not.
    const D ep = V::dmul(V::todouble(V::hsub(V::hshift(top, 20), 1023)), V::dset1(5.0));
    const D q = V::dfloor(V::ddiv(ep, V::dset1(11.0)));
    const D r = V::dsub(ep, V::dmul(q, V::dset1(11.0)));
    return V::dmul(y, V::dmul(V::pow2(q), V::dgather(T::octave.data(), V::toint(r))));
}

// The tone range's display luma (film_grain_measures.cpp) of the first pixels of n, a whole
// number of runs: each channel's encode, their luma in the three channels, alpha 1. Returns
// how many it did.
template <class V>
std::size_t displayLumaOf(float* px, std::size_t n) {
    using F = typename V::F;
    using G = GrainMaths<V>;
    n = n / V::lanes * V::lanes;
    const F zero = V::set1(0.0f), inf = V::set1(__builtin_inff());
    for (std::size_t i = 0; i < n; i += std::size_t(V::lanes), px += 4 * V::lanes) {
        F src[4], e[3];
        V::load4(px, src[0], src[1], src[2], src[3]);
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            typename V::D lo, hi;
            V::widen(src[k], lo, hi);
            const F p = V::narrow(displayEncodeOf<V>(lo), displayEncodeOf<V>(hi));
            e[k] = V::select(V::gt(src[k], zero), V::select(V::eq(src[k], inf), inf, p), zero);
        }
        const F y = G::luma(e[0], e[1], e[2]);
        V::store4(px, y, y, y, V::set1(1.0f));
    }
    return n;
}

// applyMonoFilmGrainOf `runs` (2 or 4) runs of V at a time (Twice, Twice of Twice), then
// fewer, for a live frame's quick grain (p.quick) and exact grain alike; returns the pixels
// done, a whole number of V's runs. Four at a time overlap more of the kernel's chains where
// the registers hold them (eight lanes: 16 vectors of 32).
template <class V, int runs = 2>
std::size_t applyMonoFilmGrainPaired(const float* img, const float* field, float* out, std::size_t n, ToneRange range,
                                     const GrainApply& p, const FilmSpan& film) {
    static_assert(runs == 2 || runs == 4);
    std::size_t done = 0;
    if constexpr (runs == 4)
        done = (p.quick ? applyMonoFilmGrainOf<Twice<Twice<V>>, true> : applyMonoFilmGrainOf<Twice<Twice<V>>, false>)(
            img, field, out, n, range, p, film, 0);
    const auto twice = p.quick ? applyMonoFilmGrainOf<Twice<V>, true> : applyMonoFilmGrainOf<Twice<V>, false>;
    const auto once = p.quick ? applyMonoFilmGrainOf<V, true> : applyMonoFilmGrainOf<V, false>;
    done = twice(img, field, out, n, range, p, film, done);
    return once(img, field, out, n, range, p, film, done);
}

// applyGrainOf two runs of V at a time (Twice), then one, the same pixels; returns how many it
// did, a whole number of V's runs.
template <class V>
std::size_t applyGrainPaired(const float* img, const float* low, const float* fine, const float* coarse, float* out,
                             std::size_t n, ToneRange range, const GrainApply& p) {
    const auto twice = p.quick ? applyGrainOf<Twice<V>, true> : applyGrainOf<Twice<V>, false>;
    const auto once = p.quick ? applyGrainOf<V, true> : applyGrainOf<V, false>;
    const std::size_t done = twice(img, low, fine, coarse, out, n, range, p), at = done * 4;
    return done + once(img + at, low == img ? img + at : low + at, fine + at, coarse + at, out + at, n - done, range, p);
}

// applyMonoGrainOf `runs` (2 or 4) runs of V at a time as applyMonoFilmGrainPaired, then
// fewer, the same pixels; returns how many it did, a whole number of V's runs.
template <class V, int runs = 2>
std::size_t applyMonoGrainPaired(const float* img, const float* field, const float* logs, std::size_t logPitch,
                                 float* out, std::size_t n, ToneRange range, const GrainApply& p) {
    static_assert(runs == 2 || runs == 4);
    std::size_t done = 0;
    if constexpr (runs == 4)
        done = (p.quick ? applyMonoGrainOf<Twice<Twice<V>>, true> : applyMonoGrainOf<Twice<Twice<V>>, false>)(
            img, field, logs, logPitch, out, n, range, p);
    const auto twice = p.quick ? applyMonoGrainOf<Twice<V>, true> : applyMonoGrainOf<Twice<V>, false>;
    const auto once = p.quick ? applyMonoGrainOf<V, true> : applyMonoGrainOf<V, false>;
    const auto from = [&](std::size_t at) { return logs ? logs + at : nullptr; };
    done += twice(img + done * 4, field + done, from(done), logPitch, out + done * 4, n - done, range, p);
    return done + once(img + done * 4, field + done, from(done), logPitch, out + done * 4, n - done, range, p);
}

}  // namespace k58::lanes

#undef K58_GRAIN_INLINE
