#pragma once
// The particle field's disc grid, shared by its scalar kernel (particle_field.cpp) and the
// kernels that test many pixels at once (particle_lanes.h): what a cell holds, and how the
// discs of the cells around a pixel's sample points are counted.
#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <immintrin.h>

#include "engine/fast_math.h"
#include "engine/film_maths.h"
#include "engine/particle_field.h"

#include "platform/pixel_maths.h"

namespace k58::particles {

constexpr int kSamples = 6;

// The share of each pixel the discs should cover and −ln(1 − share), from the tone, with a
// logarithm and an exponential of plain float steps (relative errors near 1e-7) that the
// lane kernels take one for one (particle_lanes.h): the library's calls were most of the
// field's set-up.
namespace cover {

using fastmath::log;

// e^x, held within 2^−126 … 2^127. Its power of two is rounded by floor(z + 0.5), which the
// lanes have, where fastmath::exp rounds half away from zero.
inline float exp(float x) {
    const float z = std::min(std::max(x * 1.44269504f, -126.0f), 127.0f);
    const float n = std::floor(z + 0.5f);
    const float f = (z - n) * 0.693147181f;
    const float p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    return p * std::bit_cast<float>((int(n) + 127) << 23);
}

// x^y for x ≥ 0 (below 1e-30 as 1e-30) and y > 0.
inline float pow(float x, float y) { return exp(y * log(std::max(x, 1e-30f))); }

inline float share(float v) { return std::clamp(v, 0.012f, 0.988f); }

// Pixels 0 … n − 1 of an RGBA row: the share from the display luma when `mono`, else for
// each channel, and −ln(1 − share), in planes of n floats: share then logarithm, channel
// after channel. `tp` is the power of the tone. With `logs` (mono only), also each channel's
// log(max(v, 1e-30)) in three planes of n floats: the grain kernel's display powers start
// from the same logarithms (grain_apply.h).
inline void row1(const float* px, int n, bool mono, float tp, float* out, float* logs) {
    const std::size_t pitch = std::size_t(std::max(n, 0));
    for (int x = 0; x < n; ++x, px += 4) {
        if (mono) {
            float g[3];
            for (int c = 0; c < 3; ++c) {
                // pow(max(v, 0), 1 / 2.2) in its two steps.
                const float lg = log(std::max(std::max(px[c], 0.0f), 1e-30f));
                g[c] = exp(1 / 2.2f * lg);
                if (logs) logs[std::size_t(c) * pitch + std::size_t(x)] = lg;
            }
            const float u = share(pow(luma(g[0], g[1], g[2]), tp));
            out[x] = u, out[pitch + std::size_t(x)] = -log(1 - u);
        } else {
            for (int c = 0; c < 3; ++c) {
                const float u = share(pow(std::max(px[c], 0.0f), tp / 2.2f));
                out[2 * std::size_t(c) * pitch + std::size_t(x)] = u;
                out[(2 * std::size_t(c) + 1) * pitch + std::size_t(x)] = -log(1 - u);
            }
        }
    }
}
using Row = void (*)(const float* px, int n, bool mono, float tp, float* out, float* logs);

}  // namespace cover

// cos and sin of a start angle a · 6.2832 (a in [0, 1)) for lanes 0 … n − 1: a quarter turn
// taken off, then the short series of sinf and cosf on ±π/4 (errors of a float's last bit or
// two). Plain float steps without branches, so the loop runs in vector lanes; the library's
// sincosf a pixel was a tenth of the field's time.
inline void startTurns(const float* a, int n, float* c, float* s) {
    for (int l = 0; l < n; ++l) {
        const float x = a[l] * 6.2832f;
        const int q = int(x * 0.636619772f + 0.5f);  // x ≥ 0: truncation rounds
        const float fq = float(q);
        const float t = ((x - fq * 1.5703125f) - fq * 4.837512969970703125e-4f) - fq * 7.54978995489188216e-8f;
        const float t2 = t * t;
        const float sn = t + t * t2 * (-1.6666654611e-1f + t2 * (8.3321608736e-3f + t2 * -1.9515295891e-4f));
        const float cn =
            1.0f - 0.5f * t2 + t2 * t2 * (4.166664568298827e-2f + t2 * (-1.388731625493765e-3f + t2 * 2.443315711809948e-5f));
        const bool odd = q & 1, back = (q + 1) & 2;
        const float cc = odd ? sn : cn, ss = odd ? cn : sn;
        c[l] = back ? -cc : cc;
        s[l] = (q & 2) ? -ss : ss;
    }
}

// The Poisson walk of one cell: disc k exists while the cell's uniform h lies above the
// cumulative probability of k discs; its centre and radius come from the cell's key.
struct Disc {
    float x, y, radius2;
};
inline Disc discOf(int i, int j, float kx, float ky, float cs, float r, int k) {
    const auto o = particleHash2(kx * 1.618f + 17.31f * float(k), ky * 1.618f + 7.93f * float(k));
    const float rad = r * (0.55f + 0.9f * particleHash(kx * 2.13f + 3.71f * float(k), ky * 2.13f + 1.7f));
    return {(float(i) + o[0]) * cs, (float(j) + o[1]) * cs, rad * rad};
}

// The cumulative Poisson probabilities of 0…8 discs in a cell for one coverage, each worked
// out when first asked for: most cells hold no disc or one, and the chain of products and
// quotients is slow.
class Walk {
public:
    Walk() = default;
    Walk(float L, float r, float density) : Walk(meanOf(L, r, density)) {}
    // The expected discs a cell for −ln(1 − share) L, disc radius r and clump density.
    static float meanOf(float L, float r, float density) {
        const float cs = 1.5f * r;
        return L * cs * cs / (3.3536f * r * r) * density;
    }
    explicit Walk(float mean) : Walk(mean, cover::exp(-mean)) {}
    // `none` = cover::exp(−mean), worked out for many cells at once.
    Walk(float mean, float none) : mean_(mean), pk_(none) { cdf_[0] = none; }
    // A cell of uniform h holds a disc when h lies above this, a second above `cdf(1)`.
    float none() const { return cdf_[0]; }
    float mean() const { return mean_; }
    float cdf(int k) const {
        while (known_ <= k) {
            pk_ = pk_ * mean_ / float(known_);
            cdf_[known_] = cdf_[known_ - 1] + pk_;
            ++known_;
        }
        return cdf_[k];
    }
    // Whether a cell of uniform h holds disc k.
    bool holds(float h, int k) const { return h > cdf(k); }

private:
    float mean_ = 0;
    mutable float pk_ = 1;
    mutable float cdf_[9];  // 0 … known_ − 1 worked out
    mutable int known_ = 1;
};

// Discs kept per cell besides its first: a cell holds two discs or more for about one pixel
// in ten in the mid-tones, and far more often where the tone asks for a dense cover.
constexpr int kLater = 2;
// Discs a cell keeps once asked for: all it can hold after its first (a dense tone's cells
// are visited by many pixels, each walking them again).
constexpr int kKept = 8;

// Cells i0 … i0 + n − 1 of grid row j: each one's Poisson uniform and first disc, and, unless
// `later` is null, its next kLater discs, disc k of cell a at later[(k − 1) · laterPitch + a],
// with discs 0 … kLater also in planes: field f (x, y, square radius) of disc k of cell a at
// planes[(3k + f) · laterPitch + a]. Returns how many later discs it made a cell (0 or kLater).
inline int fillCells1(int i0, int j, float seed, float cs, float r, int n, float* h, Disc* first, Disc* later,
                      std::size_t laterPitch, float* planes) {
    const float ky = float(j) + 0.37f * seed;
    for (int a = 0; a < n; ++a) {
        const int i = i0 + a;
        h[a] = particleHash(float(i) + seed, ky);
        first[a] = discOf(i, j, float(i) + seed, ky, cs, r, 0);
        if (later)
            for (int k = 1; k <= kLater; ++k)
                later[std::size_t(k - 1) * laterPitch + std::size_t(a)] = discOf(i, j, float(i) + seed, ky, cs, r, k);
        if (later && planes)
            for (int k = 0; k <= kLater; ++k) {
                const Disc d = k ? later[std::size_t(k - 1) * laterPitch + std::size_t(a)] : first[a];
                float* at = planes + 3 * std::size_t(k) * laterPitch + std::size_t(a);
                at[0] = d.x, at[laterPitch] = d.y, at[2 * laterPitch] = d.radius2;
            }
    }
    return later ? kLater : 0;
}
// Made when first asked for: one at a time they cost more than they save.
inline int fillCellsLazily(int i0, int j, float seed, float cs, float r, int n, float* h, Disc* first, Disc*, std::size_t,
                           float*) {
    return fillCells1(i0, j, seed, cs, r, n, h, first, nullptr, 0, nullptr);
}
using FillCells = int (*)(int i0, int j, float seed, float cs, float r, int n, float* h, Disc* first, Disc* later,
                          std::size_t laterPitch, float* planes);

// The arrays a CellGrid fills, kept by its caller from one grid to the next: grown, never
// shrunk, since a vector grown again zeroes what it adds and runs of rows differ in size.
struct CellStore {
    std::vector<float> h;
    std::vector<Disc> first;
    std::vector<std::uint8_t> kept;
    std::vector<Disc> discs;
    std::vector<float> planes;
};

// The cells of a disc grid of radius r whose discs can reach a point of a tile's pixels
// (columns from x0, rows from y0, points at most `reach` from their pixel's centre): a disc
// reaches at most 1.45 r from its centre, which lies in its cell.
struct CellSpan {
    int i0, i1, j0, j1;
};
inline CellSpan tileCells(float x0, int columns, float y0, int rows, float reach, float r) {
    const float cs = 1.5f * r, span = reach + 1.45f * r;
    return {int(std::floor((x0 + 0.5f - span) / cs)), int(std::floor((x0 + float(columns) - 0.5f + span) / cs)),
            int(std::floor((y0 + 0.5f - span) / cs)), int(std::floor((y0 + float(rows) - 0.5f + span) / cs))};
}

// The cells of a few rows of one channel's disc grid: every cell's Poisson uniform and
// first disc worked out up front, its further discs when first asked for, since
// neighbouring pixels and samples visit the same cells many times.
class CellGrid {
public:
    CellGrid(CellStore& store, float r, float seed, float x0, float x1, float y0, float y1, FillCells fill = fillCellsLazily)
        : r_(r), cs_(1.5f * r), seed_(seed), store_(store) {
        // The cells of points in [x0, x1] × [y0, y1] and one more around them, as far as a
        // disc reaches; a point beyond is counted on its own.
        i0_ = int(std::floor(x0 / cs_)) - 1, j0_ = int(std::floor(y0 / cs_)) - 1;
        nx_ = int(std::floor(x1 / cs_)) + 1 - i0_ + 1, ny_ = int(std::floor(y1 / cs_)) + 1 - j0_ + 1;
        fill_(fill);
    }
    // Just the cells of `cells` (a tile's, as the kernels that mark disc by disc walk them).
    // Where `fill` is a kernel of many lanes it is passed no first or later discs to write and
    // leaves the planes out too: those kernels read the uniforms alone, their marks making the
    // discs they list.
    CellGrid(CellStore& store, float r, float seed, CellSpan cells, FillCells fill)
        : r_(r), cs_(1.5f * r), seed_(seed), store_(store), planesOnly_(fill != fillCellsLazily) {
        i0_ = cells.i0, j0_ = cells.j0;
        nx_ = std::max(cells.i1 - cells.i0 + 1, 1), ny_ = std::max(cells.j1 - cells.j0 + 1, 1);
        fill_(fill);
    }

