/*
 * Measures two clouds of OKLab colours, derives a transfer that moves the first towards the
 * second, and bakes it into a cube. The constructor depends on its order: stats() fills source and
 * reference first, the a/b transform is built from their covariances, and the band shifts then
 * correct part of what that transform leaves over. apply() only reads these results, and cube()
 * wraps it in the conversions to and from sRGB.
 */
#include "colour/color_match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/lut_builder.h"
#include "platform/pixel_maths.h"

namespace k58 {

namespace {

using AB = ColorMatch::AB;
using Mat2 = ColorMatch::Mat2;

constexpr Mat2 identity2{AB{1, 0}, AB{0, 1}};

Mat2 operator*(const Mat2& x, const Mat2& y) {
    Mat2 r{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) r[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j];
    return r;
}

AB operator*(const Mat2& m, const AB& v) { return {m[0][0] * v[0] + m[0][1] * v[1], m[1][0] * v[0] + m[1][1] * v[1]}; }
AB operator+(const AB& x, const AB& y) { return {x[0] + y[0], x[1] + y[1]}; }
AB operator-(const AB& x, const AB& y) { return {x[0] - y[0], x[1] - y[1]}; }
AB operator*(double s, const AB& v) { return {s * v[0], s * v[1]}; }

Mat2 scaled(const Mat2& m, double s) { return {AB{s * m[0][0], s * m[0][1]}, AB{s * m[1][0], s * m[1][1]}}; }
Mat2 plus(const Mat2& x, const Mat2& y) {
    return {AB{x[0][0] + y[0][0], x[0][1] + y[0][1]}, AB{x[1][0] + y[1][0], x[1][1] + y[1][1]}};
}

// A determinant that is zero, infinite or NaN gives the identity, so nothing is divided by it.
Mat2 inverse(const Mat2& m) {
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (det == 0 || !std::isfinite(det)) return identity2;
    return {AB{m[1][1] / det, -m[0][1] / det}, AB{-m[1][0] / det, m[0][0] / det}};
}

// Square root of a symmetric positive 2 × 2 matrix, in closed form.
Mat2 sqrtm(const Mat2& m) {
    const double t = m[0][0] + m[1][1];
    // The negated test also catches a NaN trace, which t <= 0 would let through.
    if (!(t > 0)) return Mat2{};
    // Dividing by the trace removes the scale, and √t restores it at the end. For diag(9, 16), t =
    // 25, n = diag(0.36, 0.64) and d = 0.48; the sum diag(0.84, 1.12) times 5 / 1.4 gives diag(3,
    // 4).
    const Mat2 n = scaled(m, 1 / t);
    // Rounding can push the determinant of a nearly flat ellipse just below zero, where the root
    // would be NaN.
    const double d = std::sqrt(std::max(n[0][0] * n[1][1] - n[0][1] * n[1][0], 0.0));
    return scaled(plus(n, scaled(identity2, d)), std::sqrt(t) / std::sqrt(2 * d + 1));
}

double smoothstep(double t) { return t * t * (3 - 2 * t); }

// Debug lines: numbers in their shortest round-trip form.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    // The first precision that reads back as the same double wins. A NaN equals nothing, so it
    // falls through to the 17-digit text.
    for (int p = 1; p < 17; ++p) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", p, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return buf;
}
std::string text(const AB& v) { return "(" + num(v[0]) + ", " + num(v[1]) + ")"; }
std::string text(const Mat2& m) {
    return "[[" + num(m[0][0]) + ", " + num(m[0][1]) + "], [" + num(m[1][0]) + ", " + num(m[1][1]) + "]]";
}
std::string text(const std::array<AB, 3>& v) { return "[" + text(v[0]) + ", " + text(v[1]) + ", " + text(v[2]) + "]"; }
std::string text(const char* head, const ColorMatch::Stats& s) {
    return std::string(head) + num(s.meanL) + " sd " + num(s.spreadL) + " ab " + text(s.meanAB) + " cov " +
           text(s.covariance);
}

}  // namespace

std::array<double, 3> ColorMatch::bandWeights(double lightness) {
    // Shadows fade out over 0.25…0.5 and highlights fade in over 0.55…0.8, so the two never
    // overlap. At 0.375 the result is {0.5, 0.5, 0}.
    const double shadows = 1 - smoothstep(std::clamp((lightness - 0.25) * 4, 0.0, 1.0));
    const double highlights = smoothstep(std::clamp((lightness - 0.55) * 4, 0.0, 1.0));
    return {shadows, std::max(1 - shadows - highlights, 0.0), highlights};
}

