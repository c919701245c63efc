#pragma once
// The benchmarks' photo: smooth colour ramps and a slow wave, every pixel different.
#include <cmath>
#include <vector>

#include "platform/image.h"

namespace k58::bench {

inline Image syntheticPhoto(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float u = float(x) / float(w), v = float(y) / float(h);
            p[0] = 0.05f + 0.8f * u * u;
            p[1] = 0.1f + 0.6f * v;
            p[2] = 0.2f + 0.3f * std::sin(20 * u * v);
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

}  // namespace k58::bench
