/*
 * Checks the trilinear lookup of a colour cube against cubes filled from known functions, so the
 * expected result can be worked out apart from the sampler. Identity cubes show clamping and
 * layout, while curved ones reveal a wrong cell or weight. The tests that read entries directly
 * use the same index function as the builder, so its order is pinned down by a test of its own.
 * Malformed cubes must fall back to the clamped input.
 */
#include "colour/cube_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace k58 {
namespace cube_sampler_test {
namespace {

// A cube of n points a side whose entry (r, g, b) is f of its lattice colour.
ColourCube makeCube(std::int64_t n, const std::function<Vec3(const Vec3&)>& f) {
    std::vector<float> values(static_cast<std::size_t>(4 * n * n * n));
    for (std::int64_t b = 0; b < n; ++b)
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t r = 0; r < n; ++r) {
                // Dividing by n − 1 puts the last entry at exactly 1, so the lattice includes both
                // ends of the range.
                const double t = static_cast<double>(n - 1);
                const Vec3 v = f({r / t, g / t, b / t});
                float* e = values.data() + cubeIndex(n, r, g, b);
                e[0] = float(v[0]), e[1] = float(v[1]), e[2] = float(v[2]), e[3] = 1;
            }
    return ColourCube{int(n), std::move(values)};
}

Vec3 identity(const Vec3& c) { return c; }

TEST(ColourCubeLookup, IdentityCubeReturnsTheClampedInput) {
    const ColourCube cube = makeCube(5, identity);
    struct Case { Vec3 in, want; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},          {{1, 1, 1}, {1, 1, 1}},
        {{0.3, 0.6, 0.9}, {0.3, 0.6, 0.9}}, {{0.25, 0.5, 0.75}, {0.25, 0.5, 0.75}},
        {{-0.5, 1.5, 0.2}, {0, 1, 0.2}},  {{2, -1, 7}, {1, 0, 1}},
        {{std::nan(""), 0.5, 0.5}, {0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        // Inputs are clamped to 0 to 1 before the lookup and NaN reads as 0. The tolerance covers
        // the cube's float storage.
        const Vec3 got = cube.sample(c.in);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-7) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

TEST(ColourCubeLookup, RedVariesFastestInTheLayout) {
    const std::int64_t n = 4;
    const ColourCube cube = makeCube(n, identity);
    // Four floats to an entry: 4 × (1 + 4 × (2 + 4 × 3)) = 228.
    EXPECT_EQ(cubeIndex(n, 1, 2, 3), std::size_t(4 * (1 + n * (2 + n * 3))));
    const float* e = cube.data() + cubeIndex(n, 1, 2, 3);
    EXPECT_FLOAT_EQ(e[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(e[1], 2.0f / 3);
    EXPECT_FLOAT_EQ(e[2], 1.0f);
    EXPECT_FLOAT_EQ(e[3], 1.0f);
}

TEST(ColourCubeLookup, TopEdgeReadsTheLastEntryAndFacesHoldOutside) {
    // A non-linear cube, so reading the wrong cell would show.
    const ColourCube cube = makeCube(3, [](const Vec3& c) { return Vec3{c[0] * c[0], c[1] * c[2], 1 - c[2]}; });
    const float* last = cube.data() + cubeIndex(3, 2, 2, 2);
    const Vec3 top = cube.sample({1, 1, 1});
    // Exact equality holds because input 1 must read the last entry alone, without reaching for a
    // neighbour past the end.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(top[i], double(last[i]));
    EXPECT_EQ(cube.sample({1.4, 3, 9}), top);
    EXPECT_EQ(cube.sample({-1, -1, -1}), cube.sample({0, 0, 0}));
}

TEST(ColourCubeLookup, InterpolatesRedThenGreenThenBlue) {
    const ColourCube cube = makeCube(3, [](const Vec3& c) {
        return Vec3{std::sin(3 * c[0]) + c[1] * c[2], c[0] * c[1] * c[2], std::exp(c[2]) - c[0]};
    });
    // Three points a side make two cells, so the input is doubled to (1.4, 0.4, 1.1) and split
    // into cell and fraction.
    const Vec3 in = {0.7, 0.2, 0.55};
    // Cell (1, 0, 1) with fractions (0.4, 0.4, 0.1).
    const double fr = 0.4, fg = 0.4, fb = 0.1;
    auto at = [&](int r, int g, int b, int ch) { return double((*cube.values)[cubeIndex(3, r, g, b) + ch]); };
    const Vec3 got = cube.sample(in);
    for (int ch = 0; ch < 3; ++ch) {
        auto alongRed = [&](int g, int b) { return at(1, g, b, ch) * (1 - fr) + at(2, g, b, ch) * fr; };
        const double lo = alongRed(0, 1) * (1 - fg) + alongRed(1, 1) * fg;
        const double hi = alongRed(0, 2) * (1 - fg) + alongRed(1, 2) * fg;
        EXPECT_NEAR(got[ch], lo * (1 - fb) + hi * fb, 1e-12) << ch;
    }
}

TEST(ColourCubeLookup, MalformedCubeReadsAsIdentity) {
    // Three points a side need 108 floats, not 10. One point has its full 4 floats but no cell to
    // interpolate in.
    const ColourCube shortCube{3, std::vector<float>(10, 0.5f)};
    const ColourCube tiny{1, std::vector<float>(4, 0.f)};
    const ColourCube huge{ColourCube::maxSize + 1, std::make_shared<const std::vector<float>>(16, 0.5f)};
    for (const ColourCube& c : {shortCube, tiny, huge, ColourCube{}}) {
        EXPECT_FALSE(c.valid());
        EXPECT_EQ(c.sample({0.2, 1.3, -0.1}), (Vec3{0.2, 1, 0}));
    }
}

TEST(LUTDomain, LumaOfEachDomain) {
    EXPECT_EQ(luma(LUTDomain::sRGB), CS::lumaSRGB);
    EXPECT_EQ(luma(LUTDomain::displayP3), CS::lumaP3);
}

}  // namespace
}  // namespace cube_sampler_test
}  // namespace k58
