#pragma once
// A synthetic photo with structure everywhere (a colour gradient under overlapping
// rectangles of random colours) and a "film scan" of it: a known colour response, part of
// the frame at another scale and slightly keystoned, with grain.
#include <array>
#include <cstdint>

#include "platform/image.h"

namespace k58::test {

// Opaque w × h scene; the seed chooses its rectangles.
Image syntheticScene(int width, int height, std::uint32_t seed);

// The film's response to an sRGB-encoded colour: curve_c(matrix · c + offset), each curve a
// power of the clamped value.
struct FilmLook {
    std::array<std::array<double, 3>, 3> matrix{{{0.86, 0.1, 0.04}, {0.06, 0.82, 0.12}, {0.02, 0.12, 0.86}}};
    std::array<double, 3> offset{0.04, 0.02, 0.05};
    std::array<double, 3> power{0.85, 1.0, 1.2};

    std::array<double, 3> operator()(const std::array<double, 3>& encoded) const;
};

struct ScanGeometry {
    // The part of the photo the scan shows, in fractions of its frame (y from the top).
    double x = 0.07, y = 0.09, width = 0.85, height = 0.85;
    double scale = 1.1;     // scan pixels per photo pixel
    double keystone = 0.01;  // the top edge is this fraction of the width narrower each side
};

// The scan of `photo`: the look applied, the geometry's part of the frame, grain of
// standard deviation `grain` in encoded values.
Image syntheticScan(const Image& photo, const FilmLook& look, const ScanGeometry& geometry, double grain,
                    std::uint32_t seed);

}  // namespace k58::test
