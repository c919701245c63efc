#pragma once
// The two bits of per-pixel arithmetic every layer uses: a value limited to 0…1 and the
// Rec. 709 luma of linear or encoded RGB.
#include <array>

namespace k58 {

// v limited to 0…1; NaN gives 0, so it can never reach an index or a byte.
inline double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; }
inline float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }
inline std::array<double, 3> clamp01(const std::array<double, 3>& c) {
    return {clamp01(c[0]), clamp01(c[1]), clamp01(c[2])};
}

// Rec. 709 luma weights of red, green and blue.
inline constexpr std::array<double, 3> lumaWeights = {0.2126, 0.7152, 0.0722};
// The same as floats, for single-precision and vector code.
inline constexpr std::array<float, 3> lumaWeightsF = {float(lumaWeights[0]), float(lumaWeights[1]),
                                                      float(lumaWeights[2])};
static_assert(lumaWeightsF[0] == 0.2126f && lumaWeightsF[1] == 0.7152f && lumaWeightsF[2] == 0.0722f);

inline float luma(float r, float g, float b) {
    return lumaWeightsF[0] * r + lumaWeightsF[1] * g + lumaWeightsF[2] * b;
}
inline double luma(double r, double g, double b) {
    return lumaWeights[0] * r + lumaWeights[1] * g + lumaWeights[2] * b;
}

}  // namespace k58
