#include "colour/color_space.h"
#include "engine/engine.h"
#include "platform/error.h"
#include "platform/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QColorSpace>
#include <QImage>

namespace k58 {

namespace {

double adobeEncode(double v) { return std::copysign(std::pow(std::fabs(v), 1 / 2.19921875), v); }

Mat3 matrixFor(PixelSpace space) {
    switch (space) {
    case PixelSpace::displayP3: return CS::srgbToP3;
    case PixelSpace::adobeRGB: return CS::srgbToAdobe;
    default: return Mat3::identity();
    }
}

}  // namespace

Image Engine::bake(const Image& image) {
    if (image.empty()) throw QuillfernError("Couldn't prepare a preview of this photo.");
    return image.flattened();
}

std::optional<QImage> Engine::render(const Image& image) {
    if (image.empty()) return std::nullopt;
    QImage bitmap(image.width(), image.height(), QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    const Image shown = inSpace(image, PixelSpace::displayP3).flattened();
    const float* px = shown.data();
    const std::size_t w = std::size_t(image.width());
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = bitmap.scanLine(y);
        const float* in = px + std::size_t(y) * w * 4;
        for (std::size_t i = 0; i < w * 4; ++i) row[i] = uchar(std::lround(std::clamp(in[i], 0.0f, 1.0f) * 255.0f));
    }
    bitmap.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return bitmap;
}

Image Engine::inSpace(const Image& image, PixelSpace space) {
    if (space == PixelSpace::linear) return image;
    const Mat3 m = matrixFor(space);
    if (space == PixelSpace::adobeRGB)
        return image.applied([m](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                const float a = px[3];
                if (a <= 0) continue;
                const Vec3 c = m * Vec3{px[0] / a, px[1] / a, px[2] / a};
                for (int k = 0; k < 3; ++k) px[k] = float(adobeEncode(c[size_t(k)]) * a);
            }
        });
    // The sRGB curve through the filters' table (a per-pixel pow costs more than the rest of
    // a preview's last pass), between taking the alpha out and putting it back.
    const bool convert = space != PixelSpace::sRGB;
    float f[9];  // by rows
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) f[r * 3 + c] = float(m(r, c));
    const std::array<float, 9> rows = std::to_array(f);
    const Image straight = image.applied([rows, convert](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float a = px[3];
            if (a <= 0) continue;
            const float r = px[0] / a, g = px[1] / a, b = px[2] / a;
            if (!convert) {
                px[0] = r, px[1] = g, px[2] = b;
                continue;
            }
            px[0] = rows[0] * r + rows[1] * g + rows[2] * b;
            px[1] = rows[3] * r + rows[4] * g + rows[5] * b;
            px[2] = rows[6] * r + rows[7] * g + rows[8] * b;
        }
    });
    return linearToSRGBCurve(straight).applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float a = px[3];
            if (a <= 0 || a == 1) continue;
            px[0] *= a, px[1] *= a, px[2] *= a;
        }
    });
}

std::optional<Pixels> Engine::pixels(const Image& image, double longEdge, PixelSpace space) {
    if (image.empty()) return std::nullopt;
    Extent size = image.extent();
    const double s = longEdge / std::max(size.longEdge(), 1);
    Image scaled = image;
    if (s < 1) {
        Extent target{int(std::floor(s * size.width)), int(std::floor(s * size.height))};
        if (target.empty()) return std::nullopt;
        scaled = resampleLanczos(image, target);
    }
    const Extent e = scaled.extent();
    if (e.empty()) return std::nullopt;
    if (std::size_t(e.width) > std::numeric_limits<std::size_t>::max() / 4 / std::size_t(e.height)) return std::nullopt;
    Pixels out;
    out.width = e.width;
    out.height = e.height;
    out.rgba = inSpace(scaled, space).readBack();
    return out;
}

std::vector<std::array<double, 3>> Engine::labSamples(const Image& image) {
    std::vector<std::array<double, 3>> out;
    auto px = pixels(image, 200, PixelSpace::sRGB);
    if (!px) return out;
    const std::size_t n = std::size_t(px->width) * std::size_t(px->height);
    out.reserve(n);
    auto clamp01 = [](float v) { return v > 0 ? (v < 1 ? double(v) : 1.0) : 0.0; };
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &px->rgba[4 * i];
        Vec3 lin = CS::toLinear(Vec3{clamp01(p[0]), clamp01(p[1]), clamp01(p[2])});
        out.push_back(CS::toOKLab(lin));
    }
    return out;
}

Histogram Engine::histogram(const Image& image) {
    auto px = pixels(image, 320, PixelSpace::displayP3);
    if (!px) return {};
    return histogramOfPixels(px->rgba.data(), std::size_t(px->width) * std::size_t(px->height));
}

AutoLight Engine::autoLight(const Image& image, bool isRAW) {
    auto px = pixels(image, 300, PixelSpace::linear);
    if (!px) return {};
    return autoLightOfPixels(px->rgba.data(), std::size_t(px->width) * std::size_t(px->height), isRAW);
}

std::pair<double, double> Engine::autoWhiteBalance(const Image& image, double asShot) {
    auto px = pixels(image, 300, PixelSpace::linear);
    if (!px) return {0, 0};
    return autoWhiteBalanceOfPixels(px->rgba.data(), std::size_t(px->width) * std::size_t(px->height), asShot);
}

}  // namespace k58
