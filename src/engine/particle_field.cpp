#include "engine/particle_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <tbb/parallel_for.h>

#include "engine/film_grain.h"
#include "engine/film_maths.h"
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

// The discs of the cells near a set of sample points, for one coverage: which of the
// samples (bits of `wanted`) lie inside a disc of any of the 3 × 3 cells around each.
// Cells shared by several samples are walked once, which gives what walking them per
// sample would.
unsigned coveredSamples(const float* sx, const float* sy, unsigned wanted, float u, float r, float seed,
                        float density) {
    const float cs = 1.5f * r;
    const float mean = -std::log(1 - u) * cs * cs / (3.3536f * r * r) * density;
    const float e0 = std::exp(-mean);
    int cx[kSamples], cy[kSamples];
    int x0 = 1 << 30, x1 = -(1 << 30), y0 = 1 << 30, y1 = -(1 << 30);
    for (int m = 0; m < kSamples; ++m) {
        if (!(wanted >> m & 1u)) continue;
        cx[m] = int(std::floor(sx[m] / cs));
        cy[m] = int(std::floor(sy[m] / cs));
        x0 = std::min(x0, cx[m]), x1 = std::max(x1, cx[m]);
        y0 = std::min(y0, cy[m]), y1 = std::max(y1, cy[m]);
    }
    unsigned covered = 0;
    for (int j = y0 - 1; j <= y1 + 1; ++j)
        for (int i = x0 - 1; i <= x1 + 1; ++i) {
            unsigned near = 0;
            for (int m = 0; m < kSamples; ++m)
                if ((wanted & ~covered) >> m & 1u && std::abs(i - cx[m]) <= 1 && std::abs(j - cy[m]) <= 1) near |= 1u << m;
            if (!near) continue;
            const float kx = float(i) + seed, ky = float(j) + 0.37f * seed;
            const float h = particleHash(kx, ky);
            float pk = e0, cdf = e0;
            for (int k = 0; k < 9 && near; ++k) {
                if (h <= cdf) break;
                const auto o = particleHash2(kx * 1.618f + 17.31f * k, ky * 1.618f + 7.93f * k);
                const float ccx = (float(i) + o[0]) * cs, ccy = (float(j) + o[1]) * cs;
                const float rad = r * (0.55f + 0.9f * particleHash(kx * 2.13f + 3.71f * k, ky * 2.13f + 1.7f));
                for (int m = 0; m < kSamples; ++m) {
                    if (!(near >> m & 1u)) continue;
                    const float dx = sx[m] - ccx, dy = sy[m] - ccy;
                    if (dx * dx + dy * dy < rad * rad) covered |= 1u << m, near &= ~(1u << m);
                }
                pk = pk * mean / float(k + 1);
                cdf += pk;
            }
        }
    return covered;
}

