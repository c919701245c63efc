#pragma once
// The finders of vision.h on an 8-bit sRGB picture held as it is, such as a thumbnail: the
// answers they give that picture in linear light (each value through srgbToLinear), without
// the round trip through a float image where the finder reads the picture at its own size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vision.h"

namespace k58::vision {

// Rows of RGB bytes, `stride` bytes apart.
struct Rgb8 {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

// An sRGB code's linear light.
const std::array<float, 256>& srgbToLinear();
// The picture in linear light, opaque.
Image linearImage(const Rgb8& picture);

std::optional<std::vector<Face>> findFaces(const Rgb8& picture, FaceDetail detail);
std::optional<std::vector<std::pair<std::string, float>>> objectLabels(const Rgb8& picture, float minConfidence);
std::optional<std::vector<float>> facePrint(const Rgb8& picture, const Face& face, Model model);

}  // namespace k58::vision
