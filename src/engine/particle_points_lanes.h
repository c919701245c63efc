/*
 * Works out, for each pixel of a row or pair of rows, where its sample points lie and, for each
 * channel, its tone, mean disc count and chance of no disc. pointsRowOf picks one row or two;
 * pointsRowsOf hashes each pixel's centre to a starting angle, has turnsOf make its cosine and
 * sine, then steps round a spiral by a fixed rotation. Results go to every other entry, so that
 * the two rows of a pair interleave.
 */
#pragma once
// The particle field's points of a row (or a pair of rows) of pixels at once, one a lane.
// Included where particle_lanes.h is, after the target pragma.
#include "engine/particle_lanes.h"

namespace k58::particles {

// startTurns of angles a, a lane each.
template <class V>
K58_GRAIN_INLINE void turnsOf(typename V::F a, typename V::F& c, typename V::F& s) {
    using F = typename V::F;
    using I = typename V::I;
    const F x = V::mul(a, V::set1(6.2832f));
    // The nearest quarter turn. For a = 0.3, x = 1.885 and q = floor(1.2 + 0.5) = 1, leaving t =
    // 0.314; the polynomials below hold only for such t, within about π/4 of 0.
    const I q = V::floorInt(V::add(V::mul(x, V::set1(0.636619772f)), V::set1(0.5f)));  // x ≥ 0: floor truncates
    const F fq = V::tofloat(q);
    // π/2 is taken off in three parts, largest first. The first has few bits, so its product with
    // q is exact; one rounded constant would lose the low digits of t.
    const F t = V::sub(V::sub(V::sub(x, V::mul(fq, V::set1(1.5703125f))), V::mul(fq, V::set1(4.837512969970703125e-4f))),
                       V::mul(fq, V::set1(7.54978995489188216e-8f)));
    const F t2 = V::mul(t, t);
    const F sn = V::add(t, V::mul(V::mul(t, t2), V::add(V::set1(-1.6666654611e-1f),
                                                         V::mul(t2, V::add(V::set1(8.3321608736e-3f), V::mul(t2, V::set1(-1.9515295891e-4f)))))));
    const F cn = V::add(V::sub(V::set1(1.0f), V::mul(V::set1(0.5f), t2)),
                        V::mul(V::mul(t2, t2), V::add(V::set1(4.166664568298827e-2f),
                                                      V::mul(t2, V::add(V::set1(-1.388731625493765e-3f), V::mul(t2, V::set1(2.443315711809948e-5f)))))));
    const I zero = V::set1i(0);
    // Odd quarters swap sine and cosine; the cosine is negative for q = 1 and 2, the sine for q =
    // 2 and 3. With q = 1 above, c = −sin(0.314) = −0.309 and s = cos(0.314) = 0.951.
    const typename V::M odd = V::lti(zero, V::andci(q, 1)), back = V::lti(zero, V::andci(V::addi(q, V::set1i(1)), 2)),
                        down = V::lti(zero, V::andci(q, 2));
    const F cc = V::select(odd, sn, cn), ss = V::select(odd, cn, sn);
    c = V::select(back, V::mul(cc, V::set1(-1.0f)), cc);
    s = V::select(down, V::mul(ss, V::set1(-1.0f)), ss);
}

// pointsRow1 of `Rows` rows (1, or both rows of a pair, the second's entries right after the
// first's), a run of lanes at a time: each value worked out as for one row alone, and a
// pair's written together in whole vectors.
template <class V, int Rows>
void pointsRowsOf(const PointsRow* const (&rows)[Rows]) {
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    // Everything but row, sharp, tones, tonePitch and clumps is read from the first row alone,
    // outputs included, so both rows of a pair must share width, origin, seeds and channels.
    const PointsRow& p = *rows[0];
    F ly[Rows], hy[Rows];
    for (int R = 0; R < Rows; ++R) {
        ly[R] = V::set1(float(rows[R]->row) + 0.5f);
        hy[R] = V::add(V::mul(ly[R], V::set1(0.731f)), V::set1(p.seeds[1]));
    }
    const I lane = V::iota();
    const float sharpSig = p.spread * (1 + 2.5f * p.focus * (1 - 1.0f));
    const auto put = [](float* at, const F (&v)[Rows], int n) {
        if constexpr (Rows == 1) V::storeEveryOther(at, v[0], n);
        else V::storeInterleaved(at, v[0], v[1], n);
    };
    for (int a = 0; a < p.n; a += V::lanes) {
        const M live = V::firstLanes(std::min(V::lanes, p.n - a));
        const F cx = V::add(V::tofloat(V::addi(V::set1i(p.x0 + a), lane)), V::set1(0.5f));
        F c[Rows], s[Rows], sig[Rows];
        for (int R = 0; R < Rows; ++R) {
            turnsOf<V>(LaneMaths<V>::hash(V::add(V::mul(cx, V::set1(0.731f)), V::set1(p.seeds[0])), hy[R]), c[R], s[R]);
            sig[R] = V::set1(sharpSig);
            if (rows[R]->sharp) {
                // The map holds four floats a pixel, of which the first is read: column 10, in
                // lane 2 of the run at a = 8, reads float 32 + 8 = 40.
                const F v = V::gather(live, rows[R]->sharp + std::size_t(a) * 4, V::mulci(lane, 4));
                const F sharpness = V::select(V::gt(v, V::set1(0.0f)), V::select(V::lt(v, V::set1(1.0f)), v, V::set1(1.0f)), V::set1(0.0f));
                sig[R] = V::mul(V::set1(p.spread), V::add(V::set1(1.0f), V::mul(V::set1(2.5f * p.focus), V::sub(V::set1(1.0f), sharpness))));
            }
        }
        const bool whole = a + V::lanes <= p.n;
        const int n = std::min(V::lanes, p.n - a);
        for (int ch = 0; ch < p.channels; ++ch) {
            F u[Rows], mean[Rows], none[Rows];
            for (int R = 0; R < Rows; ++R) {
                // The tones lie in planes; a run's last lanes past the row are not read.
                const float* tones = rows[R]->tones + 2 * std::size_t(ch) * rows[R]->tonePitch + std::size_t(a);
                u[R] = whole ? V::load(tones) : V::gather(live, tones, lane);
                const F L = whole ? V::load(tones + rows[R]->tonePitch) : V::gather(live, tones + rows[R]->tonePitch, lane);
                const float* clumps = rows[R]->clumps + std::size_t(a) * std::size_t(p.channels) + std::size_t(ch);
                const F cl = whole && p.channels == 1 ? V::load(clumps) : V::gather(live, clumps, V::mulci(lane, p.channels));
                // A clump value of 0.5 leaves the density at 1. The floor of 0.2 keeps a strong
                // clump from driving the mean to zero or below: value 0 at strength 0.9 gives 0.1,
                // raised to 0.2.
                const F dens = V::max(V::add(V::set1(1.0f), V::mul(V::mul(V::sub(cl, V::set1(0.5f)), V::set1(2.0f)), V::set1(p.clump))), V::set1(0.2f));
                // Walk::meanOf, in its order.
                const float r = p.radii[ch], cs = 1.5f * r;
                // The radius cancels but for rounding, and must not be 0: L = 1 at density 1 gives
                // 2.25 / 3.3536 = 0.671 discs a cell, and so a 0.511 chance of none.
                mean[R] = V::mul(V::div(V::mul(V::mul(L, V::set1(cs)), V::set1(cs)), V::set1(3.3536f * r * r)), dens);
                none[R] = CoverMaths<V>::exp(V::sub(V::set1(0.0f), mean[R]));
            }
            put(p.tone[ch] + 2 * a, u, n);
            put(p.mean[ch] + 2 * a, mean, n);
            put(p.none[ch] + 2 * a, none, n);
        }
        for (int m = 0; m < kSamples; ++m) {
            F x[Rows], y[Rows];
            for (int R = 0; R < Rows; ++R) {
                const F gr = V::mul(sig[R], V::set1(p.sampleRadius[m]));
                x[R] = V::add(cx, V::mul(gr, c[R]));
                y[R] = V::add(ly[R], V::mul(gr, s[R]));
                // The new cosine waits in nc because the sine's update still needs the old one.
                const F nc = V::sub(V::mul(c[R], V::set1(p.stepCos)), V::mul(s[R], V::set1(p.stepSin)));
                s[R] = V::add(V::mul(s[R], V::set1(p.stepCos)), V::mul(c[R], V::set1(p.stepSin)));
                c[R] = nc;
            }
            put(p.x[m] + 2 * a, x, n);
            put(p.y[m] + 2 * a, y, n);
        }
    }
}

template <class V>
void pointsRowOf(const PointsRow& p) {
    // A null `below` means a row on its own. Otherwise p's outputs receive both rows, and the
    // second needs no call of its own.
    if (p.below) {
        const PointsRow* const rows[2] = {&p, p.below};
        pointsRowsOf<V, 2>(rows);
    } else {
        const PointsRow* const rows[1] = {&p};
        pointsRowsOf<V, 1>(rows);
    }
}

}  // namespace k58::particles
