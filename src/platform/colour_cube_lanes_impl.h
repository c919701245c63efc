#pragma once
// The colour cube kernel over the lanes of `L` (colour_cube_lanes_avx2.cpp, _avx512.cpp): the
// scalar kernel's steps in its order, each over a vector of pixels; the cube's corners and the
// curves' table entries are gathered. It is compiled for wider vectors than the rest of the
// program, so it uses no inline function shared with other files (the linker could keep this
// file's copy for them all).
#include <cstdint>

#include "platform/colour_cube_lanes.h"

namespace k58::detail::cube_lanes {

// The last value a run worked out with a curve and what it gave: a clipped highlight's many
// equal values beyond the tables ask the curve once. Made with {} (no constructor: this file's
// code is for wider vectors than the rest of the program).
struct LastExact {
    unsigned bits;  // the value's, so that -0 and each NaN are their own
    float out;
    bool held;
};

// The lanes in `need` from `exact(v)`, the others kept: the rare values outside the tables.
template <class L>
[[gnu::noinline]] typename L::F exactWhere(typename L::F out, typename L::F v, typename L::M need, float (*exact)(float),
                                           LastExact& last) {
    alignas(64) float o[L::lanes], x[L::lanes];
    L::store(o, out);
    L::store(x, v);
    for (unsigned m = L::bits(need); m; m &= m - 1) {
        const int j = __builtin_ctz(m);
        unsigned bits;
        __builtin_memcpy(&bits, &x[j], sizeof bits);
        if (!last.held || bits != last.bits) last = {bits, exact(x[j]), true};
        o[j] = last.out;
    }
    return L::load(o);
}

// CurveTable's interpolation for the lanes in `in` (those within 0…1); the others read the
// table's first step and are the caller's to mend.
// `steps` is the table's steps as a float in every lane.
template <class L>
[[gnu::always_inline]] inline typename L::F tableLanes(const float* table, typename L::F steps, typename L::F v,
                                                       typename L::M in) {
    const typename L::F pos = L::mul(L::keep(in, v), steps);
    const typename L::I i = L::truncInt(pos);
    const typename L::F f = L::sub(pos, L::tofloat(i));
    typename L::F lo, hi;
    L::neighboursInRegisters(table, i, lo, hi);
    return L::add(lo, L::mul(L::sub(hi, lo), f));
}

template <class L>
[[gnu::always_inline]] inline typename L::M within01(typename L::F v) {
    return L::mand(L::ge(v, L::set1(0)), L::le(v, L::set1(1)));
}

// The encoded value only as the cube reads it (clamped to 0…1, NaN as 0): a negative or NaN
// value reads as 0 and one from 1.01 up as 1 whatever the exact curve gives, so only the
// values just above 1 need it.
template <class L>
[[gnu::always_inline]] inline typename L::F encodeForCube(const CubeKernel& k, typename L::F steps, typename L::F v,
                                                          LastExact& last) {
    const typename L::M in = within01<L>(v);
    typename L::F out = tableLanes<L>(k.encode, steps, v, in);
    if (L::bits(in) == L::full) return out;
    const typename L::F big = L::set1(1.01f);
    const typename L::M high = L::gt(v, L::set1(1)), beyond = L::ge(v, big);
    out = L::select(L::mnot(in), L::select(beyond, L::set1(2), L::set1(-1)), out);
    const typename L::M near = L::mandnot(beyond, high);
    if (k.nearOneCount < 0) return exactWhere<L>(out, v, near, k.encodeExact, last);
    // A clipped white lands here (Display P3's red of sRGB's white is a hair above 1): the few
    // floats whose encoding falls below 1 are read from their table, the rest read as 1.
    const typename L::I step = L::subi(L::bitsOf(v), L::bitsOf(L::set1(1)));
    const typename L::M few = L::mand(near, L::lti(step, L::set1i(k.nearOneCount + 1)));
    out = L::select(near, L::set1(2), out);
    if (L::bits(few) == 0) return out;
    const typename L::I at = L::mini(L::maxi(step, L::set1i(0)), L::set1i(k.nearOneCount));
    return L::select(few, L::gather(few, k.nearOne, at), out);
}

// The curve of `table` on v, `exact` where the table does not reach: outside 0…1, or with the
// kernel's `mirror` beyond ±1 (the table read at |v|, the sign put back).
template <class L>
[[gnu::always_inline]] inline typename L::F curveLanes(const CubeKernel& k, typename L::F steps, const float* table,
                                                       float (*exact)(float), typename L::F v, LastExact& last) {
    if (!k.mirror) {
        const typename L::M in = within01<L>(v);
        const typename L::F out = tableLanes<L>(table, steps, v, in);
        return L::bits(in) == L::full ? out : exactWhere<L>(out, v, L::mnot(in), exact, last);
    }
    const typename L::F a = L::magnitude(v);
    const typename L::M in = L::le(a, L::set1(1));  // NaN: not in
    const typename L::F out = L::copysign(tableLanes<L>(table, steps, a, in), v);
    return L::bits(in) == L::full ? out : exactWhere<L>(out, v, L::mnot(in), exact, last);
}

// The whole encoded value, exact outside 0…1: the kernel that keeps a share of its input needs
// the input itself, not only what the cube reads of it.
template <class L>
[[gnu::always_inline]] inline typename L::F encodeLanes(const CubeKernel& k, typename L::F steps, typename L::F v,
                                                        LastExact& last) {
    return curveLanes<L>(k, steps, k.encode, k.encodeExact, v, last);
}

template <class L>
[[gnu::always_inline]] inline typename L::F decodeLanes(const CubeKernel& k, typename L::F steps, typename L::F v,
                                                        LastExact& last) {
    return curveLanes<L>(k, steps, k.decode, k.decodeExact, v, last);
}

template <class L>
[[gnu::always_inline]] inline void multiply3(const float* m, typename L::F* c) {
    const typename L::F r = c[0], g = c[1], b = c[2];
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row)
        c[row] = L::add(L::add(L::mul(L::set1(m[3 * row]), r), L::mul(L::set1(m[3 * row + 1]), g)),
                        L::mul(L::set1(m[3 * row + 2]), b));
}

