#pragma once
// The video rows' conversions over the lanes of `L` (video_rows_lanes_avx2.cpp, _avx512.cpp),
// built without contracted multiply-adds, so each lane rounds as the one-by-one form in
// video_rows.cpp. Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files but those included before the target.
#include <cstddef>
#include <cstdint>

#include "platform/video_rows.h"

namespace k58::videorows::video_rows_lanes {

template <class L>
[[gnu::always_inline]] inline typename L::I samplesOf(const std::uint8_t* p) {
    return L::bytesAt(p);
}
template <class L>
[[gnu::always_inline]] inline typename L::I samplesOf(const std::uint16_t* p) {
    return L::samplesAt(p);
}
template <class L>
[[gnu::always_inline]] inline void storeCodes(std::uint8_t* p, typename L::I v) {
    L::storeBytes(p, v);
}
template <class L>
[[gnu::always_inline]] inline void storeCodes(std::uint16_t* p, typename L::I v) {
    L::storeSamples(p, v);
}

// std::clamp(v, lo, hi), lane by lane (NaN kept, as it keeps it).
template <class L>
[[gnu::always_inline]] inline typename L::F clamped(typename L::F v, typename L::F lo, typename L::F hi) {
    v = L::select(L::lt(v, lo), lo, v);
    return L::select(L::lt(hi, v), hi, v);
}

// Codes of values within 0…max: clamped, plus a half, truncated as a cast does.
template <class L>
[[gnu::always_inline]] inline typename L::I codesOf(typename L::F v, typename L::F max) {
    return L::truncInt(L::add(clamped<L>(v, L::set1(0), max), L::set1(0.5f)));
}

// 16-bit codes of values clamped to 0…1.
template <class L>
[[gnu::always_inline]] inline typename L::I unitCodes(typename L::F v) {
    return L::truncInt(L::add(L::mul(clamped<L>(v, L::set1(0), L::set1(1)), L::set1(65535.0f)), L::set1(0.5f)));
}

template <class L, class Sample>
int toRgba(const Sample* luma, const float* cb, const float* cr, const Sample* alpha, int w, const FromYcbcr& k,
           std::uint16_t* out) {
    using F = typename L::F;
    using I = typename L::I;
    const F yAdd = L::set1(k.yAdd), yMul = L::set1(k.yMul), cAdd = L::set1(k.cAdd), cMul = L::set1(k.cMul);
    const F kr = L::set1(k.kr), kb = L::set1(k.kb), kg = L::set1(k.kg), rCr = L::set1(k.rCr), bCb = L::set1(k.bCb);
    const F maxCode = L::set1(k.maxCode);
    int x = 0;
    for (; x + L::lanes <= w; x += L::lanes) {
        const F Y = L::mul(L::sub(L::tofloat(samplesOf<L>(luma + x)), yAdd), yMul);
        const F Cb = L::mul(L::sub(L::load(cb + x), cAdd), cMul), Cr = L::mul(L::sub(L::load(cr + x), cAdd), cMul);
        const F R = L::add(Y, L::mul(rCr, Cr)), B = L::add(Y, L::mul(bCb, Cb));
        const F G = L::div(L::sub(L::sub(Y, L::mul(kr, R)), L::mul(kb, B)), kg);
        const I a = alpha ? unitCodes<L>(L::div(L::tofloat(samplesOf<L>(alpha + x)), maxCode)) : L::set1i(65535);
        // Each pixel's four samples as two words, red and green, blue and alpha, low half first.
        const I rg = L::ori(unitCodes<L>(R), L::shli(unitCodes<L>(G), 16)), ba = L::ori(unitCodes<L>(B), L::shli(a, 16));
        L::storeInterleaved(reinterpret_cast<float*>(out + 4 * std::size_t(x)), L::fromBits(rg), L::fromBits(ba), L::lanes);
    }
    return x;
}

template <class L, class Sample>
int lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, Sample* y, float* cb, float* cr) {
    using F = typename L::F;
    const F kr = L::set1(k.kr), kg = L::set1(k.kg), kb = L::set1(k.kb), yAdd = L::set1(k.yAdd), yMul = L::set1(k.yMul);
    const F cbDiv = L::set1(k.cbDiv), crDiv = L::set1(k.crDiv), maxCode = L::set1(k.maxCode);
    int x = 0;
    for (; x + L::lanes <= w; x += L::lanes) {
        const F R = L::load(r + x), G = L::load(g + x), B = L::load(b + x);
        const F luma = L::add(L::add(L::mul(kr, R), L::mul(kg, G)), L::mul(kb, B));
        storeCodes<L>(y + x, codesOf<L>(L::add(yAdd, L::mul(yMul, luma)), maxCode));
        L::store(cb + x, L::mul(L::sub(B, luma), cbDiv));
        L::store(cr + x, L::mul(L::sub(R, luma), crDiv));
    }
    return x;
}

