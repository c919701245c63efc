/*
 * Makes, shrinks, blurs, erodes and reads back one-channel float planes, with the rows of each
 * output split among parallel workers. Input comes as a stored plane or from a RowSource called
 * for bands of rows; reducing and source-fed blurring keep those bands in per-thread scratch,
 * while planeOf has them written straight into the result. A wide blur can chain reducedMean,
 * gaussianBlur with the sigma from reducedSigma, and an Upsampler given the same factor. Where
 * there is nothing to do, the input plane itself is returned.
 */
#include "platform/plane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <opencv2/imgproc.hpp>

#include "platform/along_row_lanes.h"
#include "platform/filters_internal.h"
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "platform/parallel.h"
#include <tbb/task_arena.h>

namespace k58 {

namespace {

// Wraps the plane's own memory without copying, so the plane must outlive the view; the const_cast
// also lets a view of a fresh output be written.
cv::Mat matView(const Plane& plane) {
    return cv::Mat(plane.height(), plane.width(), CV_32FC1, const_cast<float*>(plane.data()));
}

int radiusFor(double sigma) { return std::max(1, int(std::ceil(sigma * 3.0))); }

// Rows a worker fills before reducing or blurring them: kept per thread and grown, never
// zero-filled, so repeated renders neither clear nor fault in fresh pages for them.
float* scratchRows(std::size_t floats) {
    thread_local std::unique_ptr<float[]> rows;
    thread_local std::size_t held = 0;
    if (held < floats) {
        // The size is recorded only after the allocation succeeds. Growing frees the old rows, so
        // a pointer handed out earlier on the same thread dies here.
        rows.reset(new float[floats]);
        held = floats;
    }
    return rows.get();
}

template <typename Combine>
Plane reduced(Extent extent, int factor, const RowSource& source, float start, Combine combine, bool mean) {
    if (extent.empty()) return {};
    factor = std::max(factor, 1);
    const int w = extent.width, h = extent.height;
    // Rounded up so that cut blocks count: 10 pixels at factor 4 make 3 blocks, the last holding
    // 2.
    const Extent small{(w + factor - 1) / factor, (h + factor - 1) / factor};
    Plane out = Plane::uninitialised(small);
    tbb::parallel_for(tbb::blocked_range<int>(0, small.height), [&](const tbb::blocked_range<int>& rows) {
        float* scratch = scratchRows(std::size_t(factor) * std::size_t(w));
        for (int ry = rows.begin(); ry != rows.end(); ++ry) {
            const int y0 = ry * factor, y1 = std::min(h, y0 + factor);
            source(y0, y1, scratch);
            float* dst = out.row(ry);
            for (int rx = 0; rx < small.width; ++rx) {
                const int x0 = rx * factor, x1 = std::min(w, x0 + factor);
                float acc = start;
                for (int y = 0; y < y1 - y0; ++y) {
                    const float* p = scratch + std::size_t(y) * std::size_t(w);
                    for (int x = x0; x < x1; ++x) acc = combine(acc, p[x]);
                }
                // Divides by the pixels actually in the block: a 2 × 2 corner of a factor-4
                // reduction divides by 4, not 16.
                dst[rx] = mean ? acc / float((x1 - x0) * (y1 - y0)) : acc;
            }
        }
    });
    return out;
}

// Captures the plane by reference, so the source may not outlive it; one memcpy serves several
// rows because they lie back to back.
RowSource rowsOf(const Plane& plane) {
    return [&plane](int y0, int y1, float* dst) {
        std::memcpy(dst, plane.row(y0), std::size_t(y1 - y0) * std::size_t(plane.width()) * sizeof(float));
    };
}

}  // namespace

Plane Plane::uninitialised(Extent extent) {
    Plane plane;
    if (extent.empty()) return plane;
    // Four values to a pixel of a one-row image: large planes then come on 2 MB pages and
    // from the pool of recently freed buffers, as images do, instead of fresh pages.
    const std::size_t pixels = (extent.pixelCount() + 3) / 4;
    // The pixel count becomes an int width (101 values need 26 pixels), so a count past the int
    // range is refused before the cast.
    if (pixels > std::size_t(std::numeric_limits<int>::max())) throw std::bad_alloc();
    plane.store_ = Image::uninitialised({int(pixels), 1});
    plane.values_ = plane.store_.mutableData();
    plane.extent_ = extent;
    return plane;
}

float Plane::at(int x, int y) const {
    if (empty()) return 0;
    x = std::clamp(x, 0, width() - 1);
    y = std::clamp(y, 0, height() - 1);
    return row(y)[x];
}

Plane planeOf(Extent extent, const RowSource& source) {
    Plane out = Plane::uninitialised(extent);
    if (out.empty()) return out;
    constexpr int kRows = 16;
    tbb::parallel_for(0, (extent.height + kRows - 1) / kRows, [&](int band) {
        pauseBetweenTiles();
        const int y0 = band * kRows, y1 = std::min(extent.height, y0 + kRows);
        source(y0, y1, out.row(y0));
    });
    return out;
}

Plane reducedMean(Extent extent, int factor, const RowSource& source) {
    return reduced(extent, factor, source, 0.0f, [](float a, float v) { return a + v; }, true);
}

Plane reducedMinimum(Extent extent, int factor, const RowSource& source) {
    return reduced(extent, factor, source, INFINITY, [](float a, float v) { return std::min(a, v); }, false);
}

Plane reducedMean(const Plane& plane, int factor) {
    if (factor <= 1) return plane;
    return reducedMean(plane.extent(), factor, rowsOf(plane));
}

Plane gaussianBlur(const Plane& plane, double sigma) {
    // Written as a negation so that a NaN sigma also returns the plane.
    if (plane.empty() || !(sigma > 0)) return plane;
    Plane out = Plane::uninitialised(plane.extent());
    const int radius = radiusFor(sigma);
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    cv::Mat target = matView(out);
    detail::inStrips(matView(plane), target, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::GaussianBlur(src, dst, kernel, sigma, sigma, cv::BORDER_REPLICATE);
    });
    return out;
}