    // The grid as the many-pixel kernels read it: cell (i, j) is entry
    // (j − firstRow) · columns + (i − firstColumn) of `uniforms` and of `firstDiscs`.
    float cellSize() const { return cs_; }
    float radius() const { return r_; }
    float seed() const { return seed_; }
    int firstColumn() const { return i0_; }
    int firstRow() const { return j0_; }
    int columns() const { return nx_; }
    int rows() const { return ny_; }
    const float* uniforms() const { return store_.h.data(); }
    const Disc* firstDiscs() const {
        assert(!planesOnly_);
        return store_.first.data();
    }
    // Whether every cell's kLater discs after its first were made up front: disc k of entry
    // `at` is entry (k − 1) · cells() + at of `laterDiscs`.
    bool laterMade() const { return allLater_; }
    const Disc* laterDiscs() const {
        assert(!planesOnly_);
        return store_.discs.data();
    }
    // The same discs and the first ones in planes, where laterMade holds (not for a tile's
    // grid filled in many lanes, which holds the uniforms alone): field f (x, y, square
    // radius) of disc k of entry `at` is entry (3k + f) · cells() + at.
    const float* discPlanes() const { return store_.planes.data(); }
    std::size_t cells() const { return std::size_t(nx_) * std::size_t(ny_); }

