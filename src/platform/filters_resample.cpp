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
#include "platform/resample_lanes.h"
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

// The taps without the places whose weight is exactly 0 for every output: for rows that hold
// only finite values, where adding 0 · x changes no sum (it would spread a NaN or an infinity).
std::shared_ptr<const Taps> finiteTapsFor(int sourceLength, int outputLength) {
    static auto* const kept = new KeptByKey<std::pair<int, int>, Taps>(8);
    return kept->findOrMake({sourceLength, outputLength}, [&] {
        const std::shared_ptr<const Taps> all = tapsFor(sourceLength, outputLength);
        const int per = all->perOutput;
        std::vector<int> places;
        for (int k = 0; k < per; ++k)
            for (int o = 0; o < outputLength; ++o)
                if (all->weight[std::size_t(o) * per + k] != 0.0f) {
                    places.push_back(k);
                    break;
                }
        // The first and last places are kept: the banded down pass reads them for the rows
        // an output row needs.
        if (places.empty() || places.front() != 0) places.insert(places.begin(), 0);
        if (places.back() != per - 1) places.push_back(per - 1);
        Taps t;
        t.perOutput = int(places.size());
        t.index.reserve(std::size_t(outputLength) * places.size());
        t.weight.reserve(t.index.capacity());
        for (int o = 0; o < outputLength; ++o)
            for (const int k : places) {
                t.index.push_back(all->index[std::size_t(o) * per + k]);
                t.weight.push_back(all->weight[std::size_t(o) * per + k]);
            }
        return t;
    });
}

// One row filtered across: `n` outputs of four channels, each the sum of its taps in order.
void acrossRow(const float* row, const Taps& across, int n, float* dst) {
    const int taps = across.perOutput;
    for (int x = 0; x < n; ++x) {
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

// Each group of kAcrossGroup outputs' weights, tap by tap, output by output: the kernel
// reads one group's weights at fixed steps from one pointer.
using detail::kAcrossGroup;

std::vector<float> groupWeights(const Taps& across, int n) {
    const int taps = across.perOutput, groups = n / kAcrossGroup;
    std::vector<float> w(std::size_t(groups) * taps * kAcrossGroup);
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < taps; ++k)
            for (int j = 0; j < kAcrossGroup; ++j)
                w[(std::size_t(g) * taps + k) * kAcrossGroup + j] = across.weight[std::size_t(g * kAcrossGroup + j) * taps + k];
    return w;
}

detail::AcrossTaps tapsOf(const Taps& t) { return {t.index.data(), t.weight.data(), t.perOutput}; }

// row += w · src, as a plain loop makes it (a product, then a sum: no fused multiply-add),
// four floats at a time.
void addScaled(float* row, const float* src, float w, std::size_t n) {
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

}  // namespace

double lanczos3(double x) { return lanczos(x); }

void addScaledRow(float* row, const float* src, float w, std::size_t n) { addScaled(row, src, w, n); }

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
    for (int k = 0; k < taps; ++k) addScaled(row, rowOf(k), wt[k], n);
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
    const detail::ResampleLanes lanes = detail::resampleLanes();
    if (lanes.planeRows) {
        // A row a lane, a vector's worth of rows at a time.
        const int k = lanes.lanes;
        tbb::parallel_for(0, (sh + k - 1) / k, [&](int group) {
            thread_local std::vector<float> scratch;
            scratch.resize(std::size_t(plane.width()) * std::size_t(k));
            const int y0 = group * k, rows = std::min(k, sh - y0);
            const float* in[16];
            float* to[16];
            for (int r = 0; r < k; ++r) in[r] = plane.row(y0 + std::min(r, rows - 1)), to[r] = mid.row(y0 + std::min(r, rows - 1));
            lanes.planeRows(in, plane.width(), tapsOf(across), out.width, to, rows, scratch.data());
        });
    } else {
        tbb::parallel_for(0, sh, [&](int y) { acrossPlaneRow(plane.row(y), across, out.width, mid.row(y)); });
    }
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
    const detail::ResampleLanes lanes = detail::resampleLanes();
    if (lanes.pixelRows) {
        // A vector's quarter a row, a quarter of a vector's worth of rows at a time. A picture
        // with colour work pending is run those rows at a time into the core's cache instead of
        // flattened whole first: one full-size write and read fewer.
        const int k = lanes.lanes, group = k / 4;
        const bool pending = image.hasPendingKernels();
        const float* src = pending ? nullptr : image.data();
        const std::vector<float> grouped = groupWeights(across, outWidth);
        const std::size_t rowFloats = std::size_t(sw) * 4, outFloats = std::size_t(outWidth) * 4;
        tbb::parallel_for(tbb::blocked_range<int>(0, (sh + group - 1) / group), [&](const tbb::blocked_range<int>& r) {
            thread_local std::vector<float> scratch, band;
            scratch.resize(std::size_t(sw) * std::size_t(k));
            if (pending) band.resize(rowFloats * std::size_t(group));
            for (int g = r.begin(); g != r.end(); ++g) {
                const int y0 = g * group, rows = std::min(group, sh - y0);
                const float* in[4];
                float* to[4];
                if (pending) image.flattenRows(y0, y0 + rows, band.data());
                for (int q = 0; q < group; ++q) {
                    const int y = std::min(q, rows - 1);
                    in[q] = pending ? band.data() + std::size_t(y) * rowFloats : src + std::size_t(y0 + y) * rowFloats;
                    to[q] = midData + std::size_t(y0 + y) * outFloats;
                }
                lanes.pixelRows(in, sw, tapsOf(across), grouped.data(), outWidth, to, rows, scratch.data());
            }
        });
        return;
    }
    const Image flat = image.flattened();
    const float* src = flat.data();
    tbb::parallel_for(0, sh, [&](int y) {
        acrossRow(src + std::size_t(y) * sw * 4, across, outWidth, midData + std::size_t(y) * outWidth * 4);
    });
}

