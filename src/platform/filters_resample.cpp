#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <immintrin.h>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/area_mean_lanes.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters_internal.h"
#include "platform/kept_by_key.h"
#include "platform/lanczos_bands.h"
#include "platform/plane.h"
#include "platform/row_sum_lanes.h"

namespace k58 {
namespace {

constexpr double kLobes = 3.0;

double lanczos(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1.0;
    if (x >= kLobes) return 0.0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The source taps and weights of every output position along one axis.
struct Taps {
    int perOutput = 0;
    std::vector<int> index;     // perOutput entries per output, clamped to the source
    std::vector<float> weight;  // normalised to sum 1
};

Taps makeTaps(int sourceLength, int outputLength) {
    Taps taps;
    const double scale = double(outputLength) / double(sourceLength);
    // Shrinking widens the filter so every source pixel contributes.
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = kLobes * stretch;
    taps.perOutput = int(std::ceil(support)) * 2 + 1;
    taps.index.resize(std::size_t(outputLength) * taps.perOutput);
    taps.weight.resize(taps.index.size());
    for (int o = 0; o < outputLength; ++o) {
        const double centre = (o + 0.5) / scale - 0.5;  // in source pixel centres
        const int first = int(std::floor(centre - support)) + 1;
        double sum = 0;
        for (int k = 0; k < taps.perOutput; ++k) {
            const int i = first + k;
            const double w = lanczos((i - centre) / stretch);
            taps.index[std::size_t(o) * taps.perOutput + k] = std::clamp(i, 0, sourceLength - 1);
            taps.weight[std::size_t(o) * taps.perOutput + k] = float(w);
            sum += w;
        }
        float* const w = &taps.weight[std::size_t(o) * taps.perOutput];
        for (int k = 0; k < taps.perOutput; ++k) w[k] /= float(sum);
        // The last tap lies past the window (its weight is 0) and takes the rounding left by the
        // others, so the weights summed as the filters sum them, in order from 0, make exactly 1:
        // an opaque picture scaled stays opaque, not a few millionths off 1. The partial sum is
        // near 1, so 1 minus it is exact and so is their sum.
        float before = 0;
        for (int k = 0; k + 1 < taps.perOutput; ++k) before += w[k];
        w[taps.perOutput - 1] = 1.0f - before;
    }
    return taps;
}

// The taps of the latest few length pairs, kept: a live preview resamples the same sizes
// every frame, and the taps are thousands of sines worked out on one core while the pool
// waits for the filter to start.
std::shared_ptr<const Taps> tapsFor(int sourceLength, int outputLength) {
    // Never destroyed: a worker may still resample while the process exits.
    static auto* const kept = new KeptByKey<std::pair<int, int>, Taps>(8);
    return kept->findOrMake({sourceLength, outputLength}, [&] { return makeTaps(sourceLength, outputLength); });
}

// One row filtered across: `n` outputs of four channels, each the sum of its taps in order.
void acrossRow(const float* row, const Taps& across, int x0, int n, float* dst) {
    const int taps = across.perOutput;
    for (int x = x0; x < n; ++x) {
        float acc[4] = {0, 0, 0, 0};
        const int* idx = &across.index[std::size_t(x) * taps];
        const float* wt = &across.weight[std::size_t(x) * taps];
        for (int k = 0; k < taps; ++k) {
            const float* p = row + std::size_t(idx[k]) * 4;
            for (int c = 0; c < 4; ++c) acc[c] += wt[k] * p[c];
        }
        for (int c = 0; c < 4; ++c) dst[x * 4 + c] = acc[c];
    }
}

// The same two outputs at a time, one in each half of a 256-bit vector: the same products and
// sums in the same order (no fused multiply-add), so the same values. `pairs` holds each
// pair's weights tap by tap, each spread over the four channels of its output.
[[gnu::target("avx2")]] void acrossRowAvx2(const float* row, const Taps& across, const std::vector<float>& pairs,
                                           int n, float* dst) {
    const int taps = across.perOutput;
    int x = 0;
    for (; x + 2 <= n; x += 2) {
        const int* ia = &across.index[std::size_t(x) * taps];
        const int* ib = ia + taps;
        const float* w = &pairs[std::size_t(x / 2) * taps * 8];
        __m256 acc = _mm256_setzero_ps();
        if (ia[taps - 1] - ia[0] == taps - 1 && ib[taps - 1] - ib[0] == taps - 1) {
            // Away from the edges the taps are neighbouring pixels: no index to look up.
            const float* pa = row + std::size_t(ia[0]) * 4;
            const float* pb = row + std::size_t(ib[0]) * 4;
            for (int k = 0; k < taps; ++k) {
                const __m256 p = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(pa + k * 4)),
                                                      _mm_loadu_ps(pb + k * 4), 1);
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(w + k * 8), p));
            }
        } else {
            for (int k = 0; k < taps; ++k) {
                const __m128 a = _mm_loadu_ps(row + std::size_t(ia[k]) * 4);
                const __m128 b = _mm_loadu_ps(row + std::size_t(ib[k]) * 4);
                const __m256 p = _mm256_insertf128_ps(_mm256_castps128_ps256(a), b, 1);
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(w + k * 8), p));
            }
        }
        _mm256_storeu_ps(dst + x * 4, acc);
    }
    acrossRow(row, across, x, n, dst);
}