    // Whether (x, y) lies in a disc of the 3 × 3 cells around it.
    bool covered(float x, float y, const Walk& w) {
        assert(!planesOnly_);
        const int ci = int(std::floor(x / cs_)), cj = int(std::floor(y / cs_));
        const int a0 = ci - 1 - i0_, b0 = cj - 1 - j0_;
        const bool inside = a0 >= 0 && b0 >= 0 && a0 + 2 < nx_ && b0 + 2 < ny_;
        for (int dj = 0; dj < 3; ++dj)
            for (int di = 0; di < 3; ++di) {
                const int i = ci - 1 + di, j = cj - 1 + dj;
                const std::size_t at = inside ? std::size_t(b0 + dj) * std::size_t(nx_) + std::size_t(a0 + di) : 0;
                const float h = inside ? store_.h[at] : particleHash(float(i) + seed_, float(j) + 0.37f * seed_);
                for (int k = 0; k < 9 && w.holds(h, k); ++k) {
                    const Disc d = inside ? disc(at, i, j, k) : discOf(i, j, float(i) + seed_, float(j) + 0.37f * seed_, cs_, r_, k);
                    const float dx = x - d.x, dy = y - d.y;
                    if (dx * dx + dy * dy < d.radius2) return true;
                }
            }
        return false;
    }

