#pragma once
// The film light kernels over the lanes of `L` (film_light_lanes_avx2.cpp, _avx512.cpp): each
// lane the operations of the four-pixel loops in film_halation.cpp and film_vignette.cpp, in
// their order (these files are built without contracted multiply-adds). Compiled for wider
// vectors than the rest of the program, so it uses no inline function shared with other files.
#include <cstddef>

namespace k58::detail::film_lanes {

template <class L>
constexpr unsigned allLanes = (1u << L::lanes) - 1;

template <class L>
std::size_t vignette(float* px, std::size_t n, int x, float dy, float cx, float radius, float band,
                     float intensity) {
    using F = typename L::F;
    constexpr int perPixel = L::lanes / 4;  // pixels a vector of four-float pixels holds
    const F zero = L::set1(0.0f), one = L::set1(1);
    const F dyy = L::set1(dy * dy), r = L::set1(radius), bandv = L::set1(band);
    const F x0 = L::set1(float(x)), half = L::set1(0.5f), centre = L::set1(cx);
    const F k = L::set1(intensity), three = L::set1(3), two = L::set1(2);
    // The red, green and blue lanes of each pixel.
    const typename L::M colour = L::lti(L::andci(L::iota(), 3), L::set1i(3));
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const F xi = L::tofloat(L::addi(L::set1i(int(i)), L::iota()));
        const F dx = L::sub(L::add(L::add(x0, xi), half), centre);
        const F d = L::sqrt(L::add(L::mul(dx, dx), dyy));
        const typename L::M outside = L::gt(d, r);
        const unsigned bits = unsigned(L::bits(outside));
        if (bits == 0) continue;
        const F t = L::min(L::max(L::div(L::sub(d, r), bandv), zero), one);
        const F step = L::mul(L::mul(t, t), L::sub(three, L::mul(two, t)));
        // 1 inside the circle and on alpha, so those keep their values exactly.
        const F g = L::select(outside, L::max(L::sub(one, L::mul(k, step)), zero), one);
        for (int q = 0; q < 4; ++q) {
            if (((bits >> (perPixel * q)) & ((1u << perPixel) - 1)) == 0) continue;
            const F gain = L::select(colour, L::spread(g, q), one);
            float* p = px + (i + std::size_t(perPixel * q)) * 4;
            L::store(p, L::mul(L::load(p), gain));
        }
    }
    return i;
}

// smoothstep of `lo` from e0 to e1 as the four-pixel loop makes it.
template <class L>
typename L::F lightStep(typename L::F lo, float e0, float e1) {
    const typename L::F t = L::min(L::set1(1), L::max(L::set1(0.0f), L::div(L::sub(lo, L::set1(e0)), L::set1(e1 - e0))));
    return L::mul(L::mul(t, t), L::sub(L::set1(3), L::mul(L::set1(2), t)));
}

template <class L>
int light(const float* px, int w, float threshold, float knee, const float* weights, float* out) {
    using F = typename L::F;
    const F zero = L::set1(0.0f), one = L::set1(1);
    int x = 0;
    for (; x + L::lanes <= w; x += L::lanes, px += 4 * L::lanes) {
        F r, g, b, a;
        L::load4(px, r, g, b, a);
        r = L::max(zero, r), g = L::max(zero, g), b = L::max(zero, b);
        const F l = L::add(L::add(L::mul(L::set1(weights[0]), r), L::mul(L::set1(weights[1]), g)),
                           L::mul(L::set1(weights[2]), b));
        const F above = L::sub(l, L::set1(threshold));
        const F kneed = L::add(above, L::set1(knee));
        // All below the knee (so none has a NaN or an infinity): the light is +0 times a finite
        // boost, +0 in every lane, so it is stored without its divisions.
        if (unsigned(L::bits(L::le(kneed, zero))) == allLanes<L>) {
            L::store(out + x, zero);
            continue;
        }
        const F over = L::max(kneed, zero);
        const F soft = L::div(L::mul(over, over), L::set1(4 * knee + 0.00001f));
        const F v = L::min(L::set1(6.0f), L::max(above, soft));
        const F lo = L::min(b, L::min(g, r));
        // No least channel above 0.97 (nor a NaN): both smoothsteps are +0, the boost is exactly
        // 1, and the light is v itself, so it is stored without their divisions.
        if (unsigned(L::bits(L::le(lo, L::set1(0.97f)))) == allLanes<L>) {
            L::store(out + x, v);
            continue;
        }
        const F boost = L::add(L::add(one, L::mul(L::set1(1.5f), lightStep<L>(lo, 0.97f, 1.0f))),
                               L::mul(L::set1(2.5f), lightStep<L>(lo, 1.0f, 1.8f)));
        L::store(out + x, L::mul(v, boost));
    }
    return x;
}

template <class L>
std::size_t stretchGrey(const float* src, const int* lo, const int* hi, const float* f, std::size_t n, int width,
                        float* dst) {
    using F = typename L::F;
    constexpr int v = L::lanes;
    std::size_t i = 0;
    for (; i + v <= n; i += v) {
        const int base = lo[i];
        if (hi[i + v - 1] - base >= v || base + v > width) break;
        const F w = L::load(src + base);
        const typename L::I b = L::set1i(base);
        const F a = L::permute(w, L::subi(L::loadi(lo + i), b)), c = L::permute(w, L::subi(L::loadi(hi + i), b));
        L::store(dst + i, L::add(a, L::mul(L::sub(c, a), L::load(f + i))));
    }
    return i;
}

}  // namespace k58::detail::film_lanes