// Four rows' pixels interleaved, pixel by pixel: lanes[x] holds pixel x of each row, one row
// a quarter of sixteen floats, so a tap of four rows is one 512-bit load. Four pixels of each
// row are loaded at once and their quarters transposed.
[[gnu::target("avx512f")]] void interleave4Avx512(const float* const row[4], int sw, float* lanes) {
    int x = 0;
    for (; x + 4 <= sw; x += 4) {
        const __m512 a = _mm512_loadu_ps(row[0] + std::size_t(x) * 4), b = _mm512_loadu_ps(row[1] + std::size_t(x) * 4);
        const __m512 c = _mm512_loadu_ps(row[2] + std::size_t(x) * 4), d = _mm512_loadu_ps(row[3] + std::size_t(x) * 4);
        // The all-lanes masked shuffle: the plain one's header trips GCC 12's 'may be used uninitialized'.
        const __m512 ab01 = _mm512_maskz_shuffle_f32x4(0xFFFF, a, b, 0x44), ab23 = _mm512_maskz_shuffle_f32x4(0xFFFF, a, b, 0xEE);
        const __m512 cd01 = _mm512_maskz_shuffle_f32x4(0xFFFF, c, d, 0x44), cd23 = _mm512_maskz_shuffle_f32x4(0xFFFF, c, d, 0xEE);
        float* o = lanes + std::size_t(x) * 16;
        _mm512_storeu_ps(o, _mm512_maskz_shuffle_f32x4(0xFFFF, ab01, cd01, 0x88));
        _mm512_storeu_ps(o + 16, _mm512_maskz_shuffle_f32x4(0xFFFF, ab01, cd01, 0xDD));
        _mm512_storeu_ps(o + 32, _mm512_maskz_shuffle_f32x4(0xFFFF, ab23, cd23, 0x88));
        _mm512_storeu_ps(o + 48, _mm512_maskz_shuffle_f32x4(0xFFFF, ab23, cd23, 0xDD));
    }
    for (; x < sw; ++x)
        for (int r = 0; r < 4; ++r) std::memcpy(lanes + std::size_t(x) * 16 + std::size_t(r) * 4, row[r] + std::size_t(x) * 4, 16);
}

// Each group of kAcrossOutputs outputs' weights, tap by tap, output by output: the kernel
// reads one group's weights at fixed steps from one pointer.
constexpr int kAcrossOutputs = 8;

std::vector<float> groupWeights(const Taps& across, int n) {
    const int taps = across.perOutput, groups = n / kAcrossOutputs;
    std::vector<float> w(std::size_t(groups) * taps * kAcrossOutputs);
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < taps; ++k)
            for (int j = 0; j < kAcrossOutputs; ++j)
                w[(std::size_t(g) * taps + k) * kAcrossOutputs + j] =
                    across.weight[std::size_t(g * kAcrossOutputs + j) * taps + k];
    return w;
}

