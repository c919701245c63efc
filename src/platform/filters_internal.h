#pragma once
// Shared by the filter sources only; brings in OpenCV, so never include it from a header
// that other libraries read.
#include <opencv2/core.hpp>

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
    t.image = Image::blank(extent);
    t.mat = cv::Mat(extent.height, extent.width, CV_32FC4, t.image.mutableData());
    return t;
}

inline int borderFor(EdgeMode edges) {
    return edges == EdgeMode::clamp ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
}

}  // namespace k58::detail
