#pragma once
// A synthetic photo of the 24-patch chart as a camera with a known colour cast takes it:
// for the chart checks of the command line and the self-test.
#include <optional>

#include "colour/color_space.h"
#include "platform/filters.h"
#include "platform/image.h"

class QImage;

namespace k58::ChartFixture {

// The synthetic camera's colour mix on linear colours; each row sums to 1.
const Mat3& camera();

// 2400 × 1600, the chart turned by `degrees` counter-clockwise about the centre; none when
// the picture cannot be made.
std::optional<Image> shot(double degrees);

// An 8-bit sRGB bitmap as a working-space picture (linear, opaque).
Image fromBitmap(const QImage& bitmap);

// Where patch (row, column) of the shot at 0° lies, in top-down pixel coordinates.
PointF unturnedCentre(int row, int column);

}  // namespace k58::ChartFixture
