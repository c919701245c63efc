#pragma once
// Colour differences as a photographer's reference tools measure them: CIEDE2000 between
// two linear-sRGB colours, through CIELAB (D65 white), computed by Little CMS.
#include <array>

namespace k58::test {

using Rgb = std::array<double, 3>;

// CIELAB (D65 white) of a linear-sRGB colour.
std::array<double, 3> labOfLinearSrgb(const Rgb& rgb);

// ΔE00 between two linear-sRGB colours.
double deltaE00(const Rgb& a, const Rgb& b);

}  // namespace k58::test
