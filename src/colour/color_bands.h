#pragma once
// The eight smooth hue bands shared by the mixer, colour unity, the photo palette and the
// hue-curve anchors, and the one measure of how skin-like a colour is.
#include "colour/color_space.h"

#include <array>

namespace k58 {

using BandWeights = std::array<double, 8>;

// OKLCh hues (degrees, ascending) of sRGB red, orange, yellow, green, aqua, blue, purple, magenta.
const std::array<double, 8>& bandHues();

// Smoothstep of x clamped to 0…1.
inline double smoothstep(double x) {
    const double t = x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
    return t * t * (3 - 2 * t);
}

// A hue difference brought into −180…180 by one correction of 360.
inline double wrapHue(double d) { return d > 180 ? d - 360 : (d < -180 ? d + 360 : d); }

// Weight of each band for a hue: 1 on a band's own hue, crossing smoothly to the neighbours;
// the eight weights sum to 1.
BandWeights bandWeights(double hue);

// How skin-like an OKLCh colour (L, C, h) is, 0…1: moderate chroma, not too dark, hue near 58°.
double skinLikeness(const Vec3& lch);

// Encoded colour of a working space ↔ OKLCh, through linear sRGB. `toSRGB`/`fromSRGB` are the
// space's matrices (identity for sRGB, CS::p3ToSRGB / CS::srgbToP3 for Display P3).
Vec3 encodedToLCh(const Vec3& encoded, const Mat3& toSRGB);
Vec3 lchToEncoded(const Vec3& lch, const Mat3& fromSRGB);

}  // namespace k58
