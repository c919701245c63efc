#include "engine/noise_reduction.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace k58 {

namespace {

constexpr int radius = 3;       // 7 × 7 windows
constexpr int stripRows = 64;   // rows a task filters

// A box mean over (2·radius + 1)² pixels, strips of rows on the pool. Each strip reads the
// rows around it from the whole plane (an ROI's neighbours are its border), so the strips
// join seamlessly; the picture's own edges are mirrored.
void boxMean(const cv::Mat& src, cv::Mat& dst) {
    dst.create(src.size(), src.type());
    const int h = src.rows;
    parallelFor(std::size_t((h + stripRows - 1) / stripRows), [&](std::size_t s) {
        const int y0 = int(s) * stripRows, y1 = std::min(h, y0 + stripRows);
        const cv::Rect rows(0, y0, src.cols, y1 - y0);
        cv::Mat out = dst(rows);
        cv::boxFilter(src(rows), out, -1, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1), true,
                      cv::BORDER_REFLECT);
    });
}

// Rows in parallel over a function of the row index.
template <class F>
void eachRow(int h, F&& f) {
    parallelFor(std::size_t((h + stripRows - 1) / stripRows), [&](std::size_t s) {
        const int y0 = int(s) * stripRows, y1 = std::min(h, y0 + stripRows);
        for (int y = y0; y < y1; ++y) f(y);
    });
}

float encode(float v) { return v > 0 ? std::sqrt(v) : -std::sqrt(-v); }
float decode(float e) { return e > 0 ? e * e : -e * e; }

}  // namespace

bool noiseReductionActive(const EditSettings& s, const SourceInfo& info) { return !info.isRAW && s.noiseReduction > 0; }

Image noiseReduced(const Image& image, double level, double sharpness) {
    const Image src = image.flattened();
    const int w = src.width(), h = src.height();
    if (w == 0 || h == 0 || !(level > 0)) return src;
    const float* in = src.data();

    // Guide I: encoded brightness; p: encoded colour (straight, alpha apart).
    cv::Mat guide(h, w, CV_32FC1), colour(h, w, CV_32FC3), guideSquared(h, w, CV_32FC1), product(h, w, CV_32FC3);
    eachRow(h, [&](int y) {
        const float* px = in + std::size_t(y) * std::size_t(w) * 4;
        float* g = guide.ptr<float>(y);
        float* gg = guideSquared.ptr<float>(y);
        float* c = colour.ptr<float>(y);
        float* gp = product.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const float a = px[x * 4 + 3];
            const float inv = a > 0 ? 1 / a : 0.0f;
            float e[3];
            for (int k = 0; k < 3; ++k) e[k] = encode(px[x * 4 + k] * inv);
            const float l = luma(e[0], e[1], e[2]);
            g[x] = l;
            gg[x] = l * l;
            for (int k = 0; k < 3; ++k) {
                c[x * 3 + k] = e[k];
                gp[x * 3 + k] = l * e[k];
            }
        }
    });
    cv::Mat meanGuide, meanGuideSquared, meanColour, meanProduct;
    boxMean(guide, meanGuide);
    boxMean(guideSquared, meanGuideSquared);
    boxMean(colour, meanColour);
    boxMean(product, meanProduct);

    // Per window: colour ≈ a · guide + b, with a damped where the guide varies no more than
    // the noise does.
    const float eps = float(level * level);
    cv::Mat slope = std::move(product), offset = std::move(colour);  // reused: every value is written
    eachRow(h, [&](int y) {
        const float* mg = meanGuide.ptr<float>(y);
        const float* mgg = meanGuideSquared.ptr<float>(y);
        const float* mc = meanColour.ptr<float>(y);
        const float* mp = meanProduct.ptr<float>(y);
        float* a = slope.ptr<float>(y);
        float* b = offset.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const float variance = std::max(mgg[x] - mg[x] * mg[x], 0.0f);
            const float damp = 1 / (variance + eps);
            for (int k = 0; k < 3; ++k) {
                const float cov = mp[x * 3 + k] - mg[x] * mc[x * 3 + k];
                a[x * 3 + k] = cov * damp;
                b[x * 3 + k] = mc[x * 3 + k] - a[x * 3 + k] * mg[x];
            }
        }
    });
    cv::Mat meanSlope, meanOffset;
    boxMean(slope, meanSlope);
    boxMean(offset, meanOffset);

    Image out = Image::uninitialised(src.extent());  // every pixel is written below
    float* dst = out.mutableData();
    const float back = float(sharpness) * 0.25f;
    eachRow(h, [&](int y) {
        const float* px = in + std::size_t(y) * std::size_t(w) * 4;
        float* o = dst + std::size_t(y) * std::size_t(w) * 4;
        const float* g = guide.ptr<float>(y);
        const float* a = meanSlope.ptr<float>(y);
        const float* b = meanOffset.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const float alpha = px[x * 4 + 3];
            const float inv = alpha > 0 ? 1 / alpha : 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float original = encode(px[x * 4 + k] * inv);
                const float smooth = a[x * 3 + k] * g[x] + b[x * 3 + k];
                o[x * 4 + k] = decode(smooth + back * (original - smooth)) * alpha;
            }
            o[x * 4 + 3] = alpha;
        }
    });
    return out;
}

}  // namespace k58
