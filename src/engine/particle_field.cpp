#include "engine/particle_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <immintrin.h>

#include <tbb/parallel_for.h>

#include "engine/film_grain.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "platform/filters.h"

namespace k58 {

using film::clamp01;
using film::fract;
using film::mix;

// ---- cache ----

std::optional<Image> ParticleFieldCache::find(const ParticleKey& key) const {
    std::lock_guard guard(lock_);
    for (const auto& [k, field] : kept_)
        if (k == key) return field;
    return std::nullopt;
}

void ParticleFieldCache::store(const ParticleKey& key, const Image& field) {
    const Image flat = field.flattened();  // rendered before the lock is taken
    std::lock_guard guard(lock_);
    if (kept_.size() >= capacity) kept_.clear();
    for (auto& [k, f] : kept_)
        if (k == key) {
            f = flat;
            return;
        }
    kept_.emplace_back(key, flat);
}

void ParticleFieldCache::clear() {
    std::lock_guard guard(lock_);
    kept_.clear();
}

std::size_t ParticleFieldCache::size() const {
    std::lock_guard guard(lock_);
    return kept_.size();
}

// ---- hashes and disc cover ----

float particleHash(float x, float y) {
    float vx = fract(x * 0.1031f), vy = fract(y * 0.1031f), vz = fract(x * 0.1031f);
    const float d = vx * (vy + 33.33f) + vy * (vz + 33.33f) + vz * (vx + 33.33f);
    vx += d, vy += d, vz += d;
    return fract((vx + vy) * vz);
}

std::array<float, 2> particleHash2(float x, float y) {
    float vx = fract(x * 0.1031f), vy = fract(y * 0.1030f), vz = fract(x * 0.0973f);
    const float d = vx * (vy + 33.33f) + vy * (vz + 33.33f) + vz * (vx + 33.33f);
    vx += d, vy += d, vz += d;
    return {fract((vx + vy) * vz), fract((vx + vz) * vy)};
}

namespace {

constexpr int kSamples = 6;

// The Poisson walk of one cell: disc k exists while the cell's uniform h lies above the
// cumulative probability of k discs; its centre and radius come from the cell's key.
struct Disc {
    float x, y, radius2;
};
Disc discOf(int i, int j, float kx, float ky, float cs, float r, int k) {
    const auto o = particleHash2(kx * 1.618f + 17.31f * float(k), ky * 1.618f + 7.93f * float(k));
    const float rad = r * (0.55f + 0.9f * particleHash(kx * 2.13f + 3.71f * float(k), ky * 2.13f + 1.7f));
    return {(float(i) + o[0]) * cs, (float(j) + o[1]) * cs, rad * rad};
}

// The cumulative Poisson probabilities of 0…8 discs in a cell for one coverage, each worked
// out when first asked for: most cells hold no disc or one, and the chain of products and
// quotients is slow.
class Walk {
public:
    Walk(float L, float r, float density) {
        const float cs = 1.5f * r;
        mean_ = L * cs * cs / (3.3536f * r * r) * density;
        pk_ = std::exp(-mean_);
        cdf_[0] = pk_;
    }
    // Whether a cell of uniform h holds disc k.
    float none() const { return cdf_[0]; }  // a cell holds a disc when its h lies above this
    bool holds(float h, int k) const {
        while (known_ <= k) {
            pk_ = pk_ * mean_ / float(known_);
            cdf_[known_] = cdf_[known_ - 1] + pk_;
            ++known_;
        }
        return h > cdf_[k];
    }

private:
    float mean_;
    mutable float pk_;
    mutable float cdf_[9];
    mutable int known_ = 1;
};

// The cells of a few rows of one channel's disc grid: every cell's Poisson uniform and
// first disc worked out up front, its further discs when first asked for, since
// neighbouring pixels and samples visit the same cells many times. The arrays are kept per
// thread from one run to the next.
class CellGrid {
public:
    CellGrid(int slot, float r, float seed, float x0, float x1, float y0, float y1)
        : r_(r), cs_(1.5f * r), seed_(seed), store_(scratch(slot)) {
        i0_ = int(std::floor(x0 / cs_)) - 2, j0_ = int(std::floor(y0 / cs_)) - 2;
        nx_ = int(std::floor(x1 / cs_)) + 2 - i0_ + 1, ny_ = int(std::floor(y1 / cs_)) + 2 - j0_ + 1;
        const std::size_t n = std::size_t(nx_) * std::size_t(ny_);
        store_.h.resize(n);
        store_.first.resize(n);
        store_.kept.assign(n, 0);
        store_.discs.resize(n * kKept);
        for (int b = 0; b < ny_; ++b) {
            const std::size_t row = std::size_t(b) * std::size_t(nx_);
            const int j = j0_ + b;
            const float ky = float(j) + 0.37f * seed_;
            for (int a = 0; a < nx_; ++a) {
                const int i = i0_ + a;
                store_.h[row + std::size_t(a)] = particleHash(float(i) + seed_, ky);
                store_.first[row + std::size_t(a)] = discOf(i, j, float(i) + seed_, ky, cs_, r_, 0);
            }
        }
    }

