#pragma once
#include <array>

#include "platform/image.h"

namespace k58::test {

// An opaque image whose red rises left to right and green top to bottom; blue is a
// fixed pattern so every pixel differs from its neighbours.
inline Image rampImage(Extent extent) {
    std::vector<float> px(extent.pixelCount() * 4);
    for (int y = 0; y < extent.height; ++y)
        for (int x = 0; x < extent.width; ++x) {
            float* p = &px[(std::size_t(y) * extent.width + x) * 4];
            p[0] = (x + 0.5f) / float(extent.width);
            p[1] = (y + 0.5f) / float(extent.height);
            p[2] = float((x * 7 + y * 3) % 11) / 10.0f;
            p[3] = 1.0f;
        }
    return Image::fromPixels(extent, std::move(px));
}

// Opaque mid grey with one coloured pixel in each corner: red top left, green top
// right, blue bottom left, white bottom right. Shows where a transform moved things.
inline Image markedCorners(Extent extent) {
    Image image = Image::constant(extent, 0.5f, 0.5f, 0.5f);
    float* px = image.mutableData();
    auto set = [&](int x, int y, std::array<float, 3> c) {
        float* p = px + (std::size_t(y) * extent.width + x) * 4;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    };
    set(0, 0, {1, 0, 0});
    set(extent.width - 1, 0, {0, 1, 0});
    set(0, extent.height - 1, {0, 0, 1});
    set(extent.width - 1, extent.height - 1, {1, 1, 1});
    return image;
}

}  // namespace k58::test
