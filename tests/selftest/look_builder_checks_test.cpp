// The Lab check group's own colour functions: the measures every one of its checks rests on.
#include <gtest/gtest.h>

#include <cmath>

#include "selftest/look_builder_checks.h"

namespace k58::labcheck {
namespace {

// 359 and 2 are 357 apart as numbers but 3 apart on the circle. The result is the shorter way
// round, so 180 is the largest, and whole turns such as 0 to 720 count as no difference.
TEST(LabCheckFunctions, HueDifferencesWrapAroundTheCircle) {
    struct Case {
        double a, b, difference;
    };
    const Case cases[] = {{359, 2, 3}, {2, 359, 3}, {10, 190, 180}, {0, 720, 0}, {-30, 30, 60}, {40, -320, 0}};
    for (const Case& c : cases) EXPECT_NEAR(hueDifference(c.a, c.b), c.difference, 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(hueTurn(350, 10), 20, 1e-9) << "a turn keeps its direction";
    EXPECT_NEAR(hueTurn(10, 350), -20, 1e-9);
    // The second hue comes to -55, so a hue below zero also has to give the turn of 40 and not
    // -320.
    EXPECT_NEAR(hueTurn(265, 265 + 40 - 360), 40, 1e-9);
}

TEST(LabCheckFunctions, LightnessChromaAndHueOfClampedColours) {
    const Vec3 grey = lch({0.5, 0.5, 0.5});
    EXPECT_LT(grey[1], 1e-6) << "a grey has no chroma";
    // The hue of a grey has no meaning, so only its range is checked: from 0 up to but not
    // including 360.
    EXPECT_GE(grey[2], 0);
    EXPECT_LT(grey[2], 360);
    EXPECT_EQ(lch({1.4, -0.2, 0.5}), lch({1, 0, 0.5})) << "outside 0…1 measures the clamped colour";
    EXPECT_NEAR(lch({1, 1, 1})[0], 1, 1e-6);
    EXPECT_NEAR(lch({0, 0, 0})[0], 0, 1e-9);
    const Vec3 red = lch({1, 0, 0}), blue = lch({0, 0, 1});
    EXPECT_NEAR(red[2], 29.2, 0.2);  // OKLab's hue of sRGB red
    EXPECT_NEAR(blue[2], 264.1, 0.2);
    EXPECT_NEAR(oklab({1, 0, 0})[0], red[0], 1e-12);
}

TEST(LabCheckFunctions, TheStripTruncatesToBytesAndLeavesNoAlpha) {
    // The function gets t = column / 127, so columns 0 to 63 take the first colour and 64 to 127
    // the second.
    const QImage image = strip([](double t) { return t < 0.5 ? Vec3{0.999, 1.0, 0.0} : Vec3{1.2, 0.5, -1}; });
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(128, 8));
    EXPECT_FALSE(image.hasAlphaChannel());
    const uchar* left = image.constScanLine(7);
    EXPECT_EQ(left[0], 254) << "255 × 0.999 is truncated";
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(left[2], 0);
    const uchar* right = image.constScanLine(0) + 4 * 64;  // t = 64 / 127, the second half
    EXPECT_EQ(right[0], 255) << "clamped first";
    // 255 × 0.5 is 127.5; truncating gives 127 where rounding would give 128.
    EXPECT_EQ(right[1], 127);
    EXPECT_EQ(right[2], 0);
    EXPECT_EQ(image.constScanLine(0)[4 * 63], 254) << "column 63 is still the first half";
}

TEST(LabCheckFunctions, FillAndAtMakeTheLayersTheChecksName) {
    const LookLayer a = fill({0.1, 0.2, 0.3}, LayerBlend::screen), b = fill({0.1, 0.2, 0.3}, LayerBlend::screen);
    EXPECT_NE(a.id, b.id);
    // Each fill gets an id of its own, so the id has to be copied over before the two layers can
    // compare equal.
    LookLayer same = b;
    same.id = a.id;
    EXPECT_EQ(a, same) << "two fills differ only in their id";
    EXPECT_EQ(a.name, "Fill");
    EXPECT_EQ(a.kind, LayerKind::colour);
    const LookStack s = at(a, 35);
    ASSERT_EQ(s.layers.size(), 1u);
    EXPECT_EQ(s.name, "New Look");
    EXPECT_EQ(s.layers[0].id, a.id) << "found again by id";
    EXPECT_EQ(s.layers[0].amount, 35);
    EXPECT_EQ(ing("teal-orange").name, "Teal & Orange");
}

}  // namespace
}  // namespace k58::labcheck
