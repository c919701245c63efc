#pragma once
// The presence stage's kernels written out for a vector width, in files of their own: the
// intrinsics' headers in presence.cpp keep GCC from vectorising its other loops.
#include <cstddef>

namespace k58::detail {

// The lumas of n pixels (RGBA floats) into y, each of max(r, 0), max(g, 0), max(b, 0) with the
// luma weights, summed red, green, blue; y[n] to y[256] filled with 0.5. AVX2 only.
void lumasOfAvx2(const float* rgba, std::size_t n, float* y);

}  // namespace k58::detail