Plane gaussianBlur(Extent extent, double sigma, const RowSource& source) {
    if (extent.empty()) return {};
    if (!(sigma > 0)) return planeOf(extent, source);
    const int w = extent.width, h = extent.height;
    const int radius = radiusFor(sigma);
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    Plane out = Plane::uninitialised(extent);
    // Each chunk makes its rows and `radius` rows each side (the only rows made twice).
    const int concurrency = std::max(1, tbb::this_task_arena::max_concurrency());
    // About four chunks a thread, but at least 8 radii tall, so that the halo stays within a
    // quarter of a full chunk's rows. With 4000 rows, 8 threads and radius 30, 125 loses to 240,
    // giving 17 chunks.
    const int chunkRows = std::max({(h + 4 * concurrency - 1) / (4 * concurrency), 8 * radius, 16});
    tbb::parallel_for(0, (h + chunkRows - 1) / chunkRows, [&](int chunk) {
        pauseBetweenTiles();
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        const int s0 = std::max(0, y0 - radius), s1 = std::min(h, y1 + radius);
        float* scratch = scratchRows(std::size_t(s1 - s0) * std::size_t(w));
        source(s0, s1, scratch);
        const cv::Mat rows(s1 - s0, w, CV_32FC1, scratch);
        // Already has the size and type of the result, so OpenCV writes into `out` instead of
        // allocating.
        cv::Mat dst(y1 - y0, w, CV_32FC1, out.row(y0));
        // A view of the chunk inside its halo: OpenCV reads the halo from the parent and
        // extrapolates only at the picture's true edges.
        cv::GaussianBlur(rows.rowRange(y0 - s0, y1 - s0), dst, kernel, sigma, sigma, cv::BORDER_REPLICATE);
    });
    return out;
}

