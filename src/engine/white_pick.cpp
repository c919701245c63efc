#include "engine/white_pick.h"

#include <algorithm>
#include <cmath>

namespace k58 {

std::optional<Vec3> averageSpot(const Image& image, Point at, int r) {
    const Extent e = image.extent();
    if (e.empty() || !std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    const double fx = std::floor(e.width * at.x - r), fy = std::floor(e.height * at.y - r);
    // Far outside the image: nothing to measure (and no integer overflow on the way).
    if (fx > e.width || fy > e.height || fx + 2 * r + 1 < 0 || fy + 2 * r + 1 < 0) return std::nullopt;
    const int x0 = std::max(int(fx), 0), y0 = std::max(int(fy), 0);
    const int x1 = std::min(int(fx) + 2 * r + 1, e.width), y1 = std::min(int(fy) + 2 * r + 1, e.height);
    if (x1 - x0 < 1 || y1 - y0 < 1) return std::nullopt;
    const Image flat = image.flattened();
    const float* p = flat.data();
    Vec3 sum{0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float* px = p + 4 * (std::size_t(y) * e.width + x);
            for (int k = 0; k < 3; ++k) sum[k] += px[k];
        }
    const double n = double(x1 - x0) * (y1 - y0);
    return Vec3{sum[0] / n, sum[1] / n, sum[2] / n};
}

std::optional<std::pair<double, double>> neutralisingWhiteBalance(const Vec3& c, double asShot) {
    for (double v : c)
        if (!std::isfinite(v)) return std::nullopt;
    if (std::min({c[0], c[1], c[2]}) <= 0.00001) return std::nullopt;
    const double Y = dot(CS::lumaSRGB, c);
    const Vec3 need{Y / c[0], Y / c[1], Y / c[2]};
    auto error = [&](double T, double t) {
        const Vec3 g = CS::whiteBalanceGains(asShot, T, t);
        double d[3], mean = 0;
        for (int i = 0; i < 3; ++i) mean += (d[i] = std::log(g[i] / need[i])) / 3;
        double e = 0;
        for (double x : d) e += (x - mean) * (x - mean);
        return std::isfinite(e) ? e : INFINITY;
    };
    double bestT = 0, bestt = 0, best = error(0, 0);
    // Integer step counters, so each scan meets its end value exactly.
    auto scan = [&](double cT, double ct, double span, double step) {
        const double loT = std::max(cT - span, -100.0), hiT = std::min(cT + span, 100.0);
        const double lot = std::max(ct - span, -100.0), hit = std::min(ct + span, 100.0);
        const int nT = int(std::floor((hiT - loT) / step + 1e-9)), nt = int(std::floor((hit - lot) / step + 1e-9));
        for (int i = 0; i <= nT; ++i) {
            const double T = loT + i * step;
            for (int j = 0; j <= nt; ++j) {
                const double t = lot + j * step;
                const double e = error(T, t);
                if (e < best) best = e, bestT = T, bestt = t;
            }
        }
    };
    scan(0, 0, 100, 4);
    scan(bestT, bestt, 4, 0.5);
    scan(bestT, bestt, 0.5, 0.1);
    return std::pair{std::round(bestT * 10) / 10, std::round(bestt * 10) / 10};
}

}  // namespace k58
