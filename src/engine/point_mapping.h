#pragma once
// Points between the source photo and the displayed picture: unit coordinates of the source
// before orientation, keystone, straightening and crop, and unit coordinates of the cropped
// picture the photo view shows (both with the origin at the top left). Neither clamps.
#include "edit/sub_records.h"

namespace k58 {

// The displayed point of a source point, through flip, quarter turns, keystone,
// straightening and the crop rectangle.
Point viewPoint(Point source, Size sourceSize, const CropSettings& crop);
// The exact inverse of viewPoint.
Point sourcePoint(Point view, Size sourceSize, const CropSettings& crop);

}  // namespace k58
