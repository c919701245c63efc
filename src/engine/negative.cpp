#include "engine/negative.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/pixel_maths.h"

namespace k58 {

namespace {

// Dense film with a small density range can ask for hundreds of stops above white, beyond
// what a float holds; far above any scene, but squares of it (later filters) stay finite.
constexpr float maxStops = 24;

// A stored value that is no number falls back to the clamp's floor, like any too small one.
float atLeast(double value, float floor) { return value >= floor ? float(value) : floor; }

// The value at a fraction of the way through the ascending order of `values` (the index
// rounded down), without sorting all of them.
template <class T>
double percentile(std::vector<T>& values, double fraction) {
    const std::size_t n = values.size();
    const double at = std::floor(double(n) * fraction);
    const std::size_t i = std::min(std::size_t(std::max(at, 0.0)), n - 1);
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(i), values.end());
    return values[i];
}

}  // namespace

Image negative(const Image& image, const NegativeSettings& settings) {
    const float base[3] = {atLeast(settings.base[0], 0.0001f), atLeast(settings.base[1], 0.0001f),
                           atLeast(settings.base[2], 0.0001f)};
    const float range[3] = {atLeast(settings.dmax[0], 0.2f), atLeast(settings.dmax[1], 0.2f),
                            atLeast(settings.dmax[2], 0.2f)};
    const bool mono = settings.mono;
    const float contrast = std::isfinite(settings.contrast) ? float(settings.contrast) : 6.5f;
    return image.applied([=](float* px, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, px += 4) {
            float n[3];
            for (int c = 0; c < 3; ++c) {
                // The negated comparison sends a pixel that is no number to the densest end.
                const float t = px[c] / base[c];
                const float held = !(t >= 0.0002f) ? 0.0002f : (t > 1 ? 1.0f : t);
                n[c] = -std::log2(held) / range[c];
            }
            if (mono) n[0] = n[1] = n[2] = luma(n[0], n[1], n[2]);
            for (int c = 0; c < 3; ++c) px[c] = std::exp2(std::min(contrast * (n[c] - 1), maxStops));
        }
    });
}

bool looksLikeNegative(const Image& image) {
    const auto px = Offscreen::pixels(image, 64);
    if (!px) return false;
    const std::size_t n = std::size_t(px->width) * std::size_t(px->height);
    if (n == 0) return false;
    double sum[3] = {0, 0, 0};
    std::size_t dark = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &px->rgba[4 * i];
        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        if (std::max({p[0], p[1], p[2]}) < 0.02f) ++dark;
    }
    const double r = sum[0] / double(n), g = sum[1] / double(n), b = sum[2] / double(n);
    if (!(r > 0.05)) return false;
    const double br = b / r, gr = g / r;
    return br < 0.55 && gr < 0.8 && br < gr && double(dark) / double(n) < 0.02;
}

NegativeSettings analyseNegative(const Image& image, const std::optional<std::array<double, 3>>& givenBase,
                                 bool mono) {
    NegativeSettings out;
    out.enabled = true;
    out.mono = mono;
    const auto px = Offscreen::pixels(image, 500);
    if (!px) return out;
    const std::size_t n = std::size_t(px->width) * std::size_t(px->height);
    std::vector<float> values(n);
    std::vector<double> densities;
    densities.reserve(n);
    for (int c = 0; c < 3; ++c) {
        // max(0, v) with the zero first also turns a value that is no number into 0.
        for (std::size_t i = 0; i < n; ++i) values[i] = std::max(0.0f, px->rgba[4 * i + std::size_t(c)]);
        double base;
        if (givenBase) base = (*givenBase)[std::size_t(c)];
        else base = std::max(n > 0 ? percentile(values, 0.995) : 1.0, 0.0005);
        densities.clear();
        for (float v : values) {
            const double d = -std::log2(std::max(double(v), 0.000001) / base);
            if (d > 0 && d < 12) densities.push_back(d);
        }
        const double range = densities.empty() ? 1.0 : percentile(densities, 0.997);
        out.base[std::size_t(c)] = base;
        out.dmax[std::size_t(c)] = std::max(range, 0.5);
    }
    return out;
}

bool negativeActive(const EditSettings& settings) { return settings.negative.enabled; }

Image negativeStage(const Image& image, const EditSettings& settings, const StageContext& context) {
    if (!negativeActive(settings) || (context.info && context.info->isVideo)) return image;
    return negative(image, settings.negative);
}

}  // namespace k58
