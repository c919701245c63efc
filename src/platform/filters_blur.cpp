#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>
#include <opencv2/imgproc.hpp>
#include <tbb/task_arena.h>

#include "platform/blur_plan.h"
#include "platform/filters_internal.h"

namespace k58 {

namespace {

// Above this sigma the blur runs on a reduced copy: a wide Gaussian keeps no detail that
// the reduction loses, and its cost stops growing with the radius.
constexpr double kPyramidSigma = 6.0;

Image exactGaussian(const Image& flat, double sigma, EdgeMode edges) {
    auto target = detail::makeTarget(flat.extent());
    // Three sigmas each side keep all but 0.3 % of the weight.
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const int border = detail::borderFor(edges);
    detail::inStrips(detail::matView(flat), target.mat, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::GaussianBlur(src, dst, kernel, sigma, sigma, border);
    });
    return target.image;
}

}  // namespace

int blurReduction(Extent e, double sigma) {
    const int f = int(sigma / 3.0);
    return sigma <= kPyramidSigma || f < 2 || e.width < 2 * f || e.height < 2 * f ? 0 : f;
}

double reducedBlurSigma(double sigma, int f) {
    // Variances add: the f × f area average spreads by (f² − 1) / 12 source pixels², the
    // bilinear enlargement by about f² / 6; the reduced blur supplies the rest.
    const double rest = sigma * sigma - (double(f) * f - 1) / 12.0 - double(f) * f / 6.0;
    return std::sqrt(std::max(rest, 0.0)) / f;
}

void exactGaussianPlane(const float* src, float* dst, Extent e, std::size_t stride, double sigma) {
    if (e.empty()) return;
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const std::size_t step = stride * sizeof(float);
    const cv::Mat source(e.height, e.width, CV_32FC1, const_cast<float*>(src), step);
    cv::Mat target(e.height, e.width, CV_32FC1, dst, step);
    detail::inStrips(source, target, radius, [&](const cv::Mat& from, cv::Mat& to) {
        cv::GaussianBlur(from, to, kernel, sigma, sigma, cv::BORDER_REPLICATE);
    });
}

Image gaussianBlur(const Image& image, double sigma, EdgeMode edges) {
    if (image.empty() || !(sigma > 0)) return image;
    const Image flat = image.flattened();
    const int f = blurReduction(image.extent(), sigma);
    if (f == 0) return exactGaussian(flat, sigma, edges);
    const Extent small{(image.width() + f - 1) / f, (image.height() + f - 1) / f};
    const Image reduced = exactGaussian(resampleArea(flat, small), reducedBlurSigma(sigma, f), edges);
    auto target = detail::makeTarget(image.extent());
    cv::resize(detail::matView(reduced), target.mat, target.mat.size(), 0, 0, cv::INTER_LINEAR);
    return target.image;
}

