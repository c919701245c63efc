#pragma once
// The lasso round colours in the colour volume: which points a shape holds, the range cube
// that shows those colours on the photo, and the centre and spread of the chosen colours.
#include <optional>
#include <vector>

#include "colour/color_cloud.h"
#include "colour/volume_projection.h"

namespace k58::LassoGeometry {

// Even-odd rule; an empty polygon holds nothing.
bool contains(const std::vector<Point>& polygon, Point p);

// 4·n³ floats (red index fastest): 1 where a chosen colour lies, 0.55 next to one, else 0,
// sRGB-encoded, alpha 1.
std::vector<float> rangeCube(const std::vector<Vec3>& inputs, int n);

// The indices of the colours whose projection lies inside the polygon (in slice mode only
// those near the slice plane), ascending.
std::vector<int> choose(const std::vector<Vec3>& labs, const std::vector<Point>& polygon,
                        const VolumeProjection& projection);

struct Stats {
    Vec3 centre;  // lightness, chroma, hue in degrees
    Vec3 spread;
};
// Of the chosen colours before the Colour tab (after it where there is no before colour).
std::optional<Stats> stats(const ColorCloud& cloud, const std::vector<int>& indices);

struct Widths {
    double hue = 0, chroma = 0, light = 0;
};
Widths widths(const Stats& stats);

}  // namespace k58::LassoGeometry
