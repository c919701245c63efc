#include "looks/lab_pictures.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QColorSpace>

#include "colour/color_space.h"
#include "platform/parallel.h"

namespace k58::LabPictures {

QImage inSRGB(const QImage& picture) {
    if (picture.isNull()) return {};
    QImage out = picture;
    const QColorSpace srgb(QColorSpace::SRgb);
    if (out.colorSpace().isValid() && out.colorSpace() != srgb) out = out.convertedToColorSpace(srgb);
    out = out.convertToFormat(QImage::Format_RGBA8888);
    out.setColorSpace(srgb);
    return out;
}

QImage inFloatSRGB(const QImage& picture) {
    if (picture.isNull()) return {};
    const QColorSpace srgb(QColorSpace::SRgb);
    QImage out = picture.format() == QImage::Format_RGBA32FPx4
                     ? picture
                     : picture.convertToFormat(QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGBA32FPx4);
    // A picture that names another colour space is converted, in floats.
    if (out.colorSpace().isValid() && out.colorSpace() != srgb) out = out.convertedToColorSpace(srgb);
    out.setColorSpace(srgb);
    return out;
}

namespace {

// The cube's trilinear look-up of one colour, each channel already clamped to 0…1.
struct CubeLookup {
    const float* c;
    int n;
    std::size_t sg, sb;
    CubeLookup(const std::vector<float>& cube, int points)
        : c(cube.data()), n(points), sg(std::size_t(points) * 4), sb(std::size_t(points) * points * 4) {}
    void operator()(const float in[3], float out[3]) const {
        int i[3];
        float f[3];
        for (int k = 0; k < 3; ++k) {
            const float p = in[k] * float(n - 1);
            i[k] = std::min(int(p), n - 2);
            f[k] = p - float(i[k]);
        }
        const float* p = c + std::size_t(i[0]) * 4 + std::size_t(i[1]) * sg + std::size_t(i[2]) * sb;
        for (int k = 0; k < 3; ++k) {
            const float c000 = p[k], c100 = p[4 + k], c010 = p[sg + k], c110 = p[sg + 4 + k];
            const float c001 = p[sb + k], c101 = p[sb + 4 + k], c011 = p[sb + sg + k], c111 = p[sb + sg + 4 + k];
            const float c00 = c000 + (c100 - c000) * f[0], c10 = c010 + (c110 - c010) * f[0];
            const float c01 = c001 + (c101 - c001) * f[0], c11 = c011 + (c111 - c011) * f[0];
            const float c0 = c00 + (c10 - c00) * f[1], c1 = c01 + (c11 - c01) * f[1];
            out[k] = c0 + (c1 - c0) * f[2];
        }
    }
};

QImage applyCubeToFloats(const QImage& in, const std::vector<float>& cube, int n) {
    QImage out(in.size(), QImage::Format_RGBA32FPx4);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const CubeLookup lookup(cube, n);
    const int w = in.width();
    parallelFor(std::size_t(in.height()), [&](std::size_t y) {
        const float* src = reinterpret_cast<const float*>(in.constScanLine(int(y)));
        float* dst = reinterpret_cast<float*>(out.scanLine(int(y)));
        for (int x = 0; x < w; ++x) {
            const float* s = src + 4 * x;
            const float c[3] = {std::clamp(s[0], 0.0f, 1.0f), std::clamp(s[1], 0.0f, 1.0f), std::clamp(s[2], 0.0f, 1.0f)};
            lookup(c, dst + 4 * x);
            dst[4 * x + 3] = s[3];
        }
    });
    return out;
}

}  // namespace

QImage applyCube(const QImage& picture, const std::vector<float>& cube, int n) {
    if (picture.isNull() || n < 2 || cube.size() != std::size_t(n) * n * n * 4) return picture;
    if (picture.format() == QImage::Format_RGBA32FPx4) return applyCubeToFloats(picture, cube, n);
    const QImage in = picture.format() == QImage::Format_RGBA8888 ? picture : picture.convertToFormat(QImage::Format_RGBA8888);
    QImage out(in.size(), QImage::Format_RGBA8888);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // Each byte value's lattice cell and weight, worked out once.
    std::array<int, 256> cell{};
    std::array<float, 256> frac{};
    for (int v = 0; v < 256; ++v) {
        const float p = float(v) / 255.0f * float(n - 1);
        cell[std::size_t(v)] = std::min(int(p), n - 2);
        frac[std::size_t(v)] = p - float(cell[std::size_t(v)]);
    }
    const float* c = cube.data();
    const std::size_t sg = std::size_t(n) * 4, sb = std::size_t(n) * n * 4;
    const int w = in.width();
    parallelFor(std::size_t(in.height()), [&](std::size_t y) {
        const std::uint8_t* src = in.constScanLine(int(y));
        std::uint8_t* dst = out.scanLine(int(y));
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* s = src + 4 * x;
            const int ir = cell[s[0]], ig = cell[s[1]], ib = cell[s[2]];
            const float fr = frac[s[0]], fg = frac[s[1]], fb = frac[s[2]];
            const float* p = c + std::size_t(ir) * 4 + std::size_t(ig) * sg + std::size_t(ib) * sb;
            for (int k = 0; k < 3; ++k) {
                const float c000 = p[k], c100 = p[4 + k], c010 = p[sg + k], c110 = p[sg + 4 + k];
                const float c001 = p[sb + k], c101 = p[sb + 4 + k], c011 = p[sb + sg + k], c111 = p[sb + sg + 4 + k];
                const float c00 = c000 + (c100 - c000) * fr, c10 = c010 + (c110 - c010) * fr;
                const float c01 = c001 + (c101 - c001) * fr, c11 = c011 + (c111 - c011) * fr;
                const float c0 = c00 + (c10 - c00) * fg, c1 = c01 + (c11 - c01) * fg;
                const float v = c0 + (c1 - c0) * fb;
                dst[4 * x + k] = std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            dst[4 * x + 3] = s[3];
        }
    });
    return out;
}

QImage inDisplayP3(const QImage& picture) {
    if (picture.isNull()) return {};
    const QImage in = inFloatSRGB(picture);
    // The sRGB curve both ways through tables: a pow per channel and pixel would cost more
    // than the rest of a 100 % render. Decoding interpolates within 0…1 (exact outside it);
    // encoding is read straight to a byte from a table fine enough to agree with the exact curve
    // within rounding.
    static const auto decode = [] {
        std::array<float, 4097> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = float(CS::toLinear(double(i) / 4096.0));
        return t;
    }();
    static const auto encode = [] {
        std::array<std::uint8_t, 65536> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = std::uint8_t(std::clamp(CS::toEncoded(double(i) / 65535.0), 0.0, 1.0) * 255.0 + 0.5);
        return t;
    }();
    const auto linear = [](float v) {
        if (!(v >= 0.0f && v <= 1.0f)) return float(CS::toLinear(double(v)));
        const float p = v * 4096.0f;
        const int i = std::min(int(p), 4095);
        return decode[std::size_t(i)] + (decode[std::size_t(i) + 1] - decode[std::size_t(i)]) * (p - float(i));
    };
    const auto byte = [](float v) {
        if (!(v > 0.0f)) return std::uint8_t(0);
        if (v >= 1.0f) return std::uint8_t(255);
        return encode[std::size_t(v * 65535.0f + 0.5f)];
    };
    float m[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] = float(CS::srgbToP3(r, c));
    QImage out(in.size(), QImage::Format_RGBA8888);
    out.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const int w = in.width();
    parallelFor(std::size_t(in.height()), [&](std::size_t y) {
        const float* src = reinterpret_cast<const float*>(in.constScanLine(int(y)));
        std::uint8_t* dst = out.scanLine(int(y));
        for (int x = 0; x < w; ++x) {
            const float* s = src + 4 * x;
            const float r = linear(s[0]), g = linear(s[1]), b = linear(s[2]);
            dst[4 * x] = byte(m[0] * r + m[1] * g + m[2] * b);
            dst[4 * x + 1] = byte(m[3] * r + m[4] * g + m[5] * b);
            dst[4 * x + 2] = byte(m[6] * r + m[7] * g + m[8] * b);
            dst[4 * x + 3] = std::uint8_t(std::clamp(s[3], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    });
    return out;
}

QImage scaledDown(const QImage& picture, int longEdge) {
    if (picture.isNull() || std::max(picture.width(), picture.height()) <= longEdge) return picture;
    return picture.scaled(longEdge, longEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

LabHistogram histogram(const QImage& picture) {
    LabHistogram h;
    if (picture.isNull()) return h;
    const QImage small = scaledDown(picture, 320).convertToFormat(QImage::Format_RGBA8888);
    std::array<std::array<std::size_t, 64>, 3> counts{};
    std::size_t total = 0, high = 0, low = 0;
    for (int y = 0; y < small.height(); ++y) {
        const std::uint8_t* row = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            const std::uint8_t* p = row + 4 * x;
            for (std::size_t k = 0; k < 3; ++k) ++counts[k][p[k] / 4];
            const float top = float(std::max({p[0], p[1], p[2]})) / 255.0f;
            if (top > 0.996f) ++high;
            if (top < 0.004f) ++low;
            ++total;
        }
    }
    if (total == 0) return h;
    // Heights as the photo's own histogram gives them: the tallest of the 192 bins is 1, so
    // the view (which draws 0…1) shows the Lab's picture at the same scale as the photo's.
    std::size_t tallest = 1;
    for (const auto& channel : counts) tallest = std::max(tallest, *std::max_element(channel.begin(), channel.end()));
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 64; ++i) h.bins[k][i] = double(counts[k][i]) / double(tallest);
    h.clipHigh = double(high) / double(total);
    h.clipLow = double(low) / double(total);
    return h;
}

}  // namespace k58::LabPictures