// `G` outputs of four interleaved rows, from x: each output's sum one chain in tap order (no
// fused multiply-add), the same values as acrossRow; the G chains are independent, so they
// overlap in the adder. `w` is the group's weights as groupWeights lays them out (stride G),
// or for a lone output its own (stride 1).
template <int G>
[[gnu::target("avx512f")]] inline void acrossGroupAvx512(const float* in, const Taps& across, const float* w, int x,
                                                         __m512 (&acc)[G]) {
    const int taps = across.perOutput;
    const int* idx = &across.index[std::size_t(x) * taps];
    _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j) acc[j] = _mm512_setzero_ps();
    bool inside = true;
    _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j) inside = inside && idx[j * taps + taps - 1] - idx[j * taps] == taps - 1;
    if (inside) {
        // Away from the edges the taps are neighbouring pixels: no index to look up.
        const float* p[G];
        _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j) p[j] = in + std::size_t(idx[j * taps]) * 16;
        for (int k = 0; k < taps; ++k, w += G)
            _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j)
                acc[j] = _mm512_add_ps(acc[j], _mm512_mul_ps(_mm512_set1_ps(w[j]), _mm512_loadu_ps(p[j] + std::size_t(k) * 16)));
    } else {
        for (int k = 0; k < taps; ++k, w += G)
            _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j)
                acc[j] = _mm512_add_ps(acc[j], _mm512_mul_ps(_mm512_set1_ps(w[j]),
                                                             _mm512_loadu_ps(in + std::size_t(idx[j * taps + k]) * 16)));
    }
}

// Four rows filtered across at once, the four channels of one row in each quarter of a
// 512-bit vector, from rows interleaved by interleave4Avx512. `rows` (1 to 4) rows from y0
// are written to `mid` (n pixels wide).
[[gnu::target("avx512f")]] void acrossRows4Avx512(const float* in, int y0, int rows, const Taps& across,
                                                  const std::vector<float>& grouped, int n, float* mid) {
    const int taps = across.perOutput;
    alignas(64) float out[16];
    auto put = [&](int x, const float* v) {
        for (int r = 0; r < rows; ++r) std::memcpy(mid + (std::size_t(y0 + r) * std::size_t(n) + std::size_t(x)) * 4, v + 4 * r, 16);
    };
    int x = 0;
    for (; x + kAcrossOutputs <= n; x += kAcrossOutputs) {
        __m512 acc[kAcrossOutputs];
        acrossGroupAvx512<kAcrossOutputs>(in, across, &grouped[std::size_t(x / kAcrossOutputs) * taps * kAcrossOutputs], x, acc);
        for (int j = 0; j < kAcrossOutputs; ++j) {
            _mm512_store_ps(out, acc[j]);
            put(x + j, out);
        }
    }
    for (; x < n; ++x) {
        __m512 acc[1];
        acrossGroupAvx512<1>(in, across, &across.weight[std::size_t(x) * taps], x, acc);
        _mm512_store_ps(out, acc[0]);
        put(x, out);
    }
}

// Each pair of outputs' weights, tap by tap, each spread over four channels.
std::vector<float> pairWeights(const Taps& across, int n) {
    const int taps = across.perOutput;
    std::vector<float> pairs(std::size_t(n / 2) * taps * 8);
    for (int q = 0; q < n / 2; ++q)
        for (int k = 0; k < taps; ++k)
            for (int j = 0; j < 2; ++j)
                for (int c = 0; c < 4; ++c)
                    pairs[(std::size_t(q) * taps + k) * 8 + j * 4 + c] = across.weight[std::size_t(2 * q + j) * taps + k];
    return pairs;
}

// row += w · src, as a plain loop would make it (a product, then a sum: no fused
// multiply-add), eight or four floats at a time.
[[gnu::target("avx2")]] void addScaledAvx2(float* row, const float* src, float w, std::size_t n) {
    const __m256 wv = _mm256_set1_ps(w);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(row + i, _mm256_add_ps(_mm256_loadu_ps(row + i), _mm256_mul_ps(wv, _mm256_loadu_ps(src + i))));
    for (; i < n; ++i) row[i] += w * src[i];
}

void addScaled(float* row, const float* src, float w, std::size_t n, bool avx2) {
    if (avx2) return addScaledAvx2(row, src, w, n);
    const __m128 wv = _mm_set1_ps(w);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(row + i, _mm_add_ps(_mm_loadu_ps(row + i), _mm_mul_ps(wv, _mm_loadu_ps(src + i))));
    for (; i < n; ++i) row[i] += w * src[i];
}

