#include "engine/histogram.h"

#include "colour/color_space.h"
#include "engine/engine.h"
#include "engine/render_ops.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <xmmintrin.h>

#include "platform/parallel.h"
#include "platform/pixel_maths.h"

namespace k58 {

namespace {

// Halves away from zero.
double roundAway(double v) { return std::round(v); }

double clampLoHi(double v, double lo, double hi) { return v < lo ? lo : std::min(v, hi); }

// The measured stops one stop of a raw photo's exposure slider is taken to make: the
// automatic exposure of a raw photo is the measured correction divided by it.
constexpr double kRawStopsMeasured = 0.64;

}  // namespace

namespace {

constexpr float kClipHigh = 0.996f, kClipLow = 0.004f;

int binOf(float c) { return std::min(int(64 * c), 63); }

Histogram fromCounts(const std::array<std::size_t, 192>& counts, std::size_t high, std::size_t low, std::size_t n) {
    Histogram h;
    if (n == 0) return h;
    // The end bins hold what clips: a sky blown to white must not flatten the rest, so they
    // are left out of the scale (and drawn capped at full height).
    double top = 0;
    for (int c = 0; c < 3; ++c)
        for (int i = 1; i < 63; ++i) top = std::max(top, double(counts[size_t(64 * c + i)]));
    if (top < 1) top = 1;
    for (int i = 0; i < 64; ++i) {
        h.r[size_t(i)] = float(std::min(counts[size_t(i)] / top, 1.0));
        h.g[size_t(i)] = float(std::min(counts[64 + size_t(i)] / top, 1.0));
        h.b[size_t(i)] = float(std::min(counts[128 + size_t(i)] / top, 1.0));
    }
    h.clipHigh = double(high) / double(n);
    h.clipLow = double(low) / double(n);
    return h;
}

// Per byte: its bin, and whether as the largest channel it counts as clipped.
struct ByteBins {
    std::array<std::uint8_t, 256> bin{};
    std::array<bool, 256> high{}, low{};
    ByteBins() {
        for (int k = 0; k < 256; ++k) {
            const float c = clamp01(float(k) / 255.0f);
            bin[std::size_t(k)] = std::uint8_t(binOf(c));
            high[std::size_t(k)] = c > kClipHigh;
            low[std::size_t(k)] = c < kClipLow;
        }
    }
};

const ByteBins& byteBins() {
    static const ByteBins bins;
    return bins;
}

}  // namespace

Histogram histogramOfPixels(const float* rgba, std::size_t n) {
    if (n == 0) return Histogram();
    std::array<std::size_t, 192> counts{};
    std::size_t high = 0, low = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = rgba + 4 * i;
        float c[3] = {clamp01(p[0]), clamp01(p[1]), clamp01(p[2])};
        for (int ch = 0; ch < 3; ++ch) counts[size_t(ch) * 64 + std::size_t(binOf(c[ch]))]++;
        float m = std::max({c[0], c[1], c[2]});
        if (m > kClipHigh) ++high;
        if (m < kClipLow) ++low;
    }
    return fromCounts(counts, high, low, n);
}

void HistogramCounts::add(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const ByteBins& bins = byteBins();
    ++counts[bins.bin[r]];
    ++counts[64 + std::size_t(bins.bin[g])];
    ++counts[128 + std::size_t(bins.bin[b])];
    const std::uint8_t m = std::max({r, g, b});
    high += bins.high[m];
    low += bins.low[m];
    ++pixels;
}

void HistogramCounts::addBytes(const std::uint32_t* r, const std::uint32_t* g, const std::uint32_t* b,
                               const std::uint32_t* top) {
    const ByteBins& bins = byteBins();
    for (std::size_t k = 0; k < 256; ++k) {
        counts[bins.bin[k]] += r[k];
        counts[64 + std::size_t(bins.bin[k])] += g[k];
        counts[128 + std::size_t(bins.bin[k])] += b[k];
        if (bins.high[k]) high += top[k];
        if (bins.low[k]) low += top[k];
        pixels += top[k];
    }
}

void HistogramCounts::merge(const HistogramCounts& other) {
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
    high += other.high;
    low += other.low;
    pixels += other.pixels;
}

Histogram HistogramCounts::finished() const { return fromCounts(counts, high, low, pixels); }

