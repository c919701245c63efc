#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/filters_internal.h"

namespace k58 {

Image gaussianBlur(const Image& image, double sigma, EdgeMode edges) {
    if (image.empty() || !(sigma > 0)) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(image.extent());
    // Three sigmas each side keep all but 0.3 % of the weight.
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    cv::GaussianBlur(detail::matView(flat), target.mat, kernel, sigma, sigma, detail::borderFor(edges));
    return target.image;
}

Image boxMean(const Image& image, int radius, EdgeMode edges) {
    if (image.empty() || radius <= 0) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(image.extent());
    cv::blur(detail::matView(flat), target.mat, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1),
             detail::borderFor(edges));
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
    cv::morphologyEx(detail::matView(flat), target.mat, op, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return target.image;
}

}  // namespace

Image morphologyMaximum(const Image& image, int radius) { return morphology(image, radius, cv::MORPH_DILATE); }
Image morphologyMinimum(const Image& image, int radius) { return morphology(image, radius, cv::MORPH_ERODE); }

}  // namespace k58
