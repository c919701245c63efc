#include "engine/horizon.h"

#include "engine/engine.h"
#include "engine/render_ops.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace k58 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// How clear a horizon must be. A photo that misses any of these keeps its angle.
constexpr double kMaxTilt = 20;          // degrees from level a horizon may lean
constexpr double kMinSpan = 0.55;        // of the width, covered by the horizon's segments
constexpr double kAgreement = 0.75;      // degrees: segments of one horizon lie within this
constexpr double kDominance = 0.6;       // share of all near-level edge length on the horizon
constexpr double kMinStep = 14;          // grey levels between the bands above and below
constexpr double kBand = 0.06;           // of the height, the bands compared

struct Segment {
    double angle;  // degrees, image rows down: rising to the right is negative
    double length;
    double x0, y0, x1, y1;
};

// The mean grey of the band `side` (−1 above, +1 below) of the line through the segment.
double bandMean(const cv::Mat& grey, const Segment& s, int side) {
    const int w = grey.cols, h = grey.rows;
    const double slope = (s.y1 - s.y0) / std::max(1e-9, s.x1 - s.x0);
    const double band = std::max(2.0, kBand * h);
    double sum = 0;
    long n = 0;
    for (int x = 0; x < w; x += 2) {
        double yLine = s.y0 + slope * (x - s.x0);
        for (double d = 3; d < band; d += 1) {
            int y = int(std::lround(yLine + side * d));
            if (y < 0 || y >= h) continue;
            sum += grey.at<unsigned char>(y, x);
            ++n;
        }
    }
    return n ? sum / double(n) : -1;
}

}  // namespace

std::optional<double> horizonTilt(const Pixels& px) {
    if (px.width < 32 || px.height < 32 || px.rgba.size() < std::size_t(px.width) * px.height * 4) return std::nullopt;
    cv::Mat grey(px.height, px.width, CV_8UC1);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const float* p = &px.rgba[(std::size_t(y) * px.width + x) * 4];
            double v = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            if (!std::isfinite(v)) v = 0;
            grey.at<unsigned char>(y, x) = static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
        }
    cv::Mat smooth, edges;
    cv::GaussianBlur(grey, smooth, cv::Size(5, 5), 1.4);
    cv::Canny(smooth, edges, 40, 110);

    const int w = px.width;
    std::vector<cv::Vec4i> lines;
    cv::HoughLinesP(edges, lines, 1, kPi / 720, std::max(20, w / 10), w * 0.12, w * 0.02);

    std::vector<Segment> level;
    double levelLength = 0;
    for (const cv::Vec4i& l : lines) {
        double x0 = l[0], y0 = l[1], x1 = l[2], y1 = l[3];
        if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
        double len = std::hypot(x1 - x0, y1 - y0);
        double angle = std::atan2(y1 - y0, x1 - x0) * 180 / kPi;
        if (std::fabs(angle) > kMaxTilt) continue;
        level.push_back({angle, len, x0, y0, x1, y1});
        levelLength += len;
    }
    if (level.empty()) return std::nullopt;

    // The angle carrying most edge length, within the agreement window.
    double bestAngle = 0, bestLength = 0;
    for (const Segment& s : level) {
        double sum = 0;
        for (const Segment& t : level)
            if (std::fabs(t.angle - s.angle) <= kAgreement) sum += t.length;
        if (sum > bestLength) bestLength = sum, bestAngle = s.angle;
    }
    std::vector<Segment> horizon;
    double weighted = 0, lineLength = 0;
    for (const Segment& s : level)
        if (std::fabs(s.angle - bestAngle) <= kAgreement) {
            horizon.push_back(s);
            weighted += s.angle * s.length;
            lineLength += s.length;
        }
    // Segments of one horizon lie on one line: those far from the longest one's line are
    // other edges at a similar angle (a roof, a table), and do not count.
    const Segment& longest = *std::max_element(horizon.begin(), horizon.end(),
                                               [](const Segment& a, const Segment& b) { return a.length < b.length; });
    const double slope = (longest.y1 - longest.y0) / std::max(1e-9, longest.x1 - longest.x0);
    double onLine = 0, from = w, to = 0;
    for (const Segment& s : horizon) {
        double mid = (s.x0 + s.x1) / 2, midY = (s.y0 + s.y1) / 2;
        if (std::fabs(longest.y0 + slope * (mid - longest.x0) - midY) > 0.02 * px.height) continue;
        onLine += s.length;
        from = std::min(from, s.x0);
        to = std::max(to, s.x1);
    }
    if (to - from < kMinSpan * w) return std::nullopt;
    if (onLine < kDominance * levelLength) return std::nullopt;
    double midY = (longest.y0 + longest.y1) / 2;
    if (midY < 0.08 * px.height || midY > 0.92 * px.height) return std::nullopt;
    double above = bandMean(grey, longest, -1), below = bandMean(grey, longest, +1);
    if (above < 0 || below < 0 || std::fabs(above - below) < kMinStep) return std::nullopt;
    // The edge pixels along the found line give its slope more finely than the line
    // transform's segments do: a least-squares line, fitted twice, the second time without
    // the pixels far from the first.
    double a = longest.y0 - slope * longest.x0, b = slope;
    for (double reach : {3.0, 1.5}) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int y = 0; y < edges.rows; ++y) {
            const unsigned char* row = edges.ptr<unsigned char>(y);
            for (int x = 0; x < edges.cols; ++x)
                if (row[x] && std::fabs(a + b * x - y) <= reach) {
                    n += 1, sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
                }
        }
        double d = n * sxx - sx * sx;
        if (n < 0.3 * w || std::fabs(d) < 1e-9) break;
        b = (n * sxy - sx * sy) / d;
        a = (sy - b * sx) / n;
    }
    double fitted = std::atan(b) * 180 / kPi;
    if (std::fabs(fitted - weighted / lineLength) > 2 * kAgreement) return weighted / lineLength;
    return fitted;
}

std::optional<double> horizonTilt(const Image& image) {
    auto px = Offscreen::pixels(image, 1024, PixelSpace::sRGB);
    if (!px) return std::nullopt;
    return horizonTilt(*px);
}

}  // namespace k58
