/*
 * Converts between sample values and pixels for the curve drawing, with zero on the middle line
 * and positive values above it. y() and valueAt() are inverses apart from clamping and rounding,
 * and handleX() and position() must keep matching offsets so that the line passes its handles.
 */
#include "ui/lab/colour_curves_geometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace k58::lab {

double CurveArea::span(ColourCurves::Curve curve) { return curve == ColourCurves::Curve::hueHue ? 60 : 100; }

const char* CurveArea::segmentLabel(ColourCurves::Curve curve) {
    switch (curve) {
        case ColourCurves::Curve::hueHue: return "Hue";
        case ColourCurves::Curve::hueSat: return "Saturation";
        case ColourCurves::Curve::hueLum: return "Brightness";
        case ColourCurves::Curve::lumSat: return "By brightness";
    }
    return "";
}

std::string CurveArea::caption(ColourCurves::Curve curve) {
    std::string help = ColourCurves::help(curve);
    if (!help.empty()) help[0] = char(std::tolower(static_cast<unsigned char>(help[0])));
    return std::string(ColourCurves::title(curve)) + ": " + help;
}

// Leaves 10 pixels above and below the full span: a height of 150 gives 65. The floor of 1 keeps
// the division in valueAt() finite on a very low widget.
double CurveArea::half() const { return std::max(height / 2 - 10, 1.0); }

double CurveArea::y(double value) const { return mid() - half() * value / span(curve); }

double CurveArea::valueAt(double pointerY) const {
    const double s = span(curve);
    double v = (mid() - pointerY) / half() * s;
    // std::clamp would let a NaN through, so it is replaced first. For hue on a height of 150, a
    // pointer at 40 gives 35 / 65 * 60 = 32.3, stored as 32.5.
    if (std::isnan(v)) v = 0;
    v = std::clamp(v, -s, s);
    return std::round(2 * v) / 2;
}

double CurveArea::handleX(int index, int count) const {
    if (count <= 0) return width / 2;
    if (curve == ColourCurves::Curve::lumSat) {
        if (count == 1) return width / 2;
        // The brightness handles reach both ends, 8 pixels in; the hue handles below stand in the
        // middle of equal cells, so 12 on 240 pixels run from 10 to 230.
        return 8 + (width - 16) * double(index) / double(count - 1);
    }
    return (double(index) + 0.5) / double(count) * width;
}

double CurveArea::position(double x) const {
    if (curve == ColourCurves::Curve::lumSat) return std::clamp((x - 8) / std::max(width - 16, 1.0), 0.0, 1.0);
    // Half a cell of twelve is taken off, so the first of 12 hue handles reads position 0. Left of
    // it the result is negative.
    return x / std::max(width, 1.0) - 1.0 / 24;
}

double CurveArea::curveValue(const std::vector<double>& samples, double x) const {
    if (samples.empty()) return 0;
    if (samples.size() == 1) return samples[0];
    return ColourCurves::value(samples, position(x), ColourCurves::isPeriodic(curve));
}

std::optional<int> CurveArea::nearest(const std::vector<double>& samples, double x) const {
    const int n = int(samples.size());
    std::optional<int> best;
    double bestDistance = 0;
    for (int i = 0; i < n; ++i) {
        const double d = std::abs(handleX(i, n) - x);
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace k58::lab
