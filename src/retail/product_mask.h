#pragma once
// Where the product lies in a product photo, found from the photo's own pixels. A product
// shot stands on paper (a seamless sweep, often lit unevenly, so it grades across the frame):
// the paper is modelled as a smooth surface fitted to the frame, and the product is what the
// paper cannot explain, neither its colour nor the paper in shadow. A photo with no such
// paper, or where nothing stands out from it, falls back to the engine's subject finder.
#include <array>
#include <optional>

#include "platform/image.h"

namespace k58 {

class Plane;

// The paper's colour across the frame: per channel, exp of a quadratic in the position
// (u, v from −1 at the left or top edge to 1 at the right or bottom edge), so one field
// serves the photo at any size.
struct PaperField {
    std::array<std::array<double, 6>, 3> terms{};  // 1, u, v, u², uv, v² for R, G and B

    // The paper's linear RGB at (u, v).
    std::array<float, 3> at(double u, double v) const;
    // The paper at n points along a row, (u0 + i · du, v), times `gain`, as R, G, B floats.
    void row(double u0, double du, double v, std::size_t n, float gain, float* rgb) const;
    // The field of a single colour.
    static PaperField uniform(float r, float g, float b);
};

// The paper fitted to the photo's background (leaving out where `mask` is above 0.2, and
// what is darker or brighter than the fit: shadows, the product, highlights); none when the
// frame's border is not such a surface (no plain backdrop).
std::optional<PaperField> fitPaper(const Image& image, const Image* mask = nullptr);

// The product against the paper, as a grey mask of the photo's shape at a working size of at
// most 512 pixels (white on the product, soft at its edge, not yet refined against the
// photo). None when the photo has no plain paper or nothing on it stands out; a product's
// shadow on the paper is not part of it.
std::optional<Image> productOnPaper(const Image& image);

// The product or subject of a photo as the retail tools use it: productOnPaper, else the
// engine's subjects (people, a saliency cut-out, the colour stand-in), refined against the
// photo with the guided filter (radius 0.005 of the long edge, eps 0.0012; its coefficients
// worked out at most 614 pixels long) at the photo's size. None when nothing is found.
// `small`, when given, is the photo already reduced to at most 512 pixels (the product is
// looked for on it).
std::optional<Image> retailSubjectMask(const Image& image, const Image* small = nullptr);
// The same mask's values alone, one a pixel (the red channel of retailSubjectMask's, at a
// quarter of its memory).
// `guide`, when given, is the photo reduced by resampleArea to retailGuideExtent.
std::optional<Plane> retailSubjectPlane(const Image& image, const Image* small = nullptr, const Image* guide = nullptr);
// The size the mask is refined against the photo at.
Extent retailGuideExtent(Extent photo);

}  // namespace k58
