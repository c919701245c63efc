#include "engine/chromatic_aberration.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace k58 {

namespace {

// One channel of the read-back as a plane of floats, row by row.
struct ChannelValues {
    int width = 0;
    int height = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The plane minus its 5 × 5 box mean (a horizontal, then a vertical 5-tap mean; coordinates
// clamped to the plane): what is left are the edges.
void highPass(ChannelValues& p) {
    const int w = p.width, h = p.height;
    std::vector<float> across(p.v.size());
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const float* src = &p.v[row * std::size_t(w)];
        float* dst = &across[row * std::size_t(w)];
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int d = -2; d <= 2; ++d) s += src[std::clamp(x + d, 0, w - 1)];
            dst[x] = s / 5;
        }
    });
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        float* dst = &p.v[row * std::size_t(w)];
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int d = -2; d <= 2; ++d) s += across[std::size_t(std::clamp(y + d, 0, h - 1)) * std::size_t(w) + std::size_t(x)];
            dst[x] -= s / 5;
        }
    });
}

struct EdgePoint {
    int x = 0;
    int y = 0;
    float g = 0;  // the green high-pass there; its magnitude is the point's strength
};

constexpr int candidateCount = 33;
constexpr double candidateStep = 0.00025;
constexpr int zeroCandidate = 16;

double candidate(int i) { return (i - zeroCandidate) * candidateStep; }

// The normalised correlation of green with the channel sampled at c + (p − c)·(1 + k).
double score(const std::vector<EdgePoint>& points, const ChannelValues& channel, double k) {
    const double cx = (channel.width - 1) / 2.0, cy = (channel.height - 1) / 2.0;
    const double lastX = channel.width - 1, lastY = channel.height - 1;
    double gv = 0, gg = 0, vv = 0;
    for (const EdgePoint& p : points) {
        const double sx = cx + (p.x - cx) * (1 + k), sy = cy + (p.y - cy) * (1 + k);
        if (sx < 0 || sy < 0 || sx >= lastX || sy >= lastY) continue;
        const int x0 = int(sx), y0 = int(sy);
        const double fx = sx - x0, fy = sy - y0;
        const double top = channel.at(x0, y0) * (1 - fx) + channel.at(x0 + 1, y0) * fx;
        const double bottom = channel.at(x0, y0 + 1) * (1 - fx) + channel.at(x0 + 1, y0 + 1) * fx;
        const double v = top * (1 - fy) + bottom * fy;
        gv += p.g * v;
        gg += double(p.g) * p.g;
        vv += v * v;
    }
    return gv / std::max(std::sqrt(gg * vv), 1e-9);
}

// The best scale error of one channel against green; none when nothing correlates well.
std::optional<double> bestScale(const std::vector<EdgePoint>& points, const ChannelValues& channel) {
    std::array<double, candidateCount> scores{};
    parallelFor(candidateCount, [&](std::size_t i) { scores[i] = score(points, channel, candidate(int(i))); });
    int best = 0;
    for (int i = 1; i < candidateCount; ++i)
        if (scores[std::size_t(i)] > scores[std::size_t(best)]) best = i;
    const double s = scores[std::size_t(best)];
    if (!(s > 0.2)) return std::nullopt;
    if (s - scores[zeroCandidate] < 0.003) return 0.0;
    double k = candidate(best);
    if (best > 0 && best < candidateCount - 1) {
        const double l = scores[std::size_t(best - 1)], r = scores[std::size_t(best + 1)];
        const double curve = l - 2 * s + r;
        if (curve < 0) k += candidateStep / 2 * (l - r) / curve;
    }
    return k;
}

// Stored as × 10000 within −40…40, one decimal, halves away from zero.
double stored(double k) { return std::round(std::clamp(10000 * k, -40.0, 40.0) * 10) / 10; }

// Bilinear sample of one channel at (sx, sy) in pixel-index coordinates, edges clamped.
inline float sampleClamped(const float* px, int w, int h, int channel, float sx, float sy) {
    sx = std::clamp(sx, 0.0f, float(w - 1));
    sy = std::clamp(sy, 0.0f, float(h - 1));
    const int x0 = int(sx), y0 = int(sy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = sx - float(x0), fy = sy - float(y0);
    auto at = [&](int x, int y) { return px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(channel)]; };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

}  // namespace

