#pragma once
// Small per-pixel helpers shared by the film stages' kernels, written as a shading
// language has them, so each kernel reads like its formula.
#include <algorithm>
#include <cmath>

#include "platform/pixel_maths.h"

namespace k58::film {

using k58::clamp01;
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float fract(float x) { return x - std::floor(x); }

inline float smoothstep(float lo, float hi, float x) {
    const float t = clamp01((x - lo) / (hi - lo));
    return t * t * (3 - 2 * t);
}

// A recipe value brought within its slider's range, so a hand-edited recipe cannot ask for
// blurs or windows of absurd size; no number at all counts as `lo`.
inline double slider(double v, double lo = 0, double hi = 100) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

using k58::luma;

// Screen-like addition of light: mostly where there is room below 1.
// `k` is 1 or 2, the power of the room left.
inline float addLight(float a, float glow, int k) {
    const float room = 1 - clamp01(a);
    return a + std::max(glow, 0.0f) * (k == 2 ? room * room : room);
}

}  // namespace k58::film
