#pragma once
// A test picture of straight lines and a measure of how straight they come out.
#include "platform/image.h"

namespace k58::test {

// Light grey 0.9 with dark 0.02 lines `thickness` px wide every `spacing` px, both ways.
Image lineGrid(Extent extent, int spacing = 120, int thickness = 3);

// The worst distance, in pixels, of a vertical line's traced centre from the straight line
// fitted through it, over every vertical line of a grid picture traced from its middle row
// through the rows within `reach` (a fraction of the height) of the middle.
double worstBend(const Image& grid, double reach = 0.42);

}  // namespace k58::test
