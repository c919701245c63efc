#pragma once
// The opaque and straight runs over the lanes of `L` (icc_lanes_avx2.cpp, _avx512.cpp),
// built without contracted multiply-adds. Compiled for wider vectors than the rest of the
// program, so it uses no inline function shared with other files.
#include <cstddef>
#include <cstdint>

#include "platform/icc_lanes.h"

namespace k58::detail::icc_lanes {

// The pixels' colours through the matrix and their codes beside an alpha of 255, as the
// conversion's passes pixel by pixel make them.
template <class L>
typename L::I codeWords(typename L::F (&ch)[3], const OpaqueCodeTables& t) {
    using F = typename L::F;
    using I = typename L::I;
    const F zero = L::set1(0.0f), one = L::set1(1.0f);
    const float* m = t.matrix;
    const int* steps = reinterpret_cast<const int*>(t.firstStep);
    if (!t.identity) {
        F mixed[3];
        for (int k = 0; k < 3; ++k)
            mixed[k] = L::add(L::add(L::mul(L::set1(m[3 * k]), ch[0]), L::mul(L::set1(m[3 * k + 1]), ch[1])),
                              L::mul(L::set1(m[3 * k + 2]), ch[2]));
        for (int k = 0; k < 3; ++k) ch[k] = mixed[k];
    }
    // Alpha's 255 and the codes side by side: none reaches the next's bits.
    I word = L::set1i(int(0xFF000000u));
    for (int c = 0; c < 3; ++c) {
        // eightBit: clipped to 0…1 (never −0), the bucket's first code, then its steps.
        const F v = L::keep(L::gt(ch[c], zero), L::min(ch[c], one));
        const I bits = L::bitsOf(v);
        const I b = L::shri(bits, 16);
        I k;
        if (t.oneStep) {
            // next <= v is the low bits' order within the bucket: code + 1, less 1 where
            // the step lies beyond v.
            const I e = L::gatherInts(steps, b);
            const typename L::M beyond = L::lti(L::andci(bits, 0xFFFF), L::andci(e, 0x1FFFF));
            k = L::minusOneWhere(L::addi(L::shri(e, 17), L::set1i(1)), beyond);
        } else {
            k = L::gatherInts(t.firstCode, b);
            F next = L::gatherFloats(t.firstNext, b);
            for (;;) {
                const typename L::M reached = L::le(next, v);
                k = L::plusOneWhere(k, reached);
                if (L::bits(reached) == 0) break;
                next = L::gatherFloats(t.starts + 1, k);
            }
        }
        word = L::addi(word, L::shli(k, 8 * c));
    }
    return word;
}

template <class L>
std::size_t opaqueRuns(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t) {
    using F = typename L::F;
    constexpr int all = (1 << L::lanes) - 1;
    const F zero = L::set1(0.0f), one = L::set1(1.0f);
    std::size_t x = 0;
    for (; x + L::lanes <= pixels; x += L::lanes) {
        F ch[3], a;
        L::load4(in + x * 4, ch[0], ch[1], ch[2], a);
        if (L::bits(L::ge(a, one)) != all) break;
        // A run of white (a product's background) is one word, worked out as any other pixel's.
        if ((L::bits(L::eq(ch[0], one)) & L::bits(L::eq(ch[1], one)) & L::bits(L::eq(ch[2], one)) & L::bits(L::eq(a, one))) == all) {
            L::storei(reinterpret_cast<int*>(out + x * 4), L::set1i(int(t.white)));
            continue;
        }
        // Alpha 1: the colours times 1, and 0 where they are not finite.
        for (F& v : ch) v = L::keep(L::eq(L::sub(v, v), zero), v);
        // The words are the pixels in order.
        L::storei(reinterpret_cast<int*>(out + x * 4), codeWords<L>(ch, t));
    }
    return x;
}

template <class L>
std::size_t straightRuns(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t) {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int all = (1 << L::lanes) - 1;
    const F zero = L::set1(0.0f), one = L::set1(1.0f), top = L::set1(255.0f), half = L::set1(0.5f);
    std::size_t x = 0;
    for (; x + L::lanes <= pixels; x += L::lanes) {
        F ch[3], alpha;
        L::load4(in + x * 4, ch[0], ch[1], ch[2], alpha);
        int* const words = reinterpret_cast<int*>(out + x * 4);
        // No alpha (not above 0): no colour either, codes of 0. Opaque white: one word.
        if (L::bits(L::gt(alpha, zero)) == 0) {
            L::storei(words, L::set1i(0));
            continue;
        }
        if ((L::bits(L::eq(ch[0], one)) & L::bits(L::eq(ch[1], one)) & L::bits(L::eq(ch[2], one)) & L::bits(L::eq(alpha, one))) == all) {
            L::storei(words, L::set1i(int(t.white)));
            continue;
        }
        // Straight colours: alpha clipped to 0…1 (not a number: 0), its inverse where above 0,
        // and 0 where the colour is not finite.
        const F a = L::min(L::max(alpha, zero), one);
        const F inv = L::keep(L::gt(a, zero), L::div(one, a));
        for (F& v : ch) {
            v = L::mul(v, inv);
            v = L::keep(L::eq(L::sub(v, v), zero), v);
        }
        I word = codeWords<L>(ch, t);
        // Alpha's code: 255 at 1 and above, else its 255ths rounded half away from zero (the
        // fraction of a float in 0…255 is exact); 0 where it is not above 0.
        const F x255 = L::mul(L::keep(L::gt(alpha, zero), L::min(alpha, one)), top);
        const I whole = L::truncInt(x255);
        const I code = L::plusOneWhere(whole, L::ge(L::sub(x255, L::tofloat(whole)), half));
        word = L::addi(L::andci(word, 0x00FFFFFF), L::shli(code, 24));
        // A pixel without alpha is all zeros, as the conversion writes a run of them.
        L::storei(words, L::keepi(L::gt(alpha, zero), word));
    }
    return x;
}

}  // namespace k58::detail::icc_lanes
