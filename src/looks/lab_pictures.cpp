#include "looks/lab_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QColorSpace>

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

QImage applyCube(const QImage& picture, const std::vector<float>& cube, int n) {
    if (picture.isNull() || n < 2 || cube.size() != std::size_t(n) * n * n * 4) return picture;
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

QImage scaledDown(const QImage& picture, int longEdge) {
    if (picture.isNull() || std::max(picture.width(), picture.height()) <= longEdge) return picture;
    return picture.scaled(longEdge, longEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

LabHistogram histogram(const QImage& picture) {
    LabHistogram h;
    if (picture.isNull()) return h;
    const QImage small = scaledDown(picture, 320).convertToFormat(QImage::Format_RGBA8888);
    std::size_t total = 0, high = 0, low = 0;
    for (int y = 0; y < small.height(); ++y) {
        const std::uint8_t* row = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            const std::uint8_t* p = row + 4 * x;
            for (int k = 0; k < 3; ++k) h.bins[std::size_t(k)][p[k] / 4] += 1;
            if (p[0] == 255 || p[1] == 255 || p[2] == 255) ++high;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++low;
            ++total;
        }
    }
    if (total == 0) return h;
    for (auto& channel : h.bins)
        for (double& b : channel) b /= double(total);
    h.clipHigh = double(high) / double(total);
    h.clipLow = double(low) / double(total);
    return h;
}

}  // namespace k58::LabPictures
