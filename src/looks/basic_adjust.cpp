/*
 * Turns slider values into a prepared Function and applies it to one encoded colour at a time.
 * function() works out the gain, matrix, tint gains and curves once and leaves out the parts whose
 * controls are 0; operator() then runs primaries, exposure and tint in linear light, followed by
 * shadow tint, OKLab lightness and the per-channel tone curve on the encoded colour. Each step
 * takes the result of the one before, so changing their order changes the look.
 */
#include "looks/basic_adjust.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "edit/record_json.h"
#include "looks/colour_steps.h"
#include "looks/look_json.h"
#include "platform/pixel_maths.h"

namespace k58 {

using nlohmann::json;

// At gain 2, input 0.3 gives 0.6 as it is, and 0.5 gives y = 1, q = 0.2 and 0.75 + 0.25 * (1 -
// 0.8^5), about 0.918. The exponent makes the slope at 0.75 match the straight part. Input 1 lands
// on 1 and anything above comes back unchanged; testing that first also keeps 1 - q from going
// negative inside pow.
double BasicAdjust::expose(double x, double gain) {
    const double y = x * gain;
    if (gain > 1 && y > 0.75) {
        if (y >= gain) return (y - gain) / gain + 1;
        const double q = (y - 0.75) / (gain - 0.75);
        return 0.75 + 0.25 * (1 - std::pow(1 - q, (gain - 0.75) * 4));
    }
    return y;
}

// The end points stay put, and the points rise even at opposed extremes: H = -1, S = 1 gives 0.31,
// 0.47, 0.60, 0.70, 0.86.
Curve1D BasicAdjust::highlightsShadows(double H, double S) {
    return Curve1D(Curve1D::monotone({{0, 0},
                                      {0.22, 0.22 + 0.09 * S},
                                      {0.37, 0.37 + 0.10 * S},
                                      {0.60, 0.60 + 0.025 * (H + S)},
                                      {0.80, 0.80 + 0.10 * H},
                                      {0.92, 0.92 + 0.06 * H},
                                      {1, 1}}));
}

std::optional<Mat3> BasicAdjust::primaries(const Vec3& hues, const Vec3& sats) {
    if (hues == Vec3{0, 0, 0} && sats == Vec3{0, 0, 0}) return std::nullopt;
    Vec3 columns[3];
    // Each pure primary is turned in OKLab by up to 25 degrees at 100 and its chroma scaled
    // between 0.4 and 1.6, at unchanged lightness; the results become the matrix columns.
    for (int p = 0; p < 3; ++p) {
        Vec3 unit{0, 0, 0};
        unit[p] = 1;
        const Vec3 lab = CS::toOKLab(unit);
        const double h = looks::hueOf(lab[1], lab[2]);
        const double C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
        const double h2 = looks::wrapDegrees(h + hues[p] / 100 * 25);
        const double C2 = std::max(0.0, (1 + sats[p] / 100 * 0.6) * C);
        const double rad = h2 * std::numbers::pi / 180;
        columns[p] = CS::fromOKLab({lab[0], C2 * std::cos(rad), C2 * std::sin(rad)});
    }
    Vec3 rows[3];
    for (int k = 0; k < 3; ++k) {
        const double sum = columns[0][k] + columns[1][k] + columns[2][k];
        // Dividing each row by its sum keeps greys grey. A sum near zero would blow the row up,
        // and the negated test also catches NaN; the primaries then have no effect at all.
        if (!(sum > 0.05)) return std::nullopt;
        rows[k] = {columns[0][k] / sum, columns[1][k] / sum, columns[2][k] / sum};
    }
    return Mat3::fromRows(rows[0], rows[1], rows[2]);
}

// With a curve that ends at 1, input 1.2 reads as 0.2 + 1 = 1.2, so values beyond white are not
// cut off.
double BasicAdjust::readCarrying(const Curve1D& curve, double x) {
    const double xc = std::clamp(x, 0.0, 1.0);
    return x - xc + curve.value(xc);
}

std::optional<BasicAdjust::Function> BasicAdjust::function() const {
    if (isNeutral()) return std::nullopt;
    Function f;
    f.gain = std::pow(2.0, std::clamp(exposure, -3.0, 3.0));
    if (highlights != 0 || shadows != 0) f.lightness = highlightsShadows(highlights / 100, shadows / 100);
    if (contrast != 0 || whites != 0 || blacks != 0) f.tone = toneCurve(contrast / 100, whites / 100, blacks / 100);
    if (tint != 0) {
        // Tint 100 gives 1.125, 0.75, 1.125 before the division by their luma, which keeps a
        // grey's brightness.
        const double h = tint / 100 * 0.25;
        const double l = 1 + h / 2;
        const double m = luma(l, 1 - h, l);
        f.tintGains = Vec3{l / m, (1 - h) / m, l / m};
    }
    f.primaries = primaries({redHue, greenHue, blueHue}, {redSat, greenSat, blueSat});
    f.shadowTint = shadowTint / 100 * 0.05;
    return f;
}

Vec3 BasicAdjust::Function::operator()(const Vec3& input) const {
    Vec3 c = input;
    if (primaries || gain != 1 || tintGains) {
        c = CS::toLinear(c);
        if (primaries) c = *primaries * c;
        if (gain != 1)
            for (double& v : c) v = expose(v, gain);
        if (tintGains)
            for (int i = 0; i < 3; ++i) c[i] *= (*tintGains)[i];
        c = CS::toEncoded(c);
    }
    if (shadowTint != 0) {
        const double Y = looks::encodedLuma(c);
        // The weight is 1 at black and fades to 0 at white; squared, it leaves a quarter of the
        // tint at luma 0.5. Negative luma is held at 1.
        const double w = Y <= 0 ? 1 : 1 - std::min(Y, 1.0);
        const double k = w * w * shadowTint;
        c[0] += k / 2;
        c[1] -= k;
        c[2] += k / 2;
    }
    if (lightness) {
        const Vec3 lab = CS::toOKLab(CS::toLinear(c));
        const double L = lab[0];
        const double L2 = readCarrying(*lightness, L);
        // Chroma follows lightness by the square root: L from 0.25 to 0.36 scales it by 1.2. Near
        // black the ratio is unstable, so chroma is left alone.
        const double s = L > 0.02 ? std::clamp(std::sqrt(std::max(L2, 0.0) / L), 0.6, 1.6) : 1.0;
        c = looks::okLabToEncoded({L2, lab[1] * s, lab[2] * s});
    }
    if (tone)
        for (double& v : c) v = readCarrying(*tone, v);
    return c;
}

namespace {

// A control without a row here is neither saved nor read, and a renamed key makes stored values
// read as 0.
constexpr recordjson::NumberRow<BasicAdjust> kAdjustNumbers[] = {
    {"exposure", &BasicAdjust::exposure}, {"contrast", &BasicAdjust::contrast},
    {"highlights", &BasicAdjust::highlights}, {"shadows", &BasicAdjust::shadows},
    {"whites", &BasicAdjust::whites}, {"blacks", &BasicAdjust::blacks},
    {"tint", &BasicAdjust::tint}, {"redHue", &BasicAdjust::redHue},
    {"redSat", &BasicAdjust::redSat}, {"greenHue", &BasicAdjust::greenHue},
    {"greenSat", &BasicAdjust::greenSat}, {"blueHue", &BasicAdjust::blueHue},
    {"blueSat", &BasicAdjust::blueSat}, {"shadowTint", &BasicAdjust::shadowTint}};

}  // namespace

json toJson(const BasicAdjust& b) { return recordjson::numbersJson(b, kAdjustNumbers); }

// The unnamed pointer only selects the overload.
BasicAdjust fromJson(const json& j, BasicAdjust*) { return recordjson::numbersFromJson(j, kAdjustNumbers); }

}  // namespace k58
