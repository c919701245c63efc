#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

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