    // How many of the six points lie in a disc. Each cell near any of them is walked once
    // and its discs tested against every point not yet covered: a disc reaches at most
    // 1.45 r from its centre, less than a cell, so no disc beyond a point's own 3 × 3 cells
    // can cover it, and the count is the one the points would give one by one.
    int coveredCount(const float* sx, const float* sy, const Walk& w) {
        int i0 = 1 << 30, i1 = -(1 << 30), j0 = 1 << 30, j1 = -(1 << 30);
        for (int m = 0; m < kSamples; ++m) {
            const int ci = int(std::floor(sx[m] / cs_)), cj = int(std::floor(sy[m] / cs_));
            i0 = std::min(i0, ci), i1 = std::max(i1, ci), j0 = std::min(j0, cj), j1 = std::max(j1, cj);
        }
        --i0, ++i1, --j0, ++j1;
        if (i0 < i0_ || j0 < j0_ || i1 >= i0_ + nx_ || j1 >= j0_ + ny_) {
            int n = 0;
            for (int m = 0; m < kSamples; ++m) n += covered(sx[m], sy[m], w);
            return n;
        }
        // The six points in two groups of four lanes; the two spare lanes are never inside.
        const __m128 xa = _mm_loadu_ps(sx), ya = _mm_loadu_ps(sy);
        const __m128 xb = _mm_setr_ps(sx[4], sx[5], 0, 0), yb = _mm_setr_ps(sy[4], sy[5], 0, 0);
        const auto hits = [&](const Disc& d) {
            const __m128 cx = _mm_set1_ps(d.x), cy = _mm_set1_ps(d.y), r2 = _mm_set1_ps(d.radius2);
            const __m128 ax = _mm_sub_ps(xa, cx), ay = _mm_sub_ps(ya, cy);
            const __m128 bx = _mm_sub_ps(xb, cx), by = _mm_sub_ps(yb, cy);
            return _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), r2)) |
                   (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(bx, bx), _mm_mul_ps(by, by)), r2)) << 4);
        };
        // Whether a cell holds its first disc is a coin toss, which a branch would guess
        // wrong half the time: the disc is always tested and its hits kept only if it exists.
        // A second disc is rare.
        const float none = w.none();
        int open = (1 << kSamples) - 1;
        for (int j = j0; j <= j1; ++j) {
            const std::size_t row = std::size_t(j - j0_) * std::size_t(nx_);
            for (int i = i0; i <= i1; ++i) {
                const std::size_t at = row + std::size_t(i - i0_);
                const float h = store_.h[at];
                open &= ~(hits(store_.first[at]) & -int(h > none));
                if (h > none && w.holds(h, 1)) [[unlikely]] {
                    for (int k = 1; k < 9 && w.holds(h, k); ++k) open &= ~hits(disc(at, i, j, k));
                }
                if (!open) return kSamples;
            }
        }
        return kSamples - kOnes[open];
    }

    static int ones(int bits) { return kOnes[bits]; }

    // Disc k of cell (i, j), entry `at`; those after the first are kept once made.
    Disc disc(std::size_t at, int i, int j, int k) {
        assert(!planesOnly_ || k > kLater);  // past the planes' discs
        if (k == 0) return store_.first[at];
        std::uint8_t& kept = store_.kept[at];
        if (k <= kept) return store_.discs[std::size_t(k - 1) * cells() + at];
        const Disc d = discOf(i, j, float(i) + seed_, float(j) + 0.37f * seed_, cs_, r_, k);
        if (k == kept + 1 && kept < kKept) store_.discs[std::size_t(kept++) * cells() + at] = d;
        return d;
    }

