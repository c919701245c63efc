#include "colour/lasso_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/parallel.h"

namespace k58 {

bool LassoGeometry::contains(const std::vector<Point>& poly, Point p) {
    bool inside = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y + 1e-12)) inside = !inside;
    }
    return inside;
}

std::vector<float> LassoGeometry::rangeCube(const std::vector<Vec3>& inputs, int n) {
    const std::size_t cells = std::size_t(n) * std::size_t(n) * std::size_t(n);
    std::vector<char> marked(cells, 0);
    const auto lattice = [n](double v) {
        // A component that is not a number counts as 0 rather than an index out of range.
        const double c = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        return int(std::lround(c * (n - 1)));
    };
    const auto at = [n](int r, int g, int b) { return (std::size_t(b) * std::size_t(n) + std::size_t(g)) * std::size_t(n) + std::size_t(r); };
    for (const Vec3& v : inputs) marked[at(lattice(v[0]), lattice(v[1]), lattice(v[2]))] = 1;
    std::vector<float> out(4 * cells, 1.0f);
    const float near = float(CS::toEncoded(0.55));
    parallelFor(std::size_t(n), [&](std::size_t bi) {
        const int b = int(bi);
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float v = 0;
                if (marked[at(r, g, b)]) {
                    v = 1;
                } else {
                    for (int db = -1; db <= 1 && v == 0; ++db)
                        for (int dg = -1; dg <= 1 && v == 0; ++dg)
                            for (int dr = -1; dr <= 1; ++dr) {
                                const int rr = r + dr, gg = g + dg, bb = b + db;
                                if (rr < 0 || gg < 0 || bb < 0 || rr >= n || gg >= n || bb >= n) continue;
                                if (marked[at(rr, gg, bb)]) {
                                    v = near;
                                    break;
                                }
                            }
                }
                float* cell = &out[4 * at(r, g, b)];
                cell[0] = cell[1] = cell[2] = v;
            }
    });
    return out;
}

std::vector<int> LassoGeometry::choose(const std::vector<Vec3>& labs, const std::vector<Point>& polygon,
                                       const VolumeProjection& projection) {
    std::vector<int> out;
    if (polygon.size() < 3) return out;
    double x0 = polygon[0].x, x1 = x0, y0 = polygon[0].y, y1 = y0;
    for (const Point& p : polygon) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    for (std::size_t i = 0; i < labs.size(); ++i) {
        if (!finiteLab(labs[i])) continue;
        const Projected p = projection.project(labs[i]);
        if (!projection.keeps(p)) continue;
        if (!(p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)) continue;
        if (contains(polygon, {p.x, p.y})) out.push_back(int(i));
    }
    return out;
}

std::optional<LassoGeometry::Stats> LassoGeometry::stats(const ColorCloud& cloud, const std::vector<int>& indices) {
    std::vector<Vec3> lch;
    for (int i : indices) {
        if (i < 0) continue;
        const std::size_t k = std::size_t(i);
        const Vec3* lab = k < cloud.before.size() ? &cloud.before[k] : k < cloud.after.size() ? &cloud.after[k] : nullptr;
        if (!lab || !std::isfinite((*lab)[0]) || !std::isfinite((*lab)[1]) || !std::isfinite((*lab)[2])) continue;
        double h = std::atan2((*lab)[2], (*lab)[1]) * 180 / std::numbers::pi;
        h = std::fmod(h, 360.0);
        lch.push_back({(*lab)[0], std::hypot((*lab)[1], (*lab)[2]), h < 0 ? h + 360 : h});
    }
    if (lch.empty()) return std::nullopt;
    const double n = double(lch.size());
    double sl = 0, sc = 0, ss = 0, scs = 0;
    for (const Vec3& c : lch) {
        sl += c[0], sc += c[1];
        ss += c[1] * std::sin(c[2] * std::numbers::pi / 180);
        scs += c[1] * std::cos(c[2] * std::numbers::pi / 180);
    }
    Stats s;
    double hue = std::atan2(ss, scs) * 180 / std::numbers::pi;
    hue = std::fmod(hue, 360.0);
    s.centre = {sl / n, sc / n, hue < 0 ? hue + 360 : hue};
    double vl = 0, vc = 0, vh = 0;
    for (const Vec3& c : lch) {
        vl += (c[0] - s.centre[0]) * (c[0] - s.centre[0]);
        vc += (c[1] - s.centre[1]) * (c[1] - s.centre[1]);
        double d = std::fmod(c[2] - s.centre[2], 360.0);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        vh += d * d;
    }
    s.spread = {std::sqrt(vl / n), std::sqrt(vc / n), std::sqrt(vh / n)};
    return s;
}

LassoGeometry::Widths LassoGeometry::widths(const Stats& s) {
    return {std::clamp(s.spread[2] * 2.2, 8.0, 70.0), std::clamp(s.spread[1] * 2.2, 0.03, 0.16),
            std::clamp(s.spread[0] * 2.4, 0.1, 0.6)};
}

}  // namespace k58
