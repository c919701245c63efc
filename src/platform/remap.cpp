/*
 * Draws an output picture by asking a callback where each pixel comes from and blending the four
 * input pixels around that point. Both public functions go through one routine and differ only in
 * stride, the floats the callback writes per pixel: 2 share one point among the channels, 6 give
 * separate points. Output rows are worked in bands, and a row's points are filled in before its
 * pixels are sampled.
 */
#include "platform/remap.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace k58 {

namespace {

// One channel of the clamped, bilinearly sampled input at (x, y).
struct Sampler {
    // Borrowed, not owned: the picture behind it must outlive the sampler.
    const float* px;
    int w, h;
    void weights(float x, float y, int& x0, int& x1, int& y0, int& y1, float& fx, float& fy) const {
        // NaN and infinities become 0 before the clamp, since NaN would pass through it and
        // converting that to int is undefined. With w = 4, x = 1.25 gives x0 = 1, x1 = 2, fx =
        // 0.25, while x = 3.7 clamps to 3, so x0 = x1 = 3 and fx = 0.
        x = std::clamp(std::isfinite(x) ? x : 0.0f, 0.0f, float(w - 1));
        y = std::clamp(std::isfinite(y) ? y : 0.0f, 0.0f, float(h - 1));
        x0 = int(x);
        y0 = int(y);
        x1 = std::min(x0 + 1, w - 1);
        y1 = std::min(y0 + 1, h - 1);
        fx = x - float(x0);
        fy = y - float(y0);
    }
    float at(float x, float y, int c) const {
        int x0, x1, y0, y1;
        float fx, fy;
        weights(x, y, x0, x1, y0, y1, fx, fy);
        auto v = [&](int xx, int yy) { return px[(std::size_t(yy) * w + xx) * 4 + c]; };
        const float top = v(x0, y0) + (v(x1, y0) - v(x0, y0)) * fx;
        const float bottom = v(x0, y1) + (v(x1, y1) - v(x0, y1)) * fx;
        return top + (bottom - top) * fy;
    }
};

Image remap(const Image& image, Extent out, const RemapRow& where, int stride) {
    if (image.empty() || out.empty()) return Image();
    const Image flat = image.flattened();
    const Sampler s{flat.data(), flat.width(), flat.height()};
    Image result = Image::uninitialised(out);
    float* dst = result.mutableData();
    const int rowsPerBand = 16;
    // Rounded up so a short last band is kept: 40 rows make 3 bands, the last holding rows 32 to
    // 39.
    const int bands = (out.height + rowsPerBand - 1) / rowsPerBand;
    parallelFor(std::size_t(bands), [&](std::size_t band) {
        // One buffer per band, reused for its rows, so bands running at once never write to the
        // same points; `where` itself is shared by them all.
        std::vector<float> points(std::size_t(out.width) * stride);
        const int y0 = int(band) * rowsPerBand, y1 = std::min(out.height, y0 + rowsPerBand);
        for (int y = y0; y < y1; ++y) {
            where(y, out.width, points.data());
            float* row = dst + std::size_t(y) * out.width * 4;
            for (int x = 0; x < out.width; ++x) {
                const float* p = points.data() + std::size_t(x) * stride;
                // With one point per pixel, the indices and fractions are worked out once and
                // reused for all four channels.
                if (stride == 2) {
                    int xa, xb, ya, yb;
                    float fx, fy;
                    s.weights(p[0], p[1], xa, xb, ya, yb, fx, fy);
                    for (int c = 0; c < 4; ++c) {
                        auto v = [&](int xx, int yy) { return s.px[(std::size_t(yy) * s.w + xx) * 4 + c]; };
                        const float top = v(xa, ya) + (v(xb, ya) - v(xa, ya)) * fx;
                        const float bottom = v(xa, yb) + (v(xb, yb) - v(xa, yb)) * fx;
                        row[x * 4 + c] = top + (bottom - top) * fy;
                    }
                } else {
                    row[x * 4 + 0] = s.at(p[0], p[1], 0);
                    row[x * 4 + 1] = s.at(p[2], p[3], 1);
                    row[x * 4 + 2] = s.at(p[4], p[5], 2);
                    row[x * 4 + 3] = s.at(p[2], p[3], 3);
                }
            }
        }
    });
    return result;
}

}  // namespace

Image remapped(const Image& image, Extent out, const RemapRow& where) { return remap(image, out, where, 2); }

Image remappedPerChannel(const Image& image, Extent out, const RemapRow& where) {
    return remap(image, out, where, 6);
}

}  // namespace k58
