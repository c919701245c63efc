#pragma once
// The plain rules behind the app model's mask-layer operations, apart from the model so that
// tables can test them.
#include <optional>
#include <string>
#include <vector>

#include "edit/mask_layer.h"

namespace k58::mask_ops {

// The kind's title, or "Title 2", "Title 3"…: the lowest number no layer bears.
std::string uniqueName(std::string_view title, const std::vector<MaskLayer>& layers);
// A new layer's adjustments by the kind of its first part.
LayerAdjust startingAdjust(MaskPart::Kind kind);
// The stroke point spacing: a point closer than 0.15 × radius to the last is dropped.
bool farEnough(Point last, Point next, double radius);
// An instance toggled in a chosen list: removed when present, else added; sorted.
std::vector<int> toggledInstance(std::vector<int> instances, int k);
// The hue of (a, b) in degrees, 0…360.
double hueDegrees(double a, double b);
// Of the values at a point, the index of the greatest above 0.4 (the first of equals).
std::optional<int> strongestInstance(const std::vector<std::optional<float>>& values);
// A layer copied with new ids for it and its parts, " copy" after its name.
MaskLayer duplicated(const MaskLayer& layer);

}  // namespace k58::mask_ops
