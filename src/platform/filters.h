#pragma once
#include <array>
#include <utility>
#include <vector>

#include "platform/colour_cube.h"
#include "platform/image.h"
#include "platform/rects.h"

// The built-in image operations. Each is a free function of image values. Colour
// operations (cubes, matrices, blends) only append a kernel to the image's chain; the
// others read neighbouring pixels, so they run the pending chain first. Coordinates
// have the origin at the top left; a pixel's centre is at (x + 0.5, y + 0.5).

namespace k58 {

// What an operation that reads beyond the image's edge sees there.
enum class EdgeMode {
    clamp,        // the nearest edge pixel (an image "clamped to its extent")
    transparent,  // transparent black
};

using Rgba = std::array<float, 4>;

// ---- geometry (filters_geometry.cpp) ----

// The part of the image inside `rect` (intersected with the image), moved to the
// origin. A rectangle wholly outside gives an empty image.
Image crop(const Image& image, RectI rect);

// Mirrors left to right when `mirrored`, then turns by `quarterTurns` quarter turns
// clockwise (taken modulo 4, so −1 is one turn anticlockwise). Exact: no resampling.
Image oriented(const Image& image, int quarterTurns, bool mirrored);

// The image as an EXIF orientation value (1…8) describes it, made upright. Values
// outside 1…8 leave it as it is.
Image uprightFromExif(const Image& image, int exifOrientation);

// A 2-D affine map: x' = a·x + b·y + tx, y' = c·x + d·y + ty.
struct Affine {
    double a = 1, b = 0, tx = 0;
    double c = 0, d = 1, ty = 0;
    bool operator==(const Affine&) const = default;

    static Affine translation(double dx, double dy);
    static Affine scale(double sx, double sy);
    // Turns by `radians` about the origin; positive turns clockwise on screen (y down).
    static Affine rotation(double radians);
    // this after `first`: the map that applies `first`, then this.
    Affine after(const Affine& first) const;
    Affine inverted() const;
    PointF apply(PointF p) const;
};

// A projective map in homogeneous coordinates, row major.
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool operator==(const Homography&) const = default;

    // The map taking each of the four points of `from` to the point of `to` with the
    // same index. Needs four points, no three in a line; otherwise the identity.
    static Homography fromQuad(const std::array<PointF, 4>& from, const std::array<PointF, 4>& to);
    PointF apply(PointF p) const;
};

// An image of size `out` whose pixel at p shows the input at map⁻¹(p), bilinearly
// sampled; `map` takes input coordinates to output coordinates.
Image warpAffine(const Image& image, const Affine& map, Extent out, EdgeMode edges = EdgeMode::transparent);
Image warpPerspective(const Image& image, const Homography& map, Extent out,
                      EdgeMode edges = EdgeMode::transparent);

// ---- resampling (filters_resample.cpp) ----

// The image resampled to `out` with a Lanczos-3 filter that widens when shrinking, so
// downscaling does not alias. Edges are clamped.
Image resampleLanczos(const Image& image, Extent out);

// The image resampled to `out` by area averaging (best for large reductions; bilinear
// when enlarging).
Image resampleArea(const Image& image, Extent out);
// resampleArea to two sizes at once, reading the image once where both are reductions: the
// same two images.
std::pair<Image, Image> resampleAreaPair(const Image& image, Extent a, Extent b);

// The pieces of that resampler for code that resamples its own layouts: the Lanczos-3 kernel,
// and row += w · src as a plain loop makes it (no fused multiply-add).
double lanczos3(double x);
void addScaledRow(float* row, const float* src, float w, std::size_t n);
// row = the sum over k of wt[k] · (the row `stride` floats after the last from `first`), in
// tap order from zero: what addScaledRow over a zeroed row makes, to the bit.
void sumOfRows(float* row, const float* first, std::size_t stride, const float* wt, int taps, std::size_t n, bool avx2);

// The size of `extent` scaled so its longer side is `longEdge` (rounded down, at least
// 1 on each side when the extent is not empty). Never larger than `extent` itself.
Extent fitLongEdge(Extent extent, double longEdge);

// ---- neighbourhoods (filters_blur.cpp, the unsharp mask filters_unsharp.cpp) ----

// Gaussian blur with standard deviation `sigma` in pixels; sigma ≤ 0 returns the image.
Image gaussianBlur(const Image& image, double sigma, EdgeMode edges = EdgeMode::clamp);

// Unsharp masking: colour + amount · (colour − gaussianBlur(colour, sigma)) on red,
// green and blue, alpha kept. The same as combining the image with its blur, but the
// pending chain, the blur and the mix run band by band, so neither the flattened image
// nor its blur is ever held whole. A picture handed over whose buffer nothing else shares
// is sharpened in that buffer.
Image unsharpMasked(Image image, double sigma, float amount, EdgeMode edges = EdgeMode::clamp);