ColorMatch::Stats ColorMatch::stats(const std::vector<Vec3>& colours) {
    Stats s;
    // A count of at least 1 lets an empty cloud through without dividing by zero: its means and
    // spread come out as 0.
    const double c = static_cast<double>(std::max<std::size_t>(colours.size(), 1));
    double sumL = 0;
    AB sumAB{0, 0};
    for (const Vec3& lab : colours) {
        sumL += lab[0];
        sumAB = sumAB + AB{lab[1], lab[2]};
    }
    s.meanL = sumL / c;
    s.meanAB = (1 / c) * sumAB;

    double varA = 0, varB = 0, cov = 0, varL = 0;
    std::array<double, 3> weight{0, 0, 0};
    std::array<AB, 3> weighted{};
    for (const Vec3& lab : colours) {
        const double da = lab[1] - s.meanAB[0], db = lab[2] - s.meanAB[1], dl = lab[0] - s.meanL;
        varA += da * da;
        varB += db * db;
        cov += da * db;
        varL += dl * dl;
        const auto w = bandWeights(lab[0]);
        for (int k = 0; k < 3; ++k) {
            weight[k] += w[k];
            weighted[k] = weighted[k] + w[k] * AB{lab[1], lab[2]};
        }
    }
    s.spreadL = std::sqrt(varL / c);
    // The small addition keeps the matrix invertible even when all colours are the same; the
    // constructor needs the inverse of its root.
    s.covariance = {AB{varA / c + 0.00001, cov / c}, AB{cov / c, varB / c + 0.00001}};
    // A band holding 2 % of the colours' weight or less takes the global mean.
    for (int k = 0; k < 3; ++k) s.bandMeans[k] = weight[k] > 0.02 * c ? (1 / weight[k]) * weighted[k] : s.meanAB;
    return s;
}

ColorMatch::Mat2 ColorMatch::clampStretch(const Mat2& m, double lo, double hi) {
    const double f = (m[0][1] + m[1][0]) / 2;
    // Angle of the longer principal axis. For diag(2, 0.5) with limits 0.55…1.8, theta is 0,
    // centre and radius are 1.25 and 0.75, and the eigenvalues 2 and 0.5 become 1.8 and 0.55.
    const double theta = std::atan2(2 * f, m[0][0] - m[1][1]) / 2;
    const double centre = (m[0][0] + m[1][1]) / 2;
    const double half = (m[0][0] - m[1][1]) / 2;
    const double radius = std::sqrt(half * half + f * f);
    const double l1 = std::min(hi, std::max(lo, centre + radius));
    const double l2 = std::min(hi, std::max(lo, centre - radius));
    const double c = std::cos(theta), s = std::sin(theta);
    const double off = (l1 - l2) * s * c;
    return {AB{l1 * c * c + l2 * s * s, off}, AB{off, l1 * s * s + l2 * c * c}};
}

ColorMatch::ColorMatch(const std::vector<Vec3>& sourceColours, const std::vector<Vec3>& referenceColours,
                       bool keepBrightness)
    : source(stats(sourceColours)), reference(stats(referenceColours)), keepBrightness(keepBrightness) {
    // The map that turns an ellipse of the source covariance into one of the reference's
    // while moving colours least: T = Q⁻¹ √(Q R Q) Q⁻¹ with Q = √S.
    const Mat2 q = sqrtm(source.covariance);
    const Mat2 qi = inverse(q);
    // Equal covariances give the identity here, since √(Q S Q) is S itself.
    const Mat2 t = qi * sqrtm(q * reference.covariance * q) * qi;
    // Blending with the identity comes before the limits: a stretch of 3 becomes 2.7 and is then
    // cut to 1.8.
    transform = clampStretch(plus(scaled(t, 0.85), scaled(identity2, 0.15)), 0.55, 1.8);
    for (int k = 0; k < 3; ++k) {
        // Where the linear map alone would put the band's mean. The shift covers 80 % of the
        // remaining gap, and is zero if the band is too sparse in both clouds.
        const AB mapped = reference.meanAB + transform * (source.bandMeans[k] - source.meanAB);
        shifts[k] = 0.8 * (reference.bandMeans[k] - mapped);
    }
    // The floor keeps a source of uniform lightness from dividing by zero.
    lightGain = std::clamp(reference.spreadL / std::max(source.spreadL, 0.0001), 0.75, 1.35);

    if (std::getenv("QUILLFERN_DEBUG")) {
        std::printf("%s\n%s\nA %s  lGain %s  shifts %s  n %zu/%zu\n", text("src L ", source).c_str(),
                    text("ref L ", reference).c_str(), text(transform).c_str(), num(lightGain).c_str(),
                    text(shifts).c_str(), sourceColours.size(), referenceColours.size());
        std::fflush(stdout);
    }
}

Vec3 ColorMatch::apply(const Vec3& lab) const {
    const double target = keepBrightness ? source.meanL : reference.meanL;
    const double l = lab[0];
    // With source mean 0.5, target 0.6 and gain 1.2, a lightness of 0.7 is matched to 0.84 and
    // ends at 0.798.
    const double matched = target + (l - source.meanL) * lightGain;
    const double lightness = l + 0.7 * (matched - l);  // 70 % of the way
    // The bands are chosen by the new lightness, not the incoming one.
    const auto w = bandWeights(lightness);
    AB ab = reference.meanAB + transform * (AB{lab[1], lab[2]} - source.meanAB);
    for (int k = 0; k < 3; ++k) ab = ab + w[k] * shifts[k];
    return {lightness, ab[0], ab[1]};
}

std::vector<float> ColorMatch::cube(int n) const {
    return LUTBuilder::bake(n, [this](const Vec3& c) {
        // apply() works on OKLab and may leave the sRGB gamut, so the clamp comes last, on the
        // encoded values.
        const Vec3 out = CS::toEncoded(CS::fromOKLab(apply(CS::toOKLab(CS::toLinear(c)))));
        return Vec3{clamp01(out[0]), clamp01(out[1]), clamp01(out[2])};
    });
}

}  // namespace k58
