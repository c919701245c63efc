#pragma once
// The colour cube layout shared by the whole program and the two domains a cube can be baked
// in; the cube itself and its lookup are ColourCube (platform/colour_cube.h).
//
// Cube data: 4 · n³ floats, entry (r, g, b) at float index 4 · (r + n · (g + n · b)) (red
// fastest, then green, then blue), each entry R, G, B, A. Index i along an axis stands for
// the encoded input i / (n − 1); n ≥ 2.
#include "colour/color_space.h"
#include "platform/colour_cube.h"

#include <cstdint>
#include <vector>

namespace k58 {

enum class LUTDomain {
    displayP3,  // Display P3 primaries, sRGB transfer curve: on-screen renders and previews
    sRGB,       // sRGB primaries and curve: every cube that leaves the program
};

// Luma weights of the domain's primaries.
constexpr const Vec3& luma(LUTDomain domain) {
    return domain == LUTDomain::displayP3 ? CS::lumaP3 : CS::lumaSRGB;
}

// Float index of entry (r, g, b) in a cube of n points a side.
constexpr std::size_t cubeIndex(std::int64_t n, std::int64_t r, std::int64_t g, std::int64_t b) {
    return static_cast<std::size_t>(4 * (r + n * (g + n * b)));
}

}  // namespace k58
