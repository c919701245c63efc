#pragma once
// Pictures and measurements the groups share. Rectangles of the checks are given with the
// origin at the bottom left and y up, as the crop tools define frames; pictures are stored
// top row first, so a box is turned over against the picture's height when it is read.
#include <array>
#include <cmath>
#include <vector>

#include "platform/image.h"
#include "selftest/self_test.h"

namespace k58::measure {

struct Box {
    double x = 0, y = 0, w = 0, h = 0;  // y up
    Box inset(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
};

// A flat colour inside a box of a canvas (y up) and transparent outside it.
inline Image flat(int width, int height, const Box& box, std::array<float, 3> colour) {
    std::vector<float> rgba(std::size_t(width) * height * 4, 0.0f);
    int x0 = int(box.x), x1 = int(box.x + box.w);
    int y0 = height - int(box.y + box.h), y1 = height - int(box.y);
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
            float* p = &rgba[(std::size_t(y) * width + x) * 4];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 1;
        }
    return Image::fromPixels({width, height}, std::move(rgba));
}

// Mean and standard deviation of one channel over a box (y up) of a readout.
struct Stats {
    double mean = 0, std = 0;
};
inline Stats stats(const SelfTest::Readout& r, const Box& box, int channel) {
    int w = int(box.w), h = int(box.h);
    int x0 = int(box.x), y0 = r.height - int(box.y) - h;
    double sum = 0, squares = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            double v = (x >= 0 && y >= 0 && x < r.width && y < r.height) ? r.at(x, y, channel) : 0.0;
            sum += v;
            squares += v * v;
        }
    double n = double(w) * h;
    if (n <= 0) return {};
    double mean = sum / n, variance = squares / n - mean * mean;
    return {mean, variance > 0 ? std::sqrt(variance) : 0.0};
}
inline Stats stats(const Image& image, const Box& box, int channel) {
    return stats(SelfTest::readPixels(image), box, channel);
}
inline double mean(const Image& image, const Box& box, int channel) { return stats(image, box, channel).mean; }

// Mean colour over bitmap rows r0…r1 and columns c0…c1 (both ends included, top first).
inline std::array<double, 3> meanColour(const SelfTest::Readout& r, int r0, int r1, int c0, int c1) {
    std::array<double, 3> sum{};
    double n = 0;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
            if (x < 0 || y < 0 || x >= r.width || y >= r.height) continue;
            for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += r.at(x, y, c);
            ++n;
        }
    n = std::max(n, 1.0);
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

}  // namespace k58::measure
