#pragma once
// The basic controls of an adjustment layer, compiled once into a per-colour function.
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "colour/color_space.h"
#include "colour/curve_1d.h"

namespace k58 {

struct BasicAdjust {
    double exposure = 0;  // stops, used within −3…3
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;
    double tint = 0;  // + magenta, − green
    double redHue = 0;
    double redSat = 0;
    double greenHue = 0;
    double greenSat = 0;
    double blueHue = 0;
    double blueSat = 0;
    double shadowTint = 0;

    // The prepared controls: everything that does not depend on the colour is worked out
    // once; calling it only reads these values, so one may be shared by many threads.
    struct Function {
        double gain = 1;
        std::optional<Mat3> primaries;
        std::optional<Vec3> tintGains;
        double shadowTint = 0;
        std::optional<Curve1D> lightness;  // highlights and shadows, on OKLab L
        std::optional<Curve1D> tone;       // contrast, whites, blacks, per channel
        Vec3 operator()(const Vec3& encoded) const;
    };

    bool isNeutral() const { return *this == BasicAdjust{}; }
    // None when neutral.
    std::optional<Function> function() const;

    // A linear value times the gain, with a soft shoulder from 0.75 up to 1 when brightening.
    static double expose(double x, double gain);
    // The monotone OKLab lightness curve for highlights and shadows (each control / 100).
    static Curve1D highlightsShadows(double highlights, double shadows);
    // The linear-light matrix for the primaries' hue and saturation moves (red, green,
    // blue order), rows normalised to 1; none when all are 0 or a row sum is ≤ 0.05.
    static std::optional<Mat3> primaries(const Vec3& hues, const Vec3& sats);
    // A curve read that carries the part of x outside 0…1 through unchanged.
    static double readCarrying(const Curve1D& curve, double x);

    friend bool operator==(const BasicAdjust&, const BasicAdjust&) = default;
};

nlohmann::json toJson(const BasicAdjust&);
// Forgiving per key (missing, null or unreadable reads 0); throws only for a non-object.
BasicAdjust fromJson(const nlohmann::json&, BasicAdjust*);

}  // namespace k58