namespace {

// A pixel's four channels in one vector: the same sums lane by lane, alpha put back after.
using Pixel = float __attribute__((vector_size(16)));

inline void sharpenRows(float* out, const float* base, const float* blur, std::size_t pixels, float amount) {
    const Pixel k = {amount, amount, amount, amount};
    for (std::size_t i = 0; i < pixels; ++i, out += 4, base += 4, blur += 4) {
        Pixel b, s;
        std::memcpy(&b, base, sizeof b);
        std::memcpy(&s, blur, sizeof s);
        Pixel r = b + k * (b - s);
        r[3] = b[3];
        std::memcpy(out, &r, sizeof r);
    }
}

// Rows [y0, y1) of an image `w` pixels wide, their red, green and blue copied three
// floats a pixel: the unsharp mask keeps alpha, so its blur need not carry it (OpenCV
// blurs each channel alike, so three channels give the same values as four). Each pixel is
// moved as four floats, the fourth overwritten by the next: `dst` has a float to spare.
inline void packRows(float* dst, const float* src, int y0, int y1, int w) {
    const std::size_t n = std::size_t(std::max(y1 - y0, 0)) * std::size_t(w);
    src += std::size_t(std::max(y0, 0)) * std::size_t(w) * 4;
    for (std::size_t i = 0; i < n; ++i, dst += 3, src += 4) _mm_storeu_ps(dst, _mm_loadu_ps(src));
}

// The sharpened colour of packed rows written over four-float pixels, alpha left as it is;
// `base` and `blur` are read four floats at a time, so each has a float to spare.
inline void sharpenRows3(float* out, const float* base, const float* blur, std::size_t pixels, float amount) {
    const __m128 k = _mm_set1_ps(amount);
    for (std::size_t i = 0; i < pixels; ++i, out += 4, base += 3, blur += 3) {
        const __m128 b = _mm_loadu_ps(base);
        const float alpha = out[3];
        _mm_storeu_ps(out, _mm_add_ps(b, _mm_mul_ps(k, _mm_sub_ps(b, _mm_loadu_ps(blur)))));
        out[3] = alpha;
    }
}

// The unsharp mask written over the pixels it is made from. Each chunk of rows works down
// band by band and keeps the unsharpened rows above its band that the blur still reads;
// the rows either side of a chunk's edge, which a neighbour may overwrite first, are copied
// before any chunk writes. Same bands, same blur and the same sums as with a new buffer.
Image unsharpInPlace(Image flat, double sigma, float amount, int radius, int chunkRows, int bandRows,
                     EdgeMode edges) {
    const int w = flat.width(), h = flat.height();
    float* px = flat.mutableData();  // flattened and not shared: no copy
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const int border = detail::borderFor(edges);
    const int chunks = (h + chunkRows - 1) / chunkRows;
    const std::size_t rowFloats = std::size_t(w) * 3;  // a packed row
    // Rows [y - radius, y + radius) around the top edge y of each chunk but the first.
    std::vector<std::vector<float>> seams(static_cast<std::size_t>(chunks));
    auto seamStart = [&](int chunk) { return std::max(0, chunk * chunkRows - radius); };
    auto seamEnd = [&](int chunk) { return std::min(h, chunk * chunkRows + radius); };
    tbb::parallel_for(1, chunks, [&](int chunk) {
        std::vector<float>& seam = seams[std::size_t(chunk)];
        seam.resize(std::size_t(seamEnd(chunk) - seamStart(chunk)) * rowFloats + 1);
        packRows(seam.data(), px, seamStart(chunk), seamEnd(chunk), w);
    });
    tbb::parallel_for(0, chunks, [&](int chunk) {
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        // Pooled buffers, of four floats a pixel, hold the packed rows with room to spare.
        Image window = Image::uninitialised({w, bandRows + 2 * radius});
        Image band = Image::uninitialised({w, bandRows});
        float* rows = window.mutableData();
        float* blurred = band.mutableData();
        int held0 = 0, held1 = 0;  // the rows `window` holds
        for (int b0 = y0; b0 < y1; b0 += bandRows) {
            const int b1 = std::min(y1, b0 + bandRows);
            const int s0 = std::max(0, b0 - radius), s1 = std::min(h, b1 + radius);
            // Rows above the band: already overwritten, so from the last window or the seam.
            if (b0 > y0) {
                std::memmove(rows, rows + std::size_t(s0 - held0) * rowFloats,
                             std::size_t(b0 - s0) * rowFloats * sizeof(float));
            } else if (s0 < b0) {
                const std::vector<float>& seam = seams[std::size_t(chunk)];
                std::memcpy(rows, seam.data(), std::size_t(b0 - s0) * rowFloats * sizeof(float));
            }
            // The band and what follows inside the chunk are still as they were.
            const int inside = std::min(s1, y1);
            packRows(rows + std::size_t(b0 - s0) * rowFloats, px, b0, inside, w);
            // Rows below the chunk, from the next chunk's seam.
            if (s1 > y1) {
                const std::vector<float>& seam = seams[std::size_t(chunk + 1)];
                const std::size_t skip = std::size_t(y1 - seamStart(chunk + 1)) * rowFloats;
                std::memcpy(rows + std::size_t(y1 - s0) * rowFloats, seam.data() + skip,
                            std::size_t(s1 - y1) * rowFloats * sizeof(float));
            }
            held0 = s0, held1 = s1;
            const cv::Mat source(held1 - held0, w, CV_32FC3, rows);
            cv::Mat blurView(b1 - b0, w, CV_32FC3, blurred);
            cv::GaussianBlur(source.rowRange(b0 - s0, b1 - s0), blurView, kernel, sigma, sigma, border);
            sharpenRows3(px + std::size_t(b0) * w * 4, rows + std::size_t(b0 - s0) * rowFloats, blurred,
                         std::size_t(b1 - b0) * w, amount);
        }
    });
    return flat;
}

}  // namespace