// The mean of the (2·radius + 1)² square around each pixel; radius ≤ 0 returns the
// image.
Image boxMean(const Image& image, int radius, EdgeMode edges = EdgeMode::clamp);

// Per channel, the largest (smallest) value within a disc of `radius` pixels; radius
// ≤ 0 returns the image. Pixels beyond the edge do not take part.
Image morphologyMaximum(const Image& image, int radius);
Image morphologyMinimum(const Image& image, int radius);

// ---- colour (filters_colour.cpp) ----

// The colours a cube is indexed by.
enum class CubeSpace {
    asIs,       // the working values themselves
    sRGB,       // sRGB primaries, sRGB transfer curve
    displayP3,  // Display P3 primaries, sRGB transfer curve
};

// A raw source's soft roll-off of R, G and B on a span of pixels, alpha kept (tone's:
// min(v, 0.85) + 0.15 · (1 − exp(−max(v − 0.85, 0) / 0.15)) with its float exponential), for a
// cube's pass to run first on each pixel it reads, one pass where there would be two. The
// pass's vector lanes work it themselves, the same operations in their order; the function does
// the pixels they leave, and all of them where the processor has no lanes.
using RollOffSpan = void (*)(float* rgba, std::size_t count);

// Looks every pixel up in `cube`: the working colour (linear sRGB primaries) is taken
// out of premultiplication, converted to `space`, looked up, converted back and
// premultiplied again. Alpha is kept. An invalid cube returns the image unchanged.
// `rolledFirst`, when given, rolls each pixel off first (a valid cube only).
Image applyColourCube(const Image& image, const ColourCube& cube, CubeSpace space,
                      CubeLookup lookup = CubeLookup::exact, RollOffSpan rolledFirst = nullptr);

// applyColourCube in two halves, for a picture whose cube changes while it does not: the
// picture as a cube of `space` reads it (flattened: each colour out of its alpha, in `space`,
// encoded; alpha kept), and the lookup of such pixels, which gives applyColourCube's bits.
Image colourCubeInput(const Image& image, CubeSpace space, CubeLookup lookup = CubeLookup::exact);
Image applyColourCubeToInput(const Image& input, const ColourCube& cube, CubeSpace space,
                             CubeLookup lookup = CubeLookup::exact);

// applyColourCube with a share of each colour kept: the result is keep · c + cube(c), c the
// colour in `space` before the cube clamps it to 0…1. A cube of corrections (entry minus
// its lattice point, keep 1) so moves colours outside the cube's range by the correction
// at its edge, as a look does.
Image applyColourCubeOver(const Image& image, const ColourCube& cube, CubeSpace space, float keep,
                          CubeLookup lookup = CubeLookup::exact, RollOffSpan rolledFirst = nullptr);

// Each colour clamped to 0…1 in `space` (as a cube's lookup clamps it), alpha kept.
Image clampedToGamut(const Image& image, CubeSpace space);

// clampedToGamut(applyColourCubeOver(image, cube, space, keep), clampSpace), the same bits in
// one pass over the pixels.
Image applyColourCubeOverClamped(const Image& image, const ColourCube& cube, CubeSpace space, float keep,
                                 CubeSpace clampSpace, CubeLookup lookup = CubeLookup::exact,
                                 RollOffSpan rolledFirst = nullptr);

// out = r·R + g·G + b·B + a·A + bias per output channel, each of the five vectors
// holding the weights for (R, G, B, A) of the output (Core Image's colour matrix),
// applied to unpremultiplied colour.
Image colourMatrix(const Image& image, Rgba r, Rgba g, Rgba b, Rgba a, Rgba bias);

// The sRGB transfer curve applied to (or removed from) R, G and B, sign kept so
// values outside 0…1 survive; a live frame's through the live lookup's tables.
Image linearToSRGBCurve(const Image& image, CubeLookup lookup = CubeLookup::exact);
Image sRGBToLinearCurve(const Image& image, CubeLookup lookup = CubeLookup::exact);

// ---- compositing (filters_composite.cpp) ----
// Each result has the extent of `background`; `top` is read at the same positions and
// is transparent where it has no pixels. Premultiplied maths throughout.

Image sourceOver(const Image& top, const Image& background);
Image multiplyCompositing(const Image& top, const Image& background);
Image additionCompositing(const Image& top, const Image& background);
Image differenceBlend(const Image& top, const Image& background);
// mix(background, top, clamp01(mask.r)) on all four channels.
Image blendWithMask(const Image& top, const Image& background, const Image& mask);

// ---- generators (filters_generate.cpp) ----
// Made at the size asked; colours are premultiplied.

// Colour c0 at p0 to c1 at p1, held beyond both ends.
Image linearGradient(Extent extent, PointF p0, Rgba c0, PointF p1, Rgba c1);
// Colour c0 within radius r0 of the centre to c1 at r1 and beyond.
Image radialGradient(Extent extent, PointF centre, double r0, Rgba c0, double r1, Rgba c1);

}  // namespace k58