Plane morphologyMinimum(const Plane& plane, int radius) {
    if (plane.empty() || radius <= 0) return plane;
    Plane out = Plane::uninitialised(plane.extent());
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat target = matView(out);
    // A replicated edge never wins a minimum the inside would not: the edge takes no part.
    detail::inStrips(matView(plane), target, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::erode(src, dst, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    });
    return out;
}

double reducedSigma(double sigma, int factor) {
    if (factor <= 1) return sigma;
    const double f = factor;
    // Variances add, so those of the block mean, (f² − 1) / 12, and of the bilinear reading, f² /
    // 6, come off sigma². Sigma 10 at factor 4 leaves 100 − 1.25 − 2.67 = 96.08, whose root over 4
    // is about 2.45 reduced pixels.
    const double rest = sigma * sigma - (f * f - 1) / 12.0 - f * f / 6.0;
    return rest > 0 ? std::sqrt(rest) / f : 0.0;
}

// Works out each full column's left neighbour and weight once, for row to reuse. An empty reduced
// plane leaves both tables empty, so row must not be called then.
Upsampler::Upsampler(Plane reduced, int factor, Extent full) : reduced_(std::move(reduced)), factor_(std::max(factor, 1)) {
    if (reduced_.empty()) return;
    const int rw = reduced_.width();
    column_.resize(std::size_t(std::max(full.width, 0)));
    weight_.resize(column_.size());
    for (int x = 0; x < full.width; ++x) {
        const double fx = std::clamp((x + 0.5) / factor_ - 0.5, 0.0, double(rw - 1));
        // Stops at the last column but one so that a right neighbour exists; at the far edge the
        // weight becomes 1 instead. Full pixel 5 at factor 4 lands at 0.875: column 0, weight
        // 0.875.
        const int i = std::min(int(fx), std::max(rw - 2, 0));
        column_[std::size_t(x)] = i;
        weight_[std::size_t(x)] = rw > 1 ? float(fx - i) : 0.0f;
    }
}

void Upsampler::row(int y, int x0, std::size_t n, float* out) const {
    const int rw = reduced_.width(), rh = reduced_.height();
    const double fy = std::clamp((y + 0.5) / factor_ - 0.5, 0.0, double(rh - 1));
    const int j = std::min(int(fy), std::max(rh - 2, 0));
    const float wy = rh > 1 ? float(fy - j) : 0.0f;
    const float* top = reduced_.row(j);
    const float* bottom = reduced_.row(std::min(j + 1, rh - 1));
    const int right = rw > 1 ? 1 : 0;
    const detail::AlongRowLanes lanes = detail::alongRowLanes();
    // Between the two rows first, over just the reduced columns this stretch reads (a
    // factor fewer than its pixels), then along the row.
    constexpr std::size_t kStretch = 256, kSpare = detail::kAlongRowSpare;
    float between[kStretch + 2 + kSpare];
    for (std::size_t done = 0; done < n; done += kStretch) {
        const std::size_t m = std::min(kStretch, n - done);
        const std::size_t first = std::size_t(x0) + done;
        // Columns rise by at most one a pixel, so 256 pixels touch at most 257 reduced columns,
        // which `between` has room for.
        const int c0 = column_[first], c1 = column_[first + m - 1] + right;
        for (int c = c0; c <= c1; ++c) between[c - c0] = top[c] + (bottom[c] - top[c]) * wy;
        // What the lanes read beyond the last column and never pick.
        std::fill(between + (c1 - c0 + 1), between + (c1 - c0 + 1) + kSpare, 0.0f);
        const int* column = column_.data() + first;
        const float* weight = weight_.data() + first;
        // The lanes return how many pixels they did; the one-by-one loop finishes from there, or
        // does the whole stretch when there are no lanes.
        const std::size_t k = lanes ? lanes(between, column, weight, c0, right, m, out + done) : 0;
        detail::alongRowOneByOne(between, column, weight, c0, right, k, m, out + done);
    }
}

}  // namespace k58
