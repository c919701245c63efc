#pragma once
// Shared by the filter sources only; brings in OpenCV, so never include it from a header
// that other libraries read.
#include <algorithm>

#include <opencv2/core.hpp>
#include <tbb/parallel_for.h>
#include "platform/parallel.h"
#include <tbb/task_arena.h>

#include "platform/filters.h"

namespace k58::detail {

// A view of a flattened image's pixels as a 4-channel float matrix (no copy).
inline cv::Mat matView(const Image& flat) {
    return cv::Mat(flat.height(), flat.width(), CV_32FC4, const_cast<float*>(flat.data()));
}

// A new image of `extent` and a matrix view of its (uninitialised) pixels to fill.
struct Target {
    Image image;
    cv::Mat mat;
};
inline Target makeTarget(Extent extent) {
    Target t;
    t.image = Image::uninitialised(extent);
    t.mat = cv::Mat(extent.height, extent.width, CV_32FC4, t.image.mutableData());
    return t;
}

inline int borderFor(EdgeMode edges) {
    return edges == EdgeMode::clamp ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
}

// Runs `fn(sourceStrip, targetStrip)` over bands of rows in parallel. OpenCV's filters
// run on one core for four-channel floats; a band is a view into the whole source, and
// OpenCV reads the rows beyond a view's edge from its parent, so the bands join without
// seams and only the true image edges are extrapolated.
// `halo` is how many rows beyond its band a filter reads, the work done twice: bands are an
// even share of the rows per core, and at least a few halos tall.
template <typename Fn>
void inStrips(const cv::Mat& source, cv::Mat& target, int halo, Fn fn) {
    const int rows = target.rows;
    const int shares = std::max(1, tbb::this_task_arena::max_concurrency());
    const int kRows = std::max({32, 4 * halo, (rows + shares - 1) / shares});
    tbb::parallel_for(0, (rows + kRows - 1) / kRows, [&](int strip) {
        pauseBetweenTiles();
        const int y0 = strip * kRows, y1 = std::min(rows, y0 + kRows);
        cv::Mat out = target.rowRange(y0, y1);
        fn(source.rowRange(y0, y1), out);
    });
}

}  // namespace k58::detail
