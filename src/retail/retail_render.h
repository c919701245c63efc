#pragma once
// One finished product photo turned into the picture a retailer preset asks for: the product
// found, scaled to fill the preset's share of the frame, centred or standing on a floor line,
// on white (its shadow kept or not) or cut out onto transparency, at the preset's exact size.
// Everything is measured on small copies; colours are linear light, luminance
// 0.2126 R + 0.7152 G + 0.0722 B. Coordinates have their origin at the top left.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "platform/plane.h"
#include "retail/product_mask.h"
#include "retail/retailer_spec.h"

namespace k58 {

using PaperColour = std::array<float, 3>;

// A rectangle in a photo's pixels, y from the top.
struct ProductBox {
    double x = 0, y = 0, width = 0, height = 0;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double bottom() const { return y + height; }
    friend bool operator==(const ProductBox&, const ProductBox&) = default;
};

namespace Retail {

// The paper's colour: per channel the median of the border band (6 % of the shorter side, at
// least 2 pixels) of a 256-pixel copy, leaving out where the mask is above 0.2; each at least
// 0.02. White when fewer than 21 pixels qualify. A mask of another size is not used.
PaperColour paper(const Image& image, const Image* mask = nullptr);

// The box round the product, from a 400-pixel copy: where the mask is above 0.5, or without
// a mask where the photo is darker than 80 % of the paper; a quarter of a percent of those
// pixels is let go at each end of the columns and rows. The whole photo when fewer than 31
// pixels qualify.
ProductBox productBox(const Image& image, const Image* mask, PaperColour paper);

// The gain that lifts paper of luminance `paperLuminance` to white: 1 / L, at least 1 and at
// most 1.62 (1.62 for L ≤ 0.01 and for a value that is not finite).
double brightenGain(double paperLuminance);
// The scale that makes `box` fill the preset's share of the frame's height or width, whichever
// binds first.
double fitScale(const ProductBox& box, const RetailerSpec& spec);
// Where the scaled photo's origin goes in the frame: the box centred left to right, and
// centred top to bottom or standing on a floor line (1 − fill) · height / 3 above the bottom.
std::array<double, 2> placement(const ProductBox& box, double scale, const RetailerSpec& spec);

// A developed photo measured once for any number of presets: its product mask (refined), paper
// colour, product box and the paper across the frame.
struct Prepared {
    Image photo;
    std::optional<Plane> mask;  // the product's mask at the photo's size, one value a pixel
    PaperColour paper{1, 1, 1};
    ProductBox box;
    PaperField field;  // the paper as it grades over the frame (uniform at `paper` when it can't be fitted)
};
Prepared prepare(const Image& photo);
// The same with the mask given (none: no product found).
Prepared prepare(const Image& photo, std::optional<Image> mask);

// The picture for `spec`, exactly preset.width × preset.height; none for a preset whose frame is
// empty or over 20000 pixels a side, or whose fill is not a number above 0 (at most 4). A cutout is transparent where
// the paper was (a kept shadow a see-through black); otherwise the paper is white (a kept
// shadow grey on it), or left as it is when the preset does not turn it white.
Image render(const Prepared& photo, const RetailerSpec& spec);
Image render(const Image& photo, const RetailerSpec& spec);
// render() for each preset in turn, each picture handed to `each` with its preset's index as it is
// made (an empty one for a preset that renders nothing) until `each` returns false. Presets whose
// backgrounds come out alike share one pass of the background over the photo: the same pixels.
void renderEach(const Prepared& photo, const std::vector<RetailerSpec>& specs,
                const std::function<bool(std::size_t, Image)>& each);

// The two per-pixel steps, for `count` premultiplied RGBA pixels with their mask values
// (product = 1), the paper colour under each pixel and `keep` 1 to keep the shadow:
// the paper turned white with the shadow's grey kept, the product untouched; and the cutout,
// the product opaque, a kept shadow black at partial alpha, the rest transparent.
void whiteBackground(float* rgba, const float* mask, const float* paper, std::size_t count, float keep);
void cutout(float* rgba, const float* mask, const float* paper, std::size_t count, float keep);

}  // namespace Retail

// The image scaled by `scale` about its origin, moved by (tx, ty) and cut to a frame of
// `frame`, resampled once with a Lanczos-3 filter that widens when shrinking. Where the
// photo does not reach, the frame is transparent.
Image placedScaled(const Image& image, double scale, double tx, double ty, Extent frame);

}  // namespace k58
