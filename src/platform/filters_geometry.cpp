/*
 * Rearranges or resamples pixels into new images. Crops and quarter turns copy whole pixels, while
 * the warps interpolate through OpenCV, driven by an affine or perspective map built here. Sources
 * are flattened before their pixels are read by place. Maps run from source to destination in
 * coordinates with pixel centres on halves, and are shifted to OpenCV's convention just before a
 * warp.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>
#include <tbb/parallel_for.h>

#include "platform/filters_internal.h"

namespace k58 {

Image crop(const Image& image, RectI rect) {
    const int x0 = std::max(rect.x, 0);
    const int y0 = std::max(rect.y, 0);
    // Summed in 64 bits, as x + width may pass the int range. The rectangle is cut to the image: x
    // = −5 with width 20 keeps columns 0 to 14.
    const int x1 = std::min<long long>(image.width(), (long long)rect.x + rect.width);
    const int y1 = std::min<long long>(image.height(), (long long)rect.y + rect.height);
    if (x1 <= x0 || y1 <= y0) return Image();
    // A crop that covers everything hands the image back without flattening or copying it.
    if (x0 == 0 && y0 == 0 && x1 == image.width() && y1 == image.height()) return image;
    const Image flat = image.flattened();
    Image out = Image::uninitialised({x1 - x0, y1 - y0});
    float* dst = out.mutableData();
    const float* src = flat.data();
    const std::size_t rowFloats = std::size_t(x1 - x0) * 4;
    for (int y = y0; y < y1; ++y)
        std::memcpy(dst + std::size_t(y - y0) * rowFloats, src + (std::size_t(y) * image.width() + x0) * 4,
                    rowFloats * sizeof(float));
    return out;
}

Image oriented(const Image& image, int quarterTurns, bool mirrored) {
    // The mask also brings negative turns into 0…3: −1 becomes 3.
    const int turns = quarterTurns & 3;
    if (image.empty() || (turns == 0 && !mirrored)) return image;
    const Image flat = image.flattened();
    const int w = image.width();
    const int h = image.height();
    const Extent out = (turns % 2) ? Extent{h, w} : Extent{w, h};
    Image result = Image::uninitialised(out);
    float* dst = result.mutableData();
    const float* src = flat.data();
    tbb::parallel_for(0, out.height, [&](int y) {
        for (int x = 0; x < out.width; ++x) {
            // Which source pixel lands at (x, y): undo the turn, then the mirror.
            int sx, sy;
            // Turns are clockwise. With a 4 × 2 source and one turn, output (0, 0) reads source
            // (0, 1), the bottom left pixel.
            switch (turns) {
            case 1: sx = y; sy = h - 1 - x; break;
            case 2: sx = w - 1 - x; sy = h - 1 - y; break;
            case 3: sx = w - 1 - y; sy = x; break;
            default: sx = x; sy = y; break;
            }
            // By now sx is a source column, so it is mirrored in the source width even when the
            // output's sides are swapped.
            if (mirrored) sx = w - 1 - sx;
            std::memcpy(dst + (std::size_t(y) * out.width + x) * 4, src + (std::size_t(sy) * w + sx) * 4,
                        4 * sizeof(float));
        }
    });
    return result;
}

Image uprightFromExif(const Image& image, int exifOrientation) {
    // EXIF orientation says how the stored rows must be turned to be upright.
    switch (exifOrientation) {
    case 2: return oriented(image, 0, true);
    case 3: return oriented(image, 2, false);
    case 4: return oriented(image, 2, true);
    // Mirror plus three turns reads source (y, x) for output (x, y), a plain transpose.
    case 5: return oriented(image, 3, true);
    case 6: return oriented(image, 1, false);
    case 7: return oriented(image, 1, true);
    case 8: return oriented(image, 3, false);
    default: return image;
    }
}

Affine Affine::translation(double dx, double dy) { return Affine{1, 0, dx, 0, 1, dy}; }
Affine Affine::scale(double sx, double sy) { return Affine{sx, 0, 0, 0, sy, 0}; }
Affine Affine::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return Affine{c, -s, 0, s, c, 0};
}
// The result applies f first, then this map: scale(2, 2).after(translation(3, 0)) takes x = 1 to
// 8.
Affine Affine::after(const Affine& f) const {
    return Affine{a * f.a + b * f.c, a * f.b + b * f.d, a * f.tx + b * f.ty + tx,
                  c * f.a + d * f.c, c * f.b + d * f.d, c * f.tx + d * f.ty + ty};
}
Affine Affine::inverted() const {
    const double det = a * d - b * c;
    if (det == 0) return Affine{};
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is the old one sent through the inverse linear part and negated: for x → 2x + 6
    // it is −3, so 8 returns to 1.
    return Affine{ia, ib, -(ia * tx + ib * ty), ic, id, -(ic * tx + id * ty)};
}
PointF Affine::apply(PointF p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }

// Corners are paired by index, so both quads must list them in the same order. When no usable map
// comes out, the result is a default Homography, and OpenCV's exceptions stop here.
Homography Homography::fromQuad(const std::array<PointF, 4>& from, const std::array<PointF, 4>& to) {
    cv::Point2f src[4], dst[4];
    for (int i = 0; i < 4; ++i) {
        src[i] = cv::Point2f(float(from[i].x), float(from[i].y));
        dst[i] = cv::Point2f(float(to[i].x), float(to[i].y));
    }
    Homography h;
    try {
        const cv::Mat m = cv::getPerspectiveTransform(src, dst, cv::DECOMP_LU);
        if (m.empty()) return h;
        for (int i = 0; i < 9; ++i) h.m[i] = m.at<double>(i / 3, i % 3);
        for (double v : h.m)
            if (!std::isfinite(v)) return Homography{};
        // A singular solve (points in a line) comes back as a map that flattens the plane.
        if (std::abs(cv::determinant(m)) < 1e-12) return Homography{};
    } catch (const cv::Exception&) {
        return Homography{};
    }
    return h;
}

PointF Homography::apply(PointF p) const {
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

namespace {

// OpenCV puts pixel centres on whole numbers, ours on halves: conjugate by a half-pixel
// shift so maps written in our coordinates land exactly.
cv::Mat toCvCentres(const std::array<double, 9>& m) {
    const cv::Matx33d shiftIn(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Matx33d shiftOut(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    const cv::Matx33d map(m.data());
    // Applied right to left: to our centres, through the map, and back. Doubling takes OpenCV's 0
    // to 0.5, then 1, then 0.5.
    return cv::Mat(shiftOut * map * shiftIn);
}

}  // namespace

Image warpAffine(const Image& image, const Affine& map, Extent out, EdgeMode edges) {
    if (out.empty()) return Image();
    if (image.empty()) return Image::blank(out);
    const Image flat = image.flattened();
    const cv::Mat full = toCvCentres({map.a, map.b, map.tx, map.c, map.d, map.ty, 0, 0, 1});
    auto target = detail::makeTarget(out);
    // OpenCV wants only the top two rows here. Without WARP_INVERSE_MAP it takes the map as source
    // to destination and inverts it itself. The size passed is the target's own, since another
    // would make OpenCV allocate a new buffer and leave target.image unwritten.
    cv::warpAffine(detail::matView(flat), target.mat, full.rowRange(0, 2), target.mat.size(), cv::INTER_LINEAR,
                   detail::borderFor(edges), cv::Scalar::all(0));
    return target.image;
}

Image warpPerspective(const Image& image, const Homography& map, Extent out, EdgeMode edges) {
    if (out.empty()) return Image();
    if (image.empty()) return Image::blank(out);
    const Image flat = image.flattened();
    auto target = detail::makeTarget(out);
    // The bottom row matters for perspective, so all nine values are passed.
    cv::warpPerspective(detail::matView(flat), target.mat, toCvCentres(map.m), target.mat.size(), cv::INTER_LINEAR,
                        detail::borderFor(edges), cv::Scalar::all(0));
    return target.image;
}

}  // namespace k58
