#pragma once
// Shared by the merges' sources only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/image.h"
#include "platform/pixel_maths.h"

namespace k58::merge_detail {

// The Catmull-Rom weights of the four taps around a fraction t (0…1) of the way from the
// second to the third.
[[gnu::always_inline]] inline void cubicWeights(float t, float* w) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2 * t2 - t);
    w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// Four floats as one value: each lane's product and sum rounded as a plain float's.
using Lanes = float __attribute__((vector_size(16)));
inline Lanes lanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Natural logarithms and exponentials of four floats at once, within about two units in the
// last place of the library's: a fixed sequence of float operations, the same in every lane
// and on every processor (no width of its own to choose), so every vector width gives the
// same pixels. logLanes takes positive finite values; expLanes values up to 88, giving
// 2^-126 or so for those below -87.
using IntLanes = std::int32_t __attribute__((vector_size(16)));
inline Lanes selectLanes(IntLanes mask, Lanes a, Lanes b) {
    IntLanes ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    const IntLanes picked = (ia & mask) | (ib & ~mask);
    Lanes out;
    std::memcpy(&out, &picked, sizeof out);
    return out;
}
inline Lanes logLanes(Lanes x) {
    IntLanes bits;
    std::memcpy(&bits, &x, sizeof x);
    // x = m · 2^e with m in [0.5, 1), then m in [√½, √2) less one.
    IntLanes e = ((bits >> 23) & 0xFF) - 126;
    const IntLanes mantissa = (bits & 0x007FFFFF) | 0x3F000000;
    Lanes m;
    std::memcpy(&m, &mantissa, sizeof m);
    const IntLanes low = m < 0.707106781186547524f;
    e += low;  // −1 where low
    m = selectLanes(low, m + m, m) - 1.0f;
    const Lanes z = m * m;
    Lanes y = 7.0376836292e-2f * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    const Lanes fe = __builtin_convertvector(e, Lanes);
    y += -2.12194440e-4f * fe;
    y += -0.5f * z;
    Lanes r = m + y;
    r += 0.693359375f * fe;
    return r;
}
inline Lanes expLanes(Lanes x) {
    const Lanes lowest = {-87.0f, -87.0f, -87.0f, -87.0f}, highest = {88.0f, 88.0f, 88.0f, 88.0f};
    x = selectLanes(x < lowest, lowest, x);
    x = selectLanes(x > highest, highest, x);
    // x = n · ln 2 + r, n whole, |r| ≤ ½ ln 2.
    const Lanes f = x * 1.44269504088896341f + 0.5f;
    Lanes n = __builtin_convertvector(__builtin_convertvector(f, IntLanes), Lanes);
    n = selectLanes(n > f, n - 1.0f, n);  // floor, for the negative ones truncation raised
    x = x - n * 0.693359375f;
    x = x - n * -2.12194440e-4f;
    const Lanes z = x * x;
    Lanes y = 1.9875691500e-4f * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    const IntLanes scale = (__builtin_convertvector(n, IntLanes) + 127) << 23;
    Lanes two;
    std::memcpy(&two, &scale, sizeof two);
    return y * two;
}

// The bicubic (Catmull-Rom) sample of flattened pixels at (x, y), pixel centres at halves:
// sharper than bilinear, so a frame moved by a fraction of a pixel keeps its fine detail.
// With `clampEdges` the nearest edge pixels extend outwards; without, outside is transparent.
// Alpha is kept within 0…1. `px` may hold only rows from `firstRow` on, as long as they
// reach every row the sample reads.
inline void sample(const float* px, int w, int h, double x, double y, bool clampEdges, float* out, int firstRow = 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (w <= 0 || h <= 0) return;
    double fx = x - 0.5, fy = y - 0.5;
    if (clampEdges) {
        fx = std::clamp(fx, 0.0, double(w - 1));
        fy = std::clamp(fy, 0.0, double(h - 1));
    }
    if (!(fx > -1.0 && fy > -1.0 && fx < double(w) && fy < double(h))) return;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float wx[4], wy[4];
    cubicWeights(float(fx - x0), wx);
    cubicWeights(float(fy - y0), wy);
    if (x0 >= 1 && x0 + 2 < w && y0 >= 1 && y0 + 2 < h) {
        // Every tap inside: the same products and sums in the same order, four channels at once.
        const std::size_t stride = std::size_t(w) * 4;
        const float* base = px + std::size_t(y0 - 1 - firstRow) * stride + std::size_t(x0 - 1) * 4;
        Lanes sum = {0, 0, 0, 0};
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const float* row = base + std::size_t(j) * stride;
            Lanes acc = {0, 0, 0, 0};
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) acc += wx[i] * lanes(row + i * 4);
            sum += wy[j] * acc;
        }
        for (int c = 0; c < 4; ++c) out[c] = sum[c];
        out[3] = std::clamp(out[3], 0.0f, 1.0f);
        return;
    }
    for (int j = 0; j < 4; ++j) {
        int sy = y0 - 1 + j;
        if (sy < 0 || sy >= h) {
            if (!clampEdges) continue;
            sy = std::clamp(sy, 0, h - 1);
        }
        const float* row = px + std::size_t(sy - firstRow) * std::size_t(w) * 4;
        float acc[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            int sx = x0 - 1 + i;
            if (sx < 0 || sx >= w) {
                if (!clampEdges) continue;
                sx = std::clamp(sx, 0, w - 1);
            }
            const float* p = row + std::size_t(sx) * 4;
            for (int c = 0; c < 4; ++c) acc[c] += wx[i] * p[c];
        }
        for (int c = 0; c < 4; ++c) out[c] += wy[j] * acc[c];
    }
    out[3] = std::clamp(out[3], 0.0f, 1.0f);
}

