#pragma once
// The particle field's disc grid and disc count for a run of neighbouring cells or pixels
// at once, one a lane. Included by one source file per instruction set, after its target
// pragma, with `V` the lanes of that set (film_lanes_avx2.cpp, film_lanes_avx512.cpp).
//
// Every lane does the float operations the scalar code does, in the same order, and those
// files are built without contraction into fused multiply-adds, so grids and counts are the
// same bit for bit. A lane tests cells beyond its own points' 3 × 3 cells (a run visits
// every cell of any lane): no disc there reaches its points, so the count holds.
#include <algorithm>
#include <cassert>
#include <vector>

#include "engine/particle_cells.h"
#include "platform/pixel_maths.h"

// Kernel helpers go inline whatever their size: a call would pass the grain kernel's pairs of
// vectors through memory.
#define K58_GRAIN_INLINE [[gnu::always_inline]] inline

namespace k58::particles {

template <class V>
struct LaneMaths {
    using F = typename V::F;
    static F c(float v) { return V::set1(v); }
    static F fract(F x) { return V::sub(x, V::floor(x)); }
    // particleHash and particleHash2.
    static F hash(F x, F y) {
        F vx = fract(V::mul(x, c(0.1031f))), vy = fract(V::mul(y, c(0.1031f))), vz = fract(V::mul(x, c(0.1031f)));
        const F d = mixed(vx, vy, vz);
        vx = V::add(vx, d), vy = V::add(vy, d), vz = V::add(vz, d);
        return fract(V::mul(V::add(vx, vy), vz));
    }
    static void hash2(F x, F y, F& a, F& b) {
        F vx = fract(V::mul(x, c(0.1031f))), vy = fract(V::mul(y, c(0.1030f))), vz = fract(V::mul(x, c(0.0973f)));
        const F d = mixed(vx, vy, vz);
        vx = V::add(vx, d), vy = V::add(vy, d), vz = V::add(vz, d);
        a = fract(V::mul(V::add(vx, vy), vz));
        b = fract(V::mul(V::add(vx, vz), vy));
    }
    // discOf for cells (i, j) of keys (kx, ky).
    static void disc(F i, F j, F kx, F ky, float cs, float r, int k, F& x, F& y, F& r2) {
        F ox, oy;
        hash2(V::add(V::mul(kx, c(1.618f)), c(17.31f * float(k))), V::add(V::mul(ky, c(1.618f)), c(7.93f * float(k))), ox, oy);
        const F h = hash(V::add(V::mul(kx, c(2.13f)), c(3.71f * float(k))), V::add(V::mul(ky, c(2.13f)), c(1.7f)));
        const F rad = V::mul(c(r), V::add(c(0.55f), V::mul(c(0.9f), h)));
        x = V::mul(V::add(i, ox), c(cs)), y = V::mul(V::add(j, oy), c(cs)), r2 = V::mul(rad, rad);
    }

private:
    static F mixed(F vx, F vy, F vz) {
        const F k = c(33.33f);
        return V::add(V::add(V::mul(vx, V::add(vy, k)), V::mul(vy, V::add(vz, k))), V::mul(vz, V::add(vx, k)));
    }
};

template <class V>
int fillLanes(int i0, int j, float seed, float cs, float r, int n, float* h, Disc* first, Disc* later, std::size_t laterPitch,
              float* planes) {
    using F = typename V::F;
    using L = LaneMaths<V>;
    const F jf = V::set1(float(j)), ky = V::set1(float(j) + 0.37f * seed);
    alignas(64) float x[V::lanes], y[V::lanes], r2[V::lanes];
    // The last run's lanes past n are worked out and not stored: one at a time, the cells
    // left over after whole runs cost more than all the runs of a row.
    for (int a = 0; a < n; a += V::lanes) {
        const int live = std::min(V::lanes, n - a);
        const F i = V::tofloat(V::addi(V::set1i(i0 + a), V::iota()));
        const F kx = V::add(i, V::set1(seed));
        V::storeWhere(h + a, V::firstLanes(live), L::hash(kx, ky));
        // Planes alone asked for (a tile's grid): the uniforms only, the marks (countTileOf)
        // making the discs of just the cells that hold them for some pixel. It still answers
        // kLater, so that those marks take the grid for one of their listing kind (laterMade).
        const int made = !first ? -1 : kLater;
        for (int k = 0; k <= made; ++k) {
            F dx, dy, dr;
            L::disc(i, jf, kx, ky, cs, r, k, dx, dy, dr);
            Disc* out = k == 0 ? first + a : later + std::size_t(k - 1) * laterPitch + std::size_t(a);
            float* plane = planes + 3 * std::size_t(k) * laterPitch + std::size_t(a);
            const typename V::M lanes = V::firstLanes(live);
            V::storeWhere(plane, lanes, dx), V::storeWhere(plane + laterPitch, lanes, dy), V::storeWhere(plane + 2 * laterPitch, lanes, dr);
            if (!first) continue;  // the planes alone asked for
            if (live == V::lanes) {
                static_assert(sizeof(Disc) == 3 * sizeof(float));
                V::storeTriples(reinterpret_cast<float*>(out), dx, dy, dr);
                continue;
            }
            V::store(x, dx), V::store(y, dy), V::store(r2, dr);
            for (int l = 0; l < live; ++l) out[l] = {x[l], y[l], r2[l]};
        }
    }
    return kLater;
}

// The calling thread's list of cells for countLanes (see DiscList::ofThread).
template <class V>
[[gnu::noinline]] std::vector<int>& threadCells() {
    thread_local std::vector<int> cells;
    return cells;
}

template <class V>
void countLanes(CellGrid& grid, const LaneSamples& s, int lane0, const Walk* walks, int n, int* counts) {
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    n = std::min(n, V::lanes);
    // The cells a lane reaches only widen which cells are tested, never what a test finds:
    // a product by the reciprocal, one cell off at most at a border, stays within the margin
    // of one cell the points' cells are widened by (a disc reaches 0.97 of a cell).
    const F perCell = V::set1(1.0f / grid.cellSize());
    F sx[kSamples], sy[kSamples];
    I i0 = V::set1i(1 << 30), i1 = V::set1i(-(1 << 30)), j0 = i0, j1 = i1;
    for (int m = 0; m < kSamples; ++m) {
        sx[m] = V::load(s.x[m] + lane0), sy[m] = V::load(s.y[m] + lane0);
        const I ci = V::floorInt(V::mul(sx[m], perCell)), cj = V::floorInt(V::mul(sy[m], perCell));
        i0 = V::mini(i0, ci), i1 = V::maxi(i1, ci), j0 = V::mini(j0, cj), j1 = V::maxi(j1, cj);
    }
    const I one = V::set1i(1);
    i0 = V::subi(i0, one), i1 = V::addi(i1, one), j0 = V::subi(j0, one), j1 = V::addi(j1, one);
    const int gi = grid.firstColumn(), gj = grid.firstRow(), nx = grid.columns();
    // Lanes whose cells all lie in the grid; the others are counted one by one.
    const M inside = V::mand(V::mand(V::firstLanes(n), V::mand(V::gei(i0, V::set1i(gi)), V::gei(j0, V::set1i(gj)))),
                             V::mand(V::lti(i1, V::set1i(gi + nx)), V::lti(j1, V::set1i(gj + grid.rows()))));
    alignas(64) int lo[4][V::lanes];
    V::storei(lo[0], i0), V::storei(lo[1], i1), V::storei(lo[2], j0), V::storei(lo[3], j1);
    // Each lane's walk: the cumulative probabilities of 0 … 8 discs, as Walk works them out.
    alignas(64) float none[V::lanes] = {}, means[V::lanes] = {};
    const int in = V::bits(inside);
    int I0 = 1 << 30, I1 = -(1 << 30), J0 = 1 << 30, J1 = -(1 << 30);
    for (int l = 0; l < n; ++l)
        if (in >> l & 1) {
            none[l] = walks[l].none(), means[l] = walks[l].mean();
            I0 = std::min(I0, lo[0][l]), I1 = std::max(I1, lo[1][l]), J0 = std::min(J0, lo[2][l]), J1 = std::max(J1, lo[3][l]);
        }
    // The chances of none and of at most one disc; those of more each made when first read
    // (by a run that meets a cell of two discs, three…): the chain of quotients is slow and
    // its later links seldom read.
    F cdf[9];
    cdf[0] = V::load(none);
    const F mean = V::load(means);
    F pk = V::mul(cdf[0], mean);  // a quotient by 1, exactly
    cdf[1] = V::add(cdf[0], pk);
    int known = 2;
    const auto cdfAt = [&](int k) {
        for (; known <= k; ++known) {
            const F scaled = V::mul(pk, mean);
            pk = (known & (known - 1)) == 0 ? V::mul(scaled, V::set1(1.0f / float(known))) : V::div(scaled, V::set1(float(known)));
            cdf[known] = V::add(cdf[known - 1], pk);
        }
        return cdf[k];
    };

    // Every cell any lane reaches is tested against every lane: one cell's disc at a time
    // needs no gathering, and a lane's count keeps only the discs that exist under its walk.
    // A point is covered when the least d² − r² over the discs that exist is below 0, which
    // is d² < r² for one of them (a difference of two unequal floats is never 0). Minima keep
    // the six points' hits in vector registers, where six masks would not fit beside the rest.
    F nearest[kSamples];
    for (F& n : nearest) n = V::set1(1.0f);
    const auto test = [&](M holds, const Disc& d) {
        const F cx = V::set1(d.x), cy = V::set1(d.y), r2 = V::set1(d.radius2);
#pragma GCC unroll 6
        for (int m = 0; m < kSamples; ++m) {
            const F ax = V::sub(sx[m], cx), ay = V::sub(sy[m], cy);
            const F gap = V::sub(V::add(V::mul(ax, ax), V::mul(ay, ay)), r2);
            nearest[m] = V::select(holds, V::min(nearest[m], gap), nearest[m]);
        }
    };
    // A cell holds a disc for some lane only when its uniform lies above the least of the
    // lanes' chances of none (of at most one for a second disc): the others, most cells of
    // a dark or mid tone, hold no disc for any lane and are passed over without a test.
    alignas(64) float cdf1[V::lanes];
    V::store(cdf1, cdf[1]);
    float anyFirst = 2, anySecond = 2;
    for (int l = 0; l < n; ++l)
        if (in >> l & 1) anyFirst = std::min(anyFirst, none[l]), anySecond = std::min(anySecond, cdf1[l]);
    const float* uniforms = grid.uniforms();
    const Disc* first = grid.firstDiscs();
    std::vector<int>& cells = threadCells<V>();
    const int across = I1 - I0 + 1;
    if (I1 >= I0 && J1 >= J0) cells.resize(std::size_t(across) * std::size_t(J1 - J0 + 1));
    int listed = 0;
    for (int j = J0; j <= J1; ++j) {
        const int row = (j - gj) * nx - gi;
        for (int i = I0; i <= I1; ++i) {
            cells[std::size_t(listed)] = row + i;
            listed += uniforms[row + i] > anyFirst;
        }
    }
    for (int c = 0; c < listed; ++c) {
        const std::size_t at = std::size_t(cells[std::size_t(c)]);
        const float u = uniforms[at];
        const F h = V::set1(u);
        test(V::mand(inside, V::gt(h, cdf[0])), first[at]);
        if (!(u > anySecond)) continue;
        const int i = int(at % std::size_t(nx)) + gi, j = int(at / std::size_t(nx)) + gj;
        M holds = V::mand(inside, V::gt(h, cdf[1]));
        for (int k = 1; k < 9 && V::bits(holds); ++k) {
            test(holds, grid.disc(at, i, j, k));
            if (k < 8) holds = V::mand(holds, V::gt(h, cdfAt(k + 1)));
        }
    }
    // Each lane's covered points summed in the lanes (small whole numbers, exact as floats).
    F covered = V::set1(0.0f);
    for (int m = 0; m < kSamples; ++m)
        covered = V::add(covered, V::select(V::lt(nearest[m], V::set1(0.0f)), V::set1(1.0f), V::set1(0.0f)));
    alignas(64) float sums[V::lanes];
    V::store(sums, covered);
    for (int l = 0; l < n; ++l) {
        if (in >> l & 1) {
            counts[l] = int(sums[l]);
        } else {
            float px[kSamples], py[kSamples];
            for (int m = 0; m < kSamples; ++m) px[m] = s.x[m][lane0 + l], py[m] = s.y[m][lane0 + l];
            counts[l] = grid.coveredCount(px, py, walks[l]);
        }
    }
}

template <class V>
void coveredCountsOf(CellGrid& grid, const LaneSamples& s, const Walk* walks, int n, int* counts) {
    for (int l = 0; l < n; l += V::lanes) countLanes<V>(grid, s, l, walks + l, n - l, counts + l);
}

// The counts of a tile pixel block by pixel block: each block of four rows and four columns
// tests every cell any of its points reaches. Where the discs are small beside the spiral of
// points, a disc's rows hold few of them and this is quicker than marking disc by disc.
template <class V>
void countBlocksOf(CellGrid& grid, const Tile& t) {
    LaneSamples s{};
    Walk walks[kLanes];
    int counts[kLanes], at[kLanes];
    for (int r0 = 0; r0 < t.rows; r0 += 4)
        for (int c0 = 0; c0 < t.columns; c0 += 4) {
            int n = 0;
            for (int r = r0; r < std::min(t.rows, r0 + 4); ++r)
                for (int c = c0; c < std::min(t.columns, c0 + 4); ++c, ++n) {
                    const int e = int(tileAt(r, c, t.stride));
                    at[n] = e;
                    for (int m = 0; m < kSamples; ++m) s.x[m][n] = t.x[m][e], s.y[m][n] = t.y[m][e];
                    walks[n] = Walk(t.mean[e], t.cdf[0][e]);
                }
            // The lanes past n repeat the first pixel.
            for (int l = n; l < kLanes; ++l)
                for (int m = 0; m < kSamples; ++m) s.x[m][l] = s.x[m][0], s.y[m][l] = s.y[m][0];
            coveredCountsOf<V>(grid, s, walks, n, counts);
            for (int l = 0; l < n; ++l) t.count[at[l]] = float(counts[l]);
        }
}

// The discs of a tile that exist for some of its pixels, with their reach and their runs of
// lanes; each thread keeps one from tile to tile (grown, never shrunk).
struct DiscList {
    std::vector<float> x, y, r2, u;
    std::vector<int> k, ya, yb, xa, xb, run;
    std::vector<int> shaped;  // each shape's discs, `n` places a shape
    std::vector<int> wide;    // discs marked run by run, beyond any shape
    // The cells (and uniforms) of each disc 0 … 8 listed, to be made for the list.
    std::vector<int> keptI[9], keptJ[9];
    std::vector<float> keptU[9];
    void grow(std::size_t n) {
        for (auto* v : {&x, &y, &r2, &u})
            if (v->size() < n) v->resize(n);
        for (auto* v : {&k, &ya, &yb, &xa, &xb, &run, &wide})
            if (v->size() < n) v->resize(n);
    }
    void growKept(std::size_t n) {
        for (int d = 0; d < 9; ++d)
            if (keptI[d].size() < n) keptI[d].resize(n), keptJ[d].resize(n), keptU[d].resize(n);
    }
    void growShapes(std::size_t n, int shapes) {
        if (shaped.size() < n * std::size_t(shapes + 1)) shaped.resize(n * std::size_t(shapes + 1));
    }
    // The calling thread's list, its address asked for once by a call: a thread's own
    // variable named in a loop asks the runtime for its address at every use, a call that
    // spills every vector register around it.
    // One a width of lanes: each is built for its own instruction set.
    template <class V>
    [[gnu::noinline]] static DiscList& ofThread() {
        thread_local DiscList list;
        return list;
    }
};

}  // namespace k58::particles
