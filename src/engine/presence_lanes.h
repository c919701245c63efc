#pragma once
// The presence stage's kernels written out for a vector width, in files of their own: the
// intrinsics' headers in presence.cpp keep GCC from vectorising its other loops.
#include <cstddef>

namespace k58::detail {

// The lumas of n pixels (RGBA floats) into y, each of max(r, 0), max(g, 0), max(b, 0) with the
// luma weights, summed red, green, blue; y[n] to y[256] filled with 0.5. AVX2 only.
void lumasOfAvx2(const float* rgba, std::size_t n, float* y);

// Lumas whose band weight's peak is held at 1 in either form of the power: 4·v·(1 − v)·1.15 ≥ 1
// for v = y^0.4545 within 0.3195…0.6805, y within 0.0812…0.4289; at these bounds the product
// is still 1.01, far beyond the power's error. A run of such lumas skips the power.
constexpr float kFlatLow = 0.085f, kFlatHigh = 0.42f;

// Lumas from which the weight's power 0.4545 · log₂ y lies within −0.4415…0 (y clamped to 1
// above), within the near-zero exponential's bounds with the quick logarithm's error to spare.
constexpr float kBrightLow = 0.51f;

}  // namespace k58::detail