// The down pass over rows filtered across (the source's height, the output's width).
// Output rows [y0, y1) of `into` summed down from the rows filtered across.
void downRowsInto(const float* midData, const Taps& down, Image& into, int y0, int y1) {
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    float* dst = into.mutableData();
    const std::size_t rowFloats = std::size_t(into.width()) * 4;
    tbb::parallel_for(y0, y1, [&](int y) {
        float* row = dst + std::size_t(y) * rowFloats;
        const int* idx = &down.index[std::size_t(y) * down.perOutput];
        const float* wt = &down.weight[std::size_t(y) * down.perOutput];
        downSum(midData, rowFloats, idx, wt, down.perOutput, rowFloats, row, avx2);
    });
}

Image downFrom(const float* midData, const Taps& down, Extent out) {
    Image result = Image::uninitialised(out);
    downRowsInto(midData, down, result, 0, out.height);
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
    // Rows handed in order: the rows filtered across that an output row still reads, rows
    // [base, rowsIn) of the source, and the output rows [0, made) summed down from them.
    bool inOrder = false;
    int rowsIn = 0, base = 0, capacity = 0, made = 0;
    Image window, result;
};

LanczosBands::LanczosBands(Extent source, Extent out, bool inOrder, bool finiteRows) : state_(std::make_unique<State>()) {
    state_->source = source, state_->out = out;
    if (source.empty() || out.empty()) return;
    if (out != source) {
        // Across, every tap: the kernel reads a run of neighbouring pixels without an index.
        state_->across = tapsFor(source.width, out.width);
        state_->down = finiteRows ? finiteTapsFor(source.height, out.height) : tapsFor(source.height, out.height);
        state_->inOrder = inOrder;
    }
}

LanczosBands::~LanczosBands() = default;

void LanczosBands::add(const Image& rows, int y0) {
    State& s = *state_;
    if (s.out.empty() || rows.empty() || rows.width() != s.source.width || y0 < 0 || y0 + rows.height() > s.source.height)
        return;
    if (s.inOrder) {
        if (y0 == s.rowsIn) return addNext(rows);
        // Out of order after all: the rows kept so far go into the whole buffer.
        s.inOrder = false;
        s.mid = Image::uninitialised({s.out.width, s.source.height});
        const std::size_t rowFloats = std::size_t(s.out.width) * 4;
        if (s.rowsIn > s.base)
            std::memcpy(s.mid.mutableData() + std::size_t(s.base) * rowFloats, s.window.data(),
                        std::size_t(s.rowsIn - s.base) * rowFloats * sizeof(float));
        s.window = Image();
    }
    if (s.mid.empty()) s.mid = Image::uninitialised({s.out.width, s.source.height});
    float* into = s.mid.mutableData() + std::size_t(y0) * std::size_t(s.out.width) * 4;
    if (!s.across) {
        rows.flattenRows(0, rows.height(), into);
        return;
    }
    acrossInto(rows, *s.across, s.out.width, into);
}

void LanczosBands::addNext(const Image& rows) {
    State& s = *state_;
    const Taps& down = *s.down;
    const int per = down.perOutput, n = rows.height();
    const std::size_t rowFloats = std::size_t(s.out.width) * 4;
    // The rows above the first the next output row reads are read by no later one.
    const int keepFrom = s.made < s.out.height ? std::min(down.index[std::size_t(s.made) * per], s.rowsIn) : s.rowsIn;
    const int live = s.rowsIn - std::max(keepFrom, s.base);
    if (live + n > s.capacity) {
        Image grown = Image::uninitialised({s.out.width, live + n});
        if (live > 0)
            std::memcpy(grown.mutableData(), s.window.data() + std::size_t(s.rowsIn - live - s.base) * rowFloats,
                        std::size_t(live) * rowFloats * sizeof(float));
        s.window = std::move(grown);
        s.capacity = live + n;
    } else if (live > 0 && s.rowsIn - live > s.base) {
        float* w = s.window.mutableData();
        std::memmove(w, w + std::size_t(s.rowsIn - live - s.base) * rowFloats, std::size_t(live) * rowFloats * sizeof(float));
    }
    s.base = s.rowsIn - live;
    float* const window = s.window.mutableData();
    acrossInto(rows, *s.across, s.out.width, window + std::size_t(live) * rowFloats);
    s.rowsIn += n;
    // Each output row whose last source row has come is summed now, while its rows are fresh.
    int end = s.made;
    while (end < s.out.height && down.index[std::size_t(end) * per + std::size_t(per - 1)] < s.rowsIn) ++end;
    if (end == s.made) return;
    if (s.result.empty()) s.result = Image::uninitialised(s.out);
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    float* dst = s.result.mutableData();
    const int base = s.base;
    tbb::parallel_for(s.made, end, [&](int y) {
        const int* idx = &down.index[std::size_t(y) * per];
        const float* wt = &down.weight[std::size_t(y) * per];
        sumRows([&](int k) { return window + std::size_t(idx[k] - base) * rowFloats; }, wt, per, rowFloats,
                dst + std::size_t(y) * rowFloats, avx2);
    });
    s.made = end;
}

Image LanczosBands::finished() const {
    State& s = *state_;
    if (s.inOrder) return s.made == s.out.height ? s.result : Image();
    if (s.mid.empty()) return Image();
    if (!s.down) return s.mid;
    if (s.made == 0) return downFrom(s.mid.data(), *s.down, s.out);
    // The rows summed before the rows came out of order are kept; the rest from the whole buffer.
    downRowsInto(s.mid.data(), *s.down, s.result, s.made, s.out.height);
    return s.result;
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
