#include "looks/colour_shift.h"
#include "platform/enum_rows.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "looks/colour_steps.h"
#include "platform/json_read.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

namespace {

// The shared frame of both layers: clamp, OKLCh, move, back, add the excess again.
template <class Move>
Vec3 moveInOKLCh(const Vec3& input, Move&& move) {
    const Vec3 c = looks::clamp01(input);
    const Vec3 lab = CS::toOKLab(CS::toLinear(c));
    const double C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    const double h = looks::hueOf(lab[1], lab[2]);
    auto [L2, C2, h2] = move(lab[0], C, h);
    const double rad = h2 * std::numbers::pi / 180.0;
    const Vec3 out = looks::okLabToEncoded({L2, C2 * std::cos(rad), C2 * std::sin(rad)});
    return {input[0] - c[0] + out[0], input[1] - c[1] + out[1], input[2] - c[2] + out[2]};
}

}  // namespace

Vec3 ColourShift::apply(const Vec3& encoded) const {
    return moveInOKLCh(encoded, [&](double L, double C, double h) {
        const double g = looks::smoothstep(C / 0.03);
        return std::array<double, 3>{std::clamp(L + lightness / 100 * 0.25, 0.0, 1.0),
                                     std::max(0.0, (1 + saturation / 100) * C),
                                     looks::wrapDegrees(h + g * hue)};
    });
}

namespace {

struct CurveRow {
    ColourCurves::Curve value;
    const char* raw;
    const char* title;
    const char* help;
};
constexpr std::array<CurveRow, 4> curveRows{{
    {ColourCurves::Curve::hueHue, "hueHue", "Hue → Hue", "Turns each colour toward its neighbours (skin toward orange, greens toward yellow…)"},
    {ColourCurves::Curve::hueSat, "hueSat", "Hue → Saturation", "Makes each colour richer or quieter"},
    {ColourCurves::Curve::hueLum, "hueLum", "Hue → Brightness", "Makes each colour lighter or darker"},
    {ColourCurves::Curve::lumSat, "lumSat", "Brightness → Saturation", "Makes the shadows, middle tones or highlights richer or quieter"},
}};
static_assert(inEnumOrder(curveRows));

}  // namespace

const char* ColourCurves::rawValue(Curve c) { return textOf(curveRows, c, &CurveRow::raw); }

const char* ColourCurves::title(Curve c) { return textOf(curveRows, c, &CurveRow::title); }

const char* ColourCurves::help(Curve c) { return textOf(curveRows, c, &CurveRow::help); }

std::vector<double>& ColourCurves::values(Curve c) {
    switch (c) {
        case Curve::hueHue: return hueHue;
        case Curve::hueSat: return hueSat;
        case Curve::hueLum: return hueLum;
        case Curve::lumSat: break;
    }
    return lumSat;
}

const std::vector<double>& ColourCurves::values(Curve c) const { return const_cast<ColourCurves*>(this)->values(c); }

bool ColourCurves::isNeutral() const {
    for (Curve c : allCurves)
        for (double v : values(c))
            if (v != 0) return false;
    return true;
}

double ColourCurves::value(const std::vector<double>& values, double x, bool periodic) {
    const long n = static_cast<long>(values.size());
    if (n == 0) return 0;
    if (n == 1) return values[0];
    double p = periodic ? (x - std::floor(x)) * double(n) : looks::clamp01(x) * double(n - 1);
    if (!std::isfinite(p)) p = 0;
    const double fi = std::floor(p);
    const double f = p - fi;
    const long i = static_cast<long>(fi);
    auto at = [&](long k) {
        k = periodic ? ((k % n) + n) % n : std::clamp(k, 0L, n - 1);
        return values[size_t(k)];
    };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return 0.5 * (2 * p1 + f * (p2 - p0) + f * f * (2 * p0 - 5 * p1 + 4 * p2 - p3) +
                  f * f * f * (3 * p1 - p0 - 3 * p2 + p3));
}

Vec3 ColourCurves::apply(const Vec3& encoded) const {
    return moveInOKLCh(encoded, [&](double L, double C, double h) {
        const double dh = value(hueHue, h / 360, true);
        const double ds = value(hueSat, h / 360, true);
        const double dl = value(hueLum, h / 360, true);
        const double sl = value(lumSat, L, false);
        const double g = looks::smoothstep((C - 0.005) / 0.035);
        const double C2 = std::max(0.0, C * std::max(0.0, 1 + ds / 100 * g) * std::max(0.0, 1 + sl / 100));
        return std::array<double, 3>{std::clamp(L + dl / 100 * 0.2 * g, 0.0, 1.0), C2, looks::wrapDegrees(h + dh * g)};
    });
}

json toJson(const ColourShift& s) {
    return json{{"hue", s.hue}, {"saturation", s.saturation}, {"lightness", s.lightness}};
}

ColourShift fromJson(const json& j, ColourShift*) {
    return ColourShift{jr::number(j, "hue"), jr::number(j, "saturation"), jr::number(j, "lightness")};
}

json toJson(const ColourCurves& c) {
    return json{{"hueHue", c.hueHue}, {"hueSat", c.hueSat}, {"hueLum", c.hueLum}, {"lumSat", c.lumSat}};
}

ColourCurves fromJson(const json& j, ColourCurves*) {
    ColourCurves c;
    c.hueHue = jr::numbers(jr::member(j, "hueHue"));
    c.hueSat = jr::numbers(jr::member(j, "hueSat"));
    c.hueLum = jr::numbers(jr::member(j, "hueLum"));
    c.lumSat = jr::numbers(jr::member(j, "lumSat"));
    return c;
}

}  // namespace k58
