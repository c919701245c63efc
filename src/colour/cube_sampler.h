#pragma once
// The colour cube format shared by the whole program, the two domains a cube can be baked in,
// and the trilinear lookup every CPU reader of a cube uses.
//
// Cube data: 4 · n³ floats, entry (r, g, b) at float index 4 · (r + n · (g + n · b)) (red
// fastest, then green, then blue), each entry R, G, B, A. Index i along an axis stands for
// the encoded input i / (n − 1); n ≥ 2.
#include "colour/color_space.h"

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

// The trilinear lookup on raw cube data of n points a side (4 · n³ floats, checked by the
// caller); CubeSampler::sample and every other CPU reader of a cube share it.
Vec3 sampleCube(const float* cube, std::int64_t n, const Vec3& colour);

// A cube ready for lookup; immutable once made and read from many threads.
struct CubeSampler {
    std::vector<float> cube;
    std::int64_t n = 0;

    // Whether `cube` holds the 4 · n³ floats of an n ≥ 2 cube.
    bool isValid() const;

    // Trilinear lookup of a colour clamped to 0…1 (NaN counts as 0), interpolating red, then
    // green, then blue, in double. A malformed cube reads as the identity.
    Vec3 sample(const Vec3& colour) const;

    friend bool operator==(const CubeSampler&, const CubeSampler&) = default;
};

}  // namespace k58
