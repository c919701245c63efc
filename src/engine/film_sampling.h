#pragma once
// Bilinear taps and block means: the film stages keep masks, maps and wide blurs at a
// reduced size and read them back stretched inside their final kernels.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/image.h"

namespace k58::film {

// One bilinear tap along an axis: the lower and upper source index and the upper weight.
struct Tap {
    int lo = 0, hi = 0;
    float f = 0;
};

// Taps of target positions start … start + n − 1 on a source of m samples: the centre of
// target position i lies at (i + 0.5) · ratio − 0.5 in the source, clamped into 0 … m − 1
// (the geometry of a bilinear resize).
inline std::vector<Tap> bilinearTaps(int start, int n, double ratio, int m) {
    std::vector<Tap> taps(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const double pos = std::clamp((start + i + 0.5) * ratio - 0.5, 0.0, double(std::max(m - 1, 0)));
        const int lo = int(pos);
        taps[std::size_t(i)] = {lo, std::min(lo + 1, m - 1), float(pos - lo)};
    }
    return taps;
}

// The means of `factor` × `factor` blocks of the image, ⌈w / factor⌉ × ⌈h / factor⌉; blocks
// cut by the right or bottom edge average what they hold. A pending image is run a row
// at a time, so it is never held whole.
Image blockMeans(const Image& image, int factor);

// The means of `factor` × `factor` blocks of a `w` × `h` picture handed over a row at a time
// by `rowOf(y, scratch)` (`channels` floats a pixel; `scratch` holds `scratchFloats`), written
// ⌈w / factor⌉ means a row into `out`, its rows `outStride` floats apart. The sums are taken
// in double, along a row and then row by row, so every picture's means come out alike.
using RowOf = std::function<const float*(int y, float* scratch)>;
void blockMeansOfRows(int w, int h, int channels, int factor, std::size_t scratchFloats, const RowOf& rowOf,
                      float* out, std::size_t outStride);
// One row of those means: the blocks of rows [y0, y1), the same sums; `sums` is scratch.
void blockMeansOfBand(int w, int y0, int y1, int channels, int factor, const RowOf& rowOf, float* scratch,
                      std::vector<double>& sums, float* out);

// Spans handed to kernels are at most this long; longer ones are cut.
constexpr std::size_t kMaxSpan = 256;

}  // namespace k58::film
