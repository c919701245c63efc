#pragma once
// Small synthetic pictures for the stage tests, made from a function of the pixel.
#include <array>
#include <functional>
#include <vector>

#include "platform/image.h"

namespace k58::test {

// An opaque w × h image whose pixel (x, y) has the colour fn(x, y).
inline Image imageOf(int w, int h, const std::function<std::array<float, 3>(int x, int y)>& fn) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = fn(x, y);
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// Whether a stage handed the picture back untouched: the same pixels, nothing queued.
inline bool untouched(const Image& before, const Image& after) {
    return !after.hasPendingKernels() && after.extent() == before.extent() && after.data() == before.data();
}

}  // namespace k58::test