private:
    void fill_(FillCells fill) {
        const std::size_t n = std::size_t(nx_) * std::size_t(ny_);
        // Grown, never shrunk: a vector grown again zeroes what it adds, and runs of rows
        // differ in size.
        grow(store_.h, n), grow(store_.first, n), grow(store_.kept, n), grow(store_.discs, n * kKept);
        grow(store_.planes, n * 3 * (kLater + 1));
        for (int b = 0; b < ny_; ++b) {
            const std::size_t row = std::size_t(b) * std::size_t(nx_);
            const int made = fill(i0_, j0_ + b, seed_, cs_, r_, nx_, store_.h.data() + row,
                                  planesOnly_ ? nullptr : store_.first.data() + row,
                                  planesOnly_ ? nullptr : store_.discs.data() + row, n, store_.planes.data() + row);
            std::fill_n(store_.kept.begin() + std::ptrdiff_t(row), nx_, std::uint8_t(made));
            allLater_ = allLater_ && made == kLater;
        }
    }
    static constexpr std::uint8_t kOnes[64] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 1, 2, 2, 3, 2, 3,
                                               3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4,
                                               3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6};
    template <class T>
    static void grow(std::vector<T>& v, std::size_t n) {
        if (v.size() < n) v.resize(n);
    }
    float r_, cs_, seed_;
    CellStore& store_;
    int i0_ = 0, j0_ = 0, nx_ = 0, ny_ = 0;
    bool allLater_ = true;
    bool planesOnly_ = false;
};

// The most lanes a kernel runs at once.
constexpr int kLanes = 16;

// The tiles of the particle field: up to kTileRows rows of kTileColumns pixels, kTileStride
// entries a row. Its planes lie kPlaneApart floats apart, a cache line more than a plane:
// at 9216 bytes apart, a multiple of 1024, the points a disc test loads share the low
// address bits of the marks just stored to another plane, which a processor may take for a
// dependence (4K aliasing).
constexpr int kTileRows = 16, kTileColumns = 128, kTileStride = kTileColumns + kLanes;
constexpr std::size_t kPlaneApart = std::size_t(kTileRows) * std::size_t(kTileStride) + 16;

// A tile's planes hold its rows in pairs, the two rows of a pair side by side column by
// column: a run of lanes then reads a few columns of two rows at once, which fits a disc's
// reach of about five pixels each way better than one row of a run's width. `stride` is the
// entries a row takes (twice that a pair).
inline std::size_t tileAt(int row, int col, int stride) {
    return std::size_t(row >> 1) * 2 * std::size_t(stride) + 2 * std::size_t(col) + std::size_t(row & 1);
}
// The entries `rows` rows take, a padding row included where they are odd.
inline int tileEntries(int rows, int stride) { return (rows + 1) / 2 * 2 * stride; }
// The sample points of up to `kLanes` pixels, by point then pixel.
struct LaneSamples {
    float x[kSamples][kLanes], y[kSamples][kLanes];
};

// One row of pixels' sample points and walks, columns x0 … x0 + n − 1 of grid row `row`,
// written into a tile's planes every other entry (the row's pixel l at entry 2l).
struct PointsRow {
    int x0 = 0, n = 0, row = 0;
    int channels = 1;
    // Planes `tonePitch` floats apart: the share of each channel then −ln(1 − share), as
    // cover::row1 writes them.
    const float* tones = nullptr;
    std::size_t tonePitch = 0;
    const float* sharp = nullptr;   // RGBA, red the sharpness; null for all in focus
    const float* clumps = nullptr;  // `channels` a pixel
    float spread = 0, focus = 0, clump = 0;
    float seeds[2] = {};
    float radii[3] = {};
    float sampleRadius[kSamples] = {};
    float stepCos = 0, stepSin = 0;
    float* x[kSamples] = {};
    float* y[kSamples] = {};
    float* tone[3] = {};
    float* mean[3] = {};
    float* none[3] = {};
    // The pair's second row, or null: the same columns and settings, its entries each right
    // after this row's (tileAt), made with this one.
    const PointsRow* below = nullptr;
};

