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

// Discs 0 … 15 of x, y and square radius planes as 48 floats of Disc from `out` on.
template <class V>
void storeDiscs(Disc* out, typename V::F x, typename V::F y, typename V::F r2) {
    static_assert(V::lanes == 16 && sizeof(Disc) == 3 * sizeof(float));
    // Entry s of the 48 is field s % 3 of disc s / 3: first x and y from their planes, then
    // the square radius.
    alignas(64) static constexpr auto tables = [] {
        struct { int xy[3][16], rad[3][16]; } t{};
        for (int v = 0; v < 3; ++v)
            for (int p = 0; p < 16; ++p) {
                const int s = 16 * v + p, disc = s / 3, field = s % 3;
                t.xy[v][p] = field == 1 ? 16 + disc : disc;
                t.rad[v][p] = field == 2 ? 16 + disc : p;
            }
        return t;
    }();
    float* o = reinterpret_cast<float*>(out);
    for (int v = 0; v < 3; ++v) {
        const __m512 xy = _mm512_permutex2var_ps(x, _mm512_load_si512(tables.xy[v]), y);
        _mm512_storeu_ps(o + 16 * v, _mm512_permutex2var_ps(xy, _mm512_load_si512(tables.rad[v]), r2));
    }
}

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
            if constexpr (V::lanes == 16) {
                if (live == V::lanes) {
                    storeDiscs<V>(out, dx, dy, dr);
                    continue;
                }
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

// Int lanes from memory and back, and `acc` with `bit` set in the lanes of m.
template <class V>
typename V::I loadInts(const int* p) {
    if constexpr (V::lanes == 16) return _mm512_loadu_si512(p);
    else return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
template <class V>
void storeInts(int* p, typename V::I v) {
    if constexpr (V::lanes == 16) _mm512_storeu_si512(p, v);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
template <class V>
typename V::I orInts(typename V::I a, typename V::I b) {
    if constexpr (V::lanes == 16) return _mm512_or_si512(a, b);
    else return _mm256_or_si256(a, b);
}
template <class V>
typename V::I orWhere(typename V::I acc, typename V::M m, int bit) {
    if constexpr (V::lanes == 16) return _mm512_mask_or_epi32(acc, m, acc, _mm512_set1_epi32(bit));
    else return _mm256_or_si256(acc, _mm256_and_si256(_mm256_castps_si256(m), _mm256_set1_epi32(bit)));
}

// The lanes of each mask of eight packed to the front: lane q of entry m is the q-th lane set
// in m (0 past them), as _mm256_permutevar8x32 takes it; eight lanes lack a compress.
struct LeftPack8 {
    alignas(32) int lanes[256][8];
};
inline constexpr LeftPack8 kLeftPack8 = [] {
    LeftPack8 t{};
    for (int m = 0; m < 256; ++m) {
        int q = 0;
        for (int b = 0; b < 8; ++b)
            if (m >> b & 1) t.lanes[m][q++] = b;
    }
    return t;
}();

// The lanes of v set in m packed to the front.
K58_GRAIN_INLINE __m256i packedLanes8(__m256i v, int m) {
    return _mm256_permutevar8x32_epi32(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack8.lanes[m])));
}
K58_GRAIN_INLINE __m256 packedLanes8F(__m256 v, int m) {
    return _mm256_permutevar8x32_ps(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack8.lanes[m])));
}

