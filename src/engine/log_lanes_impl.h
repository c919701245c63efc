#pragma once
// The log decode over the lanes of `L` (log_lanes_avx2.cpp, _avx512.cpp; lanes_plain.h's in
// log_footage.cpp): each lane the same steps in the same order (these files are built without
// contracted multiply-adds). Compiled for wider vectors than the rest of the program,
// so it uses no inline function shared with other files; its steps are inlined into the loop,
// as calls would pass each vector through memory.
#include <cstddef>
#include <initializer_list>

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

// The curves themselves, lane by lane, for the values the tables do not hold: the branch-free
// logarithm and exponential of fast_math.h (each within a few parts in a million of the
// library's), both sides of each curve's switch worked out and one picked. Eight lanes a group:
// the tabled decode's choice of table or curve is made per group of eight.
namespace k58::detail::log_lanes {

template <class L>
[[gnu::always_inline]] inline typename L::F c(float v) {
    return L::set1(v);
}

// ln x for positive normal x (fastmath::log, lane by lane).
template <class L>
[[gnu::always_inline]] inline typename L::F lnOf(typename L::F x) {
    using F = typename L::F;
    const typename L::I bits = L::bitsOf(x);
    const F e = L::tofloat(L::subi(L::sari(bits, 23), L::set1i(127)));
    const F m = L::fromBits(L::orci(L::andci(bits, 0x007FFFFF), 0x3F800000));
    const F t = L::div(L::sub(m, c<L>(1.5f)), L::add(m, c<L>(1.5f))), t2 = L::mul(t, t);
    const F inner = L::add(c<L>(0.285714286f), L::mul(t2, c<L>(0.222222222f)));
    const F series = L::mul(
        t, L::add(c<L>(2.0f), L::mul(t2, L::add(c<L>(0.666666667f), L::mul(t2, L::add(c<L>(0.4f), L::mul(t2, inner)))))));
    return L::add(series, L::add(c<L>(0.405465108f), L::mul(e, c<L>(0.693147181f))));
}

// 2^z (fastmath::exp after its change to powers of two); z is clamped to −126…128 first.
template <class L>
[[gnu::always_inline]] inline typename L::F exp2Of(typename L::F z) {
    using F = typename L::F;
    z = L::select(L::lt(z, c<L>(-126.0f)), c<L>(-126.0f), z);
    z = L::select(L::gt(z, c<L>(128.0f)), c<L>(128.0f), z);
    const F half = L::select(L::lt(z, c<L>(0.0f)), c<L>(-0.5f), c<L>(0.5f));
    const typename L::I ni = L::truncInt(L::add(z, half));
    const F f = L::mul(L::sub(z, L::tofloat(ni)), c<L>(0.693147181f));
    F p = L::add(c<L>(0.00833333333f), L::mul(f, c<L>(0.00138888889f)));
    for (const float k : {0.0416666667f, 0.166666667f, 0.5f, 1.0f, 1.0f}) p = L::add(c<L>(k), L::mul(f, p));
    return L::mul(p, L::fromBits(L::shli(L::addi(ni, L::set1i(127)), 23)));
}

template <class L>
[[gnu::always_inline]] inline typename L::F expOf(typename L::F x) {
    return exp2Of<L>(L::mul(x, c<L>(1.44269504f)));
}
template <class L>
[[gnu::always_inline]] inline typename L::F pow10Of(typename L::F x) {
    return exp2Of<L>(L::mul(x, c<L>(3.32192809f)));
}

// The profile's decode, lane by lane: the cheap side where a value is NaN, as the scalar
// form's comparisons give.
template <class L, LogProfile P>
[[gnu::always_inline]] inline typename L::F decodeOf(typename L::F v) {
    using F = typename L::F;
    const F cv = L::add(L::mul(c<L>(876.0f), v), c<L>(64.0f));
    const F y = L::mul(cv, c<L>(float(1.0 / 1023)));
    if constexpr (P == LogProfile::slog3) {
        const F high = L::sub(L::mul(pow10Of<L>(L::mul(L::sub(cv, c<L>(420.0f)), c<L>(float(1 / 261.5)))), c<L>(0.19f)), c<L>(0.01f));
        const F low = L::mul(L::sub(cv, c<L>(95.0f)), c<L>(float(0.01125 / (171.2102946929 - 95))));
        return L::select(L::ge(cv, c<L>(171.2102946929f)), high, low);
    } else if constexpr (P == LogProfile::appleLog) {
        const F root = L::sqrt(L::div(L::max(v, c<L>(0.0f)), c<L>(47.28711236f)));
        const F high = L::sub(exp2Of<L>(L::mul(L::sub(v, c<L>(0.69336945f)), c<L>(float(1 / 0.08550479)))), c<L>(0.00964052f));
        return L::select(L::ge(v, c<L>(0.2085110f)), high, L::sub(root, c<L>(0.05641088f)));
    } else if constexpr (P == LogProfile::vlog) {
        const F low = L::div(L::sub(y, c<L>(0.125f)), c<L>(5.6f));
        const F high = L::sub(pow10Of<L>(L::mul(L::sub(y, c<L>(0.598206f)), c<L>(float(1 / 0.241514)))), c<L>(0.00873f));
        return L::select(L::lt(y, c<L>(0.181f)), low, high);
    } else if constexpr (P == LogProfile::canonLog3) {
        const F s = c<L>(0.36726845f), one = c<L>(1.0f), k = c<L>(14.98325f);
        const F low = L::div(L::negated(L::sub(pow10Of<L>(L::div(L::sub(c<L>(0.12783901f), v), s)), one)), k);
        const F mid = L::div(L::sub(v, c<L>(0.12512219f)), c<L>(1.9754798f));
        const F high = L::div(L::sub(pow10Of<L>(L::div(L::sub(v, c<L>(0.12240537f)), s)), one), k);
        return L::mul(c<L>(0.9f), L::select(L::lt(v, c<L>(0.097465473f)), low, L::select(L::le(v, c<L>(0.15277891f)), mid, high)));
    } else if constexpr (P == LogProfile::fLog || P == LogProfile::fLog2) {
        constexpr bool two = P == LogProfile::fLog2;
        const F high = L::div(L::sub(pow10Of<L>(L::mul(L::sub(y, c<L>(two ? 0.384316f : 0.790453f)),
                                                       c<L>(two ? float(1 / 0.245281) : float(1 / 0.344676)))),
                                     c<L>(two ? 0.064829f : 0.009468f)),
                              c<L>(two ? 5.555556f : 0.555556f));
        const F low = L::div(L::sub(y, c<L>(0.092864f)), c<L>(two ? 8.799461f : 8.735631f));
        return L::select(L::ge(y, c<L>(two ? 0.100686685f : 0.100537775f)), high, low);
    } else if constexpr (P == LogProfile::nLog) {
        const F u = L::div(L::max(cv, c<L>(0.0f)), c<L>(650.0f));
        const F high = expOf<L>(L::div(L::sub(cv, c<L>(619.0f)), c<L>(150.0f)));
        return L::select(L::lt(cv, c<L>(452.0f)), L::sub(L::mul(L::mul(u, u), u), c<L>(0.0075f)), high);
    } else {
        return v;
    }
}

// The shoulder, lane by lane: values at or below 0 (and NaN) pass. Its top is worked out only
// for groups with a value above half a stop over mid grey.
template <class L>
[[gnu::always_inline]] inline typename L::F filmicOf(typename L::F l) {
    using F = typename L::F;
    const F e = L::mul(lnOf<L>(L::mul(L::max(l, c<L>(1e-30f)), c<L>(float(1 / 0.18)))), c<L>(1.44269504f));
    F o = L::select(L::lt(e, c<L>(0.0f)), L::mul(c<L>(1.12f), e), e);
    if (L::bits(L::ge(e, c<L>(0.5f))) != 0) {
        F x = L::mul(L::sub(e, c<L>(0.5f)), c<L>(float(1 / 1.97)));
        x = L::select(L::lt(x, c<L>(-8.0f)), c<L>(-8.0f), x);
        x = L::select(L::gt(x, c<L>(8.0f)), c<L>(8.0f), x);
        const F ex = expOf<L>(L::mul(c<L>(2.0f), x));
        const F shoulder = L::add(c<L>(0.5f), L::mul(c<L>(1.97f), L::div(L::sub(ex, c<L>(1.0f)), L::add(ex, c<L>(1.0f)))));
        o = L::select(L::lt(e, c<L>(0.5f)), o, shoulder);
    }
    return L::select(L::gt(l, c<L>(0.0f)), L::mul(c<L>(0.18f), exp2Of<L>(o)), l);
}

// `Run::run<L, P>` for the profile.
template <class L, class Run, class... Args>
[[gnu::always_inline]] inline void forProfile(LogProfile profile, Args... args) {
    switch (profile) {
        case LogProfile::none: return;
        case LogProfile::slog3: return Run::template run<L, LogProfile::slog3>(args...);
        case LogProfile::appleLog: return Run::template run<L, LogProfile::appleLog>(args...);
        case LogProfile::vlog: return Run::template run<L, LogProfile::vlog>(args...);
        case LogProfile::canonLog3: return Run::template run<L, LogProfile::canonLog3>(args...);
        case LogProfile::fLog: return Run::template run<L, LogProfile::fLog>(args...);
        case LogProfile::fLog2: return Run::template run<L, LogProfile::fLog2>(args...);
        case LogProfile::nLog: return Run::template run<L, LogProfile::nLog>(args...);
    }
}

// Groups of eight RGBA pixels, `step(r, g, b)` on each (R, G and B as planes, alpha kept); the
// last few pixels with lanes of 0 after them, which take part in the group's choices.
template <class L, class Step>
[[gnu::always_inline]] inline void inGroups(float* px, std::size_t count, Step step) {
    using F = typename L::F;
    for (std::size_t i = 0; i < count; i += L::lanes) {
        const std::size_t n = count - i < std::size_t(L::lanes) ? count - i : std::size_t(L::lanes);
        float part[4 * L::lanes];
        float* p = n == std::size_t(L::lanes) ? px + 4 * i : part;
        if (p == part)
            for (std::size_t k = 0; k < 4 * std::size_t(L::lanes); ++k) part[k] = k < 4 * n ? px[4 * i + k] : 0.0f;
        F r, g, b, a;
        L::load4(p, r, g, b, a);
        step(r, g, b);
        L::store4(p, r, g, b, a);
        if (p == part)
            for (std::size_t k = 0; k < 4 * n; ++k) px[4 * i + k] = part[k];
    }
}

struct CurveRun {
    template <class L, LogProfile P>
    [[gnu::always_inline]] static void run(float* px, std::size_t count, const float* matrix) {
        using F = typename L::F;
        const F m[9] = {c<L>(matrix[0]), c<L>(matrix[1]), c<L>(matrix[2]), c<L>(matrix[3]), c<L>(matrix[4]),
                        c<L>(matrix[5]), c<L>(matrix[6]), c<L>(matrix[7]), c<L>(matrix[8])};
        inGroups<L>(px, count, [&m](F& r, F& g, F& b) {
            const F dr = decodeOf<L, P>(r), dg = decodeOf<L, P>(g), db = decodeOf<L, P>(b);
            r = filmicOf<L>(mix<L>(m, dr, dg, db)), g = filmicOf<L>(mix<L>(m + 3, dr, dg, db));
            b = filmicOf<L>(mix<L>(m + 6, dr, dg, db));
        });
    }
};

template <class L>
void curves(float* px, std::size_t count, LogProfile profile, const float* m) {
    forProfile<L, CurveRun>(profile, px, count, m);
}

struct TabledGroupRun {
    template <class L, LogProfile P>
    [[gnu::always_inline]] static void run(float* px, std::size_t count, const LogTablesView* view) {
        using F = typename L::F;
        const LogTablesView& t = *view;
        const F m[9] = {c<L>(t.m[0]), c<L>(t.m[1]), c<L>(t.m[2]), c<L>(t.m[3]), c<L>(t.m[4]),
                        c<L>(t.m[5]), c<L>(t.m[6]), c<L>(t.m[7]), c<L>(t.m[8])};
        inGroups<L>(px, count, [&m, &t](F& r, F& g, F& b) {
            F dr, dg, db;
            if (decodable<L>(r) && decodable<L>(g) && decodable<L>(b)) {
                dr = decoded<L>(t, r), dg = decoded<L>(t, g), db = decoded<L>(t, b);
            } else {
                // Not a frame's codes: through the curve and the decode as the stage has them.
                for (F* x : {&r, &g, &b}) {
                    float v[L::lanes];
                    L::store(v, *x);
                    srgbEncoded(v, L::lanes);
                    *x = L::load(v);
                }
                dr = decodeOf<L, P>(r), dg = decodeOf<L, P>(g), db = decodeOf<L, P>(b);
            }
            r = mix<L>(m, dr, dg, db), g = mix<L>(m + 3, dr, dg, db), b = mix<L>(m + 6, dr, dg, db);
            for (F* x : {&r, &g, &b})
                if (!shouldered<L>(t, *x)) *x = filmicOf<L>(*x);
        });
    }
};

template <class L>
void tabledGroups(float* px, std::size_t count, LogProfile profile, const LogTablesView& t) {
    forProfile<L, TabledGroupRun>(profile, px, count, &t);
}

}  // namespace k58::detail::log_lanes
