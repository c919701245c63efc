#pragma once
// Small per-colour arithmetic shared by the colour pipeline's stages (color_pipeline.cpp)
// and its stage operations (pipeline_ops.cpp). Kept in its own namespace so the operators
// on Vec3 cannot meet anyone else's; bring them in with `using namespace pipeline_ops`.
#include "colour/color_space.h"
#include "colour/curve_1d.h"
#include "platform/pixel_maths.h"

namespace k58::pipeline_ops {

using k58::clamp01;

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator*(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

// Each channel through the same curve.
inline Vec3 throughCurve(const Curve1D& curve, const Vec3& c) {
    return {curve.value(c[0]), curve.value(c[1]), curve.value(c[2])};
}

// A hue in degrees brought into 0…360.
double positiveHue(double h);

}  // namespace k58::pipeline_ops