// One row of a plane filtered across, each output the sum of its taps in order, as
// acrossRow works each channel.
void acrossPlaneRow(const float* row, const Taps& across, int n, float* dst) {
    const int taps = across.perOutput;
    for (int x = 0; x < n; ++x) {
        float acc = 0;
        const int* idx = &across.index[std::size_t(x) * taps];
        const float* wt = &across.weight[std::size_t(x) * taps];
        for (int k = 0; k < taps; ++k) acc += wt[k] * row[idx[k]];
        dst[x] = acc;
    }
}

// Eight rows of a plane filtered across at once, one row a lane: the rows are interleaved
// first, so each tap is one load of eight values; the same products and sums in the same
// order as acrossPlaneRow (no fused multiply-add). Two outputs are worked side by side,
// their sums being independent. `rows` (1 to 8) rows from y0 are written.
[[gnu::target("avx2")]] void acrossPlaneRows8(const Plane& plane, int y0, int rows, const Taps& across, int n,
                                              Plane& mid, std::vector<float>& lanes) {
    const int w = plane.width(), taps = across.perOutput;
    lanes.resize(std::size_t(w) * 8);
    for (int r = 0; r < 8; ++r) {
        const float* src = plane.row(y0 + std::min(r, rows - 1));
        for (int x = 0; x < w; ++x) lanes[std::size_t(x) * 8 + std::size_t(r)] = src[x];
    }
    const float* in = lanes.data();
    alignas(32) float out[2][8];
    auto put = [&](int x, const float* v) {
        for (int r = 0; r < rows; ++r) mid.row(y0 + r)[x] = v[r];
    };
    int x = 0;
    for (; x + 2 <= n; x += 2) {
        const int* ia = &across.index[std::size_t(x) * taps];
        const int* ib = ia + taps;
        const float* wa = &across.weight[std::size_t(x) * taps];
        const float* wb = wa + taps;
        __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k) {
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(wa[k]), _mm256_loadu_ps(in + std::size_t(ia[k]) * 8)));
            b = _mm256_add_ps(b, _mm256_mul_ps(_mm256_set1_ps(wb[k]), _mm256_loadu_ps(in + std::size_t(ib[k]) * 8)));
        }
        _mm256_store_ps(out[0], a);
        _mm256_store_ps(out[1], b);
        put(x, out[0]);
        put(x + 1, out[1]);
    }
    for (; x < n; ++x) {
        const int* ia = &across.index[std::size_t(x) * taps];
        const float* wa = &across.weight[std::size_t(x) * taps];
        __m256 a = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(wa[k]), _mm256_loadu_ps(in + std::size_t(ia[k]) * 8)));
        _mm256_store_ps(out[0], a);
        put(x, out[0]);
    }
}

}  // namespace

double lanczos3(double x) { return lanczos(x); }

void addScaledRow(float* row, const float* src, float w, std::size_t n, bool avx2) { addScaled(row, src, w, n, avx2); }

namespace {

// The weighted sum of the rows `rowOf(k)`, k < taps, into `row`: from zero in tap order, as
// addScaled over a zeroed row makes it; vectors of floats kept in registers through all the
// taps instead of the row read and written back at each.
template <class RowOf>
void sumRows(RowOf rowOf, const float* wt, int taps, std::size_t n, float* row, bool avx2) {
    if (const detail::SumRows lanes = avx2 ? detail::sumRowsLanes() : nullptr) {
        constexpr int kHeld = 64;
        const float* held[kHeld];
        std::vector<float const*> many(taps > kHeld ? std::size_t(taps) : 0);
        const float** rows = taps > kHeld ? many.data() : held;
        for (int k = 0; k < taps; ++k) rows[k] = rowOf(k);
        for (std::size_t i = lanes(rows, wt, taps, n, row); i < n; ++i) {
            float a = 0;
            for (int k = 0; k < taps; ++k) a += wt[k] * rows[k][i];
            row[i] = a;
        }
        return;
    }
    std::fill(row, row + n, 0.0f);
    for (int k = 0; k < taps; ++k) addScaled(row, rowOf(k), wt[k], n, false);
}

// The down pass's sum for one output row: rows `idx` of `mid` (`stride` floats apart).
void downSum(const float* mid, std::size_t stride, const int* idx, const float* wt, int taps, std::size_t n, float* row,
             bool avx2) {
    sumRows([&](int k) { return mid + std::size_t(idx[k]) * stride; }, wt, taps, n, row, avx2);
}

}  // namespace

