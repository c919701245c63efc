/*
 * Makes repeatable pictures for tests that need a photo and a scan of it with a known relation
 * between the two. A seeded scene supplies varied colours, a look maps encoded colours to filmed
 * ones, and the scan step warps part of the photo to its own frame, applies the look and adds
 * grain. Pixels are stored linear, while the look and the grain work on encoded values, so each
 * pixel is encoded, changed and made linear again.
 */
#include "synthetic_scan.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "colour/color_space.h"
#include "platform/filters.h"

namespace k58::test {

Image syntheticScene(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<float> px(std::size_t(width) * height * 4, 1.0f);
    // A gradient through the colours underneath, turned as the seed says.
    const double angle = 6.2832 * unit(random);
    // The gradient turns about the centre of the picture. In a corner, u or v can reach about 0.5
    // + 0.71 = 1.21 or fall to −0.21.
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &px[(std::size_t(y) * width + x) * 4];
            const double dx = double(x) / width - 0.5, dy = double(y) / height - 0.5;
            const double u = 0.5 + ca * dx - sa * dy, v = 0.5 + sa * dx + ca * dy;
            const std::array<double, 3> encoded{0.35 + 0.3 * u, 0.4 + 0.25 * v, 0.6 - 0.3 * u * v};
            for (int c = 0; c < 3; ++c) p[c] = float(CS::toLinear(std::clamp(encoded[c], 0.03, 0.97)));
        }
    // Rectangles of random colours and sizes, the later over the earlier.
    const int count = width * height / 250;
    for (int i = 0; i < count; ++i) {
        // The draws happen in the order written, which keeps a seed's picture the same. As `unit`
        // stays below 1, a rectangle never passes the edge and needs no bounds check.
        const int w = int(width * (0.02 + 0.05 * unit(random))), h = int(height * (0.02 + 0.05 * unit(random)));
        const int x0 = int((width - w) * unit(random)), y0 = int((height - h) * unit(random));
        std::array<float, 3> colour;
        for (int c = 0; c < 3; ++c) colour[c] = float(CS::toLinear(0.05 + 0.9 * unit(random)));
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                float* p = &px[(std::size_t(y) * width + x) * 4];
                for (int c = 0; c < 3; ++c) p[c] = colour[c];
            }
    }
    return Image::fromPixels({width, height}, std::move(px));
}

std::array<double, 3> FilmLook::operator()(const std::array<double, 3>& c) const {
    std::array<double, 3> out;
    for (int k = 0; k < 3; ++k) {
        // Clamped before the power, since a negative base with a fractional exponent gives NaN.
        const double v = matrix[k][0] * c[0] + matrix[k][1] * c[1] + matrix[k][2] * c[2] + offset[k];
        out[k] = std::pow(std::clamp(v, 0.0, 1.0), power[k]);
    }
    return out;
}

Image syntheticScan(const Image& photo, const FilmLook& look, const ScanGeometry& g, double grain,
                    std::uint32_t seed) {
    const double pw = photo.width(), ph = photo.height();
    const double left = g.x * pw, top = g.y * ph, w = g.width * pw, h = g.height * ph;
    // The inset is taken from both ends of the top edge: 800 pixels with a keystone of 0.05 leave
    // 720, which are stretched over the whole top of the scan.
    const double inset = g.keystone * w;
    const Extent out{int(std::lround(w * g.scale)), int(std::lround(h * g.scale))};
    // The photo's (keystoned) quadrilateral lands on the scan's frame.
    const std::array<PointF, 4> from{PointF{left + inset, top}, PointF{left + w - inset, top},
                                     PointF{left + w, top + h}, PointF{left, top + h}};
    // Corners pair up by position, so both lists must run top left, top right, bottom right,
    // bottom left.
    const std::array<PointF, 4> to{PointF{0, 0}, PointF{double(out.width), 0},
                                   PointF{double(out.width), double(out.height)}, PointF{0, double(out.height)}};
    const Image framed = warpPerspective(photo, Homography::fromQuad(from, to), out, EdgeMode::clamp).flattened();

    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, grain);
    std::vector<float> px = framed.readBack();
    for (std::size_t i = 0; i < px.size(); i += 4) {
        std::array<double, 3> encoded;
        for (int c = 0; c < 3; ++c) encoded[c] = CS::toEncoded(px[i + c]);
        const auto filmed = look(encoded);
        // Grain is drawn separately for each channel after the look. At grain 0 no number is
        // drawn, and the result is the look alone.
        for (int c = 0; c < 3; ++c)
            px[i + c] = float(CS::toLinear(std::clamp(filmed[c] + (grain > 0 ? noise(random) : 0.0), 0.0, 1.0)));
        px[i + 3] = 1;
    }
    return Image::fromPixels(out, std::move(px));
}

}  // namespace k58::test
