#pragma once
// How gaussianBlur goes about a blur, for code that blurs planes of its own the same way
// and must give the same values: not part of the filter catalogue.
#include <cstddef>
#include <functional>

#include "platform/filters.h"
#include "platform/image.h"

namespace k58 {

// Above this sigma the blur runs on a reduced copy: a wide Gaussian keeps no detail that
// the reduction loses, and its cost stops growing with the radius.
constexpr double kPyramidSigma = 6.0;

// How gaussianBlur blurs a picture of extent `e` by `sigma`: 0 for the exact blur at full
// size, otherwise the side f of the blocks whose means it blurs by reducedBlurSigma(sigma, f)
// before enlarging them bilinearly (a wide blur keeps no detail the reduction loses).
int blurReduction(Extent e, double sigma);
// The blur, in their own pixels, that block means of f × f pixels need so that with the
// averaging and the bilinear enlargement the picture is blurred by `sigma` (variances add).
double reducedBlurSigma(double sigma, int f);
// The blurred block means brought to `out` as that blur brings them (bilinear).
Image enlargedBilinear(const Image& reduced, Extent out);
// The exact blur at full size of one float a pixel, rows `stride` floats apart in both,
// edges clamped: the values gaussianBlur gives each channel of a grey picture.
void exactGaussianPlane(const float* src, float* dst, Extent e, std::size_t stride, double sigma);

// Rows [y0, y1) of a picture as the exact unsharp mask reads them, its pending chain run:
// red, green and blue packed three floats a pixel (width × 3 floats a row, and a float to
// spare after the last), before any of them is overwritten.
using PackedBandObserver = std::function<void(int y0, int y1, const float* rgb)>;
// unsharpMasked of a picture handed over whose buffer nothing else shares and whose blur is
// the exact one, made in that buffer with `observe` shown every band of rows once, each band
// starting on a multiple of `align` rows: for a filter that also sums the pixels, in the
// same pass. The same values as unsharpMasked. False (`image` untouched) for any other.
bool unsharpMaskedObserved(Image& image, double sigma, float amount, EdgeMode edges, int align,
                           const PackedBandObserver& observe);

// Rows [y0, y1) of the unsharp mask's result as it makes them, finished: width × 4 floats a
// row, rows one after another, shown once each while still in the core's cache.
using WrittenRows = std::function<void(int y0, int y1, const float* rgba)>;
// unsharpMasked with `written` shown every row of the result once, from any thread, when the
// result it gives has nothing pending (its blur is the exact one); the same values. A result
// with work still pending was shown no rows. With `pixelsLater`, a picture another value holds
// whose rows are shown may come back deferred (Image::deferred): the rows shown, and its pixels
// made by the same mask only once read.
Image unsharpMaskedShown(Image image, double sigma, float amount, EdgeMode edges, const WrittenRows& written,
                         bool pixelsLater = false);

}  // namespace k58
