#pragma once
// Small per-colour steps shared by the layer kinds, dials and blend modes of layered looks.
// Colours are sRGB-encoded triples; header-only so the inner loops of a cube bake inline.
#include <cmath>
#include <numbers>

#include "colour/color_space.h"
#include "platform/pixel_maths.h"

namespace k58::looks {

using k58::clamp01;

// t limited to 0…1 (NaN counts as 0, so it can never reach an index), then t²(3 − 2t).
inline double smoothstep(double t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

// Hue in degrees brought into 0…360.
inline double wrapDegrees(double h) {
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360.0 : h;
}
inline double hueOf(double a, double b) { return wrapDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi); }

// An encoded colour, clamped to 0…1, in OKLab; and an OKLab colour back to encoded
// (sign-keeping, not clamped).
inline Vec3 clampedToOKLab(const Vec3& encoded) { return CS::toOKLab(CS::toLinear(clamp01(encoded))); }
inline Vec3 okLabToEncoded(const Vec3& lab) { return CS::toEncoded(CS::fromOKLab(lab)); }

// Rec. 709 luma of encoded values as they are.
inline double encodedLuma(const Vec3& c) { return luma(c[0], c[1], c[2]); }

}  // namespace k58::looks