AutoLight autoLightOfPixels(const float* rgba, std::size_t n, bool isRAW) {
    AutoLight a;
    if (n == 0) return a;
    std::vector<float> lum(n);
    double logSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = rgba + 4 * i;
        float l = luma(p[0], p[1], p[2]);
        if (!(l > 0)) l = 0;
        lum[i] = l;
        logSum += std::log(std::max(double(l), 0.0001));
    }
    double mean = std::exp(logSum / double(n));
    double e = std::log2(0.16 / std::max(mean, 0.0001));
    e = std::clamp(e, -2.5, 2.5) * 0.85;
    double k = std::exp2(e);
    std::sort(lum.begin(), lum.end());
    auto percentile = [&](double q) {
        std::size_t idx = std::min(n - 1, std::size_t(std::floor(double(n) * q)));
        return double(lum[idx]);
    };
    std::size_t over = 0;
    for (float l : lum)
        if (k * l > 0.95) ++over;
    double s = double(over) / double(n);
    if (s > 0.004) a.highlights = -roundAway(clampLoHi(1500 * s, 20, 85));
    double sh = k * percentile(0.05);
    if (sh < 0.02) a.shadows = roundAway(clampLoHi(14 * std::log2(0.02 / std::max(sh, 0.0001)), 10, 40));
    double wh = k * percentile(0.998);
    if (wh < 0.8) a.whites = roundAway(std::min(150 * (0.8 - wh), 40.0));
    double bl = k * percentile(0.002);
    if (bl > 0.01) a.blacks = -roundAway(std::min(400 * (bl - 0.01), 40.0));
    double x = isRAW ? e / kRawStopsMeasured : e;
    a.exposure = roundAway(20 * x) / 20;
    return a;
}

std::pair<double, double> autoWhiteBalanceOfPixels(const float* rgba, std::size_t n, double asShot) {
    double sr = 0, sg = 0, sb = 0;
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = rgba + 4 * i;
        double r = p[0], g = p[1], b = p[2];
        double y = CS::lumaSRGB[0] * r + CS::lumaSRGB[1] * g + CS::lumaSRGB[2] * b;
        double m = std::max({r, g, b});
        if (y > 0.04 && y < 0.85 && m < 0.98) {
            sr += r;
            sg += g;
            sb += b;
            ++used;
        }
    }
    if (used <= 50) return {0, 0};
    double mr = sr / double(used), mg = sg / double(used), mb = sb / double(used);
    double my = CS::lumaSRGB[0] * mr + CS::lumaSRGB[1] * mg + CS::lumaSRGB[2] * mb;
    double t[3] = {my / mr, my / mg, my / mb};
    double best = INFINITY;
    int bestT = 0, bestF = 0;
    for (int T = -100; T <= 100; T += 2) {
        for (int F = -100; F <= 100; F += 4) {
            auto g = CS::whiteBalanceGains(asShot, T, F);
            double d = 0;
            for (int c = 0; c < 3; ++c) {
                double l = std::log(g[size_t(c)] / t[c]);
                d += l * l;
            }
            if (d < best) {
                best = d;
                bestT = T;
                bestF = F;
            }
        }
    }
    return {roundAway(0.7 * bestT), roundAway(0.7 * bestF)};
}

// ---- of an image ----

Histogram Measure::histogram(const Image& image) {
    auto px = Offscreen::pixels(image, 320, PixelSpace::displayP3);
    if (!px) return {};
    return histogramOfPixels(px->rgba.data(), std::size_t(px->width) * std::size_t(px->height));
}

