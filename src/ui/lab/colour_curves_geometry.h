#pragma once
// Where the colour curves editor draws its handles and curve and what a drag or a double-click
// makes of a pointer position, apart from the widget. A curve of one sample stands in the
// middle and one of none has no handle, so no position divides by zero.
#include <optional>
#include <string>
#include <vector>

#include "looks/colour_shift.h"

namespace k58::lab {

struct CurveArea {
    double width = 0;
    double height = 0;
    ColourCurves::Curve curve = ColourCurves::Curve::hueHue;

    // 60 (degrees) for hue → hue, 100 (percent) for the rest.
    static double span(ColourCurves::Curve curve);
    static const char* segmentLabel(ColourCurves::Curve curve);
    // "Hue → Hue: turns each colour toward its neighbours (…)".
    static std::string caption(ColourCurves::Curve curve);

    double mid() const { return height / 2; }
    double half() const;
    // The height of a value, and the value a height stands for (clamped to the span and
    // rounded to the nearest 0.5, halves away from zero).
    double y(double value) const;
    double valueAt(double y) const;
    // Handle i of n.
    double handleX(int index, int count) const;
    // The fraction along the curve the drawing reads at x.
    double position(double x) const;
    // The drawn curve's value at x, through the samples.
    double curveValue(const std::vector<double>& samples, double x) const;
    // The handle nearest horizontally to x, ties to the lower index; none without samples.
    std::optional<int> nearest(const std::vector<double>& samples, double x) const;
};

}  // namespace k58::lab
