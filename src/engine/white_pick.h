#pragma once
// Measuring a spot that should be neutral and finding the white-balance sliders that make it
// so, for the white-balance picker.
#include <optional>
#include <utility>

#include "colour/color_space.h"
#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

// The mean red, green and blue of the (2r + 1)² square around a point (fractions of the
// image, y from the top), cut to the image; none when nothing of it lies inside.
std::optional<Vec3> averageSpot(const Image& image, Point at, int radius);

// The temperature and tint sliders (−100 … 100, one decimal) under which `colour`, seen at the
// as-shot temperature `asShotKelvin`, turns grey: a coarse-to-fine search over the slider
// grid. None for a colour with a channel at or below 0.00001, or not finite.
std::optional<std::pair<double, double>> neutralisingWhiteBalance(const Vec3& colour, double asShotKelvin);

}  // namespace k58
