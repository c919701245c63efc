#include <algorithm>
#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>
#include <tbb/parallel_for.h>

#include "platform/filters_internal.h"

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
        for (int k = 0; k < taps.perOutput; ++k) taps.weight[std::size_t(o) * taps.perOutput + k] /= float(sum);
    }
    return taps;
}

}  // namespace

Image resampleLanczos(const Image& image, Extent out) {
    if (out.empty() || image.empty()) return Image();
    if (out == image.extent()) return image;
    const Image flat = image.flattened();
    const int sw = image.width(), sh = image.height();
    const Taps across = makeTaps(sw, out.width);
    const Taps down = makeTaps(sh, out.height);

    // Across first, into a buffer of the source's height and the output's width.
    std::vector<float> mid(std::size_t(sh) * out.width * 4);
    const float* src = flat.data();
    tbb::parallel_for(0, sh, [&](int y) {
        const float* row = src + std::size_t(y) * sw * 4;
        float* dst = mid.data() + std::size_t(y) * out.width * 4;
        for (int x = 0; x < out.width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const int* idx = &across.index[std::size_t(x) * across.perOutput];
            const float* wt = &across.weight[std::size_t(x) * across.perOutput];
            for (int k = 0; k < across.perOutput; ++k) {
                const float* p = row + std::size_t(idx[k]) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += wt[k] * p[c];
            }
            for (int c = 0; c < 4; ++c) dst[x * 4 + c] = acc[c];
        }
    });

    Image result = Image::uninitialised(out);
    float* dst = result.mutableData();
    const std::size_t rowFloats = std::size_t(out.width) * 4;
    tbb::parallel_for(0, out.height, [&](int y) {
        float* row = dst + std::size_t(y) * rowFloats;
        std::fill(row, row + rowFloats, 0.0f);
        const int* idx = &down.index[std::size_t(y) * down.perOutput];
        const float* wt = &down.weight[std::size_t(y) * down.perOutput];
        for (int k = 0; k < down.perOutput; ++k) {
            const float* srcRow = mid.data() + std::size_t(idx[k]) * rowFloats;
            const float w = wt[k];
            for (std::size_t i = 0; i < rowFloats; ++i) row[i] += w * srcRow[i];
        }
    });
    return result;
}

Image resampleArea(const Image& image, Extent out) {
    if (out.empty() || image.empty()) return Image();
    if (out == image.extent()) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(out);
    cv::resize(detail::matView(flat), target.mat, target.mat.size(), 0, 0, cv::INTER_AREA);
    return target.image;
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