void sumOfRows(float* row, const float* first, std::size_t stride, const float* wt, int taps, std::size_t n, bool avx2) {
    sumRows([&](int k) { return first + std::size_t(k) * stride; }, wt, taps, n, row, avx2);
}

Plane resampleLanczos(const Plane& plane, Extent out) {
    if (out.empty() || plane.empty()) return Plane();
    if (out == plane.extent()) return plane;
    const int sh = plane.height();
    const std::shared_ptr<const Taps> acrossTaps = tapsFor(plane.width(), out.width), downTaps = tapsFor(sh, out.height);
    const Taps& across = *acrossTaps;
    const Taps& down = *downTaps;
    Plane mid = Plane::uninitialised({out.width, sh});
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    tbb::parallel_for(0, (sh + 7) / 8, [&](int group) {
        const int y0 = group * 8, rows = std::min(8, sh - y0);
        if (avx2) {
            thread_local std::vector<float> lanes;
            acrossPlaneRows8(plane, y0, rows, across, out.width, mid, lanes);
            return;
        }
        for (int y = y0; y < y0 + rows; ++y) acrossPlaneRow(plane.row(y), across, out.width, mid.row(y));
    });
    Plane result = Plane::uninitialised(out);
    tbb::parallel_for(0, out.height, [&](int y) {
        const int* idx = &down.index[std::size_t(y) * down.perOutput];
        const float* wt = &down.weight[std::size_t(y) * down.perOutput];
        downSum(mid.data(), std::size_t(mid.width()), idx, wt, down.perOutput, std::size_t(out.width), result.row(y), avx2);
    });
    return result;
}

namespace {

// Rows of `image` filtered across into `midData` (the output's width, row for row): each row
// on its own, so a band of a picture's rows comes out as the same rows of the whole.
void acrossInto(const Image& image, const Taps& across, int outWidth, float* midData) {
    const int sw = image.width(), sh = image.height();
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    const bool avx512 = cpu::runs(cpu::Isa::avx512f);
    if (avx512) {
        // A picture with colour work pending is run four rows at a time into the core's cache
        // instead of flattened whole first: one full-size write and read fewer.
        const bool pending = image.hasPendingKernels();
        const float* src = pending ? nullptr : image.data();
        const std::vector<float> grouped = groupWeights(across, outWidth);
        const int groups = (sh + 3) / 4;
        tbb::parallel_for(tbb::blocked_range<int>(0, groups), [&](const tbb::blocked_range<int>& r) {
            thread_local std::vector<float> lanes, band;
            lanes.resize(std::size_t(sw) * 16);
            if (pending) band.resize(std::size_t(sw) * 16);
            for (int group = r.begin(); group != r.end(); ++group) {
                const int y0 = group * 4, rows = std::min(4, sh - y0);
                const float* row[4];
                if (pending) {
                    image.flattenRows(y0, y0 + rows, band.data());
                    for (int k = 0; k < 4; ++k) row[k] = band.data() + std::size_t(std::min(k, rows - 1)) * sw * 4;
                } else {
                    for (int k = 0; k < 4; ++k) row[k] = src + std::size_t(y0 + std::min(k, rows - 1)) * sw * 4;
                }
                interleave4Avx512(row, sw, lanes.data());
                acrossRows4Avx512(lanes.data(), y0, rows, across, grouped, outWidth, midData);
            }
        });
        return;
    }
    const Image flat = image.flattened();
    const float* src = flat.data();
    const std::vector<float> pairs = avx2 ? pairWeights(across, outWidth) : std::vector<float>();
    tbb::parallel_for(0, sh, [&](int y) {
        const float* row = src + std::size_t(y) * sw * 4;
        float* dst = midData + std::size_t(y) * outWidth * 4;
        if (avx2)
            acrossRowAvx2(row, across, pairs, outWidth, dst);
        else
            acrossRow(row, across, 0, outWidth, dst);
    });
}

// The down pass over rows filtered across (the source's height, the output's width).
Image downFrom(const float* midData, const Taps& down, Extent out) {
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    Image result = Image::uninitialised(out);
    float* dst = result.mutableData();
    const std::size_t rowFloats = std::size_t(out.width) * 4;
    tbb::parallel_for(0, out.height, [&](int y) {
        float* row = dst + std::size_t(y) * rowFloats;
        const int* idx = &down.index[std::size_t(y) * down.perOutput];
        const float* wt = &down.weight[std::size_t(y) * down.perOutput];
        downSum(midData, rowFloats, idx, wt, down.perOutput, rowFloats, row, avx2);
    });
    return result;
}

}  // namespace

