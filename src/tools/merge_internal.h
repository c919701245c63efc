#pragma once
// Shared by the merges' sources only.
#include <algorithm>
#include <cmath>

#include "platform/image.h"

namespace k58::merge_detail {

// The bilinear sample of flattened pixels at (x, y), pixel centres at halves. With
// `clampEdges` the nearest edge pixels extend outwards; without, outside is transparent.
inline void sample(const float* px, int w, int h, double x, double y, bool clampEdges, float* out) {
    if (w <= 0 || h <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    double fx = x - 0.5, fy = y - 0.5;
    if (clampEdges) {
        fx = std::clamp(fx, 0.0, double(w - 1));
        fy = std::clamp(fy, 0.0, double(h - 1));
    }
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!(fx > -1.0 && fy > -1.0 && fx < double(w) && fy < double(h))) return;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = float(fx - x0), ay = float(fy - y0);
    const float wts[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
    for (int i = 0; i < 4; ++i) {
        if (wts[i] == 0 || xs[i] < 0 || ys[i] < 0 || xs[i] >= w || ys[i] >= h) continue;
        const float* p = px + (std::size_t(ys[i]) * std::size_t(w) + std::size_t(xs[i])) * 4;
        for (int c = 0; c < 4; ++c) out[c] += wts[i] * p[c];
    }
}

inline double luminance(const float* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The image reduced so its long edge is at most `longEdge` (Lanczos); smaller ones as they are.
Image smallCopy(const Image& image, int longEdge);

}  // namespace k58::merge_detail
