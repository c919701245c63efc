#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <tbb/task_arena.h>

#include "platform/filters_internal.h"

namespace k58 {

namespace {

// Above this sigma the blur runs on a reduced copy: a wide Gaussian keeps no detail that
// the reduction loses, and its cost stops growing with the radius.
constexpr double kPyramidSigma = 6.0;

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

Image gaussianBlur(const Image& image, double sigma, EdgeMode edges) {
    if (image.empty() || !(sigma > 0)) return image;
    const Image flat = image.flattened();
    const int f = int(sigma / 3.0);
    if (sigma <= kPyramidSigma || f < 2 || image.width() < 2 * f || image.height() < 2 * f)
        return exactGaussian(flat, sigma, edges);
    // Variances add: the f × f area average spreads by (f² − 1) / 12 source pixels², the
    // bilinear enlargement by about f² / 6; the reduced blur supplies the rest.
    const double rest = sigma * sigma - (double(f) * f - 1) / 12.0 - double(f) * f / 6.0;
    const Extent small{(image.width() + f - 1) / f, (image.height() + f - 1) / f};
    const Image reduced = exactGaussian(resampleArea(flat, small), std::sqrt(rest) / f, edges);
    auto target = detail::makeTarget(image.extent());
    cv::resize(detail::matView(reduced), target.mat, target.mat.size(), 0, 0, cv::INTER_LINEAR);
    return target.image;
}

namespace {

inline void sharpenRows(float* out, const float* base, const float* blur, std::size_t pixels, float amount) {
    for (std::size_t i = 0; i < pixels; ++i, out += 4, base += 4, blur += 4) {
        for (int c = 0; c < 3; ++c) out[c] = base[c] + amount * (base[c] - blur[c]);
        out[3] = base[3];
    }
}

}  // namespace

Image unsharpMasked(const Image& image, double sigma, float amount, EdgeMode edges) {
    if (image.empty()) return image;
    const int f = int(sigma / 3.0);
    if (!(sigma > 0) || (sigma > kPyramidSigma && f >= 2 && image.width() >= 2 * f && image.height() >= 2 * f)) {
        // No blur, or a wide one on a reduced copy: combine with the whole blur.
        const Image base = image.flattened();
        return base.combined(gaussianBlur(base, sigma, edges), [amount](float* px, const float* blur, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4, blur += 4)
                for (int c = 0; c < 3; ++c) px[c] += amount * (px[c] - blur[c]);
        });
    }
    const int w = image.width(), h = image.height();
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));  // as exactGaussian
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const int border = detail::borderFor(edges);
    auto target = detail::makeTarget(image.extent());
    float* out = target.image.mutableData();
    const bool pending = image.hasPendingKernels();
    const float* flat = pending ? nullptr : image.data();

    // A chunk of rows runs the chain once over itself and `radius` rows each side (the
    // only work done twice), then blurs and mixes in short bands that stay in cache.
    const int concurrency = std::max(1, tbb::this_task_arena::max_concurrency());
    const int chunkRows = std::max({(h + 2 * concurrency - 1) / (2 * concurrency), 8 * radius, 16});
    const int bandRows = std::min(chunkRows, std::max({4 * radius, 32, int((1 << 20) / (std::size_t(w) * 16))}));
    tbb::parallel_for(0, (h + chunkRows - 1) / chunkRows, [&](int chunk) {
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        const int s0 = std::max(0, y0 - radius), s1 = std::min(h, y1 + radius);
        // Scratch rows as images: their buffers come from the pool, unfilled.
        Image scratch;
        cv::Mat source;
        if (pending) {
            scratch = Image::uninitialised({w, s1 - s0});
            image.flattenRows(s0, s1, scratch.mutableData());
            source = detail::matView(scratch);
        } else {
            source = cv::Mat(s1 - s0, w, CV_32FC4, const_cast<float*>(flat) + std::size_t(s0) * w * 4);
        }
        Image band = Image::uninitialised({w, bandRows});
        float* blurred = band.mutableData();
        for (int b0 = y0; b0 < y1; b0 += bandRows) {
            const int b1 = std::min(y1, b0 + bandRows);
            cv::Mat blurView(b1 - b0, w, CV_32FC4, blurred);
            // A view of the band inside `source`: OpenCV reads the halo rows from the parent
            // and extrapolates only at the image's true edges.
            cv::GaussianBlur(source.rowRange(b0 - s0, b1 - s0), blurView, kernel, sigma, sigma, border);
            const float* base = source.ptr<float>(b0 - s0);
            sharpenRows(out + std::size_t(b0) * w * 4, base, blurred, std::size_t(b1 - b0) * w, amount);
        }
    });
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
