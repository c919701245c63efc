#pragma once
#include <array>

namespace k58 {

// CIE 1931 (x, y) of the black body at `kelvin` by the Kim et al. (2002) cubic spline. The
// fit is made for 1667…25000 K; callers clamp the temperature to the range they serve.
std::array<double, 2> planckianLocusXY(double kelvin);

}  // namespace k58
