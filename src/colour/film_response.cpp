#include "colour/film_response.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

constexpr double midGrey = 0.18;
constexpr double floorLinear = 1e-7;

// A recipe value outside its range acts as the nearest end; one that is not a number as 0.
double clampOrZero(double v, double lo, double hi) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, lo, hi);
}

double smoothstepFilmResponse(double t) {
    if (!(t > 0)) return 0;
    if (t > 1) t = 1;
    return t * t * (3 - 2 * t);
}

// Log-sum-exp of width k. One of the two terms is always exp(0), so writing the sum as
// 1 + exp(−|a − b| / k) is the same number and stays finite when a or b is infinite.
double smax(double a, double b, double k) {
    const double m = std::max(a, b);
    const double d = a == b ? 0.0 : -std::fabs(a - b);
    return m + k * std::log(1.0 + std::exp(d / k));
}

double smin(double a, double b, double k) { return -smax(-a, -b, k); }

// Stops relative to mid grey of an encoded channel; black, negative values and values that
// are not numbers count as the floor.
double stops(double encoded) {
    // Above the curve's linear foot the power comes out of the log: 2.4 · log2 of the base.
    static const double logMidGrey = std::log2(midGrey);
    if (encoded > 0.04045 && encoded < 1e30) return 2.4 * std::log2((encoded + 0.055) / 1.055) - logMidGrey;
    const double v = CS::toLinearFast(encoded);
    return std::log2((v > floorLinear ? v : floorLinear) / midGrey);
}

// The encoded channel `l` stops from mid grey; above the curve's linear foot the curve's
// power goes into the exponent, one exp2 for both.
double encodedOfStops(double l) {
    static const double logMidGrey = std::log2(midGrey);
    static const double foot = std::log2(0.0031308 / midGrey);
    if (l > foot && l < 1000) return 1.055 * std::exp2((l + logMidGrey) / 2.4) - 0.055;
    return CS::toEncodedFast(midGrey * std::exp2(l));
}

Vec3 scaledFilmResponse(double f, const Vec3& v) { return {f * v[0], f * v[1], f * v[2]}; }

constexpr Vec3 negativeToe{-6.3, -5.7, -6.0};
constexpr Vec3 negativeShoulder{6.2, 6.0, 5.6};

}  // namespace

std::optional<FilmResponse> FilmResponse::make(DyeResponse dye, double filmExposure, double push,
                                               double separation) {
    const double fe = clampOrZero(filmExposure, -2, 3);
    const double p = clampOrZero(push, -2, 3);
    const double s = clampOrZero(separation, 0, 1);
    if (dye == DyeResponse::none && std::fabs(fe) <= 1e-6 && std::fabs(p) <= 1e-6 && s <= 0)
        return std::nullopt;
    // Pull flattens less per stop than push steepens.
    const double pf = p >= 0 ? 1 + p * 0.16 : 1 + p * 0.12;

    FilmResponse r;
    r.exposure = fe;
    r.separation = s;
    switch (dye) {
        case DyeResponse::none:
            r.kind = Kind::negative;
            r.curveWeight = std::min(1.0, 2 * std::max(std::fabs(fe), std::fabs(p)));
            r.gamma = scaledFilmResponse(pf, {1, 1, 1});
            r.toe = negativeToe;
            r.shoulder = negativeShoulder;
            r.knee = 0.9;
            r.black = {0, 0, 0};
            r.neutral = Curves{{1, 1, 1}, negativeToe, negativeShoulder, 0, 0};
            break;
        case DyeResponse::negative:
            r.kind = Kind::negative;
            r.curveWeight = 1;
            r.gamma = scaledFilmResponse(pf, {1, 1, 0.965});
            r.toe = negativeToe;
            r.shoulder = negativeShoulder;
            r.knee = 0.9;
            r.black = {0.0085, 0.0085, 0.0125};
            break;
        case DyeResponse::slide:
            r.kind = Kind::slide;
            r.curveWeight = 1;
            r.gamma = scaledFilmResponse(pf, {1.12, 1.1, 1.12});
            r.toe = {-7.0, -7.0, -7.3};
            r.shoulder = {3.3, 3.3, 3.25};
            r.knee = 0.55;
            r.black = {0.0006, 0.0006, 0.0008};
            break;
    }
    r.mid = r.midOf(r.curves());
    if (r.neutral) r.neutralMid = r.midOf(*r.neutral);
    return r;
}

double FilmResponse::negativeCurve(double x, const Curves& c, int i) const {
    return smin(smax(x + c.exposure - c.toe[i], 0, knee), c.shoulder[i] - c.toe[i], knee);
}

Vec3 FilmResponse::midOf(const Curves& c) const {
    Vec3 out{};
    if (kind == Kind::negative)
        for (int i = 0; i < 3; ++i) out[i] = negativeCurve(0, c, i);
    return out;
}

Vec3 FilmResponse::rendered(const Vec3& e, const Curves& c, const Vec3& mid) const {
    const double k = knee;
    const double x0 = c.exposure;
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        if (kind == Kind::negative) {
            // Measured from the curve's own value at mid grey, so mid grey stays at 0 stops
            // and exposure only moves it along the curve.
            out[i] = c.gamma[i] * (negativeCurve(e[i], c, i) - mid[i]);
        } else {
            out[i] = smin(smax(c.gamma[i] * (e[i] + x0), c.toe[i], k), c.shoulder[i], k);
        }
    }
    if (c.separation > 0) {
        // Fades in from −7.5 to −3.5 stops and out from +1.4 to +3.0, so deep shadows and
        // bright highlights stay neutral.
        const double mu = (out[0] + out[1] + out[2]) / 3;
        const double a = smoothstepFilmResponse((mu + 7.5) * 0.25);
        const double b = smoothstepFilmResponse((mu - 1.4) / 1.6);
        const double w = a * (1 - b) * c.separation * 0.4;
        for (double& o : out) o = o + (o - mu) * w;
    }
    return out;
}

Vec3 FilmResponse::apply(const Vec3& rgb) const {
    const Vec3 e{stops(rgb[0]), stops(rgb[1]), stops(rgb[2])};
    Vec3 d = rendered(e, curves(), mid);
    if (neutral) {
        // What exposure, push and separation change relative to the plain curve survives in
        // full; the plain curve's own shape comes in by curveWeight.
        const Vec3 n = rendered(e, *neutral, neutralMid);
        for (int i = 0; i < 3; ++i) d[i] = e[i] + (d[i] - n[i]) + curveWeight * (n[i] - e[i]);
    }
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        double l = d[i] > 6 ? 11.52 : midGrey * std::exp2(d[i]);
        // A negative's print rolls off softly towards 1.
        if (kind == Kind::negative && l > 0.8) l = l + curveWeight * (0.8 + 0.2 * std::tanh((l - 0.8) / 0.2) - l);
        out[i] = CS::toEncodedFast(black[i] + l * (1 - black[i]));
    }
    return out;
}

Vec3 FilmResponse::printerLights(const Vec3& rgb, const Vec3& points) {
    Vec3 out = rgb;
    for (int i = 0; i < 3; ++i) {
        const double q = points[i];
        if (q == 0) continue;
        double l = stops(rgb[i]);
        const double w = smoothstepFilmResponse((l + 8) / 3.8) * (1 - smoothstepFilmResponse((l - 1.2) / (2.7 - 1.2)));
        l = l + (q / 12) * w;  // twelve points make one stop
        out[i] = encodedOfStops(l);
    }
    return out;
}

}  // namespace k58