    // Whether (x, y) lies in a disc of the 3 × 3 cells around it.
    bool covered(float x, float y, const Walk& w) {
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

private:
    static constexpr int kKept = 2;  // further discs kept per cell
    static constexpr std::uint8_t kOnes[64] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 1, 2, 2, 3, 2, 3,
                                               3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4,
                                               3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6};
    struct Store {
        std::vector<float> h;
        std::vector<Disc> first;
        std::vector<std::uint8_t> kept;
        std::vector<Disc> discs;
    };
    static Store& scratch(int slot) {
        thread_local Store stores[3];
        return stores[slot];
    }
    Disc disc(std::size_t at, int i, int j, int k) {
        if (k == 0) return store_.first[at];
        std::uint8_t& kept = store_.kept[at];
        if (k <= kept) return store_.discs[at * kKept + std::size_t(k - 1)];
        const Disc d = discOf(i, j, float(i) + seed_, float(j) + 0.37f * seed_, cs_, r_, k);
        if (k == kept + 1 && kept < kKept) store_.discs[at * kKept + std::size_t(kept++)] = d;
        return d;
    }
    float r_, cs_, seed_;
    Store& store_;
    int i0_ = 0, j0_ = 0, nx_ = 0, ny_ = 0;
};

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Lanczos-3 weights of a reduction by k: output pixel i (its centre at (i + 0.5)·k in the
// fine grid) reads the fine pixels within 3k; the caller clamps them to the grid.
struct Taps {
    std::vector<int> first, count;
    std::vector<float> weights;  // `count[i]` weights per output pixel, in order
    std::vector<std::size_t> at;
};
Taps lanczosTaps(int start, int outCount, double k) {
    Taps t;
    t.first.resize(std::size_t(outCount));
    t.count.resize(std::size_t(outCount));
    t.at.resize(std::size_t(outCount));
    for (int i = 0; i < outCount; ++i) {
        const double centre = (start + i + 0.5) * k;
        const int lo = int(std::floor(centre - 3 * k)), hi = int(std::ceil(centre + 3 * k));
        t.first[std::size_t(i)] = lo;
        t.count[std::size_t(i)] = hi - lo + 1;
        t.at[std::size_t(i)] = t.weights.size();
        double sum = 0;
        const std::size_t base = t.weights.size();
        for (int X = lo; X <= hi; ++X) {
            const double w = lanczos3((X + 0.5 - centre) / k);
            t.weights.push_back(float(w));
            sum += w;
        }
        for (std::size_t q = base; q < t.weights.size(); ++q) t.weights[q] = float(t.weights[q] / sum);
    }
    return t;
}

}  // namespace

bool particleCovered(float x, float y, float u, float r, float seed, float density) {
    CellGrid grid(0, r, seed, x, x, y, y);
    return grid.covered(x, y, Walk(-std::log(1 - u), r, density));
}

double particleSupersampling(double size, bool interactive) {
    const double r0 = std::max(size * 0.5, 0.12);
    return std::min(std::max(0.85 / r0, 1.0), interactive ? 1.25 : 3.0);
}

Image particleFieldRows(const Image& image, const Image* sharp, const ParticleOptions& o, int y0, int y1) {
    const Extent E = image.extent();
    y0 = std::clamp(y0, 0, std::max(E.height, 0));
    y1 = std::clamp(y1, y0, std::max(E.height, 0));
    if (E.empty() || y1 <= y0) return {};
    const Image flat = image.flattened();
    const double r0 = std::max(o.size * 0.5, 0.12);
    double k = particleSupersampling(o.size, o.interactive);
    const bool fine = k > 1.001;
    if (!fine) k = 1;
    // The fine grid: the picture scaled by k, to whole pixels.
    const Extent R = fine ? Extent{int(std::ceil(E.width * k)), int(std::ceil(E.height * k))} : E;
    // Fine rows the Lanczos reduction of output rows [y0, y1) reads.
    const int Y0 = fine ? std::max(0, int(std::floor((y0 + 0.5) * k - 3 * k)) - 1) : y0;
    const int Y1 = fine ? std::min(R.height, int(std::ceil((y1 - 0.5) * k + 3 * k)) + 2) : y1;

    const float r = float(r0 * k);
    const float seedMod = float(std::fmod(o.seed, 911.0));
    const float seeds[3] = {seedMod + 1.37f, seedMod + 313.1f, seedMod + 577.9f};
    const float spread = float((1 + 1.3 * o.softness) * std::max(r0 * k * 0.42, 0.5));
    const float focus = float(o.focus);
    const float tp = o.slide ? 1.45f : 0.62f;
    const float clump = 0.35f, gain = 0.62f;
    const bool mono = o.mono;
    const float radii[3] = {r, 0.9f * r, 1.25f * r};  // the blue (yellow-dye) layer coarsest

    const Image clumps = grainNoise(R, r0 * k * 5, o.seed + 9001, 0.6, Y0, Y1);
    const Image sharpRows = sharp && !sharp->empty() ? stretchedRows(*sharp, R, Y0, Y1) : Image();
    const int rw = R.width, rh = Y1 - Y0;

    // The share each pixel's tone asks to be covered (u) and −ln(1 − u), worked out once per
    // picture pixel and read bilinearly on the fine grid: the power curves and logarithms
    // cost far more than the reading.
    const std::vector<film::Tap> colTaps = film::bilinearTaps(0, rw, double(E.width) / rw, E.width);
    const std::vector<film::Tap> rowTaps = film::bilinearTaps(Y0, rh, double(E.height) / R.height, E.height);
    const int ea = rowTaps.front().lo, eb = rowTaps.back().hi + 1;
    const int channels = mono ? 1 : 3;
    const std::size_t stride = std::size_t(channels) * 2;
    // In an image buffer, which comes back from the pool unfilled: a vector of this size would
    // be fresh, zeroed memory for every band.
    Image coverBuffer = Image::uninitialised(
        {int((std::size_t(E.width) * stride + 3) / 4), eb - ea});
    float* const cover = coverBuffer.mutableData();
    tbb::parallel_for(tbb::blocked_range<int>(ea, eb, 4), [&](const tbb::blocked_range<int>& range) {
        for (int y = range.begin(); y != range.end(); ++y) {
            const float* src = flat.data() + std::size_t(y) * std::size_t(E.width) * 4;
            float* dst = cover + std::size_t(y - ea) * std::size_t(E.width) * stride;
            for (int x = 0; x < E.width; ++x, src += 4, dst += stride) {
                if (mono) {
                    float g[3];
                    for (int c = 0; c < 3; ++c) g[c] = std::pow(std::max(src[c], 0.0f), 1 / 2.2f);
                    const float u = std::clamp(std::pow(film::luma(g[0], g[1], g[2]), tp), 0.012f, 0.988f);
                    dst[0] = u, dst[1] = -std::log(1 - u);
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const float u = std::clamp(std::pow(std::max(src[c], 0.0f), tp / 2.2f), 0.012f, 0.988f);
                        dst[c * 2] = u, dst[c * 2 + 1] = -std::log(1 - u);
                    }
                }
            }
        }
    });