// sample() along rows of output for a fixed set of source columns: the samples at (xs[i], y)
// for every i, the same values as sample() gives each, with each source row's pass across
// made once for all the output rows that read it (a frame moved by a fixed shift reads
// every source row four times). For rows that come in increasing order.
class RowSampler {
public:
    RowSampler(const float* px, int w, int h, bool clampEdges, std::vector<double> xs, int firstRow = 0)
        : px_(px), w_(w), h_(h), first_(firstRow), clamp_(clampEdges), n_(xs.size()), x0_(n_), inside_(n_, 1),
          wx_(n_ * 4), across_(kSlots * std::max<std::size_t>(n_, 1) * 4), slotRow_(kSlots, -1) {
        for (std::size_t i = 0; i < n_; ++i) {
            double fx = xs[i] - 0.5;
            if (clamp_) fx = std::clamp(fx, 0.0, double(w - 1));
            inside_[i] = fx > -1.0 && fx < double(w);
            const int x0 = inside_[i] ? int(std::floor(fx)) : 0;
            x0_[i] = x0;
            cubicWeights(float(fx - x0), &wx_[i * 4]);
        }
    }
    std::size_t count() const { return n_; }

    // The samples at source row position y (pixel centres at halves): count() × 4 floats.
    void row(double y, float* out) {
        std::fill(out, out + n_ * 4, 0.0f);
        if (w_ <= 0 || h_ <= 0) return;
        double fy = y - 0.5;
        if (clamp_) fy = std::clamp(fy, 0.0, double(h_ - 1));
        if (!(fy > -1.0 && fy < double(h_))) return;
        const int y0 = int(std::floor(fy));
        float wy[4];
        cubicWeights(float(fy - y0), wy);
        for (int j = 0; j < 4; ++j) {
            int sy = y0 - 1 + j;
            if (sy < 0 || sy >= h_) {
                if (!clamp_) continue;
                sy = std::clamp(sy, 0, h_ - 1);
            }
            const float* acc = across(sy);
            for (std::size_t i = 0; i < n_; ++i)
                for (int c = 0; c < 4; ++c) out[i * 4 + c] += wy[j] * acc[i * 4 + c];
        }
        for (std::size_t i = 0; i < n_; ++i) {
            if (!inside_[i]) std::fill_n(out + i * 4, 4, 0.0f);
            out[i * 4 + 3] = std::clamp(out[i * 4 + 3], 0.0f, 1.0f);
        }
    }

private:
    static constexpr int kSlots = 8;  // more than the four rows one output row reads
    // Source row sy filtered across at every column, as sample() sums each row's taps.
    const float* across(int sy) {
        const int slot = sy % kSlots;
        float* dst = &across_[std::size_t(slot) * n_ * 4];
        if (slotRow_[std::size_t(slot)] == sy) return dst;
        slotRow_[std::size_t(slot)] = sy;
        const float* row = px_ + std::size_t(sy - first_) * std::size_t(w_) * 4;
        for (std::size_t i = 0; i < n_; ++i) {
            float acc[4] = {0, 0, 0, 0};
            for (int t = 0; t < 4; ++t) {
                int sx = x0_[i] - 1 + t;
                if (sx < 0 || sx >= w_) {
                    if (!clamp_) continue;
                    sx = std::clamp(sx, 0, w_ - 1);
                }
                const float* p = row + std::size_t(sx) * 4;
                const float wt = wx_[i * 4 + std::size_t(t)];
                for (int c = 0; c < 4; ++c) acc[c] += wt * p[c];
            }
            std::copy_n(acc, 4, dst + i * 4);
        }
        return dst;
    }

    const float* px_;
    int w_, h_, first_;
    bool clamp_;
    std::size_t n_;
    std::vector<int> x0_;
    std::vector<std::uint8_t> inside_;
    std::vector<float> wx_, across_;
    std::vector<int> slotRow_;
};

inline double luminance(const float* p) { return luma(double(p[0]), double(p[1]), double(p[2])); }

inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The image reduced so its long edge is at most `longEdge` (Lanczos); smaller ones as they are.
Image smallCopy(const Image& image, int longEdge);

#if defined(__FLT16_MAX__)
using HalfSample = _Float16;
#else
using HalfSample = float;  // compilers without a half type (the fuzz build's clang) keep floats
#endif

// A frame a merge keeps to its end with its samples in half floats: half an Image's memory.
// Finite values within ±65504 round to the nearest half; others are clamped, NaN is 0.
struct HalfPicture {
    int w = 0;
    int h = 0;
    std::unique_ptr<HalfSample[]> px;  // w × h × 4, rows from the top (never cleared first: every one is written)

    static HalfPicture of(const Image& image);
    // Rows [r0, r1) as floats (w × 4 a row) into `dst`, exactly the halves' values.
    void rows(int r0, int r1, float* dst) const;
};

}  // namespace k58::merge_detail