template <class L>
[[gnu::always_inline]] inline typename L::F lerp(typename L::F a, typename L::F b, typename L::F t) {
    return L::add(a, L::mul(L::sub(b, a), t));
}

// The roll-off's float exponential, each lane the operations of the scalar one in their order
// (NaN gives NaN).
template <class L>
[[gnu::always_inline]] inline typename L::F rollExp(typename L::F x) {
    using F = typename L::F;
    F z = L::mul(x, L::set1(1.44269504f));
    // max and min as the instructions have them (a NaN z kept), each one operation.
    z = L::max(L::set1(-126.0f), z);
    z = L::min(L::set1(128.0f), z);
    const F half = L::fromBits(L::orci(L::andci(L::bitsOf(z), int(0x80000000u)), 0x3F000000));  // ±0.5
    F y = L::add(z, half);
    y = L::min(y, L::set1(128.0f));  // NaN gives 128
    const typename L::I whole = L::truncInt(y);
    const F f = L::mul(L::sub(z, L::tofloat(whole)), L::set1(0.693147181f));
    F p = L::add(L::set1(0.00833333333f), L::mul(f, L::set1(0.00138888889f)));
    p = L::add(L::set1(0.0416666667f), L::mul(f, p));
    p = L::add(L::set1(0.166666667f), L::mul(f, p));
    p = L::add(L::set1(0.5f), L::mul(f, p));
    p = L::add(L::set1(1.0f), L::mul(f, p));
    p = L::add(L::set1(1.0f), L::mul(f, p));
    return L::mul(p, L::fromBits(L::shli(L::addi(whole, L::set1i(127)), 23)));
}

// The roll-off of three channels: min(v, 0.85) + 0.15 · (1 − exp(−max(v − 0.85, 0) / 0.15)). With
// no lane above the knee (a NaN is not at or below it) that is v + 0, which is all it works out.
template <class L>
[[gnu::always_inline]] inline void rollOffLanes(typename L::F* c) {
    using F = typename L::F;
    const F knee = L::set1(0.85f), zero = L::set1(0);
    if (L::bits(L::mand(L::le(c[0], knee), L::mand(L::le(c[1], knee), L::le(c[2], knee)))) == L::full) {
        for (int ch = 0; ch < 3; ++ch) c[ch] = L::add(c[ch], zero);
        return;
    }
    for (int ch = 0; ch < 3; ++ch) {
        // A channel with no lane above the knee is v + 0 too.
        if (L::bits(L::le(c[ch], knee)) == L::full) {
            c[ch] = L::add(c[ch], zero);
            continue;
        }
        const F v = c[ch], d = L::sub(v, knee);
        const F o = L::select(L::lt(d, zero), zero, d);
        const F low = L::min(knee, v);  // knee < v ? knee : v, NaN kept
        const F e = rollExp<L>(L::div(L::negated(o), L::set1(0.15f)));
        c[ch] = L::add(low, L::mul(L::set1(0.15f), L::sub(L::set1(1.0f), e)));
    }
}

