#pragma once
// The film light kernels over the lanes of `L` (film_light_lanes_avx2.cpp, _avx512.cpp): each
// lane the operations of the four-pixel loops in film_halation.cpp and film_vignette.cpp, in
// their order (these files are built without contracted multiply-adds). Compiled for wider
// vectors than the rest of the program, so it uses no inline function shared with other files.
#include <cstddef>

#include "engine/film_light_lanes.h"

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

// out = a + (b − a) · t, a vector of floats at a time.
template <class L>
std::size_t blendRows(const float* a, const float* b, float t, std::size_t n, float* out) {
    const typename L::F tv = L::set1(t);
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const typename L::F va = L::load(a + i);
        L::store(out + i, L::add(va, L::mul(L::sub(L::load(b + i), va), tv)));
    }
    return i;
}

// Target pixels from an even one whose taps are halves', `count` of them (even), `src` at the
// source pixel left of the first: target pair j blends pixels j, j + 1 with j + 1, j + 2 at
// 0.75 and 0.25. A vector holds lanes / 8 pairs; the lower pixels of its pairs come from a
// vector at `src`, the upper from one a pixel on at eight lanes (three pixels) and from the
// same vector at sixteen (four pixels), so no load reaches past the last pair's pixels.
template <class L>
std::size_t halves(const float* src, std::size_t count, float* dst) {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int pixels = L::lanes / 4;  // target pixels a vector
    constexpr int upper = pixels >= 4 ? 0 : 4;  // floats from the lower vector to the upper
    const I lane = L::iota();
    // Lane l: channel l % 4 of pixel l / 8 + (l / 4) % 2 of the lower vector.
    const I lo = L::addi(L::shli(L::addi(L::shri(lane, 3), L::andci(L::shri(lane, 2), 1)), 2), L::andci(lane, 3));
    const I hi = L::addi(lo, L::set1i(4 - upper));
    const F f = L::select(L::lti(L::andci(lane, 4), L::set1i(4)), L::set1(0.75f), L::set1(0.25f));
    std::size_t i = 0;
    for (; i + pixels <= count; i += pixels, src += 2 * pixels, dst += 4 * pixels) {
        const F a = L::permute(L::load(src), lo), b = L::permute(L::load(src + upper), hi);
        L::store(dst, L::add(a, L::mul(L::sub(b, a), f)));
    }
    return i;
}

// The lanes of the `vectors` vectors at w picked by `at`.
template <class L, int vectors>
typename L::F fromWindow(const float* w, typename L::I at) {
    if constexpr (vectors == 1) return L::permute(L::load(w), at);
    else return L::permute2(L::load(w), L::load(w + L::lanes), at);
}

// Target pixels of a four-channel row, a vector's at once while their sources lie in the
// window of pixels from the first one's lower tap (within `width`): each blended as the
// one-by-one loop blends it. The window is one vector at sixteen lanes (four pixels for
// four targets) and two at eight (four pixels for two), so that a reduction's taps fit.
template <class L>
std::size_t stretchPixels(const float* src, const int* lo, const int* hi, const float* f, std::size_t n, int width,
                          float* dst) {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int pixels = L::lanes / 4;
    constexpr int vectors = pixels >= 4 ? 1 : 2;
    constexpr int window = pixels * vectors;
    const I channel = L::andci(L::iota(), 3);
    std::size_t i = 0;
    for (; i + pixels <= n; i += pixels) {
        const int base = lo[i];
        if (hi[i + pixels - 1] - base >= window || base + window > width) break;
        const float* w = src + std::size_t(base) * 4;
        const I b = L::set1i(base);
        const I il = L::addi(L::shli(L::subi(L::pixelInts(lo + i), b), 2), channel);
        const I ih = L::addi(L::shli(L::subi(L::pixelInts(hi + i), b), 2), channel);
        const F a = fromWindow<L, vectors>(w, il), c = fromWindow<L, vectors>(w, ih);
        L::store(dst + i * 4, L::add(a, L::mul(L::sub(c, a), L::pixelFloats(f + i))));
    }
    return i;
}