    float sampleRadius[kSamples];
    for (int m = 0; m < kSamples; ++m) sampleRadius[m] = std::sqrt(-2 * std::log(1 - 0.96f * (m + 0.5f) / kSamples));
    const float stepCos = std::cos(2.39996f), stepSin = std::sin(2.39996f);
    const float reach = spread * (1 + 2.5f * focus) * sampleRadius[kSamples - 1] + 1;

    // Without supersampling the fine rows are the field; with it each fine row is reduced
    // across as soon as it is made, so the fine grid is never held whole.
    const int W = E.width;
    const Taps cols = fine ? lanczosTaps(0, W, k) : Taps();
    Image across = Image::uninitialised({W, rh});
    float* ap = across.mutableData();
    const float* clp = clumps.data();
    const float* shp = sharpRows.empty() ? nullptr : sharpRows.data();
    tbb::parallel_for(tbb::blocked_range<int>(0, rh, 8), [&](const tbb::blocked_range<int>& range) {
        // Each run of rows keeps the cells it visits, one grid per channel.
        const float top = float(Y0 + range.begin()) - reach, bottom = float(Y0 + range.end()) + reach;
        std::vector<CellGrid> grids;
        for (int c = 0; c < channels; ++c) grids.emplace_back(c, radii[c], seeds[c], -reach, float(rw) + reach, top, bottom);
        thread_local std::vector<float> fineRow;
        fineRow.resize(std::size_t(rw) * 4);
        float tone[6];  // u, −ln(1 − u) of each channel, as the cover holds them
        for (int yy = range.begin(); yy != range.end(); ++yy) {
            const float dy = float(Y0 + yy) + 0.5f;
            const film::Tap ty = rowTaps[std::size_t(yy)];
            const float* c0 = cover + std::size_t(ty.lo - ea) * std::size_t(E.width) * stride;
            const float* c1 = cover + std::size_t(ty.hi - ea) * std::size_t(E.width) * stride;
            float* row = fine ? fineRow.data() : ap + std::size_t(yy) * std::size_t(W) * 4;
            for (int x = 0; x < rw; ++x) {
                const std::size_t at = (std::size_t(yy) * std::size_t(rw) + std::size_t(x)) * 4;
                const float dx = float(x) + 0.5f;
                const film::Tap tx = colTaps[std::size_t(x)];
                for (std::size_t q = 0; q < stride; ++q) {
                    const std::size_t lo = std::size_t(tx.lo) * stride + q, hi = std::size_t(tx.hi) * stride + q;
                    const float v = mix(mix(c0[lo], c0[hi], tx.f), mix(c1[lo], c1[hi], tx.f), ty.f);
                    tone[q] = v;
                }
                const float sharpness = shp ? clamp01(shp[at]) : 1.0f;
                const float sig = spread * (1 + 2.5f * focus * (1 - sharpness));
                const float a0 = particleHash(dx * 0.731f + seeds[0], dy * 0.731f + seeds[1]) * 6.2832f;
                float sx[kSamples], sy[kSamples];
                float ca = std::cos(a0), sa = std::sin(a0);
                for (int m = 0; m < kSamples; ++m) {
                    sx[m] = dx + sig * sampleRadius[m] * ca;
                    sy[m] = dy + sig * sampleRadius[m] * sa;
                    const float nc = ca * stepCos - sa * stepSin;
                    sa = sa * stepCos + ca * stepSin;
                    ca = nc;
                }
                float* px = row + std::size_t(x) * 4;
                for (int c = 0; c < channels; ++c) {
                    const float dens = std::max(1 + (clp[at + std::size_t(c)] - 0.5f) * 2 * clump, 0.2f);
                    const int sum = grids[std::size_t(c)].coveredCount(sx, sy, Walk(tone[2 * c + 1], radii[c], dens));
                    px[c] = (float(sum) / kSamples - tone[2 * c]) * (mono ? 0.577f : 1.0f) * gain + 0.5f;
                }
                if (mono) px[1] = px[2] = px[0];
                px[3] = 1;
            }
            if (!fine) continue;
            float* dst = ap + std::size_t(yy) * std::size_t(W) * 4;
            for (int x = 0; x < W; ++x) {
                const float* w = cols.weights.data() + cols.at[std::size_t(x)];
                float acc[3] = {0, 0, 0};
                for (int q = 0; q < cols.count[std::size_t(x)]; ++q) {
                    const float* f = row + std::size_t(std::clamp(cols.first[std::size_t(x)] + q, 0, rw - 1)) * 4;
                    acc[0] += w[q] * f[0], acc[1] += w[q] * f[1], acc[2] += w[q] * f[2];
                }
                dst[x * 4 + 0] = acc[0], dst[x * 4 + 1] = acc[1], dst[x * 4 + 2] = acc[2], dst[x * 4 + 3] = 1;
            }
        }
    });
    if (!fine) return across;

