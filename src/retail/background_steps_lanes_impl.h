#pragma once
// The background steps over the lanes of `L` (background_steps_lanes_avx2.cpp, _avx512.cpp).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstddef>

#include "retail/background_steps_lanes.h"

namespace k58::detail::background_steps_lanes {

template <class L>
struct Steps {
    using F = typename L::F;
    using I = typename L::I;
    static constexpr std::size_t k = L::lanes;

    // v < lo ? lo : hi < v ? hi : v, as std::clamp (NaN stays NaN).
    static F clamped(F v, float lo, float hi) {
        const F l = L::set1(lo), h = L::set1(hi);
        return L::select(L::lt(v, l), l, L::select(L::lt(h, v), h, v));
    }
    // p < lo ? lo : p, as std::max(p, lo).
    static F atLeast(F p, float lo) { return L::select(L::lt(p, L::set1(lo)), L::set1(lo), p); }
    static F hermite(float e0, float e1, F v) {
        const F t = clamped(L::div(L::sub(v, L::set1(e0)), L::set1(e1 - e0)), 0.0f, 1.0f);
        return L::mul(L::mul(t, t), L::sub(L::set1(3), L::mul(L::set1(2), t)));
    }
    static F againstPaper(F r, F g, F b, const float* p) {
        const I at = L::mulci(L::iota(), 3);
        const F pr = L::gatherFloats(p, at), pg = L::gatherFloats(p + 1, at), pb = L::gatherFloats(p + 2, at);
        const F n0 = L::div(r, atLeast(pr, 0.001f)), n1 = L::div(g, atLeast(pg, 0.001f)), n2 = L::div(b, atLeast(pb, 0.001f));
        return clamped(L::add(L::add(L::mul(L::set1(0.2126f), n0), L::mul(L::set1(0.7152f), n1)), L::mul(L::set1(0.0722f), n2)),
                       0.0f, 1.0f);
    }

    // `step` over whole vectors of pixels: their planes, how light each is against its paper
    // and its mask value held in 0…1; returns how many pixels it did.
    template <class Step>
    static std::size_t overVectors(float* rgba, const float* mask, const float* paperRGB, std::size_t count, Step step) {
        std::size_t i = 0;
        for (; i + k <= count; i += k) {
            F r, g, b, a;
            L::load4(rgba + 4 * i, r, g, b, a);
            const F against = againstPaper(r, g, b, paperRGB + 3 * i);
            step(r, g, b, a, against, clamped(L::load(mask + i), 0.0f, 1.0f));
            L::store4(rgba + 4 * i, r, g, b, a);
        }
        return i;
    }

    static std::size_t white(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
        const F one = L::set1(1.0f);
        return overVectors(rgba, mask, paperRGB, count, [&](F& r, F& g, F& b, F&, F against, F m) {
            const F w = hermite(0.84f, 0.965f, against);
            F sh = L::add(against, L::mul(L::sub(one, against), w));
            sh = L::add(one, L::mul(L::sub(sh, one), L::set1(keep)));
            r = L::add(sh, L::mul(L::sub(r, sh), m));
            g = L::add(sh, L::mul(L::sub(g, sh), m));
            b = L::add(sh, L::mul(L::sub(b, sh), m));
        });
    }

    static std::size_t cut(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
        const F one = L::set1(1.0f);
        return overVectors(rgba, mask, paperRGB, count, [&](F& r, F& g, F& b, F& a, F against, F m) {
            const F shadow = L::mul(L::mul(L::set1(keep), clamped(L::mul(L::sub(one, against), L::set1(1.15f)), 0.0f, 1.0f)),
                                    L::sub(one, hermite(0.86f, 0.97f, against)));
            a = L::add(m, L::mul(shadow, L::sub(one, m)));
            r = L::mul(r, m), g = L::mul(g, m), b = L::mul(b, m);
        });
    }

    // The floats a vector at a time, every pixel's fourth (alpha) kept as it is.
    static std::size_t lift(float* rgba, std::size_t count, float gain) {
        const F g = L::set1(gain);
        const typename L::M colour = L::lti(L::andci(L::iota(), 3), L::set1i(3));
        std::size_t i = 0;
        for (; i + k <= 4 * count; i += k) {
            const F v = L::load(rgba + i);
            L::store(rgba + i, L::select(colour, L::mul(v, g), v));
        }
        return i / 4;
    }

    static std::size_t overWhite(float* rgba, std::size_t count) {
        const F one = L::set1(1.0f);
        std::size_t i = 0;
        for (; i + k <= count; i += k) {
            F r, g, b, a;
            L::load4AnyOrder(rgba + 4 * i, r, g, b, a);
            const F clear = L::sub(one, a);
            L::store4AnyOrder(rgba + 4 * i, L::add(r, clear), L::add(g, clear), L::add(b, clear), one);
        }
        return i;
    }
};

}  // namespace k58::detail::background_steps_lanes