// The points and walks of a row one pixel at a time: each pixel's spiral of six points
// starts at an angle of its own hash and turns by the golden angle from point to point; its
// walk's mean follows its tone and the clumps. The kernels of many lanes give the same.
inline void pointsRow1(const PointsRow& p) {
    if (p.below) pointsRow1(*p.below);
    const float ly = float(p.row) + 0.5f;
    for (int l = 0; l < p.n; ++l) {
        const int x = p.x0 + l;
        const float cx = float(x) + 0.5f;
        float angle = particleHash(cx * 0.731f + p.seeds[0], ly * 0.731f + p.seeds[1]), c, s;
        startTurns(&angle, 1, &c, &s);
        const float sharpness = p.sharp ? film::clamp01(p.sharp[std::size_t(l) * 4]) : 1.0f;
        const float sig = p.spread * (1 + 2.5f * p.focus * (1 - sharpness));
        for (int ch = 0; ch < p.channels; ++ch) {
            const float* tone = p.tones + 2 * std::size_t(ch) * p.tonePitch + std::size_t(l);
            const float dens = std::max(1 + (p.clumps[std::size_t(l) * std::size_t(p.channels) + std::size_t(ch)] - 0.5f) * 2 * p.clump, 0.2f);
            const float mean = Walk::meanOf(tone[p.tonePitch], p.radii[ch], dens);
            p.tone[ch][2 * l] = tone[0];
            p.mean[ch][2 * l] = mean;
            p.none[ch][2 * l] = cover::exp(-mean);
        }
        for (int m = 0; m < kSamples; ++m) {
            const float gr = sig * p.sampleRadius[m];
            p.x[m][2 * l] = cx + gr * c;
            p.y[m][2 * l] = ly + gr * s;
            const float nc = c * p.stepCos - s * p.stepSin;
            s = s * p.stepCos + c * p.stepSin;
            c = nc;
        }
    }
}
using PointsRowFn = void (*)(const PointsRow& p);

// RGBA pixels 0 … n − 1 of three planes, alpha 1.
inline void pixels1(const float* r, const float* g, const float* b, int n, float* px) {
    for (int q = 0; q < n; ++q, px += 4) px[0] = r[q], px[1] = g[q], px[2] = b[q], px[3] = 1;
}
using PixelsFn = void (*)(const float* r, const float* g, const float* b, int n, float* px);

// A tile of pixels of the fine grid, one channel of it, plane by plane: entry
// tileAt(row, column, stride) of each plane belongs to one pixel. The columns from `columns`
// to `stride`, and the second row of a last pair, are padding (points far away, chances of
// 2) so that a run of lanes may read on.
struct Tile {
    int rows = 0, columns = 0, stride = 0;  // stride a multiple of kLanes, at least columns + kLanes
    float x0 = 0, y0 = 0;                   // the grid position of pixel (0, 0)'s corner
    // The six points of each pixel; for the kernels that mark disc by disc, planes kPlaneApart
    // floats apart, y[m] kSamples planes after x[m] (their loads then take one address).
    const float* x[kSamples] = {};
    const float* y[kSamples] = {};
    const float* mean = nullptr;            // expected discs a cell
    float* cdf[9] = {};                     // chance of at most k discs a cell; [0] given, the rest scratch
    float* covered[kSamples] = {};          // scratch
    float* count = nullptr;                 // out: how many of the points lie in a disc
    float reach = 0;                        // farthest any pixel's point lies from its centre
    int size() const { return tileEntries(rows, stride); }
};

// The counts of a tile one pixel at a time, as the kernels that mark the points each disc
// covers must give them.
inline void countTile1(CellGrid& grid, const Tile& t) {
    for (int row = 0; row < t.rows; ++row)
        for (int col = 0; col < t.columns; ++col) {
            const std::size_t at = tileAt(row, col, t.stride);
            float px[kSamples], py[kSamples];
            for (int m = 0; m < kSamples; ++m) px[m] = t.x[m][at], py[m] = t.y[m][at];
            t.count[at] = float(grid.coveredCount(px, py, Walk(t.mean[at], t.cdf[0][at])));
        }
}
using CountTile = void (*)(CellGrid& grid, const Tile& t);

}  // namespace k58::particles