// The means of 2 × 2 blocks of two rows (halfMeans): the even and odd pixels of each row
// added, then the rows, in that order. Returns how many pixels it did, lanes / 2 a step.
template <class L>
int halfMeans(const float* top, const float* bottom, int w, float* out) {
    using F = typename L::F;
    constexpr int step = L::lanes / 2;
    const F scale = L::set1(bottom ? 0.25f : 0.5f);
    int x = 0;
    for (; x + step <= w; x += step, out += L::lanes) {
        F even, odd;
        L::evenOddPixels(L::load(top + x * 4), L::load(top + x * 4 + L::lanes), even, odd);
        F s = L::add(even, odd);
        if (bottom) {
            L::evenOddPixels(L::load(bottom + x * 4), L::load(bottom + x * 4 + L::lanes), even, odd);
            s = L::add(s, L::add(even, odd));
        }
        L::store(out, L::mul(s, scale));
    }
    return x;
}

// The same means of two rows of a grey plane, both rows whole: 2 · lanes pixels a step.
template <class L>
int greyHalfMeans(const float* top, const float* bottom, int w, float* out) {
    using F = typename L::F;
    const F k = L::set1(0.25f);
    int x = 0;
    for (; x + 2 * L::lanes <= w; x += 2 * L::lanes) {
        F te, to, be, bo;
        L::evenOdd(L::load(top + x), L::load(top + x + L::lanes), te, to);
        L::evenOdd(L::load(bottom + x), L::load(bottom + x + L::lanes), be, bo);
        L::store(out + x / 2, L::mul(L::add(L::add(te, to), L::add(be, bo)), k));
    }
    return x;
}

// out[i] = float(sums[i] / n), each division and rounding as alone, a vector of floats a step.
template <class L>
std::size_t means(const double* sums, std::size_t count, double n, float* out) {
    const typename L::D d = L::dset1(n);
    constexpr std::size_t half = L::lanes / 2;
    std::size_t i = 0;
    for (; i + L::lanes <= count; i += L::lanes)
        L::store(out + i, L::narrow(L::ddiv(L::dload(sums + i), d), L::ddiv(L::dload(sums + i + half), d)));
    return i;
}

// Block sums (film_sampling.cpp's blockMeansOfBand): one block a lane of doubles, its pixels
// added in their order, so each sum is the same as alone. Each does whole blocks only, a whole
// number of steps, and returns how many; the caller does the rest.

// A row's four-channel pixels: a pixel's channels four lanes of doubles, lanes / 8 blocks a step.
template <class L>
int blockSums4(const float* p, int w, int factor, double* sums) {
    constexpr int per = L::lanes / 8;
    const std::size_t span = std::size_t(factor) * 4;
    const int whole = w / factor;
    int bx = 0;
    for (; bx + per <= whole; bx += per) {
        const float* first = p + std::size_t(bx) * span;
        double* s = sums + std::size_t(bx) * 4;
        typename L::D sum = L::dload(s);
        for (const float *q = first, *end = first + span; q < end; q += 4) sum = L::dadd(sum, L::quadsAsDoubles(q, span));
        L::dstore(s, sum);
    }
    return bx;
}

// A row's one-channel pixels, lanes / 2 blocks a step, each lane's pixels read `factor` apart.
// Blocks of at most four, where a permute of two vectors is one instruction: their pixels in
// two vectors read with a mask (no further, so the last blocks of a row are not read past it)
// and picked out by offset within the block.
template <class L>
int blockSums1(const float* p, int w, int factor, double* sums) {
    using D = typename L::D;
    constexpr int half = L::lanes / 2;
    const int whole = w / factor;
    int bx = 0;
    if (L::cheapPermute2 && factor <= 4) {
        const typename L::I step = L::mulci(L::iota(), factor);
        const int n = half * factor;
        const typename L::M m0 = L::firstLanes(n < L::lanes ? n : L::lanes);
        const typename L::M m1 = L::firstLanes(n > L::lanes ? n - L::lanes : 0);
        for (; bx + half <= whole; bx += half) {
            const float* first = p + std::size_t(bx) * std::size_t(factor);
            const typename L::F a = L::loadWhere(m0, first), b = L::loadWhere(m1, first + L::lanes);
            D sum = L::dload(sums + bx);
            for (int i = 0; i < factor; ++i) {
                D lo, hi;
                L::widen(L::permute2(a, b, L::addi(step, L::set1i(i))), lo, hi);
                sum = L::dadd(sum, lo);
            }
            L::dstore(sums + bx, sum);
        }
        return bx;
    }
    for (; bx + half <= whole; bx += half) {
        const float* first = p + std::size_t(bx) * std::size_t(factor);
        D sum = L::dload(sums + bx);
        for (int i = 0; i < factor; ++i) sum = L::dadd(sum, L::stridedDoubles(first + i, factor));
        L::dstore(sums + bx, sum);
    }
    return bx;
}