Image resampleLanczos(const Image& image, Extent out) {
    if (out.empty() || image.empty()) return Image();
    if (out == image.extent()) return image;
    const int sw = image.width(), sh = image.height();
    const std::shared_ptr<const Taps> acrossTaps = tapsFor(sw, out.width), downTaps = tapsFor(sh, out.height);
    // Across first, into a buffer of the source's height and the output's width: a pooled
    // image's, every value written before it is read (a new zeroed vector cost more than the
    // filter, in page faults and clearing).
    Image acrossed = Image::uninitialised({out.width, sh});
    acrossInto(image, *acrossTaps, out.width, acrossed.mutableData());
    return downFrom(acrossed.data(), *downTaps, out);
}

struct LanczosBands::State {
    Extent source, out;
    std::shared_ptr<const Taps> across, down;
    Image mid;  // the rows filtered across, or the source's own rows where nothing is resampled
};

LanczosBands::LanczosBands(Extent source, Extent out) : state_(std::make_unique<State>()) {
    state_->source = source, state_->out = out;
    if (source.empty() || out.empty()) return;
    if (out != source) {
        state_->across = tapsFor(source.width, out.width);
        state_->down = tapsFor(source.height, out.height);
    }
}

LanczosBands::~LanczosBands() = default;

void LanczosBands::add(const Image& rows, int y0) {
    State& s = *state_;
    if (s.out.empty() || rows.empty() || rows.width() != s.source.width || y0 < 0 || y0 + rows.height() > s.source.height)
        return;
    if (s.mid.empty()) s.mid = Image::uninitialised({s.out.width, s.source.height});
    float* into = s.mid.mutableData() + std::size_t(y0) * std::size_t(s.out.width) * 4;
    if (!s.across) {
        rows.flattenRows(0, rows.height(), into);
        return;
    }
    acrossInto(rows, *s.across, s.out.width, into);
}

Image LanczosBands::finished() const {
    const State& s = *state_;
    if (s.mid.empty()) return Image();
    if (!s.down) return s.mid;
    return downFrom(s.mid.data(), *s.down, s.out);
}

namespace {

// The area mean at a reduction by a factor that is not whole on both axes, as OpenCV's
// INTER_AREA makes it (its weight table, its order of sums and products, no fused
// multiply-adds): the same values to the bit, with each output's across sum kept in a
// register and its four channels in one vector rather than read and written back per tap.
using detail::AreaTap;
struct AreaAxis {
    std::vector<AreaTap> taps;
    std::vector<int> first;  // per output, into taps; one more at the end
};

AreaAxis areaAxis(int sourceLength, int outputLength, double scale) {
    AreaAxis a;
    a.first.reserve(std::size_t(outputLength) + 1);
    for (int o = 0; o < outputLength; ++o) {
        a.first.push_back(int(a.taps.size()));
        const double f1 = o * scale, f2 = f1 + scale;
        const double cell = std::min(scale, sourceLength - f1);
        int s1 = int(std::ceil(f1)), s2 = int(std::floor(f2));
        s2 = std::min(s2, sourceLength - 1);
        s1 = std::min(s1, s2);
        if (s1 - f1 > 1e-3) a.taps.push_back({s1 - 1, float((s1 - f1) / cell)});
        for (int s = s1; s < s2; ++s) a.taps.push_back({s, float(1.0 / cell)});
        if (f2 - s2 > 1e-3) a.taps.push_back({s2, float(std::min(std::min(f2 - s2, 1.0), cell) / cell)});
    }
    a.first.push_back(int(a.taps.size()));
    return a;
}

// Whether areaMean makes what cv::resize's INTER_AREA does: a reduction on both axes by
// factors not both whole (those take OpenCV's other paths).
bool ownAreaMean(Extent in, Extent out) {
    const double sx = 1.0 / (double(out.width) / in.width), sy = 1.0 / (double(out.height) / in.height);
    if (!(sx >= 1 && sy >= 1)) return false;
    const bool whole = std::abs(sx - std::round(sx)) < DBL_EPSILON && std::abs(sy - std::round(sy)) < DBL_EPSILON;
    return !whole;
}

// One source row's across sums: `channels` (1 or 4) floats an output.
void areaAcross(const float* S, const AreaAxis& across, int outputs, int channels, float* buf, detail::AreaAcross lanes) {
    if (channels == 4 && lanes) return lanes(S, across.taps.data(), across.first.data(), outputs, buf);
    if (channels == 4) {
        for (int x = 0; x < outputs; ++x) {
            __m128 acc = _mm_setzero_ps();
            for (int k = across.first[std::size_t(x)]; k < across.first[std::size_t(x) + 1]; ++k) {
                const AreaTap t = across.taps[std::size_t(k)];
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(S + std::size_t(t.source) * 4), _mm_set1_ps(t.weight)));
            }
            _mm_storeu_ps(buf + std::size_t(x) * 4, acc);
        }
        return;
    }
    for (int x = 0; x < outputs; ++x) {
        float acc = 0;
        for (int k = across.first[std::size_t(x)]; k < across.first[std::size_t(x) + 1]; ++k)
            acc = acc + S[across.taps[std::size_t(k)].source] * across.taps[std::size_t(k)].weight;
        buf[x] = acc;
    }
}

