/*
 * Turns control points into a monotone cubic with precomputed widths and tangents, then samples
 * that cubic into a table. User points are sorted on the way, because the cubic relies on
 * ascending x; the tone curve derives five points from its three settings.
 */
#include "colour/curve_1d.h"

#include <algorithm>

#include "edit/sub_records.h"

namespace k58 {

MonotoneCubic::MonotoneCubic(std::vector<std::pair<double, double>> points) : points_(std::move(points)) {
    const std::size_t n = points_.size();
    if (n < 2) return;
    widths_.resize(n - 1);
    std::vector<double> secants(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // The floor keeps the division finite when two points share an x.
        widths_[k] = std::max(points_[k + 1].first - points_[k].first, 1e-9);
        secants[k] = (points_[k + 1].second - points_[k].second) / widths_[k];
    }
    tangents_.resize(n);
    tangents_[0] = secants[0];
    tangents_[n - 1] = secants[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const double d0 = secants[k - 1], d1 = secants[k];
        // A peak, a dip or a flat side gets a level tangent, so the curve cannot overshoot there;
        // zero secants also stay out of the divisions below.
        if (d0 * d1 <= 0) {
            tangents_[k] = 0;
        } else {
            const double w1 = 2 * widths_[k] + widths_[k - 1];
            const double w2 = widths_[k] + 2 * widths_[k - 1];
            // A weighted harmonic mean leans to the flatter side: equal widths with secants 1 and
            // 3 give 1.5, not 2.
            tangents_[k] = (w1 + w2) / (w1 / d0 + w2 / d1);
        }
    }
}

double MonotoneCubic::operator()(double x) const {
    const std::size_t n = points_.size();
    if (n == 0) return 0;
    if (n == 1 || x <= points_[0].first) return points_[0].second;
    if (x >= points_[n - 1].first) return points_[n - 1].second;
    std::size_t k = 0;
    while (k + 2 < n && x > points_[k + 1].first) ++k;
    const double h = widths_[k];
    const double t = (x - points_[k].first) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * points_[k].second + (t3 - 2 * t2 + t) * h * tangents_[k] +
           (3 * t2 - 2 * t3) * points_[k + 1].second + (t3 - t2) * h * tangents_[k + 1];
}

Curve1D::Curve1D(const std::vector<Point>& points) {
    std::vector<std::pair<double, double>> sorted;
    sorted.reserve(points.size());
    for (const Point& p : points) sorted.emplace_back(p.x, p.y);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    *this = Curve1D(monotone(std::move(sorted)));
}

Curve1D toneCurve(double contrast, double whites, double blacks) {
    // Negative blacks move the foot right and clip (−1 gives x0 = 0.12); positive ones lift it (1
    // gives y0 = 0.1).
    const auto [x0, y0] = blacks < 0 ? std::pair{-0.12 * blacks, 0.0} : std::pair{0.0, 0.1 * blacks};
    const auto [x1, y1] = whites > 0 ? std::pair{1 - 0.12 * whites, 1.0} : std::pair{1.0, 1 + 0.1 * whites};
    // With whites and blacks at 0, contrast 1 gives k = 0.55: the point at 0.23 drops to about
    // 0.167, the one at 0.73 rises to about 0.804, and 0.46 stays.
    const double w = x1 - x0, h = y1 - y0, k = 0.55 * contrast;
    return Curve1D(Curve1D::monotone({{x0, y0},
                                      {x0 + 0.23 * w, y0 + (0.23 + (-0.46 * k) * 0.25) * h},
                                      {x0 + 0.46 * w, y0 + 0.46 * h},
                                      {x0 + 0.73 * w, y0 + (0.73 + (0.54 * k) * 0.25) * h},
                                      {x1, y1}}));
}

}  // namespace k58