// ColourCube::sample's clamp, index and fraction per channel in the lanes; then the trilinear
// lookup a quarter of the pixels at a time, each pixel's four channels in one part of a vector
// as the scalar kernel has them, since loading a corner's channels together is far cheaper than
// gathering each. `stepped`: each entry is followed by its step to the next along red (8 floats
// an entry), the subtraction the first lerps would make, so the same bits with one operation
// fewer on each of their chains.
template <class L, bool stepped>
[[gnu::always_inline]] inline void sampleLanes(const float* cube, int n, const typename L::F* in, typename L::F* out) {
    using F = typename L::F;
    using I = typename L::I;
    const F zero = L::set1(0), one = L::set1(1), top = L::set1(float(n - 1));
    constexpr int width = stepped ? 8 : 4;
    I at[3];
    F f[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const F v = in[c];
        // min(1, v) keeps a NaN, which the comparison then drops with the negatives (−0 stays).
        const F high = L::min(one, v);
        const F p = L::mul(L::keep(L::ge(high, zero), high), top);
        at[c] = L::mini(L::truncInt(p), L::set1i(n - 2));
        f[c] = L::sub(p, L::tofloat(at[c]));
    }
    const I offsets = L::mulci(L::addi(at[0], L::addi(L::mulci(at[1], n), L::mulci(at[2], n * n))), width);
    const int sg = width * n, sb = width * n * n;
    F looked[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        std::uint32_t b[L::lanes / 4];
        L::quarter(offsets, q, b);
        const F f0 = L::spread(f[0], q), f1 = L::spread(f[1], q), f2 = L::spread(f[2], q);
        // An entry and the next along red (or the step to it) lie side by side.
        auto along = [&](int offset) {
            F near, far;
            L::entryPairs(cube + offset, b, near, far);
            return stepped ? L::add(near, L::mul(far, f0)) : lerp<L>(near, far, f0);
        };
        const F x00 = along(0), x10 = along(sg), x01 = along(sb), x11 = along(sb + sg);
        looked[q] = lerp<L>(lerp<L>(x00, x10, f1), lerp<L>(x01, x11, f1), f2);
    }
    F alpha;
    L::planes(looked, out[0], out[1], out[2], alpha);
}

// clampedToGamut's kernel on one vector of (premultiplied) colours `c` of alpha `a`: each
// colour through `to`, clamped to 0…1 (NaN as 0), back through `from`; the scalar kernel's
// operations in its order.
template <class L>
[[gnu::always_inline]] inline void clampLanes(const float* to, const float* from, typename L::F* c, typename L::F a,
                                              bool opaque, typename L::M live) {
    const typename L::F zero = L::set1(0), one = L::set1(1);
    if (!opaque)
        for (int ch = 0; ch < 3; ++ch) c[ch] = L::div(c[ch], a);
    multiply3<L>(to, c);
    // max and min as the instructions have them: c > 0 ? c : 0 (NaN as 0), then c < 1 ? c : 1.
#pragma GCC unroll 3
    for (int ch = 0; ch < 3; ++ch) c[ch] = L::min(L::max(c[ch], zero), one);
    multiply3<L>(from, c);
    if (!opaque)
        for (int ch = 0; ch < 3; ++ch) c[ch] = L::select(live, L::mul(c[ch], a), zero);
}