// The discs of a tile that exist for some of its pixels, with their reach and their runs of
// lanes; each thread keeps one from tile to tile (grown, never shrunk).
struct DiscList {
    std::vector<float> x, y, r2, u;
    std::vector<int> k, ya, yb, xa, xb, cell, run;
    std::vector<int> shaped;  // each shape's discs, `n` places a shape
    std::vector<int> wide;    // discs marked run by run, beyond any shape
    // The cells (and uniforms) of each disc 0 … 8 listed, to be made for the list.
    std::vector<int> keptI[9], keptJ[9];
    std::vector<float> keptU[9];
    void grow(std::size_t n) {
        for (auto* v : {&x, &y, &r2, &u})
            if (v->size() < n) v->resize(n);
        for (auto* v : {&k, &ya, &yb, &xa, &xb, &cell, &run, &wide})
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

// The counts of a tile (countTile1's), disc by disc: each disc that exists for some pixel of
// the tile marks the points it covers of the pixels it can reach, a run of lanes over a few
// columns of a pair of rows at a time, so that a disc is tested only where it can cover
// something, not against every pixel whose cells hold it. A lane marks a point only where
// the disc exists under its own pixel's walk; lanes beyond the disc's reach test points it
// cannot cover.
template <class V>
void countTileOf(CellGrid& grid, const Tile& t) {
    using F = typename V::F;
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
#pragma GCC unroll 6
        for (int m = 0; m < kSamples; ++m) {
            const F ax = V::sub(V::load(at + std::size_t(m) * kPlaneApart), dx);
            const F ay = V::sub(V::load(at + std::size_t(kSamples + m) * kPlaneApart), dy);
            const M in = V::mand(holds, V::lt(V::add(V::mul(ax, ax), V::mul(ay, ay)), r2));
            bits = orWhere<V>(bits, in, 1 << m);
        }
        storeInts<V>(marks + e, orInts<V>(loadInts<V>(marks + e), bits));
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
        const auto put = [&](const Disc& d, float u, int k) {
            list.x[std::size_t(n)] = d.x, list.y[std::size_t(n)] = d.y, list.r2[std::size_t(n)] = d.radius2;
            list.u[std::size_t(n)] = u, list.k[std::size_t(n)] = k;
        };
        // Cells in strips a few cells wide, down the tile strip by strip: the planes a strip's
        // discs read and mark stay in the processor's first cache, where a row of cells across
        // the whole tile reads more than it holds.
        constexpr int kStrip = 8;
        constexpr int kPairsMost = 4, kStepsMost = V::lanes == 16 ? 1 : 2;
        constexpr int kShapes = kPairsMost * kStepsMost;
        int counts[kShapes + 1] = {};
        std::size_t shapeStride = 0;
        if constexpr (V::lanes == 16) {
            // Two rows of a strip at a time, eight cells of each in a half of the lanes: the
            // cells of each disc k that exists for some pixel (its cell's uniform above
            // least[k]) packed by compresses, never one cell at a time, and their discs made
            // after the strips. The list's order is no matter: the marks are or-ed.
            int keptCount[9] = {};
            list.growKept(cells + std::size_t(V::lanes));
            for (int i0s = i0; i0s <= i1; i0s += kStrip) {
                const int live = std::min(kStrip, i1 - i0s + 1);
                const unsigned row = (1u << live) - 1;
                for (int j = j0; j <= j1; j += 2) {
                    const __mmask16 lanes = __mmask16(j < j1 ? row | row << 8 : row);
                    const std::size_t at = std::size_t((j - gj) * nx - gi + i0s), below = at + std::size_t(nx);
                    const __m512 u = _mm512_mask_loadu_ps(_mm512_maskz_loadu_ps(__mmask16(lanes & 0xFF), uniforms + at),
                                                          __mmask16(lanes & 0xFF00),
                                                          reinterpret_cast<const float*>(reinterpret_cast<std::uintptr_t>(uniforms + below) -
                                                                                         8 * sizeof(float)));
                    // The cells of each disc k (a cell's k-th), its discs made after the strips.
                    const __m512i cellI = _mm512_add_epi32(_mm512_set1_epi32(i0s), _mm512_and_si512(V::iota(), _mm512_set1_epi32(7)));
                    const __m512i cellJ = _mm512_add_epi32(_mm512_set1_epi32(j), _mm512_srli_epi32(V::iota(), 3));
                    for (int k = 0; k <= kLater; ++k) {
                        const __mmask16 m = _mm512_mask_cmp_ps_mask(lanes, u, _mm512_set1_ps(least[k]), _CMP_GT_OQ);
                        const std::size_t to = std::size_t(keptCount[k]);
                        _mm512_storeu_si512(list.keptI[k].data() + to, _mm512_maskz_compress_epi32(m, cellI));
                        _mm512_storeu_si512(list.keptJ[k].data() + to, _mm512_maskz_compress_epi32(m, cellJ));
                        _mm512_storeu_ps(list.keptU[k].data() + to, _mm512_maskz_compress_ps(m, u));
                        keptCount[k] += __builtin_popcount(unsigned(m));
                    }
                    // Those of the rarer discs past them likewise, while any cell holds one.
                    __mmask16 more = lanes;
                    for (int k = kLater + 1; k < 9; ++k) {
                        more = _mm512_mask_cmp_ps_mask(more, u, _mm512_set1_ps(least[k]), _CMP_GT_OQ);
                        if (!more) break;
                        const std::size_t to = std::size_t(keptCount[k]);
                        _mm512_storeu_si512(list.keptI[k].data() + to, _mm512_maskz_compress_epi32(more, cellI));
                        _mm512_storeu_si512(list.keptJ[k].data() + to, _mm512_maskz_compress_epi32(more, cellJ));
                        _mm512_storeu_ps(list.keptU[k].data() + to, _mm512_maskz_compress_ps(more, u));
                        keptCount[k] += __builtin_popcount(unsigned(more));
                    }
                }
            }
            // The discs of those cells, sixteen at a time, as the grid's fill makes them for
            // narrower lanes (fillLanes) and CellGrid::disc past them, the first discs in the
            // order of the strips: the grid holds only the uniforms, since many cells hold no
            // disc for any pixel of the tile and most no second one, and the discs past the
            // third were made one by one with a branch a cell.
            for (int k = 0; k < 9; ++k) {
                using L = LaneMaths<V>;
                const float seed = grid.seed();
                for (int b = 0; b < keptCount[k]; b += V::lanes) {
                    const int some = std::min(V::lanes, keptCount[k] - b);
                    const __mmask16 live = __mmask16(some == V::lanes ? 0xFFFFu : (1u << some) - 1);
                    const F i = V::tofloat(_mm512_maskz_loadu_epi32(live, list.keptI[k].data() + b));
                    const F j = V::tofloat(_mm512_maskz_loadu_epi32(live, list.keptJ[k].data() + b));
                    F dx, dy, dr;
                    L::disc(i, j, V::add(i, V::set1(seed)), V::add(j, V::set1(0.37f * seed)), grid.cellSize(), grid.radius(), k, dx, dy, dr);
                    const std::size_t to = std::size_t(n);
                    V::store(list.x.data() + to, dx), V::store(list.y.data() + to, dy), V::store(list.r2.data() + to, dr);
                    V::store(list.u.data() + to, V::load(list.keptU[k].data() + b));
                    _mm512_storeu_si512(list.k.data() + to, _mm512_set1_epi32(k));
                    n += some;
                }
            }
            // Each disc's rows and columns (reachOf's, a ceiling the negated floor of the
            // negated value), its first run, and its shape: the discs of each shape, and the
            // wider ones, packed by compresses.
            shapeStride = std::size_t(n) + V::lanes;  // room for a compress's spare lanes
            list.growShapes(shapeStride, kShapes);
            const __m512 x0 = _mm512_set1_ps(t.x0), y0 = _mm512_set1_ps(t.y0), half = _mm512_set1_ps(0.5f), farV = _mm512_set1_ps(far);
            const __m512i lowest = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
            const __m512i lastRow = _mm512_set1_epi32(t.rows - 1), lastColumn = _mm512_set1_epi32(t.columns - 1);
            const __m512i pairsMost = _mm512_set1_epi32(kPairsMost), acrossI = _mm512_set1_epi32(across);
            const __m512i pairStrideI = _mm512_set1_epi32(int(pairStride));
            const auto ceilInt = [&](F v) { return V::subi(lowest, V::floorInt(V::sub(zero, v))); };
            int wide = 0;
            for (int a = 0; a < n; a += V::lanes) {
                const __mmask16 live = __mmask16(n - a >= V::lanes ? 0xFFFFu : (1u << (n - a)) - 1);
                const F out = V::add(V::sqrt(V::load(list.r2.data() + a)), farV);
                const F cx = V::sub(V::sub(V::load(list.x.data() + a), x0), half);
                const F cy = V::sub(V::sub(V::load(list.y.data() + a), y0), half);
                const __m512i ya = V::maxi(lowest, ceilInt(V::sub(cy, out))), yb = V::mini(lastRow, V::floorInt(V::add(cy, out)));
                const __m512i xa = V::maxi(lowest, ceilInt(V::sub(cx, out))), xb = V::mini(lastColumn, V::floorInt(V::add(cx, out)));
                V::storei(list.ya.data() + a, ya), V::storei(list.yb.data() + a, yb);
                V::storei(list.xa.data() + a, xa), V::storei(list.xb.data() + a, xb);
                const __mmask16 reaches = _mm512_mask_cmple_epi32_mask(_mm512_mask_cmple_epi32_mask(live, ya, yb), xa, xb);
                const __m512i pairs = _mm512_add_epi32(_mm512_sub_epi32(_mm512_srai_epi32(yb, 1), _mm512_srai_epi32(ya, 1)), one);
                const __mmask16 beyond = _mm512_mask_cmpgt_epi32_mask(reaches, pairs, pairsMost) |
                                         _mm512_mask_cmpge_epi32_mask(reaches, _mm512_sub_epi32(xb, xa), acrossI);
                V::storei(list.run.data() + a, _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(ya, 1), pairStrideI),
                                                                _mm512_add_epi32(xa, xa)));
                const __m512i q = _mm512_add_epi32(V::iota(), _mm512_set1_epi32(a));
                _mm512_storeu_si512(list.wide.data() + wide, _mm512_maskz_compress_epi32(beyond, q));
                wide += __builtin_popcount(unsigned(beyond));
                const __mmask16 shaped = reaches & __mmask16(~beyond);
                for (int p = 1; p <= kPairsMost; ++p) {
                    const __mmask16 m = _mm512_mask_cmpeq_epi32_mask(shaped, pairs, _mm512_set1_epi32(p));
                    _mm512_storeu_si512(list.shaped.data() + std::size_t(p) * shapeStride + std::size_t(counts[p]),
                                        _mm512_maskz_compress_epi32(m, q));
                    counts[p] += __builtin_popcount(unsigned(m));
                }
            }
            for (int w = 0; w < wide; ++w) {
                const std::size_t at = std::size_t(list.wide[std::size_t(w)]);
                markAll(Disc{list.x[at], list.y[at], list.r2[at]}, list.u[at], list.k[at], list.ya[at], list.yb[at], list.xa[at],
                        list.xb[at]);
            }
        } else {
            // The cells that hold a first disc for some pixel, then those of them that hold a
            // later one (fewer cells hold a second disc for any pixel than a first); each disc k
            // made in lanes for just those cells, as the grid's fill makes them (fillLanes): the
            // grid holds only the uniforms, since many cells hold no disc for any pixel of the
            // tile and most no second one.
            using L = LaneMaths<V>;
            list.growKept(cells + std::size_t(V::lanes));
            int keptCount[kLater + 1] = {};
            static_assert(kStrip == V::lanes);
            // A strip's row of cells a run of lanes, those of a disc packed to the front (the
            // list's order is the cells' as before); a run writes all its lanes, the spare ones
            // overwritten by the next.
            const __m256i iota8 = V::iota();
            for (int i0s = i0; i0s <= i1; i0s += kStrip) {
                const int live = std::min(kStrip, i1 - i0s + 1);
                const __m256i liveLanes = _mm256_castps_si256(V::firstLanes(live));
                const __m256i cellI = _mm256_add_epi32(_mm256_set1_epi32(i0s), iota8);
                for (int j = j0; j <= j1; ++j) {
                    const int at = (j - gj) * nx - gi + i0s;
                    const std::size_t to = std::size_t(keptCount[0]);
                    const __m256 u = _mm256_maskload_ps(uniforms + at, liveLanes);
                    const int m = V::bits(V::gt(u, V::set1(least[0]))) & ((1 << live) - 1);
                    storeInts<V>(list.keptI[0].data() + to, packedLanes8(cellI, m));
                    storeInts<V>(list.keptJ[0].data() + to, _mm256_set1_epi32(j));
                    _mm256_storeu_ps(list.keptU[0].data() + to, packedLanes8F(u, m));
                    storeInts<V>(list.cell.data() + to, packedLanes8(_mm256_add_epi32(_mm256_set1_epi32(at), iota8), m));
                    keptCount[0] += __builtin_popcount(unsigned(m));
                }
            }
            const int holding = keptCount[0];
            for (int k = 1; k <= kLater; ++k)
                for (int c = 0; c < holding; c += V::lanes) {
                    const std::size_t to = std::size_t(keptCount[k]);
                    const __m256 u = _mm256_loadu_ps(list.keptU[0].data() + c);
                    const int m = V::bits(V::gt(u, V::set1(least[k]))) & ((1 << std::min(V::lanes, holding - c)) - 1);
                    storeInts<V>(list.keptI[k].data() + to, packedLanes8(loadInts<V>(list.keptI[0].data() + c), m));
                    storeInts<V>(list.keptJ[k].data() + to, packedLanes8(loadInts<V>(list.keptJ[0].data() + c), m));
                    _mm256_storeu_ps(list.keptU[k].data() + to, packedLanes8F(u, m));
                    keptCount[k] += __builtin_popcount(unsigned(m));
                }
            const float seed = grid.seed();
            for (int k = 0; k <= kLater; ++k)
                for (int b = 0; b < keptCount[k]; b += V::lanes) {
                    const F i = V::tofloat(loadInts<V>(list.keptI[k].data() + b));
                    const F j = V::tofloat(loadInts<V>(list.keptJ[k].data() + b));
                    F dx, dy, dr;
                    L::disc(i, j, V::add(i, V::set1(seed)), V::add(j, V::set1(0.37f * seed)), grid.cellSize(), grid.radius(), k, dx, dy, dr);
                    const std::size_t to = std::size_t(n);
                    V::store(list.x.data() + to, dx), V::store(list.y.data() + to, dy), V::store(list.r2.data() + to, dr);
                    V::store(list.u.data() + to, V::load(list.keptU[k].data() + b));
                    storeInts<V>(list.k.data() + to, V::set1i(k));
                    n += std::min(V::lanes, keptCount[k] - b);
                }
            // The rarer discs past them one by one, as the grid keeps them.
            for (int c = 0; c < holding; ++c) {
                const float u = list.keptU[0][std::size_t(c)];
                if (u > least[kLater + 1]) [[unlikely]] {
                    const std::size_t at = std::size_t(list.cell[std::size_t(c)]);
                    const int i = list.keptI[0][std::size_t(c)], j = list.keptJ[0][std::size_t(c)];
                    for (int k = kLater + 1; k < 9 && u > least[k]; ++k, ++n) put(grid.disc(at, i, j, k), u, k);
                }
            }
            // Each disc's rows and columns, as reachOf works them out (a ceiling is the negated
            // floor of the negated value).
            using I = typename V::I;
            const F x0 = V::set1(t.x0), y0 = V::set1(t.y0), half = V::set1(0.5f), farV = V::set1(far);
            const I lowest = V::set1i(0), lastRow = V::set1i(t.rows - 1), lastColumn = V::set1i(t.columns - 1);
            const auto ceilInt = [&](F v) { return V::subi(lowest, V::floorInt(V::sub(zero, v))); };
            for (int a = 0; a < n; a += V::lanes) {
                const F out = V::add(V::sqrt(V::load(list.r2.data() + a)), farV);
                const F cx = V::sub(V::sub(V::load(list.x.data() + a), x0), half);
                const F cy = V::sub(V::sub(V::load(list.y.data() + a), y0), half);
                V::storei(list.ya.data() + a, V::maxi(lowest, ceilInt(V::sub(cy, out))));
                V::storei(list.yb.data() + a, V::mini(lastRow, V::floorInt(V::add(cy, out))));
                V::storei(list.xa.data() + a, V::maxi(lowest, ceilInt(V::sub(cx, out))));
                V::storei(list.xb.data() + a, V::mini(lastColumn, V::floorInt(V::add(cx, out))));
            }
            // The discs by their shape, pairs of rows down and runs across, each shape's marked
            // with loops of a fixed length that are no guess; larger discs at once.
            // Eight discs at a time, each shape's packed to the front of its list: a disc's
            // shape a lane, where one at a time each waited on the count its shape's last
            // disc wrote. The discs that reach no pixel of the tile are never marked, nor listed.
            shapeStride = std::size_t(n) + V::lanes;  // room for a run's spare lanes
            list.growShapes(shapeStride, kShapes);
            int wide = 0;
            const __m256i one = _mm256_set1_epi32(1), pairsMost = _mm256_set1_epi32(kPairsMost);
            const __m256i stepsMost = _mm256_set1_epi32(kStepsMost), pairStrideI = _mm256_set1_epi32(int(pairStride));
            for (int a = 0; a < n; a += V::lanes) {
                const int live = (1 << std::min(V::lanes, n - a)) - 1;
                const __m256i ya = loadInts<V>(list.ya.data() + a), yb = loadInts<V>(list.yb.data() + a);
                const __m256i xa = loadInts<V>(list.xa.data() + a), xb = loadInts<V>(list.xb.data() + a);
                // ya ≤ yb and xa ≤ xb; the steps' quotient by `across` (4) of a difference not below 0.
                const __m256i reaches = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(ya, yb), _mm256_cmpgt_epi32(xa, xb)),
                                                            _mm256_set1_epi32(-1));
                const __m256i pairs = _mm256_and_si256(reaches, _mm256_add_epi32(_mm256_sub_epi32(_mm256_srai_epi32(yb, 1), _mm256_srai_epi32(ya, 1)), one));
                static_assert(across == 4);
                const __m256i steps = _mm256_blendv_epi8(one, _mm256_add_epi32(_mm256_srai_epi32(_mm256_sub_epi32(xb, xa), 2), one), reaches);
                const int beyond = V::bits(_mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(pairs, pairsMost),
                                                                               _mm256_cmpgt_epi32(steps, stepsMost)))) & live;
                const __m256i q = _mm256_add_epi32(_mm256_set1_epi32(a), iota8);
                storeInts<V>(list.wide.data() + wide, packedLanes8(q, beyond));
                wide += __builtin_popcount(unsigned(beyond));
                // Its first run (ya and xa are never below 0).
                storeInts<V>(list.run.data() + a, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(ya, 1), pairStrideI),
                                                                   _mm256_add_epi32(xa, xa)));
                const __m256i shape = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(steps, one), pairsMost), pairs);
                const int shaped = V::bits(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pairs, _mm256_setzero_si256()))) & live & ~beyond;
                for (int p = 1; p <= kShapes; ++p) {
                    const int m = V::bits(_mm256_castsi256_ps(_mm256_cmpeq_epi32(shape, _mm256_set1_epi32(p)))) & shaped;
                    storeInts<V>(list.shaped.data() + std::size_t(p) * shapeStride + std::size_t(counts[p]), packedLanes8(q, m));
                    counts[p] += __builtin_popcount(unsigned(m));
                }
            }
            for (int w = 0; w < wide; ++w) {
                const std::size_t at = std::size_t(list.wide[std::size_t(w)]);
                markAll(Disc{list.x[at], list.y[at], list.r2[at]}, list.u[at], list.k[at], list.ya[at], list.yb[at], list.xa[at],
                        list.xb[at]);
            }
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
        const typename V::I b = loadInts<V>(marks + a);
        const typename V::I two = V::addi(V::andci(b, 0x15), V::andci(V::shri(b, 1), 0x15));
        V::store(t.count + a, V::tofloat(V::addi(V::addi(V::andci(two, 3), V::andci(V::shri(two, 2), 3)), V::shri(two, 4))));
    }
}

