#pragma once
// The one colour cube of the program: looks, camera matches and the render's cubes all look
// colours up through it. Its values are shared and immutable, so a look copied into a
// pipeline or a render shares one buffer instead of copying half a megabyte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace k58 {

namespace detail {
struct CubeSteps;  // the stepped form's holder, opaque here
}

// How a picture's pixels read a cube: `exact` through the fine tables of the transfer curve,
// for every settled, exported or kept picture; `live`, for a frame shown while a control is
// held, through coarse ones that stay in a core's cache beside the cube. The two differ by a
// few thousandths of an 8-bit code (one code where that crosses a rounding; the cube tests
// bound it), and the settled frame that follows a drag gives the exact one.
enum class CubeLookup { exact, live };

// A 3-D colour lookup table: n³ RGBA floats, entry (r, g, b) at float index
// 4·(r + n·(g + n·b)) (red fastest); index i on an axis stands for i / (n − 1).
struct ColourCube {
    // The largest side any cube may have: a 256-point table is already 268 MB.
    static constexpr int maxSize = 256;

    int n = 0;
    std::shared_ptr<const std::vector<float>> values;  // 4·n³ floats when valid
    // Made with the values; copies share it. Read only for the values and side it was made with.
    std::shared_ptr<detail::CubeSteps> steps;

    ColourCube() = default;
    ColourCube(int n, std::vector<float> values);
    ColourCube(int n, std::shared_ptr<const std::vector<float>> values);

    bool valid() const;  // 2 ≤ n ≤ maxSize and 4·n³ values
    const float* data() const { return values ? values->data() : nullptr; }

    // The form the vector kernels read: each entry's four floats, then the next entry along red
    // less it (zeros at the last), 8·n³ floats. Made once for the cube and its copies on the
    // first call, from any thread; null for a cube too large for it, or whose values or side
    // were replaced after it was made.
    const float* stepped() const;

    // The trilinear lookup: each channel clamped to 0…1 (NaN counts as 0), p = c·(n − 1),
    // i = min(⌊p⌋, n − 2), f = p − i; interpolated along red, then green, then blue. The
    // single-precision form is for pixels (a valid cube only); the double one for colour
    // maths, where an invalid cube reads as the identity of the clamped colour.
    std::array<float, 3> sample(float r, float g, float b) const;
    std::array<double, 3> sample(const std::array<double, 3>& colour) const;

    // Same side and the same values (one buffer or two equal ones).
    friend bool operator==(const ColourCube& a, const ColourCube& b);
};

// The double-precision lookup on raw cube data of n points a side (4 · n³ floats, checked
// by the caller).
std::array<double, 3> sampleCube(const float* cube, std::int64_t n, const std::array<double, 3>& colour);

}  // namespace k58