// [1 2 1] / 4 of the samples about each even float from p on, one output a lane.
template <class L>
[[gnu::always_inline]] inline typename L::F halved(const float* p) {
    typename L::F mid, right, unused, left;
    L::evenOdd(L::load(p), L::load(p + L::lanes), mid, right);
    L::evenOdd(L::load(p - 2), L::load(p - 2 + L::lanes), unused, left);
    return L::mul(L::add(L::add(left, L::mul(L::set1(2.0f), mid)), right), L::set1(0.25f));
}

template <class L, class Sample>
int chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, Sample* out) {
    using F = typename L::F;
    const F cAdd = L::set1(k.cAdd), cMul = L::set1(k.cMul), maxCode = L::set1(k.maxCode);
    if (!halve) {
        int x = 0;
        for (; x + L::lanes <= w; x += L::lanes) storeCodes<L>(out + x, codesOf<L>(L::add(cAdd, L::mul(cMul, L::load(row + x))), maxCode));
        return x;
    }
    // From output 1 on, while every sample a vector reads is inside the row.
    int x = 1;
    for (; 2 * x + 2 * L::lanes <= w; x += L::lanes) {
        F v = halved<L>(row + 2 * x);
        if (below) v = L::mul(L::add(v, halved<L>(below + 2 * x)), L::set1(0.5f));
        storeCodes<L>(out + x, codesOf<L>(L::add(cAdd, L::mul(cMul, v)), maxCode));
    }
    return x;
}

template <class L, class Sample>
int between(const Sample* a, const Sample* b, int n, float f, float* out) {
    using F = typename L::F;
    const F by = L::set1(f);
    int x = 0;
    for (; x + L::lanes <= n; x += L::lanes) {
        const F s0 = L::tofloat(samplesOf<L>(a + x)), s1 = L::tofloat(samplesOf<L>(b + x));
        L::store(out + x, L::add(s0, L::mul(L::sub(s1, s0), by)));
    }
    return x;
}

// Each sample and the mean of it and the next, side by side; returns the first pixel not done
// (none at the clamped right edge).
template <class L>
int across(const float* half, int cw, int w, float* full) {
    using F = typename L::F;
    int k = 0;
    for (; k + L::lanes + 1 <= cw && 2 * k + 2 * L::lanes <= w; k += L::lanes) {
        const F here = L::load(half + k), next = L::load(half + k + 1);
        L::storeInterleaved(full + 2 * k, here, L::mul(L::set1(0.5f), L::add(here, next)), L::lanes);
    }
    return 2 * k;
}

// Opaque RGBA pixels, the 16-bit codes themselves as floats, alpha 1: streamed past the caches
// from the first pixel on a vector's boundary, the pixels before it stored as usual. A frame's
// picture is larger than the caches and is read again only once the whole frame is done, so
// reading its lines in before writing them over only costs time.
template <class L>
int opaqueCodes(const std::uint16_t* codes, int w, float* out) {
    constexpr int kPerVector = L::lanes / 4;
    int x = 0;
    for (; x < w && std::uintptr_t(out + 4 * std::size_t(x)) % (4 * L::lanes) != 0; ++x) {
        const std::uint16_t* s = codes + 4 * std::size_t(x);
        float* d = out + 4 * std::size_t(x);
        d[0] = float(s[0]), d[1] = float(s[1]), d[2] = float(s[2]), d[3] = 1.0f;
    }
    const typename L::M colour = L::lti(L::andci(L::iota(), 3), L::set1i(3));
    const typename L::F one = L::set1(1.0f);
    for (; x + kPerVector <= w; x += kPerVector)
        L::stream(out + 4 * std::size_t(x), L::select(colour, L::tofloat(L::samplesAt(codes + 4 * std::size_t(x))), one));
    return x;
}

template <class L>
constexpr RowLanes rowLanesOf() {
    return {L::lanes,
            toRgba<L, std::uint8_t>,
            toRgba<L, std::uint16_t>,
            lumaRow<L, std::uint8_t>,
            lumaRow<L, std::uint16_t>,
            chromaRow<L, std::uint8_t>,
            chromaRow<L, std::uint16_t>,
            between<L, std::uint8_t>,
            between<L, std::uint16_t>,
            across<L>,
            opaqueCodes<L>};
}

}  // namespace k58::videorows::video_rows_lanes
