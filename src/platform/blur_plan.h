#pragma once
// How gaussianBlur goes about a blur, for code that blurs planes of its own the same way
// and must give the same values: not part of the filter catalogue.
#include <cstddef>

#include "platform/image.h"

namespace k58 {

// How gaussianBlur blurs a picture of extent `e` by `sigma`: 0 for the exact blur at full
// size, otherwise the side f of the blocks whose means it blurs by reducedBlurSigma(sigma, f)
// before enlarging them bilinearly (a wide blur keeps no detail the reduction loses).
int blurReduction(Extent e, double sigma);
// The blur, in their own pixels, that block means of f × f pixels need so that with the
// averaging and the bilinear enlargement the picture is blurred by `sigma` (variances add).
double reducedBlurSigma(double sigma, int f);
// The exact blur at full size of one float a pixel, rows `stride` floats apart in both,
// edges clamped: the values gaussianBlur gives each channel of a grey picture.
void exactGaussianPlane(const float* src, float* dst, Extent e, std::size_t stride, double sigma);

}  // namespace k58
