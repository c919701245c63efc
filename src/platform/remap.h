#pragma once
// Warps given by a point per output pixel: for lens corrections, whose maps are radial
// functions rather than affine or projective ones.
#include <functional>

#include "platform/image.h"

namespace k58 {

// Fills the source points of output row `y`, `width` pixels: `stride` floats a pixel
// (2 for one point, 6 for a red, a green and a blue point). Points are in pixel-index
// coordinates (the centre of the top-left pixel is 0, 0).
using RemapRow = std::function<void(int y, int width, float* points)>;

// An image of size `out` whose pixel p shows the input at the point `where` gives for p,
// bilinearly sampled, the edge pixels repeated beyond the input.
Image remapped(const Image& image, Extent out, const RemapRow& where);

// The same with one point for each of red, green and blue; alpha follows green.
Image remappedPerChannel(const Image& image, Extent out, const RemapRow& where);

}  // namespace k58
