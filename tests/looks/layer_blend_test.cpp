/*
 * Checks blendColours, which mixes a top colour into a base, in two ways. Modes that work on each
 * channel alone are compared with numbers worked by hand. Modes that work on lightness, chroma and
 * hue are checked by converting inputs and result with labOf and comparing the parts that should
 * have come from either colour. Bases outside 0…1 are included, since the modes treat them
 * differently.
 */
#include "looks/layer_blend.h"
#include "support/oklab_checks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k58;

namespace {

using test::labOf;

}  // namespace

// Channel modes worked by hand from their formulas.
TEST(LayerBlend, ChannelModesFollowTheirFormulas) {
    // One number serves all three channels of a colour; that channels don't affect each other is
    // checked after the loop.
    struct Case {
        LayerBlend mode;
        double base, top, expected;
    };
    // Overlay doubles the product for a dark base, 2 × 0.3 × 0.6 = 0.36, and the inverted product
    // for a light one, 1 − 2 × 0.3 × 0.4 = 0.76; at 0.5 both forms agree. Soft light at 0.64 and
    // 0.9 gives 0.64 + 0.8 × (0.8 − 0.64) = 0.768, 0.8 being the root of 0.64.
    const Case cases[] = {
        {LayerBlend::normal, 0.3, 0.8, 0.8},
        {LayerBlend::normal, 0.3, 1.7, 1.7},        // unclamped
        {LayerBlend::multiply, 0.5, 0.4, 0.2},
        {LayerBlend::multiply, 1.5, 0.5, 0.5},      // both clamped first
        {LayerBlend::screen, 0.5, 0.5, 0.75},
        {LayerBlend::screen, -0.5, 0.2, 0.2},
        {LayerBlend::overlay, 0.3, 0.6, 0.36},
        {LayerBlend::overlay, 0.7, 0.6, 0.76},
        {LayerBlend::overlay, 0.5, 0.2, 1 - 2 * 0.5 * 0.8},
        {LayerBlend::softLight, 0.5, 0.25, 0.375},
        {LayerBlend::softLight, 0.2, 0.8, 0.3488},  // dark base: the polynomial
        {LayerBlend::softLight, 0.64, 0.9, 0.768},  // light base: the square root
        {LayerBlend::softLight, 0.4, 0.5, 0.4},
        {LayerBlend::darken, 1.4, 1.2, 1.2},        // compared as they are
        {LayerBlend::darken, -0.3, 0.2, -0.3},
        {LayerBlend::lighten, 1.4, 1.2, 1.4},
        {LayerBlend::lighten, 0.2, 0.6, 0.6},
    };
    for (const auto& c : cases) {
        Vec3 out = blendColours({c.base, c.base, c.base}, {c.top, c.top, c.top}, c.mode);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected, 1e-12) << rawValue(c.mode) << " " << c.base << " " << c.top;
    }
    // Channels are independent.
    Vec3 mixed = blendColours({0.2, 0.5, 0.9}, {0.5, 0.4, 0.1}, LayerBlend::multiply);
    EXPECT_NEAR(mixed[0], 0.1, 1e-12);
    EXPECT_NEAR(mixed[1], 0.2, 1e-12);
    EXPECT_NEAR(mixed[2], 0.09, 1e-12);
}

TEST(LayerBlend, OKLChModesTakeLightnessChromaOrHue) {
    const Vec3 base{0.7, 0.45, 0.3}, top{0.2, 0.5, 0.8};
    const Vec3 lb = labOf(base), lt = labOf(top);
    // Chroma is the length of the (a, b) pair and hue its angle.
    auto lch = [](const Vec3& lab) {
        return Vec3{lab[0], std::hypot(lab[1], lab[2]), std::atan2(lab[2], lab[1])};
    };
    const Vec3 b = lch(lb), t = lch(lt);
    struct Case {
        LayerBlend mode;
        Vec3 expected;  // L, C, h (radians)
    };
    const Case cases[] = {
        {LayerBlend::colour, {b[0], t[1], t[2]}},
        {LayerBlend::luminosity, {t[0], b[1], b[2]}},
        {LayerBlend::hue, {b[0], b[1], t[2]}},
        {LayerBlend::saturation, {b[0], t[1], b[2]}},
    };
    // The tolerance is wider than for the channel modes, because the result goes through OKLab and
    // back.
    for (const auto& c : cases) {
        Vec3 got = lch(labOf(blendColours(base, top, c.mode)));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-7) << rawValue(c.mode) << " component " << i;
    }
}

// A grey has no chroma, so its angle is rounding noise. Taking it as a hue would turn the base to
// a random colour.
TEST(LayerBlend, GreyTopKeepsTheBaseHue) {
    const Vec3 base{0.8, 0.3, 0.2};
    for (LayerBlend mode : {LayerBlend::hue, LayerBlend::colour}) {
        Vec3 out = blendColours(base, {0.5, 0.5, 0.5}, mode);
        auto lo = labOf(out), lb = labOf(base);
        EXPECT_NEAR(std::atan2(lo[2], lo[1]), std::atan2(lb[2], lb[1]), 1e-7) << rawValue(mode);
    }
    // Hue mode keeps the base's lightness and chroma, so with its hue kept too the base comes back
    // whole.
    Vec3 same = blendColours(base, {0.5, 0.5, 0.5}, LayerBlend::hue);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(same[i], base[i], 1e-9);
}

// The base is blended as (1, 0.4, 0), and what clamping cut off, (+0.3, 0, −0.2), is added to the
// result.
TEST(LayerBlend, OKLChModesAddBackTheClampedExcess) {
    const Vec3 over{1.3, 0.4, -0.2};
    for (LayerBlend mode : {LayerBlend::colour, LayerBlend::luminosity, LayerBlend::hue, LayerBlend::saturation}) {
        Vec3 a = blendColours(over, {0.3, 0.6, 0.2}, mode);
        Vec3 b = blendColours({1.0, 0.4, 0.0}, {0.3, 0.6, 0.2}, mode);
        EXPECT_NEAR(a[0], b[0] + 0.3, 1e-12) << rawValue(mode);
        EXPECT_NEAR(a[1], b[1], 1e-12) << rawValue(mode);
        EXPECT_NEAR(a[2], b[2] - 0.2, 1e-12) << rawValue(mode);
    }
}
