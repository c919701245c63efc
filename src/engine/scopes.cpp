#include "engine/render_ops.h"
#include "engine/scopes.h"

#include "engine/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/pixel_maths.h"

namespace k58 {

namespace {

// A sample channel within 0…1; a value that is not a number counts as 0.
float channel(float v) {
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : v;
}

// The waveform row of a level: 0 for 1, 127 for 0. The level is already within 0…1, so the
// conversion to an integer is defined.
int rowOf(float v) {
    int level = int(v * 127.0f + 0.5f);
    return 127 - std::min(level, 127);
}

bool usable(int w, int h, const std::vector<float>& px) {
    return w > 0 && h > 0 && px.size() >= std::size_t(w) * std::size_t(h) * 4;
}

}  // namespace

std::optional<QImage> Scopes::waveform(int w, int h, const std::vector<float>& px, bool parade) {
    if (!usable(w, h, px)) return std::nullopt;
    const int planes = parade ? 3 : 1;
    std::vector<float> counts(std::size_t(planes) * w * 128, 0.0f);
    auto add = [&](int plane, int column, float v) {
        if (column < 0 || column >= w) return;
        counts[(std::size_t(plane) * 128 + rowOf(v)) * w + column] += 1;
    };
    const int third = w / 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &px[(std::size_t(y) * w + x) * 4];
            float r = channel(p[0]), g = channel(p[1]), b = channel(p[2]);
            if (!parade) {
                add(0, x, luma(r, g, b));
            } else {
                // Each channel in its own third; the columns past three thirds are left out so
                // one channel never spills into the next third.
                int c = x / 3;
                if (c >= third) continue;
                add(0, c, r);
                add(1, third + c, g);
                add(2, 2 * third + c, b);
            }
        }
    const float norm = std::log(1.0f + float(planes) * float(h) * 0.45f);
    static const float waveColour[3] = {0.86f, 0.96f, 0.90f};
    static const float paradeColour[3][3] = {{1.0f, 0.36f, 0.34f}, {0.36f, 1.0f, 0.48f}, {0.42f, 0.60f, 1.0f}};
    QImage out(w, 128, QImage::Format_RGBA8888_Premultiplied);
    out.fill(0);
    for (int row = 0; row < 128; ++row) {
        uchar* line = out.scanLine(row);
        for (int col = 0; col < w; ++col) {
            float rgb[3] = {0, 0, 0}, alpha = 0;
            bool any = false;
            for (int k = 0; k < planes; ++k) {
                float n = counts[(std::size_t(k) * 128 + row) * w + col];
                if (!(n > 0)) continue;
                any = true;
                float t = std::min(std::log(1.0f + n) / norm, 1.0f);
                float s = 0.85f * t * t + 0.12f;
                const float* colour = parade ? paradeColour[k] : waveColour;
                for (int c = 0; c < 3; ++c) rgb[c] += s * colour[c];
                alpha = std::max(alpha, s);
            }
            if (!any) continue;
            for (int c = 0; c < 3; ++c) line[col * 4 + c] = uchar(255 * std::min(rgb[c], 1.0f));
            line[col * 4 + 3] = uchar(255 * std::min(alpha, 1.0f));
        }
    }
    return out;
}

std::optional<QImage> Scopes::vectorscope(int w, int h, const std::vector<float>& px) {
    if (!usable(w, h, px)) return std::nullopt;
    constexpr int side = 220;
    std::vector<float> counts(side * side, 0.0f);
    std::vector<float> sums(side * side * 3, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &px[(std::size_t(y) * w + x) * 4];
            double r = channel(p[0]), g = channel(p[1]), b = channel(p[2]);
            double Y = luma(r, g, b);
            double U = (b - Y) / 1.8556, V = (r - Y) / 1.5748;
            // Both lie within ±0.5 for clamped channels, so the conversions are defined.
            int col = int(U * 2 * 110 * 0.92 + 110), row = int(V * 2 * 110 * -0.92 + 110);
            if (col < 0 || col >= side || row < 0 || row >= side) continue;
            std::size_t cell = std::size_t(row) * side + col;
            counts[cell] += 1;
            sums[cell * 3] += float(r);
            sums[cell * 3 + 1] += float(g);
            sums[cell * 3 + 2] += float(b);
        }
    const float norm = std::log(1.0f + float(w) * float(h) * 0.004f);
    QImage out(side, side, QImage::Format_RGBA8888_Premultiplied);
    out.fill(0);
    for (int row = 0; row < side; ++row) {
        uchar* line = out.scanLine(row);
        for (int col = 0; col < side; ++col) {
            std::size_t cell = std::size_t(row) * side + col;
            float c = counts[cell];
            if (!(c > 0)) continue;
            float t = std::min(std::log(1.0f + c) / norm, 1.0f);
            float m[3] = {sums[cell * 3] / c, sums[cell * 3 + 1] / c, sums[cell * 3 + 2] / c};
            float d = std::max({m[0], m[1], m[2], 0.25f});
            float k = 0.6f * t + 0.4f, a = 0.65f * t + 0.35f;
            for (int ch = 0; ch < 3; ++ch) {
                float e = std::min(k * (m[ch] / d * 0.8f + 0.2f), 1.0f);
                line[col * 4 + ch] = uchar(255 * a * e);
            }
            line[col * 4 + 3] = uchar(255 * a);
        }
    }
    return out;
}

std::optional<QImage> Scopes::picture(const Image& image, ScopePicture kind) {
    auto sample = Offscreen::pixels(image, 360, PixelSpace::sRGB);
    if (!sample) return std::nullopt;
    if (kind == ScopePicture::vectorscope) return vectorscope(sample->width, sample->height, sample->rgba);
    return waveform(sample->width, sample->height, sample->rgba, kind == ScopePicture::parade);
}

}  // namespace k58
