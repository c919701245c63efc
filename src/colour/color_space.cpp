#include "colour/color_space.h"
#include "platform/planckian.h"

#include <algorithm>
#include <numbers>

namespace k58::CS {

namespace {

constexpr double degrees = 180.0 / std::numbers::pi;

// Linear sRGB of the black-body white at `kelvin`, scaled to Y = 1.
Vec3 planckWhite(double kelvin) {
    const Chromaticity c = planckXY(kelvin);
    return xyzToSRGB * Vec3{c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

}  // namespace

Vec3 labToLCh(const Vec3& lab) {
    double h = fmod360(std::atan2(lab[2], lab[1]) * degrees);
    if (h < 0) h += 360.0;
    return {lab[0], std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]), h};
}

Vec3 lchToLab(const Vec3& lch) {
    const double c = std::max(lch[1], 0.0);
    const double h = lch[2] / degrees;
    return {lch[0], c * std::cos(h), c * std::sin(h)};
}

Vec3 hueTint(double hue, const Vec3& luma) {
    if (!std::isfinite(hue)) return {0, 0, 0};  // no hue, no tint (and no cast of a NaN below)
    double h = std::fmod(hue, 360.0);
    if (h < 0) h += 360.0;
    const double s = h / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(s, 2.0) - 1.0);
    Vec3 rgb;
    switch (static_cast<int>(s)) {
        case 0: rgb = {1, x, 0}; break;
        case 1: rgb = {x, 1, 0}; break;
        case 2: rgb = {0, 1, x}; break;
        case 3: rgb = {0, x, 1}; break;
        case 4: rgb = {x, 0, 1}; break;
        default: rgb = {1, 0, x}; break;
    }
    const double y = dot(luma, rgb);
    return {rgb[0] - y, rgb[1] - y, rgb[2] - y};
}

Chromaticity planckXY(double kelvin) {
    // Written as two comparisons (not std::clamp) so a NaN lands on an end instead of passing through.
    double t = kelvin > 1667.0 ? kelvin : 1667.0;
    if (!(t <= 25000.0)) t = 25000.0;
    const auto [x, y] = planckianLocusXY(t);
    return {x, y};
}

Vec3 whiteBalanceGains(double asShot, double temp, double tint) {
    if (temp == 0 && tint == 0) return {1, 1, 1};
    Vec3 w0 = planckWhite(asShot);
    Vec3 w1 = planckWhite(asShot * std::exp2(temp / 100.0));
    // Below about 1900 K the black-body white has no real blue in sRGB; a floor keeps the
    // ratio positive so its power stays real (such a white gets a very large blue gain).
    constexpr double floorValue = 1e-4;
    Vec3 gains;
    for (int i = 0; i < 3; ++i) {
        w0[i] = std::max(w0[i], floorValue);
        w1[i] = std::max(w1[i], floorValue);
        gains[i] = std::pow(w0[i] / w1[i], 0.77);
    }
    gains[1] *= std::exp2(-0.7 * tint / 100.0);
    const double y = dot(lumaSRGB, gains);
    for (double& g : gains) g /= y;
    for (double g : gains)
        if (!std::isfinite(g) || g <= 0) return {1, 1, 1};
    return gains;
}

}  // namespace k58::CS