// cover::row1, a run of pixels at a time: std::max(a, b) is the instruction max(b, a) and
// std::clamp(v, lo, hi) is min(hi, max(lo, v)).
template <class V>
struct CoverMaths {
    using F = typename V::F;
    K58_GRAIN_INLINE static F c(float v) { return V::set1(v); }
    K58_GRAIN_INLINE static F log(F x) {
        const typename V::I bits = V::bitsOf(x);
        const F e = V::tofloat(V::subi(V::shri(bits, 23), V::set1i(127)));
        const F m = V::fromBits(V::orci(V::andci(bits, 0x007FFFFF), 0x3F800000));
        const F t = V::div(V::sub(m, c(1.5f)), V::add(m, c(1.5f))), t2 = V::mul(t, t);
        F series = V::add(c(0.285714286f), V::mul(t2, c(0.222222222f)));
        series = V::add(c(0.4f), V::mul(t2, series));
        series = V::add(c(0.666666667f), V::mul(t2, series));
        series = V::mul(t, V::add(c(2.0f), V::mul(t2, series)));
        return V::add(series, V::add(c(0.405465108f), V::mul(e, c(0.693147181f))));
    }
    K58_GRAIN_INLINE static F exp(F x) { return exp2Of(V::min(c(127.0f), V::max(c(-126.0f), V::mul(x, c(1.44269504f))))); }
    // exp's steps after its clamp to 2^-126 … 2^127, for x · log2 e known to lie within it.
    K58_GRAIN_INLINE static F expWithin(F x) { return exp2Of(V::mul(x, c(1.44269504f))); }
    // 2^z for z within -126 … 127. Its power of two 2^n made by adding n to 2^23 + 127, whose
    // low bits are then n + 127: the same bits as converting n for the whole n it takes, in one step.
    K58_GRAIN_INLINE static F exp2Of(F z) {
        const F n = V::floor(V::add(z, c(0.5f)));
        const F f = V::mul(V::sub(z, n), c(0.693147181f));
        F p = V::add(c(0.00833333333f), V::mul(f, c(0.00138888889f)));
        p = V::add(c(0.0416666667f), V::mul(f, p));
        p = V::add(c(0.166666667f), V::mul(f, p));
        p = V::add(c(0.5f), V::mul(f, p));
        p = V::add(c(1.0f), V::mul(f, p));
        p = V::add(c(1.0f), V::mul(f, p));
        return V::mul(p, V::fromBits(V::shli(V::bitsOf(V::add(n, c(8388608.0f + 127.0f))), 23)));
    }
    K58_GRAIN_INLINE static F pow(F x, float y) { return exp(V::mul(c(y), log(V::max(c(1e-30f), x)))); }
    static F share(F v) { return V::min(c(0.988f), V::max(c(0.012f), v)); }
};

