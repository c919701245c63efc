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
    const I q = V::floorInt(V::add(V::mul(x, V::set1(0.636619772f)), V::set1(0.5f)));  // x ≥ 0: floor truncates
    const F fq = V::tofloat(q);
    const F t = V::sub(V::sub(V::sub(x, V::mul(fq, V::set1(1.5703125f))), V::mul(fq, V::set1(4.837512969970703125e-4f))),
                       V::mul(fq, V::set1(7.54978995489188216e-8f)));
    const F t2 = V::mul(t, t);
    const F sn = V::add(t, V::mul(V::mul(t, t2), V::add(V::set1(-1.6666654611e-1f),
                                                         V::mul(t2, V::add(V::set1(8.3321608736e-3f), V::mul(t2, V::set1(-1.9515295891e-4f)))))));
    const F cn = V::add(V::sub(V::set1(1.0f), V::mul(V::set1(0.5f), t2)),
                        V::mul(V::mul(t2, t2), V::add(V::set1(4.166664568298827e-2f),
                                                      V::mul(t2, V::add(V::set1(-1.388731625493765e-3f), V::mul(t2, V::set1(2.443315711809948e-5f)))))));
    const I zero = V::set1i(0);
    const typename V::M odd = V::lti(zero, V::andci(q, 1)), back = V::lti(zero, V::andci(V::addi(q, V::set1i(1)), 2)),
                        down = V::lti(zero, V::andci(q, 2));
    const F cc = V::select(odd, sn, cn), ss = V::select(odd, cn, sn);
    c = V::select(back, V::mul(cc, V::set1(-1.0f)), cc);
    s = V::select(down, V::mul(ss, V::set1(-1.0f)), ss);
}

// Lanes 0 … n − 1 of v (0 < n ≤ V::lanes) into every other entry from p on: p[0], p[2], …
// (one row of a tile's pair of rows).
template <class V>
void storeEveryOther(float* p, typename V::F v, int n) {
    if constexpr (V::lanes == 16) {
        const __m512i lo = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
        const __m512i hi = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
        const unsigned live = n >= 16 ? 0xFFFFFFFFu : (1u << (2 * n)) - 1;
        _mm512_mask_storeu_ps(p, __mmask16(0x5555u & live), _mm512_permutexvar_ps(lo, v));
        if (n > 8) _mm512_mask_storeu_ps(p + 16, __mmask16(0x5555u & (live >> 16)), _mm512_permutexvar_ps(hi, v));
    } else {
        static_assert(V::lanes == 8);
        const __m256i lo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), hi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
        // Even entries of pixels below n.
        const __m256i even = _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0), count = _mm256_set1_epi32(n);
        _mm256_maskstore_ps(p, _mm256_and_si256(even, _mm256_cmpgt_epi32(count, lo)), _mm256_permutevar8x32_ps(v, lo));
        if (n > 4)
            _mm256_maskstore_ps(p + 8, _mm256_and_si256(even, _mm256_cmpgt_epi32(count, hi)), _mm256_permutevar8x32_ps(v, hi));
    }
}

// Lanes 0 … n − 1 of a and of b (0 < n ≤ V::lanes) side by side from p on: p[0] = a[0],
// p[1] = b[0], p[2] = a[1], … (both rows of a tile's pair of rows, in whole vectors).
template <class V>
K58_GRAIN_INLINE void storePair(float* p, typename V::F a, typename V::F b, int n) {
    if constexpr (V::lanes == 16) {
        const __m512i lo = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i hi = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        const __m512 first = _mm512_permutex2var_ps(a, lo, b), second = _mm512_permutex2var_ps(a, hi, b);
        if (n == 16) {
            _mm512_storeu_ps(p, first), _mm512_storeu_ps(p + 16, second);
        } else {
            const unsigned live = (1u << (2 * n)) - 1;
            _mm512_mask_storeu_ps(p, __mmask16(live), first);
            if (n > 8) _mm512_mask_storeu_ps(p + 16, __mmask16(live >> 16), second);
        }
    } else {
        static_assert(V::lanes == 8);
        const __m256 l = _mm256_unpacklo_ps(a, b), h = _mm256_unpackhi_ps(a, b);  // a0 b0 a1 b1 a4 b4 a5 b5 | a2 b2 a3 b3 a6 b6 a7 b7
        const __m256 first = _mm256_permute2f128_ps(l, h, 0x20), second = _mm256_permute2f128_ps(l, h, 0x31);
        if (n == 8) {
            _mm256_storeu_ps(p, first), _mm256_storeu_ps(p + 8, second);
        } else {
            const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), count = _mm256_set1_epi32(2 * n);
            _mm256_maskstore_ps(p, _mm256_cmpgt_epi32(count, index), first);
            if (n > 4) _mm256_maskstore_ps(p + 8, _mm256_cmpgt_epi32(count, _mm256_add_epi32(index, _mm256_set1_epi32(8))), second);
        }
    }
}

// pointsRow1 of `Rows` rows (1, or both rows of a pair, the second's entries right after the
// first's), a run of lanes at a time: each value worked out as for one row alone, and a
// pair's written together in whole vectors.
template <class V, int Rows>
void pointsRowsOf(const PointsRow* const (&rows)[Rows]) {
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    const PointsRow& p = *rows[0];
    F ly[Rows], hy[Rows];
    for (int R = 0; R < Rows; ++R) {
        ly[R] = V::set1(float(rows[R]->row) + 0.5f);
        hy[R] = V::add(V::mul(ly[R], V::set1(0.731f)), V::set1(p.seeds[1]));
    }
    const I lane = V::iota();
    const float sharpSig = p.spread * (1 + 2.5f * p.focus * (1 - 1.0f));
    const auto put = [](float* at, const F (&v)[Rows], int n) {
        if constexpr (Rows == 1) storeEveryOther<V>(at, v[0], n);
        else storePair<V>(at, v[0], v[1], n);
    };
    for (int a = 0; a < p.n; a += V::lanes) {
        const M live = V::firstLanes(std::min(V::lanes, p.n - a));
        const F cx = V::add(V::tofloat(V::addi(V::set1i(p.x0 + a), lane)), V::set1(0.5f));
        F c[Rows], s[Rows], sig[Rows];
        for (int R = 0; R < Rows; ++R) {
            turnsOf<V>(LaneMaths<V>::hash(V::add(V::mul(cx, V::set1(0.731f)), V::set1(p.seeds[0])), hy[R]), c[R], s[R]);
            sig[R] = V::set1(sharpSig);
            if (rows[R]->sharp) {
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
                const F dens = V::max(V::add(V::set1(1.0f), V::mul(V::mul(V::sub(cl, V::set1(0.5f)), V::set1(2.0f)), V::set1(p.clump))), V::set1(0.2f));
                // Walk::meanOf, in its order.
                const float r = p.radii[ch], cs = 1.5f * r;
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
    if (p.below) {
        const PointsRow* const rows[2] = {&p, p.below};
        pointsRowsOf<V, 2>(rows);
    } else {
        const PointsRow* const rows[1] = {&p};
        pointsRowsOf<V, 1>(rows);
    }
}

}  // namespace k58::particles
