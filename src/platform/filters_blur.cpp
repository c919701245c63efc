#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>
#include <opencv2/imgproc.hpp>
#include <tbb/task_arena.h>

#include "platform/blur_lanes.h"
#include "platform/blur_plan.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters_internal.h"

namespace k58 {

namespace {

// About the row and column taps a strip of the exact plane blur is worth its own thread for.
constexpr double kStripTaps = 256.0 * 1024;

Image exactGaussian(const Image& flat, double sigma, EdgeMode edges) {
    auto target = detail::makeTarget(flat.extent());
    // Three sigmas each side keep all but 0.3 % of the weight.
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const int border = detail::borderFor(edges);
    detail::inStrips(detail::matView(flat), target.mat, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::GaussianBlur(src, dst, kernel, sigma, sigma, border);
    });
    return target.image;
}


}  // namespace

int blurReduction(Extent e, double sigma) {
    const int f = int(sigma / 3.0);
    return sigma <= kPyramidSigma || f < 2 || e.width < 2 * f || e.height < 2 * f ? 0 : f;
}

double reducedBlurSigma(double sigma, int f) {
    // Variances add: the f × f area average spreads by (f² − 1) / 12 source pixels², the
    // bilinear enlargement by about f² / 6; the reduced blur supplies the rest.
    const double rest = sigma * sigma - (double(f) * f - 1) / 12.0 - double(f) * f / 6.0;
    return std::sqrt(std::max(rest, 0.0)) / f;
}

void exactGaussianPlane(const float* src, float* dst, Extent e, std::size_t stride, double sigma) {
    if (e.empty()) return;
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    if (radius > 2 && detail::exactBlurLanes()) {
        // OpenCV's values by the lanes, in strips of rows each passed once along the rows.
        const cv::Mat taps = cv::getGaussianKernel(2 * radius + 1, sigma, CV_32F);
        const float* kx = taps.ptr<float>();
        const int w = e.width, h = e.height;
        // A small plane (a live glow's reduced one) in fewer strips: each strip passes its
        // radius of rows above and below again, and a thread woken for a few thousand
        // multiply-adds costs more than it saves. The strips do not change the values.
        const double work = double(w) * double(h) * double(2 * radius + 1);
        const int shares = std::clamp(int(work / kStripTaps), 1, std::max(1, tbb::this_task_arena::max_concurrency()));
        const int stripRows = std::max({32, 4 * radius, (h + shares - 1) / shares});
        tbb::parallel_for(0, (h + stripRows - 1) / stripRows, [&](int strip) {
            pauseBetweenTiles();
            const int y0 = strip * stripRows, y1 = std::min(h, y0 + stripRows);
            const int s0 = std::max(0, y0 - radius), s1 = std::min(h, y1 + radius);
            // Kept by each thread from call to call: a live frame blurs planes every frame, and
            // fresh strips of a megabyte would be faulted in each time.
            thread_local std::vector<float> passed, padded;
            thread_local std::vector<const float*> rows;
            passed.resize(std::max(passed.size(), std::size_t(s1 - s0) * std::size_t(w) + 8));
            padded.resize(std::max(padded.size(), std::size_t(w + 2 * radius) + 8));
            rows.resize(std::size_t(2 * radius + 1));
            for (int y = s0; y < s1; ++y)
                detail::blurRow(src + std::size_t(y) * stride, w, 1, kx, radius, padded.data(),
                        passed.data() + std::size_t(y - s0) * std::size_t(w));
            for (int y = y0; y < y1; ++y) {
                for (int k = -radius; k <= radius; ++k)
                    rows[std::size_t(k + radius)] = passed.data() + std::size_t(std::clamp(y + k, 0, h - 1) - s0) * std::size_t(w);
                detail::blurColumn(rows.data() + radius, kx + radius, radius, w, dst + std::size_t(y) * stride);
            }
        });
        return;
    }
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const std::size_t step = stride * sizeof(float);
    const cv::Mat source(e.height, e.width, CV_32FC1, const_cast<float*>(src), step);
    cv::Mat target(e.height, e.width, CV_32FC1, dst, step);
    detail::inStrips(source, target, radius, [&](const cv::Mat& from, cv::Mat& to) {
        cv::GaussianBlur(from, to, kernel, sigma, sigma, cv::BORDER_REPLICATE);
    });
}

Image gaussianBlur(const Image& image, double sigma, EdgeMode edges) {
    if (image.empty() || !(sigma > 0)) return image;
    // Beyond the picture's long edge a blur is all but flat; held there, a sigma from a
    // damaged recipe cannot overflow the reduction or the kernel's radius.
    sigma = std::min(sigma, double(std::max(image.width(), image.height())));
    const Image flat = image.flattened();
    const int f = blurReduction(image.extent(), sigma);
    if (f == 0) return exactGaussian(flat, sigma, edges);
    const Extent small{(image.width() + f - 1) / f, (image.height() + f - 1) / f};
    return enlargedBilinear(exactGaussian(resampleArea(flat, small), reducedBlurSigma(sigma, f), edges), image.extent());
}

Image enlargedBilinear(const Image& reduced, Extent out) {
    const Image flat = reduced.flattened();
    auto target = detail::makeTarget(out);
    cv::resize(detail::matView(flat), target.mat, target.mat.size(), 0, 0, cv::INTER_LINEAR);
    return target.image;
}

Image boxMean(const Image& image, int radius, EdgeMode edges) {
    if (image.empty() || radius <= 0) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(image.extent());
    const int border = detail::borderFor(edges);
    detail::inStrips(detail::matView(flat), target.mat, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::blur(src, dst, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1), border);
    });
    return target.image;
}

namespace {

Image morphology(const Image& image, int radius, int op) {
    if (image.empty() || radius <= 0) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(image.extent());
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    // Replicated edges never win a max or min that the inside would not, so the edge
    // takes no part.
    detail::inStrips(detail::matView(flat), target.mat, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::morphologyEx(src, dst, op, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    });
    return target.image;
}

}  // namespace

Image morphologyMaximum(const Image& image, int radius) { return morphology(image, radius, cv::MORPH_DILATE); }
Image morphologyMinimum(const Image& image, int radius) { return morphology(image, radius, cv::MORPH_ERODE); }

}  // namespace k58