// The output rows of one area mean, each made as a whole: zeros, then each of its source
// rows' across sums times its weight added in order. The source row an output row ends on
// is where the next begins: its across sums, the same values, are kept for it rather than
// made twice.
class AreaRows {
public:
    AreaRows(const float* src, Extent in, float* dst, Extent out, int channels)
        : src_(src), dst_(dst), width_(out.width), channels_(channels),
          across_(areaAxis(in.width, out.width, 1.0 / (double(out.width) / in.width))),
          down_(areaAxis(in.height, out.height, 1.0 / (double(out.height) / in.height))),
          rowFloats_(std::size_t(out.width) * std::size_t(channels)), srcRow_(std::size_t(in.width) * std::size_t(channels)),
          acrossLanes_(detail::areaAcrossLanes()), downLanes_(detail::areaDownLanes()) {}

    // The last source row output row y reads.
    int lastSource(int y) const { return down_.taps[std::size_t(down_.first[std::size_t(y) + 1] - 1)].source; }

    // Output row y, with `held` and `fresh` the caller's (rowFloats floats each) and `heldRow`
    // the source row `held` holds (-1: none).
    void row(int y, std::vector<float>& held, std::vector<float>& fresh, int& heldRow) const {
        float* sum = dst_ + std::size_t(y) * rowFloats_;
        std::fill(sum, sum + rowFloats_, 0.0f);
        for (int j = down_.first[std::size_t(y)]; j < down_.first[std::size_t(y) + 1]; ++j) {
            const int source = down_.taps[std::size_t(j)].source;
            if (source != heldRow) {
                areaAcross(src_ + std::size_t(source) * srcRow_, across_, width_, channels_, fresh.data(), acrossLanes_);
                held.swap(fresh);
                heldRow = source;
            }
            // Four at a time, each as the plain loop makes it: the product, then the sum
            // added to it (so a NaN's sign comes from the same operand).
            const float weight = down_.taps[std::size_t(j)].weight;
            const __m128 beta = _mm_set1_ps(weight);
            const float* buf = held.data();
            std::size_t i = downLanes_ ? downLanes_(sum, buf, weight, rowFloats_) : 0;
            for (; i + 4 <= rowFloats_; i += 4)
                _mm_storeu_ps(sum + i, _mm_add_ps(_mm_mul_ps(beta, _mm_loadu_ps(buf + i)), _mm_loadu_ps(sum + i)));
            for (; i < rowFloats_; ++i) sum[i] = weight * buf[i] + sum[i];
        }
    }
    std::size_t rowFloats() const { return rowFloats_; }

private:
    const float* src_;
    float* dst_;
    int width_, channels_;
    AreaAxis across_, down_;
    std::size_t rowFloats_, srcRow_;
    detail::AreaAcross acrossLanes_;
    detail::AreaDown downLanes_;
};