int popcount(unsigned v) { return __builtin_popcount(v); }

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
    const float sx[kSamples] = {x}, sy[kSamples] = {y};
    return coveredSamples(sx, sy, 1u, u, r, seed, density) != 0;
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
    const float radii[3] = {r, 0.9f * r, 1.25f * r};

    const Image clumps = grainNoise(R, r0 * k * 5, o.seed + 9001, 0.6, Y0, Y1);
    const Image colours = fine ? stretchedRows(flat, R, Y0, Y1) : crop(flat, RectI{0, Y0, E.width, Y1 - Y0});
    const Image sharpRows = sharp && !sharp->empty() ? stretchedRows(*sharp, R, Y0, Y1) : Image();
    float sampleRadius[kSamples], sampleAngle[kSamples];
    for (int m = 0; m < kSamples; ++m) {
        const float q = (m + 0.5f) / kSamples;
        sampleRadius[m] = std::sqrt(-2 * std::log(1 - 0.96f * q));
        sampleAngle[m] = m * 2.39996f;
    }

    const int rw = R.width, rh = Y1 - Y0;
    Image field = Image::uninitialised({rw, rh});
    float* out = field.mutableData();
    const float* cp = colours.data();
    const float* clp = clumps.data();
    const float* shp = sharpRows.empty() ? nullptr : sharpRows.data();
    tbb::parallel_for(tbb::blocked_range<int>(0, rh, 2), [&](const tbb::blocked_range<int>& range) {
        for (int yy = range.begin(); yy != range.end(); ++yy) {
            const float dy = float(Y0 + yy) + 0.5f;
            for (int x = 0; x < rw; ++x) {
                const std::size_t at = (std::size_t(yy) * std::size_t(rw) + std::size_t(x)) * 4;
                const float dx = float(x) + 0.5f;
                float g[3], e[3];
                for (int c = 0; c < 3; ++c) {
                    g[c] = std::pow(std::max(cp[at + c], 0.0f), 1 / 2.2f);
                    e[c] = std::clamp(std::pow(g[c], tp), 0.012f, 0.988f);
                }
                const float y = std::clamp(std::pow(film::luma(g[0], g[1], g[2]), tp), 0.012f, 0.988f);
                const float sharpness = shp ? clamp01(shp[at]) : 1.0f;
                const float sig = spread * (1 + 2.5f * focus * (1 - sharpness));
                float dens[3];
                for (int c = 0; c < 3; ++c) dens[c] = std::max(1 + (clp[at + c] - 0.5f) * 2 * clump, 0.2f);
                const float a0 = particleHash(dx * 0.731f + seeds[0], dy * 0.731f + seeds[1]) * 6.2832f;
                float sx[kSamples], sy[kSamples];
                for (int m = 0; m < kSamples; ++m) {
                    const float rr = sig * sampleRadius[m], angle = a0 + sampleAngle[m];
                    sx[m] = dx + rr * std::cos(angle);
                    sy[m] = dy + rr * std::sin(angle);
                }
                float* px = out + at;
                const unsigned all = (1u << kSamples) - 1;
                if (mono) {
                    const float sum = float(popcount(coveredSamples(sx, sy, all, y, r, seeds[0], dens[0])));
                    const float n = sum / kSamples - y;
                    px[0] = px[1] = px[2] = n * 0.577f * gain + 0.5f;
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const float sum = float(popcount(coveredSamples(sx, sy, all, e[c], radii[c], seeds[c], dens[c])));
                        px[c] = (sum / kSamples - e[c]) * gain + 0.5f;
                    }
                }
                px[3] = 1;
            }
        }
    });
    if (!fine) return field;

    // Back to the picture's size with a Lanczos-3 reduction, the fine grid's edges extended.
    const int W = E.width, h = y1 - y0;
    const Taps cols = lanczosTaps(0, W, k);
    const Taps rowTaps = lanczosTaps(y0, h, k);
    Image across = Image::uninitialised({W, rh});
    float* ap = across.mutableData();
    tbb::parallel_for(tbb::blocked_range<int>(0, rh, 4), [&](const tbb::blocked_range<int>& range) {
        for (int yy = range.begin(); yy != range.end(); ++yy) {
            const float* src = out + std::size_t(yy) * std::size_t(rw) * 4;
            float* dst = ap + std::size_t(yy) * std::size_t(W) * 4;
            for (int x = 0; x < W; ++x) {
                const float* w = cols.weights.data() + cols.at[std::size_t(x)];
                float acc[3] = {0, 0, 0};
                for (int q = 0; q < cols.count[std::size_t(x)]; ++q) {
                    const int X = std::clamp(cols.first[std::size_t(x)] + q, 0, rw - 1);
                    for (int c = 0; c < 3; ++c) acc[c] += w[q] * src[std::size_t(X) * 4 + std::size_t(c)];
                }
                dst[x * 4 + 0] = acc[0], dst[x * 4 + 1] = acc[1], dst[x * 4 + 2] = acc[2], dst[x * 4 + 3] = 1;
            }
        }
    });
    Image result = Image::uninitialised({W, h});
    float* rp = result.mutableData();
    tbb::parallel_for(tbb::blocked_range<int>(0, h, 2), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> acc(std::size_t(W) * 3);
        for (int y = range.begin(); y != range.end(); ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = rowTaps.weights.data() + rowTaps.at[std::size_t(y)];
            for (int q = 0; q < rowTaps.count[std::size_t(y)]; ++q) {
                const int Y = std::clamp(rowTaps.first[std::size_t(y)] + q, 0, R.height - 1);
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
