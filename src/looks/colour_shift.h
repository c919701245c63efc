#pragma once
// The colour-moving layers of a layered look, both working in OKLCh: one shift of every
// hue, chroma and lightness, and curves of hue, chroma and lightness against hue (and
// chroma against lightness).
#include <array>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/color_space.h"

namespace k58 {

struct ColourShift {
    double hue = 0;         // degrees, faded out for near-greys
    double saturation = 0;  // percent of chroma
    double lightness = 0;   // percent: 100 adds 0.25 to OKLab lightness

    bool isNeutral() const { return hue == 0 && saturation == 0 && lightness == 0; }
    // Clamps the input, moves it in OKLCh and adds back what clamping took away.
    Vec3 apply(const Vec3& encoded) const;
    friend bool operator==(const ColourShift&, const ColourShift&) = default;
};

struct ColourCurves {
    enum class Curve { hueHue, hueSat, hueLum, lumSat };
    static constexpr std::array<Curve, 4> allCurves{Curve::hueHue, Curve::hueSat, Curve::hueLum, Curve::lumSat};
    static const char* rawValue(Curve);
    static const char* title(Curve);
    static const char* help(Curve);
    static bool isPeriodic(Curve c) { return c != Curve::lumSat; }

    std::vector<double> hueHue = std::vector<double>(12, 0.0);
    std::vector<double> hueSat = std::vector<double>(12, 0.0);
    std::vector<double> hueLum = std::vector<double>(12, 0.0);
    std::vector<double> lumSat = std::vector<double>(8, 0.0);

    std::vector<double>& values(Curve);
    const std::vector<double>& values(Curve) const;

    bool isNeutral() const;
    Vec3 apply(const Vec3& encoded) const;

    // Uniform Catmull-Rom through equally spaced values, read at x: periodic curves wrap
    // (point k at k/n), others repeat their end values (point k at k/(n − 1)).
    static double value(const std::vector<double>& values, double x, bool periodic);

    friend bool operator==(const ColourCurves&, const ColourCurves&) = default;
};

// Strict JSON: every key required.
nlohmann::json toJson(const ColourShift&);
ColourShift fromJson(const nlohmann::json&, ColourShift*);
nlohmann::json toJson(const ColourCurves&);
ColourCurves fromJson(const nlohmann::json&, ColourCurves*);

}  // namespace k58
