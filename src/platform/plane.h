#pragma once
// One channel of float values over an extent: the luminance, haze and band maps of stages
// that work on brightness alone, at a quarter of the memory and bandwidth of a colour image.
// Large blurs of such maps run on reduced copies that the final colour kernel reads back
// bilinearly (Upsampler), so no full-size blurred map is ever made.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/image.h"

namespace k58 {

class Plane {
public:
    Plane() = default;
    // A plane whose values are not set, for operations that write every value next.
    static Plane uninitialised(Extent extent);

    Extent extent() const { return extent_; }
    int width() const { return extent_.width; }
    int height() const { return extent_.height; }
    bool empty() const { return extent_.empty(); }

    // Rows top first, `width` values each. Planes share their values when copied:
    // write only into a plane you just made.
    float* data() { return values_; }
    const float* data() const { return values_; }
    float* row(int y) { return values_ + std::size_t(y) * std::size_t(extent_.width); }
    const float* row(int y) const { return values_ + std::size_t(y) * std::size_t(extent_.width); }
    // The value at (x, y), the position clamped into the plane; 0 for an empty plane.
    float at(int x, int y) const;

private:
    Extent extent_;
    Image store_;  // owns the values: pixel buffers come from and go back to the images' pool
    float* values_ = nullptr;
};

// Fills rows [y0, y1) of a one-channel picture into dst, `width` floats a row. Called from
// several threads at once for different rows.
using RowSource = std::function<void(int y0, int y1, float* dst)>;

// The whole picture of `source`, made in parallel bands.
Plane planeOf(Extent extent, const RowSource& source);

// The means (minima) of factor × factor blocks, ⌈w / factor⌉ × ⌈h / factor⌉ values; blocks
// cut by the right or bottom edge take what they hold. The source is read band by band.
Plane reducedMean(Extent extent, int factor, const RowSource& source);
Plane reducedMinimum(Extent extent, int factor, const RowSource& source);
Plane reducedMean(const Plane& plane, int factor);

// Gaussian blur, edges clamped; sigma ≤ 0 returns the plane. Exact at every size: for a
// wide blur, reduce first and blur the reduced plane.
Plane gaussianBlur(const Plane& plane, double sigma);
// The Gaussian blur of the picture of `source`, made band by band so that the source is
// never held whole (each band reads a few rows beyond itself).
Plane gaussianBlur(Extent extent, double sigma, const RowSource& source);

// One channel resampled as resampleLanczos resamples each channel of an image: the same
// taps, products and sums in the same order, so the same values as any one channel of an
// image holding the plane's values there (filters_resample.cpp).
Plane resampleLanczos(const Plane& plane, Extent out);

// One channel resampled as resampleArea resamples each channel of an image (the mean over
// each output pixel's area), to the same values.
Plane resampleArea(const Plane& plane, Extent out);

// The smallest value within a disc of `radius`; pixels beyond the edge take no part.
Plane morphologyMinimum(const Plane& plane, int radius);

// The blur that, done on a plane reduced by `factor` and read back bilinearly, spreads as
// a Gaussian of `sigma` full-size pixels does: the block mean and the bilinear read-back
// add their own spread, which is taken off (in reduced pixels; 0 when nothing is left).
double reducedSigma(double sigma, int factor);

// Reads a plane reduced by `factor` back at full size, bilinearly: full pixel x has its
// centre at (x + 0.5) / factor − 0.5 in the reduced plane, clamped to its edges.
class Upsampler {
public:
    Upsampler() = default;
    Upsampler(Plane reduced, int factor, Extent full);
    bool empty() const { return reduced_.empty(); }
    // The values of full-size pixels x0 … x0 + n − 1 of row y.
    void row(int y, int x0, std::size_t n, float* out) const;

private:
    Plane reduced_;
    int factor_ = 1;
    std::vector<int> column_;    // left reduced column of each full column
    std::vector<float> weight_;  // weight of the right one
};

}  // namespace k58
