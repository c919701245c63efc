#pragma once
// What the preview paints over the finished picture: the colours outside a range
// selection darkened, and the clipping warning.
#include <memory>

#include "platform/image.h"

namespace k58 {

struct ColourCube;

// Colours the selection cube (looked up on the pre-look picture, its red the weight) does
// not pick turn dark grey; the selected ones keep their look.
Image rangeShown(const Image& image, const Image& preLook, const ColourCube& selection);

// Highlights near white in red (1.0, 0.1, 0.15), deep shadows in blue (0.1, 0.35, 1.0);
// the shadow test comes second, so it wins.
Image clippingShown(const Image& image);

}  // namespace k58