namespace {

// Where each pixel of the result begins along a side of the picture, and its end.
std::vector<int> blockStarts(int from, int to) {
    std::vector<int> at(static_cast<std::size_t>(to) + 1);
    for (int i = 0; i <= to; ++i) at[std::size_t(i)] = int((std::int64_t(i) * from + to - 1) / to);
    return at;
}

// Picture rows [y0, y1) (`in` the first, `w` pixels a row) added to the sums `o` of a row of
// the result, a source row at a time along its whole width: each sum takes its pixels in the
// same order (row by row, left to right), while the sums of neighbours, which do not wait on
// one another, overlap, and the rows are read in turn. With `fresh`, the sums begin at 0 with
// the first row instead of being read (the same sums as from zeroed ones).
void addBlockRows(float* o, const float* in, int y0, int y1, int w, const std::vector<int>& across,
                  bool fresh = false) {
    const std::size_t outWidth = across.size() - 1;
    for (int y = y0; y < y1; ++y) {
        const float* row = in + std::size_t(y - y0) * std::size_t(w) * 4;
        const bool first = fresh && y == y0;
        for (std::size_t ox = 0; ox < outWidth; ++ox) {
            // A pixel's four channels a step, each lane its own sum rounded as alone.
            __m128 sum = first ? _mm_setzero_ps() : _mm_loadu_ps(o + ox * 4);
            const float* p = row + std::size_t(across[ox]) * 4;
            for (int x = across[ox]; x < across[ox + 1]; ++x, p += 4) sum = _mm_add_ps(sum, _mm_loadu_ps(p));
            _mm_storeu_ps(o + ox * 4, sum);
        }
    }
}

// A row of the result's sums over `rows` source rows made means.
void blockMeans(float* o, int rows, const std::vector<int>& across) {
    for (std::size_t ox = 0; ox + 1 < across.size(); ++ox) {
        const float n = float(std::max(1, (across[ox + 1] - across[ox]) * rows));
        for (int c = 0; c < 4; ++c) o[ox * 4 + std::size_t(c)] /= n;
    }
}

// The mean of the pixels each pixel of `out` covers when laid over the picture (a pixel of the
// picture counts where its left and top edges fall): one read of each pixel, rows of the
// result side by side.
Image areaMeans(const Image& image, Extent out) {
    const Image flat = image.flattened();
    const float* in = flat.data();
    const int w = flat.width(), h = flat.height();
    const std::vector<int> across = blockStarts(w, out.width), down = blockStarts(h, out.height);
    std::vector<float> px(std::size_t(out.pixelCount()) * 4);
    parallelFor(std::size_t(out.height), [&](std::size_t oy) {
        const int y0 = down[oy], y1 = down[oy + 1];
        float* o = px.data() + oy * std::size_t(out.width) * 4;
        std::fill(o, o + std::size_t(out.width) * 4, 0.0f);
        addBlockRows(o, in + std::size_t(y0) * std::size_t(w) * 4, y0, y1, w, across);
        blockMeans(o, y1 - y0, across);
    });
    return Image::fromPixels(out, std::move(px));
}

// The size of the live histogram's read-back of a picture of `size`, as Offscreen::pixels
// makes it; the picture's own when it is no larger.
Extent liveReadBackSize(Extent size) {
    const double s = 320.0 / std::max(size.longEdge(), 1);
    if (s >= 1) return size;
    return {int(std::floor(s * size.width)), int(std::floor(s * size.height))};
}

Histogram histogramOfMeans(const Image& small) {
    const Image px = Offscreen::inSpace(small, PixelSpace::displayP3).flattened();  // read where it is made
    return histogramOfPixels(px.data(), px.extent().pixelCount());
}

}  // namespace

Histogram Measure::liveHistogram(const Image& image) {
    if (image.empty()) return {};
    const Extent size = image.extent(), target = liveReadBackSize(size);
    if (target.empty()) return {};
    return histogramOfMeans(target == size ? image : areaMeans(image, target));
}

struct LiveHistogramRows::Sums {
    Extent picture, out;
    std::vector<int> across, down;
    std::vector<float> sums;  // the result's rows
    // Each row of the result: the next picture row its sums take (its end once complete), and
    // whether a row came out of order (its sums are then made at the end).
    std::unique_ptr<std::atomic<int>[]> next;
    std::unique_ptr<std::atomic<bool>[]> late;
    // A late row's block: the rows it has not summed, kept to be summed in order at the end, and
    // how many came.
    std::unique_ptr<std::atomic<int>[]> keptRows;
    std::vector<std::vector<float>> kept;
    std::mutex keeping;

    float* keptOf(std::size_t oy) {
        std::lock_guard guard(keeping);
        std::vector<float>& rows = kept[oy];
        rows.resize(std::size_t(down[oy + 1] - down[oy]) * std::size_t(picture.width) * 4);
        return rows.data();
    }
};

LiveHistogramRows::LiveHistogramRows() = default;
LiveHistogramRows::~LiveHistogramRows() = default;

