#pragma once
// What the render needs of the geometry stage besides the operations on Engine: bringing a
// mask drawn in the source frame to the working frame, and whether the letterbox pads the
// cropped picture back to the frame's aspect.
#include "platform/image.h"

namespace k58 {

struct CropSettings;
struct EditSettings;

// Whether the picture is turned, mirrored, keystoned or straightened.
bool geometryActive(const CropSettings& crop);
// Whether the crop rectangle keeps less than the whole frame.
bool cropActive(const CropSettings& crop);
bool letterboxActive(const EditSettings& settings);

// A mask in the source frame brought to the working frame: scaled to the source's size,
// then the picture's orientation, keystone and straightening, its crop when `cropOn`, and
// scaled to the working frame where rounding left it a pixel off.
Image fittedMask(const Image& mask, Extent source, const CropSettings& crop, bool cropOn, Extent working);

}  // namespace k58