// Bloom's glow blended from its rows `lo` and `hi` by `t` as it is read and added where there
// is room below 1, with `soften` over the picture mixed `blend` of the way to `soft`: each
// lane addLight4's and the blends' operations in their order, alpha kept. A whole number of
// vectors' pixels.
template <class L, bool soften>
std::size_t bloomGlow(float* px, const float* soft, const float* lo, const float* hi, float t, float gain, float blend,
                      std::size_t count) {
    using F = typename L::F;
    constexpr std::size_t pixels = L::lanes / 4;
    const F zero = L::set1(0.0f), one = L::set1(1), g = L::set1(gain), tv = L::set1(t), bv = L::set1(blend);
    const typename L::M colour = L::lti(L::andci(L::iota(), 3), L::set1i(3));
    const std::size_t whole = count / pixels * pixels;
    for (std::size_t i = 0; i < whole; i += pixels) {
        const F a = L::load(lo + i * 4);
        const F glowed = L::add(a, L::mul(L::sub(L::load(hi + i * 4), a), tv));
        const F before = L::load(px + i * 4);
        F p = before;
        if constexpr (soften) p = L::add(p, L::mul(L::sub(L::load(soft + i * 4), p), bv));
        const F room = L::sub(one, L::min(one, L::max(zero, p)));
        const F out = L::add(p, L::mul(L::max(zero, L::mul(glowed, g)), room));
        L::store(px + i * 4, L::select(colour, out, before));
    }
    return whole;
}

// A grey plane's row read as a kernel reads it (PlaneRead): lo blended to hi by t where hi is set.
template <class L>
typename L::F greyAt(const GreyRow& row, std::size_t i) {
    const typename L::F a = L::load(row.lo + i);
    return row.hi ? L::add(a, L::mul(L::sub(L::load(row.hi + i), a), L::set1(row.t))) : a;
}

// One channel's halation glow, t · w0 + m · w1 + v · w2 as written out, at least 0.
template <class L>
typename L::F glowChannel(typename L::F t, typename L::F m, typename L::F v, const float* w) {
    const typename L::F g = L::add(L::add(L::mul(t, L::set1(w[0])), L::mul(m, L::set1(w[1]))), L::mul(v, L::set1(w[2])));
    return L::max(L::set1(0.0f), g);
}

// `a` with the glow g (at least 0) added where there is room below 1, squared.
template <class L>
typename L::F withGlow(typename L::F a, typename L::F g) {
    const typename L::F one = L::set1(1);
    const typename L::F room = L::sub(one, L::min(one, L::max(L::set1(0.0f), a)));
    return L::add(a, L::mul(g, L::mul(room, room)));
}

// withHalation's glow, a vector of pixels a step: each channel's glow of those pixels at once,
// laid on the pixels' planes; a lane does the operations of the loop of four pixels on its
// channel, in their order, and alpha comes back as it was.
template <class L>
std::size_t halationGlow(float* px, std::size_t n, const GreyRow (&planes)[3], const float* wr, const float* wg,
                         const float* wb) {
    using F = typename L::F;
    std::size_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const F t = greyAt<L>(planes[0], i), m = greyAt<L>(planes[1], i), v = greyAt<L>(planes[2], i);
        F r, g, b, a;
        L::load4(px + i * 4, r, g, b, a);
        r = withGlow<L>(r, glowChannel<L>(t, m, v, wr));
        g = withGlow<L>(g, glowChannel<L>(t, m, v, wg));
        b = withGlow<L>(b, glowChannel<L>(t, m, v, wb));
        L::store4(px + i * 4, r, g, b, a);
    }
    return i;
}

// The table of these kernels over the lanes of L.
template <class L>
constexpr FilmLightLanes table() {
    return {vignette<L>,  light<L>,     stretchGrey<L>,     stretchPixels<L>,  blendRows<L>,    halves<L>,
            halfMeans<L>, greyHalfMeans<L>, means<L>, bloomGlow<L, false>, bloomGlow<L, true>, halationGlow<L>,
            blockSums4<L>, blockSums1<L>};
}

}  // namespace k58::detail::film_lanes
