/*
 * Checks what a look turns into when it is sold: an edit that names the look and takes over its
 * film preset, and a colour cube with both worked in. The tests share one small warm look built
 * here.
 */
#include "looks/sold_look.h"

#include "colour/look.h"

#include <gtest/gtest.h>

using namespace k58;

namespace {

Look warmLook() {
    Look look;
    look.id = "warm";
    look.name = "Warm";
    std::vector<float> cube;
    // Red varies fastest, then green, then blue, with four floats per entry. Step 4 of 8 gives red
    // 0.55 and blue 0.45, and at r = 8 the min holds red at 1.
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r) cube.insert(cube.end(), {std::min(1.0f, r / 8.0f * 1.1f), g / 8.0f, b / 8.0f * 0.9f, 1.0f});
    look.cube = ColourCube(9, cube);
    return look;
}

}  // namespace

TEST(SoldLook, TheSoldEditCarriesOnlyTheLook) {
    Look look = warmLook();
    EditSettings sold = LookPack::soldEdit(look);
    EXPECT_EQ(sold.lookID, "warm");
    EXPECT_FALSE(sold.filmOn);
    EditSettings expected;
    expected.lookID = "warm";
    EXPECT_EQ(sold, expected);

    FilmPreset film;
    film.printerRed = 6;
    look.film = film;
    sold = LookPack::soldEdit(look);
    EXPECT_TRUE(sold.filmOn);
    EXPECT_EQ(sold.printerRed, 6);
    EXPECT_EQ(sold.strength, 100);
}

TEST(SoldLook, TheCubeIsTheSameEveryTimeAndCarriesTheFilmColour) {
    Look look = warmLook();
    const auto a = LookPack::soldCube(look, 33), b = LookPack::soldCube(look, 33);
    EXPECT_EQ(a.size(), 143748u);
    EXPECT_EQ(a, b);
    // The look itself: a warm red channel where the identity would not be.
    const std::size_t grey = 4 * (16 + 33 * (16 + 33 * 16));
    // Index 16 of 0 to 32 is an input of 0.5 on all three axes, where an identity cube would hold
    // equal red and blue.
    EXPECT_GT(a[grey], a[grey + 2]);
    FilmPreset film;
    film.printerRed = 8;
    look.film = film;
    EXPECT_NE(LookPack::soldCube(look, 33), a);
}