    // Then down, the fine grid's edges extended.
    const int h = y1 - y0;
    const Taps downRows = lanczosTaps(y0, h, k);
    Image result = Image::uninitialised({W, h});
    float* rp = result.mutableData();
    tbb::parallel_for(tbb::blocked_range<int>(0, h, 2), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> acc(std::size_t(W) * 3);
        for (int y = range.begin(); y != range.end(); ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = downRows.weights.data() + downRows.at[std::size_t(y)];
            for (int q = 0; q < downRows.count[std::size_t(y)]; ++q) {
                const int Y = std::clamp(downRows.first[std::size_t(y)] + q, 0, R.height - 1);
                const float* src = ap + std::size_t(std::clamp(Y - Y0, 0, rh - 1)) * std::size_t(W) * 4;
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 3; ++c) acc[std::size_t(x) * 3 + std::size_t(c)] += w[q] * src[x * 4 + c];
            }
            float* dst = rp + std::size_t(y) * std::size_t(W) * 4;
            for (int x = 0; x < W; ++x) {
                for (int c = 0; c < 3; ++c) dst[x * 4 + c] = acc[std::size_t(x) * 3 + std::size_t(c)];
                dst[x * 4 + 3] = 1;
            }
        }
    });
    return result;
}

Image particleField(const Image& image, const Image* sharp, const ParticleOptions& options) {
    return particleFieldRows(image, sharp, options, 0, image.height());
}

}  // namespace k58
