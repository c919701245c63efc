/*
 * Blends pairs of looks and compares the cube, film, note and source text with values worked out
 * independently. cubeLook bakes a colour function into a cube of a chosen size, and the blend
 * comes out at 33 samples per side whatever sizes went in. The weight runs from 0 for the first
 * look to 1 for the second.
 */
#include "looks/look_blend.h"

#include <gtest/gtest.h>

#include "colour/cube_sampler.h"
#include "colour/lut_builder.h"
#include "looks/lut_stats.h"

namespace k58 {
namespace look_blend_test {
namespace {

Look cubeLook(const std::string& name, int n, const std::function<Vec3(const Vec3&)>& f) {
    Look l;
    l.id = name;
    l.name = name;
    l.cube = ColourCube(n, LUTBuilder::bake(n, f, 1));
    return l;
}

Vec3 warm(const Vec3& c) { return {c[0] * 0.9 + 0.1, c[1], c[2] * 0.8}; }
Vec3 cool(const Vec3& c) { return {c[0] * 0.8, c[1] * 0.95, c[2] * 0.9 + 0.1}; }

TEST(LookBlend, TheEndsAreTheTwoLooksAndTheMiddleTheirMean) {
    const Look a = cubeLook("A", 33, warm), b = cubeLook("B", 33, cool);
    const auto at0 = LookBlend::cube(a, b, 0), at1 = LookBlend::cube(a, b, 1), half = LookBlend::cube(a, b, 0.5);
    // 33³ samples of four floats each: 35937 × 4 = 143748.
    ASSERT_EQ(at0.size(), 143748u);
    for (std::size_t i = 0; i < at0.size(); ++i) {
        ASSERT_NEAR(at0[i], (*a.cube.values)[i], 1e-6) << i;
        ASSERT_NEAR(at1[i], (*b.cube.values)[i], 1e-6) << i;
        ASSERT_NEAR(half[i], 0.5 * ((*a.cube.values)[i] + (*b.cube.values)[i]), 1e-6) << i;
    }
}

TEST(LookBlend, LooksOfOtherSizesAreLookedUpTrilinearly) {
    // An affine look is reproduced exactly by trilinear lookup at any size.
    const Look small = cubeLook("S", 17, warm), big = cubeLook("L", 65, warm);
    // Both looks hold the same function, so the weight of 0.3 must not show, and whatever
    // difference is left comes from looking up the 17 and 65 grids.
    const auto mixed = LookBlend::cube(small, big, 0.3);
    const auto want = LUTBuilder::bake(33, warm, 1);
    ASSERT_EQ(mixed.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(mixed[i], want[i], 1e-5) << i;
}

TEST(LookBlend, ValuesOutsideTheRangePassUnclampedAndBadCubesActAsTheIdentity) {
    const Look over = cubeLook("O", 9, [](const Vec3& c) { return Vec3{c[0] * 1.5 - 0.2, c[1], c[2]}; });
    Look broken;
    broken.name = "Broken";
    broken.cube.n = 33;  // but no values
    // At weight 0 only the first look counts. Its red runs from 0 × 1.5 - 0.2 = -0.2 to 1 × 1.5 -
    // 0.2 = 1.3, and both ends must survive the blend unclamped.
    const auto mixed = LookBlend::cube(over, broken, 0);
    EXPECT_NEAR(mixed[cubeIndex(33, 0, 0, 0)], -0.2, 1e-6);
    EXPECT_NEAR(mixed[cubeIndex(33, 32, 0, 0)], 1.3, 1e-6);
    const auto id = LookBlend::cube(broken, broken, 0.7);
    const auto want = identityCube(33);
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(id[i], want[i], 1e-6);
}

TEST(LookBlend, TheFilmOfTheNearerLookWithBAtTheMiddle) {
    Look a = cubeLook("A", 2, warm), b = cubeLook("B", 2, cool);
    a.film = FilmPreset{};
    a.film->grain = 5;
    b.film = FilmPreset{};
    b.film->grain = 50;
    EXPECT_EQ(LookBlend::film(a, b, 0.49)->grain, 5);
    EXPECT_EQ(LookBlend::film(a, b, 0.5)->grain, 50);
    const Look preview = LookBlend::look(a, b, 0.5, "A \u00d7 B");
    EXPECT_EQ(preview.id, "blend-preview");
    EXPECT_EQ(preview.cube.n, 33);
    EXPECT_EQ(preview.film->grain, 50);
    EXPECT_FALSE(preview.isMine);
    EXPECT_FALSE(preview.folder);
}

TEST(LookBlend, TheNoteRoundsEachShareOnItsOwn) {
    Look a, b;
    a.name = "Gold";
    b.name = "Teal";
    EXPECT_EQ(LookBlend::note(a, b, 0.3), "70% Gold, 30% Teal.");
    // The shares are 87.5 and 12.5, and both round up, so the note adds up to 101%.
    EXPECT_EQ(LookBlend::note(a, b, 0.125), "88% Gold, 13% Teal.");
    EXPECT_EQ(LookBlend::source(a, b), "Gold \u00d7 Teal");
}

}  // namespace
}  // namespace look_blend_test
}  // namespace k58