Image unsharpMasked(Image image, double sigma, float amount, EdgeMode edges) {
    if (image.empty()) return image;
    const int f = int(sigma / 3.0);
    if (!(sigma > 0) || (sigma > kPyramidSigma && f >= 2 && image.width() >= 2 * f && image.height() >= 2 * f)) {
        // No blur, or a wide one on a reduced copy: combine with the whole blur.
        const Image base = std::move(image).flattened();
        return base.combined(gaussianBlur(base, sigma, edges), [amount](float* px, const float* blur, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4, blur += 4)
                for (int c = 0; c < 3; ++c) px[c] += amount * (px[c] - blur[c]);
        });
    }
    const int w = image.width(), h = image.height();
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));  // as exactGaussian
    const cv::Size kernel(2 * radius + 1, 2 * radius + 1);
    const int border = detail::borderFor(edges);
    // A chunk of rows runs the chain once over itself and `radius` rows each side (the
    // only work done twice), then blurs and mixes in short bands that stay in cache.
    const int concurrency = std::max(1, tbb::this_task_arena::max_concurrency());
    const int chunkRows = std::max({(h + 2 * concurrency - 1) / (2 * concurrency), 8 * radius, 16});
    const int bandRows = std::min(chunkRows, std::max({4 * radius, 32, int((1 << 20) / (std::size_t(w) * 16))}));
    // A picture nothing else holds is sharpened in its own buffer, its chain run there first.
    if (image.ownsBuffer())
        return unsharpInPlace(std::move(image).flattened(), sigma, amount, radius, chunkRows, bandRows, edges);

    auto target = detail::makeTarget(image.extent());
    float* out = target.image.mutableData();
    const bool pending = image.hasPendingKernels();
    const float* flat = pending ? nullptr : image.data();
    tbb::parallel_for(0, (h + chunkRows - 1) / chunkRows, [&](int chunk) {
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        const int s0 = std::max(0, y0 - radius), s1 = std::min(h, y1 + radius);
        // Scratch rows as images: their buffers come from the pool, unfilled.
        Image scratch;
        cv::Mat source;
        if (pending) {
            scratch = Image::uninitialised({w, s1 - s0});
            image.flattenRows(s0, s1, scratch.mutableData());
            source = detail::matView(scratch);
        } else {
            source = cv::Mat(s1 - s0, w, CV_32FC4, const_cast<float*>(flat) + std::size_t(s0) * w * 4);
        }
        Image band = Image::uninitialised({w, bandRows});
        float* blurred = band.mutableData();
        for (int b0 = y0; b0 < y1; b0 += bandRows) {
            const int b1 = std::min(y1, b0 + bandRows);
            cv::Mat blurView(b1 - b0, w, CV_32FC4, blurred);
            // A view of the band inside `source`: OpenCV reads the halo rows from the parent
            // and extrapolates only at the image's true edges.
            cv::GaussianBlur(source.rowRange(b0 - s0, b1 - s0), blurView, kernel, sigma, sigma, border);
            const float* base = source.ptr<float>(b0 - s0);
            sharpenRows(out + std::size_t(b0) * w * 4, base, blurred, std::size_t(b1 - b0) * w, amount);
        }
    });
    return target.image;
}

Image boxMean(const Image& image, int radius, EdgeMode edges) {
    if (image.empty() || radius <= 0) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(image.extent());
    const int border = detail::borderFor(edges);
    detail::inStrips(detail::matView(flat), target.mat, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::blur(src, dst, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1), border);
    });
    return target.image;
}

namespace {

Image morphology(const Image& image, int radius, int op) {
    if (image.empty() || radius <= 0) return image;
    const Image flat = image.flattened();
    auto target = detail::makeTarget(image.extent());
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    // Replicated edges never win a max or min that the inside would not, so the edge
    // takes no part.
    detail::inStrips(detail::matView(flat), target.mat, radius, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::morphologyEx(src, dst, op, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    });
    return target.image;
}

}  // namespace

Image morphologyMaximum(const Image& image, int radius) { return morphology(image, radius, cv::MORPH_DILATE); }
Image morphologyMinimum(const Image& image, int radius) { return morphology(image, radius, cv::MORPH_ERODE); }

}  // namespace k58