void LiveHistogramRows::begin(int width, int height) {
    const Extent picture{width, height}, out = liveReadBackSize(picture);
    if (!sums_ || sums_->picture != picture) {
        sums_ = std::make_unique<Sums>();
        sums_->picture = picture;
        sums_->out = out;
        if (out == picture || out.empty()) return;  // nothing averaged: counted at the end
        sums_->across = blockStarts(width, out.width);
        sums_->down = blockStarts(height, out.height);
        sums_->sums.resize(out.pixelCount() * 4);
        sums_->next = std::make_unique<std::atomic<int>[]>(std::size_t(out.height));
        sums_->late = std::make_unique<std::atomic<bool>[]>(std::size_t(out.height));
        sums_->keptRows = std::make_unique<std::atomic<int>[]>(std::size_t(out.height));
        sums_->kept.resize(std::size_t(out.height));
    }
    Sums& s = *sums_;
    if (s.down.empty()) return;
    // The sums are not cleared (a megabyte before any row comes): a block's first row begins them,
    // and a block that never has it is summed again at the end.
    for (int oy = 0; oy < s.out.height; ++oy) {
        s.next[std::size_t(oy)].store(s.down[std::size_t(oy)], std::memory_order_relaxed);
        s.late[std::size_t(oy)].store(false, std::memory_order_relaxed);
        s.keptRows[std::size_t(oy)].store(0, std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
}

void LiveHistogramRows::rows(int y0, int y1, const float* rgba) {
    if (!sums_ || sums_->down.empty() || y1 <= y0) return;
    Sums& s = *sums_;
    const int w = s.picture.width;
    // The result's rows these picture rows fall in: the last whose block starts at or before y0, on.
    auto oy = std::size_t(std::upper_bound(s.down.begin(), s.down.end() - 1, y0) - s.down.begin()) - 1;
    for (; oy < std::size_t(s.out.height) && s.down[oy] < y1; ++oy) {
        const int from = std::max(y0, s.down[oy]), to = std::min(y1, s.down[oy + 1]);
        if (from >= to) continue;
        const float* in = rgba + std::size_t(from - y0) * std::size_t(w) * 4;
        if (!s.late[oy].load(std::memory_order_relaxed)) {
            // Taken only straight after the block's rows above it, once their sums are in.
            if (s.next[oy].load(std::memory_order_acquire) == from) {
                addBlockRows(s.sums.data() + oy * std::size_t(s.out.width) * 4, in, from, to, w, s.across,
                             from == s.down[oy]);
                s.next[oy].store(to, std::memory_order_release);
                continue;
            }
            s.late[oy].store(true, std::memory_order_relaxed);
        }
        // Every row not summed is kept: those summed are the block's first, the rest are kept.
        float* keep = s.keptOf(oy) + std::size_t(from - s.down[oy]) * std::size_t(w) * 4;
        std::memcpy(keep, in, std::size_t(to - from) * std::size_t(w) * 4 * sizeof(float));
        s.keptRows[oy].fetch_add(to - from, std::memory_order_release);
    }
}

Histogram LiveHistogramRows::finished(const Image& picture) {
    if (!sums_ || sums_->picture != picture.extent() || sums_->down.empty()) return Measure::liveHistogram(picture);
    Sums& s = *sums_;
    // Each block summed, summed but for the rows kept, or (a row never came) to be read.
    const auto summed = [&s](std::size_t oy) { return s.next[oy].load(std::memory_order_acquire); };
    const auto unread = [&](std::size_t oy) {
        const int done = summed(oy), end = s.down[oy + 1];
        return done != end && done + s.keptRows[oy].load(std::memory_order_acquire) != end;
    };
    // The picture is read only for a block that needs it: its pixels may be made only when read.
    bool reads = false;
    for (std::size_t oy = 0; oy < std::size_t(s.out.height) && !reads; ++oy) reads = unread(oy);
    const Image flat = reads ? picture.flattened() : Image();
    const float* in = reads ? flat.data() : nullptr;
    const int w = s.picture.width;
    parallelFor(std::size_t(s.out.height), [&](std::size_t oy) {
        const int y0 = s.down[oy], y1 = s.down[oy + 1];
        float* o = s.sums.data() + oy * std::size_t(s.out.width) * 4;
        const int done = summed(oy);
        if (done != y1 && !unread(oy)) {
            // The sums go on, in order, from the rows kept.
            addBlockRows(o, s.kept[oy].data() + std::size_t(done - y0) * std::size_t(w) * 4, done, y1, w, s.across,
                         done == y0);
        } else if (done != y1) {
            std::fill(o, o + std::size_t(s.out.width) * 4, 0.0f);
            addBlockRows(o, in + std::size_t(y0) * std::size_t(w) * 4, y0, y1, w, s.across);
        }
        blockMeans(o, y1 - y0, s.across);
    });
    Histogram h = histogramOfMeans(Image::fromPixels(s.out, std::move(s.sums)));
    sums_.reset();  // its means are made (and handed over): a later showing begins again
    return h;
}

AutoLight Measure::autoLight(const Image& image, bool isRAW) {
    auto px = Offscreen::pixels(image, 300, PixelSpace::linear);
    if (!px) return {};
    return autoLightOfPixels(px->rgba.data(), std::size_t(px->width) * std::size_t(px->height), isRAW);
}

std::pair<double, double> Measure::autoWhiteBalance(const Image& image, double asShot) {
    auto px = Offscreen::pixels(image, 300, PixelSpace::linear);
    if (!px) return {0, 0};
    return autoWhiteBalanceOfPixels(px->rgba.data(), std::size_t(px->width) * std::size_t(px->height), asShot);
}

}  // namespace k58