std::optional<CAMeasurement> measureCA(const Image& image) {
    const auto px = Offscreen::pixels(image, 2400, PixelSpace::linear);
    if (!px || px->width < 65 || px->height < 65) return std::nullopt;
    const int w = px->width, h = px->height;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    ChannelValues planes[3];
    std::vector<char> clipped(n);
    for (int c = 0; c < 3; ++c) planes[c] = ChannelValues{w, h, std::vector<float>(n)};
    parallelFor(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            const float* p = &px->rgba[4 * i];
            for (int c = 0; c < 3; ++c) planes[c].v[i] = std::sqrt(std::max(p[c], 0.0f));
            clipped[i] = std::max({p[0], p[1], p[2]}) > 0.97f;
        }
    });
    for (ChannelValues& p : planes) highPass(p);

    // Edge points: strong green edges, not clipped, well away from the centre, where the
    // scale errors move the channels most.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double minDistance = 0.35 * std::sqrt(cx * cx + cy * cy);
    std::vector<EdgePoint> points;
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const float g = planes[1].v[i];
            if (clipped[i] || !(std::fabs(g) > 0.01f)) continue;
            if (std::hypot(x - cx, y - cy) <= minDistance) continue;
            points.push_back({x, y, g});
        }
    if (points.size() <= 400) return std::nullopt;
    // The strongest quarter (at least 400, at most 150,000); ties go to the earlier point,
    // as a stable sort would keep them.
    const std::size_t keep = std::min(std::max(points.size() / 4, std::size_t(400)), std::size_t(150000));
    std::vector<std::uint32_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(keep - 1), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                         const float sa = std::fabs(points[a].g), sb = std::fabs(points[b].g);
                         return sa != sb ? sa > sb : a < b;
                     });
    std::vector<EdgePoint> strongest(keep);
    for (std::size_t i = 0; i < keep; ++i) strongest[i] = points[order[i]];

    const auto red = bestScale(strongest, planes[0]);
    const auto blue = bestScale(strongest, planes[2]);
    if (!red || !blue) return std::nullopt;
    return CAMeasurement{stored(*red), stored(*blue)};
}

Image lateralCA(const Image& image, double red, double blue) {
    if ((red == 0 && blue == 0) || image.empty()) return image;
    if (!std::isfinite(red) || !std::isfinite(blue)) return image;
    const Image src = image.flattened();
    const int w = src.width(), h = src.height();
    const float* in = src.data();
    Image out = Image::uninitialised(src.extent());  // every pixel is written below
    float* dst = out.mutableData();
    // In continuous coordinates the centre is (w/2, h/2) and pixel x is centred at x + 0.5;
    // the sample of a scale s for pixel x lies at index c + (x + 0.5 − c)·s − 0.5.
    const double cx = w / 2.0, cy = h / 2.0;
    const float sr = float(1 + red), sb = float(1 + blue);
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const float dy = float(double(row) + 0.5 - cy);
        const float ry = float(cy) + dy * sr - 0.5f, by = float(cy) + dy * sb - 0.5f;
        const float* s = in + row * std::size_t(w) * 4;
        float* d = dst + row * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const float dx = float(double(x) + 0.5 - cx);
            d[0] = sampleClamped(in, w, h, 0, float(cx) + dx * sr - 0.5f, ry);
            d[1] = s[1];
            d[2] = sampleClamped(in, w, h, 2, float(cx) + dx * sb - 0.5f, by);
            d[3] = s[3];
        }
    });
    return out;
}

bool lateralCAActive(const EditSettings& settings) {
    return settings.removeCA && (settings.caRed != 0 || settings.caBlue != 0);
}

Image lateralCAStage(const Image& image, const EditSettings& settings, const StageContext& context) {
    if (!lateralCAActive(settings) || (context.info && context.info->isVideo)) return image;
    return lateralCA(image, settings.caRed / 10000, settings.caBlue / 10000);
}

}  // namespace k58
