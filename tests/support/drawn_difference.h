#pragma once
// How far two pictures drawn to 8-bit codes are apart: the largest and the mean difference
// over the colour channels (alpha left out), for the tolerance of a live frame's cheaper paths.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render_ops.h"
#include "platform/image.h"

namespace k58::test {

struct Difference {
    int max = 0;
    double mean = 0;
};

inline std::vector<std::uint8_t> drawn(const Image& picture) {
    std::vector<std::uint8_t> bytes(std::size_t(picture.width()) * std::size_t(picture.height()) * 4);
    Offscreen::displayBytes(picture, bytes.data(), picture.width(), picture.height(), std::size_t(picture.width()) * 4,
                            true);
    return bytes;
}

inline Difference between(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    Difference d;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const int delta = std::abs(int(a[i]) - int(b[i]));
        d.max = std::max(d.max, delta);
        sum += delta, ++n;
    }
    d.mean = n ? sum / double(n) : 0;
    return d;
}

}  // namespace k58::test
