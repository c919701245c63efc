#include "engine/grain_noise.h"
#include "engine/grain_noise_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/grain_noise_lanes.h"
#include "platform/cpu_dispatch.h"
#include "platform/row_sum_lanes.h"

namespace k58 {

using film::bilinearTaps;
using film::eachRow;
using film::mix;
using film::Tap;

int film::blurReach(double sigma) {
    if (!(sigma > 0)) return 0;
    return int(std::ceil(3 * sigma)) + 2 * int(std::ceil(sigma / 3)) + 2;
}

namespace {

using film::blurReach;
using namespace grain_noise_loops;

// The weights a blurred, bilinearly enlarged row of grid values puts on each grid value:
// position `p` reads grid values first … first + count − 1 of its span.
struct Spread {
    std::vector<int> first, count;
    std::vector<std::size_t> at;
    std::vector<float> weights;
    // The same weights tap by tap over all positions, each position's padded with zeros to
    // `taps`, and the grid value each reads counted from the first position's first
    // (clamped to the last where the weight is a padding 0).
    int taps = 0;
    std::vector<float> tapWeights;
    std::vector<int> tapValues;
    // Whether every sixteen positions from a multiple of 16 read only the sixteen grid values
    // from their first position's first (so a lane pick of those sixteen fetches them).
    bool windowed = false;
};

// Spread::taps and the planes after it, for n positions.
void padTaps(Spread& s, int n) {
    if (n <= 0) return;
    const int base = s.first.front(), last = s.first.back() + s.count.back() - 1 - base;
    s.taps = *std::max_element(s.count.begin(), s.count.end());
    s.tapWeights.assign(std::size_t(s.taps) * std::size_t(n), 0.0f);
    s.tapValues.assign(s.tapWeights.size(), 0);
    for (int x = 0; x < n; ++x)
        for (int q = 0; q < s.taps; ++q) {
            const std::size_t at = std::size_t(q) * std::size_t(n) + std::size_t(x);
            if (q < s.count[std::size_t(x)]) s.tapWeights[at] = s.weights[s.at[std::size_t(x)] + std::size_t(q)];
            s.tapValues[at] = std::min(s.first[std::size_t(x)] - base + q, last);
        }
    s.windowed = true;
    for (int x = 0; x < n / 16 * 16; ++x) {
        const int from = s.first[std::size_t(x / 16 * 16)];
        s.windowed = s.windowed && s.first[std::size_t(x)] + s.count[std::size_t(x)] - 1 - from < 16;
    }
}

// For positions p0 … p0 + n − 1: the Gaussian (normalised over ±3 sigma, as the blur takes
// it) of the bilinear taps at positions p − r … p + r, where `taps[i]` is the tap of position
// i + tapStart. The blur and the enlargement are both linear, so blurring the enlarged
// field is weighting the grid values by these.
Spread spreadOf(const std::vector<Tap>& taps, int tapStart, int p0, int n, double sigma) {
    const int r = sigma > 0 ? std::max(1, int(std::ceil(sigma * 3.0))) : 0;
    std::vector<double> gauss(std::size_t(2 * r + 1), 1.0);
    if (r > 0) {
        double sum = 0;
        for (int t = -r; t <= r; ++t) sum += gauss[std::size_t(t + r)] = std::exp(-0.5 * t * t / (sigma * sigma));
        for (double& g : gauss) g /= sum;
    }
    Spread out;
    out.first.resize(std::size_t(n));
    out.count.resize(std::size_t(n));
    out.at.resize(std::size_t(n));
    std::vector<double> w;
    for (int i = 0; i < n; ++i) {
        const auto tapAt = [&](int t) { return taps[std::size_t(p0 + i + t - tapStart)]; };
        int lo = tapAt(-r).lo, hi = tapAt(-r).hi;
        for (int t = -r; t <= r; ++t) lo = std::min(lo, tapAt(t).lo), hi = std::max(hi, tapAt(t).hi);
        w.assign(std::size_t(hi - lo + 1), 0.0);
        for (int t = -r; t <= r; ++t) {
            const Tap tap = tapAt(t);
            w[std::size_t(tap.lo - lo)] += gauss[std::size_t(t + r)] * (1.0 - tap.f);
            w[std::size_t(tap.hi - lo)] += gauss[std::size_t(t + r)] * tap.f;
        }
        out.first[std::size_t(i)] = lo;
        out.count[std::size_t(i)] = hi - lo + 1;
        out.at[std::size_t(i)] = out.weights.size();
        for (double v : w) out.weights.push_back(float(v));
    }
    return out;
}

// The across weights of the last few picture widths, blurs and cell sizes asked for: every
// band of a picture weighs its rows the same way, and working them out took a band about as
// long as weighting its rows.
std::shared_ptr<const Spread> acrossOf(int W, double k, double sigma, int cw, int m) {
    struct Key {
        int W;
        double k, sigma;
        int cw, m;
        bool operator==(const Key&) const = default;
    };
    constexpr std::size_t kKept = 8;  // the noise model's octaves of a picture and then some
    static std::mutex lock;
    static std::vector<std::pair<Key, std::shared_ptr<const Spread>>> kept;
    static std::size_t next = 0;
    const Key key{W, k, sigma, cw, m};
    {
        const std::lock_guard hold(lock);
        for (const auto& [k0, spread] : kept)
            if (k0 == key) return spread;
    }
    Spread spread = spreadOf(bilinearTaps(-m, W + 2 * m, 1 / k, cw), -m, 0, W, sigma);
    padTaps(spread, W);
    auto made = std::make_shared<const Spread>(std::move(spread));
    const std::lock_guard hold(lock);
    if (kept.size() < kKept) {
        kept.emplace_back(key, made);
    } else {
        kept[next] = {key, made};
        next = (next + 1) % kKept;
    }
    return made;
}

// weightedRows with the vector kernel's sums kept in registers over all the taps first.
void weightedRowsAll(const float* rows, std::size_t pitch, const float* w, int taps, float* out, std::size_t n) {
    std::size_t done = 0;
    if (const detail::SumRows lanes = detail::sumRowsLanes()) {
        constexpr int kHeld = 64;
        const float* held[kHeld];
        std::vector<const float*> many(taps > kHeld ? std::size_t(taps) : 0);
        const float** at = taps > kHeld ? many.data() : held;
        for (int q = 0; q < taps; ++q) at[q] = rows + std::size_t(q) * pitch;
        done = lanes(at, w, taps, n, out);
    }
    weightedRows(rows, pitch, w, taps, out, done, n);
}

}  // namespace

void grainNoiseInto(Extent area, double scale, double offset, double soft, int y0, int y1, int channels, int stride,
                    float* out) {
    const int W = area.width, H = area.height;
    y0 = std::clamp(y0, 0, std::max(H, 0));
    y1 = std::clamp(y1, y0, std::max(H, 0));
    if (area.empty() || y1 <= y0) return;
    const double k = std::max(scale, 1e-3);
    const int cw = int(std::ceil(W / k)) + 4, ch = int(std::ceil(H / k)) + 4;
    const std::int64_t ox = std::llround(offset), oy = std::llround(offset * 0.73);
    const double sigma = k * soft;
    // The enlargement reaches past the picture's edges by more than the blur reads, so the
    // blur never meets the end of it.
    const int m = blurReach(sigma);
    const std::vector<Tap> rowTaps = bilinearTaps(y0 - m, (y1 - y0) + 2 * m, 1 / k, ch);
    // Weighting the grid instead of blurring the enlargement: a few grid values a pixel,
    // however wide the blur, rather than a blur of every pixel of the enlarged field.
    const std::shared_ptr<const Spread> acrossKept = acrossOf(W, k, sigma, cw, m);
    const Spread& across = *acrossKept;
    const Spread down = spreadOf(rowTaps, y0 - m, y0, y1 - y0, sigma);
    const int jlo = down.first.front(), jhi = down.first.back() + down.count.back() - 1;
    const int ilo = across.first.front(), ihi = across.first.back() + across.count.back() - 1;
    const std::size_t gw = std::size_t(ihi - ilo + 1);
    const std::size_t C = std::size_t(channels);
    // Each grid row the band reads, weighted across into a row of the picture's width (every
    // value written before it is read, so not cleared first).
    const std::size_t rowFloats = std::size_t(W) * C;
    const detail::GrainNoiseLanes* lanes = detail::grainNoiseLanes();
    const std::unique_ptr<float[]> rows(new float[std::size_t(jhi - jlo + 1) * rowFloats]);
    eachRow(jhi - jlo + 1, [&](int j) {
        float g[3 * 64];
        std::vector<float> big;
        // 16 more values than the grid holds, for the windows of its last positions.
        float* grid = gw * C + 16 <= 3 * 64 ? g : (big.resize(gw * C + 16), big.data());
        for (std::size_t c = 0; c < C; ++c) randomRow(ox + ilo, oy + jlo + j, int(c), gw, C, grid + c);
        std::fill(grid + gw * C, grid + gw * C + 16, 0.0f);
        float* o = rows.get() + std::size_t(j) * rowFloats;
        // One channel: the positions in vector lanes, tap by tap.
        if (C == 1) {
            const float* tw = across.tapWeights.data();
            const int* tv = across.tapValues.data();
            const int done = lanes && across.windowed ? lanes->windowedTaps(grid, tw, tv, across.taps, o, W) : 0;
            return weightedTaps(grid, tw, tv, across.taps, o, done, W);
        }
        for (int x = 0; x < W; ++x, o += C) {
            const float* w = across.weights.data() + across.at[std::size_t(x)];
            const float* v = grid + std::size_t(across.first[std::size_t(x)] - ilo) * C;
            float acc[3] = {0, 0, 0};
            for (int q = 0; q < across.count[std::size_t(x)]; ++q, v += C)
                for (std::size_t c = 0; c < C; ++c) acc[c] += w[q] * v[c];
            for (std::size_t c = 0; c < C; ++c) o[c] = acc[c];
        }
    });
    const auto rowAt = [&](int y) {
        return rows.get() + std::size_t(down.first[std::size_t(y)] - jlo) * rowFloats;
    };
    const auto weightsAt = [&](int y) { return down.weights.data() + down.at[std::size_t(y)]; };
    // The sums straight into the output where its pixels hold nothing else, two rows at a time
    // where the vector kernels run.
    if (std::size_t(stride) == C && lanes) {
        const int rowsOut = y1 - y0;
        return eachRow((rowsOut + 1) / 2, [&](int p) {
            const int ya = 2 * p, yb = ya + 1;
            float* oa = out + std::size_t(ya) * rowFloats;
            const int na = down.count[std::size_t(ya)];
            const int d = yb == rowsOut ? -1 : down.first[std::size_t(yb)] - down.first[std::size_t(ya)];
            if (d < 0) {  // a last row alone (a row never starts on an earlier grid row than the one above)
                weightedRowsAll(rowAt(ya), rowFloats, weightsAt(ya), na, oa, rowFloats);
                if (yb < rowsOut) weightedRowsAll(rowAt(yb), rowFloats, weightsAt(yb), down.count[std::size_t(yb)], oa + rowFloats, rowFloats);
                return;
            }
            float* ob = oa + rowFloats;
            const int nb = down.count[std::size_t(yb)];
            const std::size_t done = lanes->weightedRowPair(rowAt(ya), rowFloats, weightsAt(ya), na, weightsAt(yb), d,
                                                            nb, oa, ob, rowFloats);
            weightedRows(rowAt(ya), rowFloats, weightsAt(ya), na, oa, done, rowFloats);
            weightedRows(rowAt(yb), rowFloats, weightsAt(yb), nb, ob, done, rowFloats);
        });
    }
    eachRow(y1 - y0, [&](int y) {
        const float* w = weightsAt(y);
        const float* first = rowAt(y);
        const int n = down.count[std::size_t(y)];
        float* o = out + std::size_t(y) * std::size_t(W) * std::size_t(stride);
        if (std::size_t(stride) == C) return weightedRowsAll(first, rowFloats, w, n, o, rowFloats);
        thread_local std::vector<float> acc;
        acc.resize(rowFloats);
        weightedRowsAll(first, rowFloats, w, n, acc.data(), rowFloats);
        const float* a = acc.data();
        if (stride == 4 && C == 3) {
            for (int x = 0; x < W; ++x, o += 4, a += 3) o[0] = a[0], o[1] = a[1], o[2] = a[2], o[3] = 1;
        } else {
            for (int x = 0; x < W; ++x, o += stride, a += C)
                for (std::size_t c = 0; c < C; ++c) o[c] = a[c];
        }
    });
}

Image grainNoise(Extent area, double scale, double offset, double soft, int y0, int y1) {
    const int H = area.height;
    y0 = std::clamp(y0, 0, std::max(H, 0));
    y1 = std::clamp(y1, y0, std::max(H, 0));
    if (area.empty() || y1 <= y0) return {};
    Image out = Image::uninitialised({area.width, y1 - y0});
    grainNoiseInto(area, scale, offset, soft, y0, y1, 3, 4, out.mutableData());
    return out;
}

Image stretchedRows(const Image& source, Extent target, int y0, int y1) {
    y0 = std::clamp(y0, 0, std::max(target.height, 0));
    y1 = std::clamp(y1, y0, std::max(target.height, 0));
    if (source.empty() || target.empty() || y1 <= y0) return {};
    const Image src = source.flattened();
    const int sw = src.width(), sh = src.height(), tw = target.width;
    const std::vector<Tap> cols = bilinearTaps(0, tw, double(sw) / tw, sw);
    const std::vector<Tap> rowTaps = bilinearTaps(y0, y1 - y0, double(sh) / target.height, sh);
    Image out = Image::uninitialised({tw, y1 - y0});
    float* px = out.mutableData();
    const float* sp = src.data();
    eachRow(y1 - y0, [&](int y) {
        const Tap t = rowTaps[std::size_t(y)];
        const float* top = sp + std::size_t(t.lo) * std::size_t(sw) * 4;
        const float* bottom = sp + std::size_t(t.hi) * std::size_t(sw) * 4;
        float* o = px + std::size_t(y) * std::size_t(tw) * 4;
        for (int x = 0; x < tw; ++x, o += 4) {
            const Tap c = cols[std::size_t(x)];
            for (int k = 0; k < 4; ++k)
                o[k] = mix(mix(top[c.lo * 4 + k], top[c.hi * 4 + k], c.f), mix(bottom[c.lo * 4 + k], bottom[c.hi * 4 + k], c.f),
                           t.f);
        }
    });
    return out;
}

}  // namespace k58