// `channels` (1 or 4) floats a pixel, rows packed.
void areaMean(const float* src, Extent in, float* dst, Extent out, int channels) {
    const AreaRows rows(src, in, dst, out, channels);
    tbb::parallel_for(tbb::blocked_range<int>(0, out.height, 8), [&](const tbb::blocked_range<int>& r) {
        std::vector<float> held(rows.rowFloats()), fresh(rows.rowFloats());
        int heldRow = -1;
        for (int y = r.begin(); y != r.end(); ++y) rows.row(y, held, fresh, heldRow);
    });
}

// Two area means of one four-channel picture in one pass over it: each block of the first's
// rows is followed by the rows of the second that end on the source rows it read, while those
// are still in the cache. Each output row is made as areaMean makes it, so the same values.
void areaMeanPair(const float* src, Extent in, float* dstA, Extent a, float* dstB, Extent b) {
    const AreaRows first(src, in, dstA, a, 4), second(src, in, dstB, b, 4);
    tbb::parallel_for(tbb::blocked_range<int>(0, a.height, 8), [&](const tbb::blocked_range<int>& r) {
        std::vector<float> heldA(first.rowFloats()), freshA(first.rowFloats());
        std::vector<float> heldB(second.rowFloats()), freshB(second.rowFloats());
        int heldRowA = -1, heldRowB = -1;
        // The second's rows this block makes: those ending after the source rows the blocks
        // before read, up to where this one's end (the last block: all the rest).
        const int after = r.begin() > 0 ? first.lastSource(r.begin() - 1) : -1;
        int yb = 0, end = b.height;
        while (yb < end) {
            const int mid = (yb + end) / 2;
            if (second.lastSource(mid) <= after)
                yb = mid + 1;
            else
                end = mid;
        }
        for (int y = r.begin(); y != r.end(); ++y) {
            first.row(y, heldA, freshA, heldRowA);
            const bool last = y + 1 == a.height;
            for (; yb < b.height && (last || second.lastSource(yb) <= first.lastSource(y)); ++yb)
                second.row(yb, heldB, freshB, heldRowB);
        }
    });
}

}  // namespace

Image resampleArea(const Image& image, Extent out) {
    if (out.empty() || image.empty()) return Image();
    if (out == image.extent()) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(out);
    if (ownAreaMean(flat.extent(), out))
        areaMean(flat.data(), flat.extent(), target.image.mutableData(), out, 4);
    else
        cv::resize(detail::matView(flat), target.mat, target.mat.size(), 0, 0, cv::INTER_AREA);
    return target.image;
}

std::pair<Image, Image> resampleAreaPair(const Image& image, Extent a, Extent b) {
    if (a.empty() || b.empty() || image.empty() || !ownAreaMean(image.extent(), a) || !ownAreaMean(image.extent(), b))
        return {resampleArea(image, a), resampleArea(image, b)};
    const Image flat = image.flattened();
    auto ta = detail::makeTarget(a), tb = detail::makeTarget(b);
    areaMeanPair(flat.data(), flat.extent(), ta.image.mutableData(), a, tb.image.mutableData(), b);
    return {ta.image, tb.image};
}

Plane resampleArea(const Plane& plane, Extent out) {
    if (out.empty() || plane.empty()) return Plane();
    if (out == plane.extent()) return plane;
    Plane result = Plane::uninitialised(out);
    if (ownAreaMean(plane.extent(), out)) {
        areaMean(plane.data(), plane.extent(), result.data(), out, 1);
        return result;
    }
    const cv::Mat source(plane.height(), plane.width(), CV_32FC1, const_cast<float*>(plane.data()));
    cv::Mat target(out.height, out.width, CV_32FC1, result.data());
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
    return result;
}

Extent fitLongEdge(Extent extent, double longEdge) {
    if (extent.empty()) return extent;
    const int current = extent.longEdge();
    if (!(longEdge < current)) return extent;
    const int target = longEdge < 1 ? 1 : int(std::floor(longEdge));  // clamped before the cast: NaN is caught above
    const double s = double(target) / current;
    // The long side is the edge asked for exactly; only the short side is rounded down.
    const int shortSide = std::max(1, int(std::floor((extent.width < extent.height ? extent.width : extent.height) * s + 1e-9)));
    return extent.width >= extent.height ? Extent{target, shortSide} : Extent{shortSide, target};
}

}  // namespace k58
