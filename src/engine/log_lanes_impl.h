#pragma once
// The tabled log decode over the lanes of `L` (log_lanes_avx2.cpp, _avx512.cpp): each lane the
// steps of the vector-extension loop in log_footage.cpp, in its order (these files are built
// without contracted multiply-adds). Compiled for wider vectors than the rest of the program,
// so it uses no inline function shared with other files; its steps are inlined into the loop,
// as calls would pass each vector through memory.
#include <cstddef>

#include "engine/log_lanes.h"

namespace k58::detail::log_lanes {

template <class L>
constexpr int allLanes = (1 << L::lanes) - 1;

// table[at] + (table[at + 1] − table[at]) · f.
template <class L>
[[gnu::always_inline]] inline typename L::F interpolated(const float* table, typename L::I at, typename L::F f) {
    typename L::F lo, hi;
    L::neighbours(table, at, lo, hi);
    return L::add(lo, L::mul(L::sub(hi, lo), f));
}

// Whether every lane of x is within the decode's table.
template <class L>
[[gnu::always_inline]] inline bool decodable(typename L::F x) {
    return L::bits(L::mand(L::ge(x, L::set1(LogTablesView::kDecodeLow)), L::le(x, L::set1(1.0f)))) == allLanes<L>;
}

template <class L>
[[gnu::always_inline]] inline typename L::F decoded(const LogTablesView& t, typename L::F x) {
    const typename L::F p = L::mul(x, L::set1(float(LogTablesView::kDecodeSteps)));
    const typename L::I at = L::truncInt(p);
    return interpolated<L>(t.decoded, at, L::sub(p, L::tofloat(at)));
}

// The shoulder of l from its table, or false where a lane is above 0 and outside it (NaN and
// values at or below 0 pass as they are).
template <class L>
[[gnu::always_inline]] inline bool shouldered(const LogTablesView& t, typename L::F& l) {
    using F = typename L::F;
    const typename L::M within =
        L::mand(L::ge(l, L::set1(LogTablesView::kShoulderLow)), L::lt(l, L::set1(LogTablesView::kShoulderHigh)));
    if (L::bits(L::mor(L::ngt(l, L::set1(0.0f)), within)) != allLanes<L>) return false;
    // The bits above the table's first, 0 outside it: masked before the subtraction, as a
    // negative float's bits would overflow.
    const F low = L::fromBits(L::set1i(t.lowBits));
    const typename L::I b = L::subi(L::bitsOf(L::keep(within, l)), L::bitsOf(L::keep(within, low)));
    const typename L::I at = L::shri(b, LogTablesView::kShoulderShift);
    const F f = L::mul(L::tofloat(L::andci(b, (1 << LogTablesView::kShoulderShift) - 1)),
                       L::set1(float(1.0 / (1 << LogTablesView::kShoulderShift))));
    l = L::select(within, interpolated<L>(t.shoulder, at, f), l);
    return true;
}

// a·r + b·g + c·bl, summed in that order.
template <class L>
[[gnu::always_inline]] inline typename L::F mix(const typename L::F* abc, typename L::F r, typename L::F g, typename L::F bl) {
    return L::add(L::add(L::mul(abc[0], r), L::mul(abc[1], g)), L::mul(abc[2], bl));
}

// The decode of every lane's code, or false where one is outside the table.
template <class L>
[[gnu::always_inline]] inline bool decodedCodes(const LogTablesView& t, typename L::F code, typename L::F& out) {
    if (L::bits(L::mand(L::ge(code, L::set1(float(t.firstCode))), L::le(code, L::set1(65535.0f)))) != allLanes<L>)
        return false;
    out = L::gatherFloats(t.byCode, L::truncInt(code));
    return true;
}

// The pixels' R, G and B decoded, mixed and through the shoulder while every vector is within
// the tables; `byCode`: the pixels hold codes, each decode one read.
template <class L, bool byCode>
std::size_t tabledOf(float* px, std::size_t count, const LogTablesView& t) {
    using F = typename L::F;
    const float* matrix = t.m;
    const F m[9] = {L::set1(matrix[0]), L::set1(matrix[1]), L::set1(matrix[2]), L::set1(matrix[3]), L::set1(matrix[4]),
                    L::set1(matrix[5]), L::set1(matrix[6]), L::set1(matrix[7]), L::set1(matrix[8])};
    std::size_t done = 0;
    for (; done + L::lanes <= count; done += L::lanes) {
        float* p = px + 4 * done;
        F r, g, b, a, dr, dg, db;
        L::load4(p, r, g, b, a);
        if constexpr (byCode) {
            if (!decodedCodes<L>(t, r, dr) || !decodedCodes<L>(t, g, dg) || !decodedCodes<L>(t, b, db)) break;
        } else {
            if (!decodable<L>(r) || !decodable<L>(g) || !decodable<L>(b)) break;
            dr = decoded<L>(t, r), dg = decoded<L>(t, g), db = decoded<L>(t, b);
        }
        F outR = mix<L>(m, dr, dg, db), outG = mix<L>(m + 3, dr, dg, db), outB = mix<L>(m + 6, dr, dg, db);
        if (!shouldered<L>(t, outR) || !shouldered<L>(t, outG) || !shouldered<L>(t, outB)) break;
        L::store4(p, outR, outG, outB, a);
    }
    return done;
}

template <class L>
std::size_t tabled(float* px, std::size_t count, const LogTablesView& t) {
    return tabledOf<L, false>(px, count, t);
}

template <class L>
std::size_t tabledCodes(float* px, std::size_t count, const LogTablesView& t) {
    return tabledOf<L, true>(px, count, t);
}

}  // namespace k58::detail::log_lanes