template <class V>
void coverOf(const float* px, int n, bool mono, float tp, float* out, float* logs) {
    using F = typename V::F;
    using C = CoverMaths<V>;
    const std::size_t pitch = std::size_t(std::max(n, 0));
    int x0 = 0;
    if (mono) {
        // Four runs of lanes at a time, step by step: each run's logarithms and exponentials
        // hang on one another, and four runs' chains side by side keep the processor busy
        // where one waits on its last result.
        constexpr int kRuns = 4;
        for (; x0 + kRuns * V::lanes <= n; x0 += kRuns * V::lanes, px += 4 * kRuns * V::lanes) {
            F rgb[kRuns][3], alpha, lg[kRuns][3], g[kRuns][3], share[kRuns];
            for (int v = 0; v < kRuns; ++v) V::load4(px + 4 * V::lanes * v, rgb[v][0], rgb[v][1], rgb[v][2], alpha);
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) lg[v][c] = C::log(V::max(C::c(1e-30f), V::max(C::c(0.0f), rgb[v][c])));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) g[v][c] = C::exp(V::mul(C::c(1 / 2.2f), lg[v][c]));
            F luma[kRuns];
            for (int v = 0; v < kRuns; ++v)
                luma[v] = V::add(V::add(V::mul(C::c(lumaWeightsF[0]), g[v][0]), V::mul(C::c(lumaWeightsF[1]), g[v][1])),
                                 V::mul(C::c(lumaWeightsF[2]), g[v][2]));
            F lgLuma[kRuns];
            for (int v = 0; v < kRuns; ++v) lgLuma[v] = C::log(V::max(C::c(1e-30f), luma[v]));
            for (int v = 0; v < kRuns; ++v) share[v] = C::share(C::exp(V::mul(C::c(tp), lgLuma[v])));
            F minus[kRuns];
            for (int v = 0; v < kRuns; ++v) minus[v] = V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share[v])));
            for (int v = 0; v < kRuns; ++v) {
                const std::size_t at = std::size_t(x0 + v * V::lanes);
                V::store(out + at, share[v]), V::store(out + pitch + at, minus[v]);
                if (logs)
                    for (int c = 0; c < 3; ++c) V::store(logs + std::size_t(c) * pitch + at, lg[v][c]);
            }
        }
    } else {
        // Each channel's power and logarithm likewise, two runs at a time (three channels'
        // chains a run already).
        constexpr int kRuns = 2;
        for (; x0 + kRuns * V::lanes <= n; x0 += kRuns * V::lanes, px += 4 * kRuns * V::lanes) {
            F rgb[kRuns][3], alpha, lg[kRuns][3], share[kRuns][3];
            for (int v = 0; v < kRuns; ++v) V::load4(px + 4 * V::lanes * v, rgb[v][0], rgb[v][1], rgb[v][2], alpha);
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) lg[v][c] = C::log(V::max(C::c(1e-30f), V::max(C::c(0.0f), rgb[v][c])));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) share[v][c] = C::share(C::exp(V::mul(C::c(tp / 2.2f), lg[v][c])));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kRuns; ++v) {
                    const std::size_t at = std::size_t(x0 + v * V::lanes);
                    V::store(out + 2 * std::size_t(c) * pitch + at, share[v][c]);
                    V::store(out + (2 * std::size_t(c) + 1) * pitch + at, V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share[v][c]))));
                }
        }
    }
    for (; x0 < n; x0 += V::lanes, px += 4 * V::lanes) {
        const int k = std::min(V::lanes, n - x0);
        alignas(64) float tail[4 * V::lanes] = {};
        const float* p = px;
        if (k < V::lanes) p = std::copy(px, px + 4 * k, tail) - 4 * k;
        F rgb[3], alpha;
        V::load4(p, rgb[0], rgb[1], rgb[2], alpha);
        const auto put = [&](int plane, F v) {
            float* o = out + std::size_t(plane) * pitch + std::size_t(x0);
            if (k == V::lanes) {
                V::store(o, v);
            } else {
                alignas(64) float part[V::lanes];
                V::store(part, v);
                std::copy(part, part + k, o);
            }
        };
        if (mono) {
            F g[3];
            for (int c = 0; c < 3; ++c) {
                // C::pow(max(0, v), 1 / 2.2) in its two steps.
                const F lg = C::log(V::max(C::c(1e-30f), V::max(C::c(0.0f), rgb[c])));
                g[c] = C::exp(V::mul(C::c(1 / 2.2f), lg));
                if (logs) {
                    float* o = logs + std::size_t(c) * pitch + std::size_t(x0);
                    if (k == V::lanes) {
                        V::store(o, lg);
                    } else {
                        alignas(64) float part[V::lanes];
                        V::store(part, lg);
                        std::copy(part, part + k, o);
                    }
                }
            }
            const F luma = V::add(V::add(V::mul(C::c(lumaWeightsF[0]), g[0]), V::mul(C::c(lumaWeightsF[1]), g[1])), V::mul(C::c(lumaWeightsF[2]), g[2]));
            const F share = C::share(C::pow(luma, tp));
            put(0, share), put(1, V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share))));
        } else {
            for (int c = 0; c < 3; ++c) {
                const F share = C::share(C::pow(V::max(C::c(0.0f), rgb[c]), tp / 2.2f));
                put(2 * c, share), put(2 * c + 1, V::sub(C::c(0.0f), C::log(V::sub(C::c(1.0f), share))));
            }
        }
    }
}



// pixels1, a run of lanes at a time.
template <class V>
void pixelsOf(const float* r, const float* g, const float* b, int n, float* px) {
    const typename V::F one = V::set1(1.0f);
    int q = 0;
    for (; q + V::lanes <= n; q += V::lanes) V::store4(px + 4 * q, V::load(r + q), V::load(g + q), V::load(b + q), one);
    pixels1(r + q, g + q, b + q, n - q, px + 4 * q);
}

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