// Each step runs over a few vectors before the next, so the independent gathers and loads of
// neighbouring pixels overlap instead of waiting on one vector's chain.
template <class L>
std::size_t run(const float* in, float* px, std::size_t count, const CubeKernel& k) {
    using F = typename L::F;
    using M = typename L::M;
    constexpr std::size_t kBlock = 4;
    const std::size_t whole = count / L::lanes;
    const F zero = L::set1(0), one = L::set1(1), steps = L::set1(float(k.steps));
    F c[kBlock][3], o[kBlock][3], a[kBlock];
    M live[kBlock];
    bool opaque[kBlock];
    LastExact encoded{}, decoded{};
    for (std::size_t start = 0; start < whole; start += kBlock) {
        const std::size_t m = whole - start < kBlock ? whole - start : kBlock;
        float* block = px + start * L::lanes * 4;
        const float* from = in + start * L::lanes * 4;
        for (std::size_t v = 0; v < m; ++v) {
            L::load4(from + v * L::lanes * 4, c[v][0], c[v][1], c[v][2], a[v]);
            if (k.rollOff) rollOffLanes<L>(c[v]);
            // Dividing or multiplying by an alpha of one changes nothing: an opaque vector
            // skips both, any other divides every live lane.
            opaque[v] = L::bits(L::eq(a[v], one)) == L::full;
            live[v] = L::gt(a[v], zero);
            if (!opaque[v] && !k.fromInput)
                for (F& x : c[v]) x = L::select(live[v], L::div(x, a[v]), zero);
            if (k.toP3) multiply3<L>(k.toP3, c[v]);
        }
        if (k.encode)
            for (std::size_t v = 0; v < m; ++v)
#pragma GCC unroll 3
                for (F& x : c[v]) x = k.keep != 0 ? encodeLanes<L>(k, steps, x, encoded) : encodeForCube<L>(k, steps, x, encoded);
        if (k.inputOnly) {
            for (std::size_t v = 0; v < m; ++v) L::store4(block + v * L::lanes * 4, c[v][0], c[v][1], c[v][2], a[v]);
            continue;
        }
        if (k.cubeSteps)
            for (std::size_t v = 0; v < m; ++v) sampleLanes<L, true>(k.cubeSteps, k.n, c[v], o[v]);
        else
            for (std::size_t v = 0; v < m; ++v) sampleLanes<L, false>(k.cube, k.n, c[v], o[v]);
        if (k.keep != 0)
            for (std::size_t v = 0; v < m; ++v)
                for (int ch = 0; ch < 3; ++ch) o[v][ch] = L::add(o[v][ch], L::mul(L::set1(k.keep), c[v][ch]));
        if (k.decode)
            for (std::size_t v = 0; v < m; ++v)
#pragma GCC unroll 3
                for (F& x : o[v]) x = decodeLanes<L>(k, steps, x, decoded);
        for (std::size_t v = 0; v < m; ++v) {
            if (k.fromP3) multiply3<L>(k.fromP3, o[v]);
            if (!opaque[v])
                for (F& x : o[v]) x = L::select(live[v], L::mul(x, a[v]), zero);
            if (k.clampTo) clampLanes<L>(k.clampTo, k.clampFrom, o[v], a[v], opaque[v], live[v]);
            L::store4(block + v * L::lanes * 4, o[v][0], o[v][1], o[v][2], a[v]);
        }
    }
    return whole * L::lanes;
}

// clampedToGamut's kernel as a pass of its own, alpha kept.
template <class L>
std::size_t clampRun(float* px, std::size_t count, const float* to, const float* from) {
    using F = typename L::F;
    const std::size_t whole = count / L::lanes * L::lanes;
    const F zero = L::set1(0), one = L::set1(1);
    for (std::size_t s = 0; s < whole; s += L::lanes) {
        float* p = px + s * 4;
        F c[3], a;
        L::load4(p, c[0], c[1], c[2], a);
        clampLanes<L>(to, from, c, a, L::bits(L::eq(a, one)) == L::full, L::gt(a, zero));
        L::store4(p, c[0], c[1], c[2], a);
    }
    return whole;
}

template <class L>
std::size_t curveRun(float* px, std::size_t count, const float* table, int steps, float (*exact)(float), bool mirror) {
    using F = typename L::F;
    CubeKernel k;
    k.steps = steps;
    k.mirror = mirror;
    const std::size_t whole = count / L::lanes * L::lanes;
    LastExact last{};
    const F scale = L::set1(float(steps));
    for (std::size_t s = 0; s < whole; s += L::lanes) {
        float* p = px + s * 4;
        F c[3], a;
        L::load4(p, c[0], c[1], c[2], a);
        for (F& v : c) v = curveLanes<L>(k, scale, table, exact, v, last);
        L::store4(p, c[0], c[1], c[2], a);
    }
    return whole;
}

// encodedRows' kernel (video_rows.cpp): premultiplied RGBA out of its alpha (only an alpha
// strictly between 0 and 1 divides), each channel through the table strictly inside 0…1, 1 from
// 1 up and 0 below (NaN too), written as three planes.
template <class L>
std::size_t displayRun(const float* rgba, std::size_t count, const float* table, int steps, float* r, float* g, float* b) {
    using F = typename L::F;
    const std::size_t whole = count / L::lanes * L::lanes;
    const F zero = L::set1(0), one = L::set1(1), scale = L::set1(float(steps));
    float* const planes[3] = {r, g, b};
    for (std::size_t s = 0; s < whole; s += L::lanes) {
        F c[3], a;
        L::load4(rgba + s * 4, c[0], c[1], c[2], a);
        const F un = L::select(L::mand(L::gt(a, zero), L::lt(a, one)), L::div(one, a), one);
        for (int ch = 0; ch < 3; ++ch) {
            const F v = L::mul(c[ch], un);
            const typename L::M inside = L::mand(L::gt(v, zero), L::lt(v, one));
            const F out = tableLanes<L>(table, scale, v, inside);
            L::store(planes[ch] + s, L::select(inside, out, L::select(L::ge(v, one), one, zero)));
        }
    }
    return whole;
}

}  // namespace k58::detail::cube_lanes
