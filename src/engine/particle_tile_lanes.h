#pragma once
// A tile's disc counts, disc by disc, one a lane: the particle field's grid lanes
// (particle_lanes.h) applied to a tile. Included where particle_lanes.h is, after the target
// pragma.
#include "engine/particle_lanes.h"

namespace k58::particles {

// The counts of a tile (countTile1's), disc by disc: each disc that exists for some pixel of
// the tile marks the points it covers of the pixels it can reach, a run of lanes over a few
// columns of a pair of rows at a time, so that a disc is tested only where it can cover
// something, not against every pixel whose cells hold it. A lane marks a point only where
// the disc exists under its own pixel's walk; lanes beyond the disc's reach test points it
// cannot cover.
template <class V>
void countTileOf(CellGrid& grid, const Tile& t) {
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    const int size = t.size();
    for (int m = 0; m < kSamples; ++m)
        assert(t.x[m] == t.x[0] + std::size_t(m) * kPlaneApart && t.y[m] == t.x[0] + std::size_t(kSamples + m) * kPlaneApart);
    // The walks' chances of at most k discs, as Walk works them out, and the least of each
    // over the tile: a cell whose uniform lies below it holds no disc k for any pixel.
    // Only the pixels' own entries of each pair of rows: the padding columns past them hold
    // chances of 2, which lower no least, and their marks are never read.
    const std::size_t pairEntries = 2 * std::size_t(t.stride);
    const int live = (2 * t.columns + V::lanes - 1) / V::lanes * V::lanes;
    float least[9];
    {
        F lo[9];
        for (F& v : lo) v = V::set1(2.0f);
        // The planes' addresses in locals: the stores may alias any memory.
        float* cdfPlanes[9];
        for (int k = 0; k < 9; ++k) cdfPlanes[k] = t.cdf[k];
        const float* const means = t.mean;
        for (std::size_t pair = 0; pair < std::size_t(size); pair += pairEntries)
        for (std::size_t a = pair; a < pair + std::size_t(live); a += V::lanes) {
            F c = V::load(cdfPlanes[0] + a);
            const F mean = V::load(means + a);
            lo[0] = V::min(lo[0], c);
            F pk = V::mul(c, mean);  // a quotient by 1, exactly
            c = V::add(c, pk);
            V::store(cdfPlanes[1] + a, c);
            lo[1] = V::min(lo[1], c);
            // A quotient by 2, 4 or 8 is the product by its exact reciprocal, bit for bit,
            // and a division takes several times a product's latency in this chain.
#pragma GCC unroll 7
            for (int k = 2; k < 9; ++k) {
                const F scaled = V::mul(pk, mean);
                pk = (k & (k - 1)) == 0 ? V::mul(scaled, V::set1(1.0f / float(k))) : V::div(scaled, V::set1(float(k)));
                c = V::add(c, pk);
                V::store(cdfPlanes[k] + a, c);
                lo[k] = V::min(lo[k], c);
            }
        }
        for (int k = 0; k < 9; ++k) {
            alignas(64) float v[V::lanes];
            V::store(v, lo[k]);
            least[k] = *std::min_element(v, v + V::lanes);
        }
    }
    const F zero = V::set1(0.0f);
    for (int a = 0; a < size; a += V::lanes) V::store(t.covered[0] + a, zero);

    const float far = t.reach;
    // Only cells whose discs can reach a pixel's points are walked.
    const CellSpan reached = tileCells(t.x0, t.columns, t.y0, t.rows, far, grid.radius());
    const int gi = grid.firstColumn(), gj = grid.firstRow(), nx = grid.columns();
    const int i0 = std::max(gi, reached.i0), i1 = std::min(gi + nx - 1, reached.i1);
    const int j0 = std::max(gj, reached.j0), j1 = std::min(gj + grid.rows() - 1, reached.j1);
    const float* uniforms = grid.uniforms();
    // The columns a run of lanes holds of each row of a pair.
    constexpr int across = V::lanes / 2;
    const std::size_t pairStride = 2 * std::size_t(t.stride);
    // The marks of a disc (centre and square radius broadcast, its cell's uniform h) on a run
    // of lanes from entry e on. No branch on whether any lane holds the disc: it was guessed
    // wrong often enough to cost more than the tests it passed over.
    int* const marks = reinterpret_cast<int*>(t.covered[0]);
    // The planes' addresses held apart from the tile: the marks' vector stores may alias any
    // memory, and addresses read through the tile would be read again after each store. The
    // points' planes lie a fixed distance apart, so each load is one address from one base
    // (an array of their addresses was read again for every load).
    const float* const points = t.x[0];
    const float* cdf[9];
    for (int k = 0; k < 9; ++k) cdf[k] = t.cdf[k];
    // Its addresses taken by value: a copy of it in the loops that call it keeps them in
    // registers, where ones read through references were read again after every store.
    const auto mark = [points, marks](std::size_t e, F h, F dx, F dy, F r2, const float* chance) {
        const M holds = V::gt(h, V::load(chance + e));
        typename V::I bits = V::set1i(0);
        const float* const at = points + e;
        // Eight lanes keep the disc's existence out of the six tests and take it once, at the end.
        constexpr bool once = V::lanes == 8;
#pragma GCC unroll 6
        for (int m = 0; m < kSamples; ++m) {
            const F ax = V::sub(V::load(at + std::size_t(m) * kPlaneApart), dx);
            const F ay = V::sub(V::load(at + std::size_t(kSamples + m) * kPlaneApart), dy);
            const M near = V::lt(V::add(V::mul(ax, ax), V::mul(ay, ay)), r2);
            bits = V::orWhere(bits, once ? near : V::mand(holds, near), 1 << m);
        }
        if constexpr (once) bits = V::keepi(holds, bits);
        V::storei(marks + e, V::ori(V::loadi(marks + e), bits));
    };
    // Rows [ya, yb] and columns [xa, xb] of disc d (pixels whose centres lie within its radius
    // and their points' reach), each run of lanes over them.
    const auto markAll = [&](const Disc& d, float u, int k, int ya, int yb, int xa, int xb) {
        const F h = V::set1(u), dx = V::set1(d.x), dy = V::set1(d.y), r2 = V::set1(d.radius2);
        for (int pair = ya >> 1; pair <= yb >> 1; ++pair)
            for (int x = xa; x <= xb; x += across) mark(std::size_t(pair) * pairStride + 2 * std::size_t(x), h, dx, dy, r2, t.cdf[k]);
    };
    const auto reachOf = [&](const Disc& d, int& ya, int& yb, int& xa, int& xb) {
        const float rad = std::sqrt(d.radius2);
        const float cx = d.x - t.x0 - 0.5f, cy = d.y - t.y0 - 0.5f, out = rad + far;
        ya = std::max(0, int(std::ceil(cy - out))), yb = std::min(t.rows - 1, int(std::floor(cy + out)));
        xa = std::max(0, int(std::ceil(cx - out))), xb = std::min(t.columns - 1, int(std::floor(cx + out)));
    };
    if (j1 < j0 || i1 < i0) {
        // No cell near the tile.
    } else if (!grid.laterMade()) {
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const std::size_t at = std::size_t(j - gj) * std::size_t(nx) + std::size_t(i - gi);
                const float u = uniforms[at];
                for (int k = 0; k < 9 && u > least[k]; ++k) {
                    const Disc d = grid.disc(at, i, j, k);
                    int ya, yb, xa, xb;
                    reachOf(d, ya, yb, xa, xb);
                    if (ya <= yb && xa <= xb) markAll(d, u, k, ya, yb, xa, xb);
                }
            }
    } else {
        // How many discs a cell holds is a Poisson draw, and how many runs a disc's rows take
        // varies with where it lies: loops over those were guessed wrong about once a disc. So
        // the discs that exist for some pixel are listed first (a cell's first and kept later
        // discs each written and counted only if so), their reach is worked out in lanes, each
        // is written out as its runs, and the runs are marked in one loop.
        DiscList& list = DiscList::ofThread<V>();
        const std::size_t cells = std::size_t(j1 - j0 + 1) * std::size_t(i1 - i0 + 1);
        list.grow(cells * 9 + std::size_t(V::lanes));
        int n = 0;
        // Cells in strips a few cells wide, down the tile strip by strip: the planes a strip's
        // discs read and mark stay in the processor's first cache, where a row of cells across
        // the whole tile reads more than it holds. A vector holds eight cells of a strip's row
        // in each eight of its lanes: one row, or two.
        constexpr int kStrip = 8, kRowsAtOnce = V::lanes / kStrip;
        static_assert(kRowsAtOnce == 1 || kRowsAtOnce == 2);
        // A run of lanes spans `across` columns (4 or 8): the shapes are pairs of rows down and
        // runs across, up to two runs where a run is four columns.
        constexpr int kPairsMost = 4, kStepsMost = across == 8 ? 1 : 2, kAcrossShift = across == 8 ? 3 : 2;
        constexpr int kShapes = kPairsMost * kStepsMost;
        int counts[kShapes + 1] = {};
        // The cells of a strip that hold a first disc for some pixel (a cell's uniform above
        // least[0]), then those of them that hold a second, a third…, packed by compresses,
        // never one cell at a time, and their discs made after the strip's rows. The marks are
        // or-ed: the list's order changes no bit, only how often the planes are read.
        int keptCount[9] = {};
        list.growKept(cells + std::size_t(V::lanes));
        int* keptI[9];
        int* keptJ[9];
        float* keptU[9];
        for (int k = 0; k < 9; ++k) keptI[k] = list.keptI[k].data(), keptJ[k] = list.keptJ[k].data(), keptU[k] = list.keptU[k].data();
        const I cellColumn = V::andci(V::iota(), kStrip - 1), cellRow = V::shri(V::iota(), 3);
        for (int i0s = i0; i0s <= i1; i0s += kStrip) {
            const int live = std::min(kStrip, i1 - i0s + 1);
            for (int& c : keptCount) c = 0;  // the strip's cells alone
            for (int j = j0; j <= j1; j += kRowsAtOnce) {
                const std::size_t at = std::size_t((j - gj) * nx - gi + i0s);
                M lanes;
                F u;
                if constexpr (kRowsAtOnce == 2) {
                    // The row below in the upper eight lanes, while there is one.
                    const unsigned row = (1u << live) - 1;
                    lanes = M(j < j1 ? row | row << 8 : row);
                    const std::size_t below = at + std::size_t(nx);
                    u = V::loadWhereOnto(V::loadWhere(M(lanes & 0xFF), uniforms + at), M(lanes & 0xFF00),
                                         reinterpret_cast<const float*>(reinterpret_cast<std::uintptr_t>(uniforms + below) -
                                                                        8 * sizeof(float)));
                } else {
                    lanes = V::firstLanes(live);
                    u = V::loadWhere(lanes, uniforms + at);
                }
                const I cellI = V::addi(V::set1i(i0s), cellColumn);
                const I cellJ = V::addi(V::set1i(j), cellRow);
                const int m = V::bits(V::mand(lanes, V::gt(u, V::set1(least[0]))));
                const std::size_t to = std::size_t(keptCount[0]);
                V::storei(keptI[0] + to, V::compressi(cellI, m));
                V::storei(keptJ[0] + to, V::compressi(cellJ, m));
                V::store(keptU[0] + to, V::compress(u, m));
                keptCount[0] += __builtin_popcount(unsigned(m));
            }
            // Disc k's cells of the strip out of disc k − 1's (the chances of at most k discs rise
            // with k): fewer cells hold disc k + 1 for any pixel than disc k.
            for (int k = 1; k < 9 && keptCount[k - 1] > 0; ++k) {
                const int holding = keptCount[k - 1];
                for (int c = 0; c < holding; c += V::lanes) {
                    const std::size_t to = std::size_t(keptCount[k]);
                    const F u = V::load(keptU[k - 1] + c);
                    const int m = V::bits(V::mand(V::firstLanes(std::min(V::lanes, holding - c)), V::gt(u, V::set1(least[k]))));
                    V::storei(keptI[k] + to, V::compressi(V::loadi(keptI[k - 1] + c), m));
                    V::storei(keptJ[k] + to, V::compressi(V::loadi(keptJ[k - 1] + c), m));
                    V::store(keptU[k] + to, V::compress(u, m));
                    keptCount[k] += __builtin_popcount(unsigned(m));
                }
            }
            // The discs of those cells, a vector of them at a time, as the grid's fill makes them
            // (fillLanes) and CellGrid::disc past them: the grid holds only the uniforms, since
            // many cells hold no disc for any pixel of the tile and most no second one, and a
            // dense tone's cells hold four or five discs (made one by one past the third they
            // were a quarter of the field's time). Listed strip by strip, so that the marks of
            // a shape's discs sweep the tile once: all the first discs and then all the second
            // ones swept it once a disc count, each sweep reading the planes back into the
            // first cache.
            {
                using L = LaneMaths<V>;
                const float seed = grid.seed(), cellSize = grid.cellSize(), radius = grid.radius();
                float *const toX = list.x.data(), *const toY = list.y.data(), *const toR2 = list.r2.data(), *const toU = list.u.data();
                int* const toK = list.k.data();
                for (int k = 0; k < 9; ++k)
                    for (int b = 0; b < keptCount[k]; b += V::lanes) {
                        const int some = std::min(V::lanes, keptCount[k] - b);
                        const M held = V::firstLanes(some);
                        const F i = V::tofloat(V::loadiWhere(held, keptI[k] + b));
                        const F j = V::tofloat(V::loadiWhere(held, keptJ[k] + b));
                        F dx, dy, dr;
                        L::disc(i, j, V::add(i, V::set1(seed)), V::add(j, V::set1(0.37f * seed)), cellSize, radius, k, dx, dy, dr);
                        const std::size_t to = std::size_t(n);
                        V::store(toX + to, dx), V::store(toY + to, dy), V::store(toR2 + to, dr);
                        V::store(toU + to, V::load(keptU[k] + b));
                        V::storei(toK + to, V::set1i(k));
                        n += some;
                    }
            }
        }
        // Each disc's rows and columns (reachOf's, a ceiling the negated floor of the negated
        // value), its first run, and its shape: the discs of each shape, and the wider ones,
        // packed by compresses (a disc's shape a lane, where one at a time each waited on the
        // count its shape's last disc wrote). The discs that reach no pixel of the tile are
        // never marked, nor listed.
        const std::size_t shapeStride = std::size_t(n) + V::lanes;  // room for a compress's spare lanes
        list.growShapes(shapeStride, kShapes);
        // The lists' addresses in locals: the compresses' stores may alias any memory, and
        // addresses read through the list were read again after each.
        int* const shapedAt = list.shaped.data();
        int* const wideAt = list.wide.data();
        const float *const discX = list.x.data(), *const discY = list.y.data(), *const discR2 = list.r2.data();
        int *const ya0 = list.ya.data(), *const yb0 = list.yb.data(), *const xa0 = list.xa.data(), *const xb0 = list.xb.data();
        int* const runAt = list.run.data();
        const F x0 = V::set1(t.x0), y0 = V::set1(t.y0), half = V::set1(0.5f), farV = V::set1(far);
        const I lowest = V::set1i(0), one = V::set1i(1);
        const I lastRow = V::set1i(t.rows - 1), lastColumn = V::set1i(t.columns - 1);
        const I pairsMost = V::set1i(kPairsMost), stepsMost = V::set1i(kStepsMost);
        const auto ceilInt = [&](F v) { return V::subi(lowest, V::floorInt(V::sub(zero, v))); };
        int wide = 0;
        // Each shape's count in a register of its own (the shapes' loop unrolled), where counts
        // kept in memory made each vector's compresses wait on the last one's counts.
        int shapeCount[kShapes + 1] = {};
        for (int a = 0; a < n; a += V::lanes) {
            const M live = V::firstLanes(std::min(V::lanes, n - a));
            const F out = V::add(V::sqrt(V::load(discR2 + a)), farV);
            const F cx = V::sub(V::sub(V::load(discX + a), x0), half);
            const F cy = V::sub(V::sub(V::load(discY + a), y0), half);
            const I ya = V::maxi(lowest, ceilInt(V::sub(cy, out))), yb = V::mini(lastRow, V::floorInt(V::add(cy, out)));
            const I xa = V::maxi(lowest, ceilInt(V::sub(cx, out))), xb = V::mini(lastColumn, V::floorInt(V::add(cx, out)));
            V::storei(ya0 + a, ya), V::storei(yb0 + a, yb);
            V::storei(xa0 + a, xa), V::storei(xb0 + a, xb);
            const M reaches = V::mand(V::mand(live, V::gei(yb, ya)), V::gei(xb, xa));
            // Pairs of rows and runs across, for the discs that reach the tile (ya ≤ yb, xa ≤ xb).
            const I pairs = V::addi(V::subi(V::sari(yb, 1), V::sari(ya, 1)), one);
            const I steps = V::addi(V::sari(V::subi(xb, xa), kAcrossShift), one);
            const int beyond = V::bits(V::mand(reaches, V::mor(V::lti(pairsMost, pairs), V::lti(stepsMost, steps))));
            // Its first run (ya and xa are never below 0).
            V::storei(runAt + a, V::addi(V::mulci(V::sari(ya, 1), int(pairStride)), V::addi(xa, xa)));
            const I q = V::addi(V::iota(), V::set1i(a));
            V::storei(wideAt + wide, V::compressi(q, beyond));
            wide += __builtin_popcount(unsigned(beyond));
            const int shaped = V::bits(reaches) & ~beyond;
            const I shape = V::addi(V::mulci(V::subi(steps, one), kPairsMost), pairs);
#pragma GCC unroll 8
            for (int p = 1; p <= kShapes; ++p) {
                const int m = V::bits(V::eqi(shape, V::set1i(p))) & shaped;
                V::storei(shapedAt + std::size_t(p) * shapeStride + std::size_t(shapeCount[p]), V::compressi(q, m));
                shapeCount[p] += __builtin_popcount(unsigned(m));
            }
        }
        for (int p = 1; p <= kShapes; ++p) counts[p] = shapeCount[p];
        for (int w = 0; w < wide; ++w) {
            const std::size_t at = std::size_t(list.wide[std::size_t(w)]);
            markAll(Disc{list.x[at], list.y[at], list.r2[at]}, list.u[at], list.k[at], list.ya[at], list.yb[at], list.xa[at],
                    list.xb[at]);
        }
        const auto markShape = [&]<int Pairs, int Steps>() {
            const int shape = (Steps - 1) * kPairsMost + Pairs;
            const int* discs = list.shaped.data() + std::size_t(shape) * shapeStride;
            const float *lu = list.u.data(), *lx = list.x.data(), *ly = list.y.data(), *lr2 = list.r2.data();
            const int *lk = list.k.data(), *lrun = list.run.data();
            const int many = counts[shape];
            const auto markHere = mark;
            const std::size_t pairs = pairStride;
            for (int w = 0; w < many; ++w) {
                const std::size_t q = std::size_t(discs[w]);
                const F h = V::set1(lu[q]), dx = V::set1(lx[q]), dy = V::set1(ly[q]), r2 = V::set1(lr2[q]);
                const float* chance = cdf[lk[q]];
                const std::size_t e0 = std::size_t(lrun[q]);
#pragma GCC unroll 4
                for (int p = 0; p < Pairs; ++p)
#pragma GCC unroll 2
                    for (int s = 0; s < Steps; ++s) markHere(e0 + std::size_t(p) * pairs + std::size_t(s) * 2 * across, h, dx, dy, r2, chance);
            }
        };
        markShape.template operator()<1, 1>(), markShape.template operator()<2, 1>();
        markShape.template operator()<3, 1>(), markShape.template operator()<4, 1>();
        if constexpr (kStepsMost == 2) {
            markShape.template operator()<1, 2>(), markShape.template operator()<2, 2>();
            markShape.template operator()<3, 2>(), markShape.template operator()<4, 2>();
        }
    }
    // The points covered: the ones of six bits, summed in pairs, then the pairs' sums.
    for (int a = 0; a < size; a += V::lanes) {
        const typename V::I b = V::loadi(marks + a);
        const typename V::I two = V::addi(V::andci(b, 0x15), V::andci(V::shri(b, 1), 0x15));
        V::store(t.count + a, V::tofloat(V::addi(V::addi(V::andci(two, 3), V::andci(V::shri(two, 2), 3)), V::shri(two, 4))));
    }
}

}  // namespace k58::particles
