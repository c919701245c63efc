// The pins' limits, reuse, drags, nudges, palette reach and the skin estimate.
#include "colour/pin_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace k58;

namespace pin_rules_test {
namespace {

ColorPin pinWithChroma(double c) {
    ColorPin p;
    p.l = 0.6;
    p.c = c;
    p.h = 40;
    return p;
}

Vec3 labOf(double l, double c, double h) {
    const double r = h * std::numbers::pi / 180;
    return {l, c * std::cos(r), c * std::sin(r)};
}

}  // namespace

TEST(PinRules, MovesAreHeldInsideTheirLimits) {
    struct Case {
        const char* what;
        double c, dH, dL, dC, contrast, gather;
        double wantH, wantL, wantC, wantContrast, wantGather;
    };
    // The range of `dC` follows the pin's own chroma c: it runs from -c to 0.37 - c, which keeps c
    // + dC within 0…0.37. At c = 0.1 that is -0.1 to 0.27. At c = 0.4 even the upper end is
    // negative, so 0.2 comes back as -0.03 and pulls the pin down to the ceiling.
    const Case cases[] = {
        {"inside stays", 0.1, 20, 0.1, 0.05, 10, 30, 20, 0.1, 0.05, 10, 30},
        {"upper ends", 0.1, 400, 0.9, 0.5, 300, 200, 180, 0.6, 0.27, 100, 100},
        {"lower ends", 0.1, -400, -0.9, -0.5, -300, -5, -180, -0.6, -0.1, -100, 0},
        {"chroma above the ceiling keeps the upper end", 0.4, 0, 0, 0.2, 0, 0, 0, 0, -0.03, 0, 0},
    };
    for (const auto& k : cases) {
        ColorPin p = pinWithChroma(k.c);
        p.dH = k.dH, p.dL = k.dL, p.dC = k.dC, p.contrast = k.contrast, p.gather = k.gather;
        clampPinMoves(p);
        EXPECT_DOUBLE_EQ(p.dH, k.wantH) << k.what;
        EXPECT_DOUBLE_EQ(p.dL, k.wantL) << k.what;
        EXPECT_NEAR(p.dC, k.wantC, 1e-12) << k.what;
        EXPECT_DOUBLE_EQ(p.contrast, k.wantContrast) << k.what;
        EXPECT_DOUBLE_EQ(p.gather, k.wantGather) << k.what;
    }
}

TEST(PinRules, NewPinsNarrowOnGreys) {
    struct Case {
        double c, chromaWidth, lightWidth;
    };
    // The grey limit is 0.03, with the limit itself on the wide side: 0.029 gets the narrow widths
    // 0.05 and 0.2, while 0.03 already gets 0.07 and 0.28.
    for (const auto& k : {Case{0.029, 0.05, 0.2}, Case{0.03, 0.07, 0.28}, Case{0.2, 0.07, 0.28}}) {
        ColorPin p = pinAtLab(labOf(0.5, k.c, 300), Point{0.2, 0.3});
        EXPECT_NEAR(p.c, k.c, 1e-12);
        EXPECT_NEAR(p.h, 300, 1e-9);
        EXPECT_DOUBLE_EQ(p.chromaWidth, k.chromaWidth) << k.c;
        EXPECT_DOUBLE_EQ(p.lightWidth, k.lightWidth) << k.c;
        EXPECT_DOUBLE_EQ(p.hueWidth, 28);
        EXPECT_DOUBLE_EQ(p.softness, 60);
        ASSERT_TRUE(p.spot);
    }
    // A hue just below 0 wraps into 0…360.
    EXPECT_GE(pinAtLab({0.5, 0.1, -1e-9}, std::nullopt).h, 0);
}

TEST(PinRules, ReuseFindsTheFirstPinWithinTheDistance) {
    std::vector<ColorPin> pins{pinAtLab(labOf(0.5, 0.1, 30), {}), pinAtLab(labOf(0.5, 0.1, 90), {})};
    struct Case {
        const char* what;
        Vec3 lab;
        double within;
        std::optional<std::size_t> want;
    };
    // Only lightness is shifted against pin 0, so the distance equals the shift. 0.02 is too far
    // for `pinReuseDistance` but falls within the wider `paletteReuseDistance`.
    const Case cases[] = {
        {"same colour", labOf(0.5, 0.1, 90), pinReuseDistance, 1},
        {"0.01 away", {0.51, pins[0].c * std::cos(30 * std::numbers::pi / 180), pins[0].c * std::sin(30 * std::numbers::pi / 180)}, pinReuseDistance, 0},
        {"0.02 away is new", {0.52, labOf(0.5, 0.1, 30)[1], labOf(0.5, 0.1, 30)[2]}, pinReuseDistance, std::nullopt},
        {"0.02 away within the palette's reach", {0.52, labOf(0.5, 0.1, 30)[1], labOf(0.5, 0.1, 30)[2]}, paletteReuseDistance, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(reusablePin(pins, k.lab, k.within), k.want) << k.what;
    // A negative chroma counts as a grey.
    ColorPin odd = pinWithChroma(-0.2);
    // Same lightness as the grey below, so only chroma could add distance; taken as -0.2 it would
    // give 0.2.
    odd.l = 0.5;
    EXPECT_NEAR(pinDistance(odd, {0.5, 0, 0}), 0, 1e-12);
}

TEST(PinRules, DragsStartFromThePressAndHoldAtTheLimits) {
    struct Case {
        PinTool tool;
        double dx, dy;
        double dH, dL, dC, contrast, gather;
    };
    // Moves scale with the drag until a limit holds them. Hue turns 0.4° per unit sideways, so 100
    // gives 40°, and 500 would give 200° but stops at 180°. Lift adds 0.0018 of lightness per
    // unit, so 400 would give 0.72 and is held at 0.6. Gather cannot go below 0, so -20 leaves it
    // there.
    const Case cases[] = {
        {PinTool::move, 500, 0, 180, 0, 0, 0, 0},
        {PinTool::move, 100, 50, 40, 0, 0.03, 0, 0},
        {PinTool::lift, 30, 100, 0, 0.18, 0, 0, 0},
        {PinTool::lift, 0, 400, 0, 0.6, 0, 0, 0},
        {PinTool::twist, -50, 80, -20, 0, 0, 0, 0},
        {PinTool::contrast, 10, -300, 0, 0, 0, -100, 0},
        {PinTool::gather, 0, -20, 0, 0, 0, 0, 0},
        {PinTool::gather, 0, 50, 0, 0, 0, 0, 20},
    };
    const ColorPin start = pinWithChroma(0.1);
    for (const auto& k : cases) {
        // The current pin carries an earlier drag step; only the press counts.
        ColorPin current = draggedPin(start, start, k.tool, 77, 33);
        // Adding to the earlier step instead would turn a move of 100 into (77 + 100) × 0.4 =
        // 70.8° rather than 40°.
        ColorPin p = draggedPin(current, start, k.tool, k.dx, k.dy);
        EXPECT_NEAR(p.dH, k.dH, 1e-9) << int(k.tool) << " " << k.dx << "," << k.dy;
        EXPECT_NEAR(p.dL, k.dL, 1e-9) << int(k.tool);
        EXPECT_NEAR(p.dC, k.dC, 1e-9) << int(k.tool);
        EXPECT_NEAR(p.contrast, k.contrast, 1e-9) << int(k.tool);
        EXPECT_NEAR(p.gather, k.gather, 1e-9) << int(k.tool);
    }
}

TEST(PinRules, NudgesTurnTheHueSidewaysAndTheToolsQuantityUpAndDown) {
    struct Case {
        PinTool tool;
        int dx, dy;
        bool big;
        double dH, dL, dC, contrast, gather;
    };
    // A plain nudge turns the hue by 1° and a big one by 5°. Twist does nothing on up and down, as
    // its quantity is the hue itself. Gather starts at 0 and stays there when nudged down.
    const Case cases[] = {
        {PinTool::move, -1, 0, false, -1, 0, 0, 0, 0},   {PinTool::twist, 1, 0, true, 5, 0, 0, 0, 0},
        {PinTool::move, 0, 1, true, 0, 0, 0.02, 0, 0},   {PinTool::lift, 0, -1, false, 0, -0.005, 0, 0, 0},
        {PinTool::twist, 0, 1, true, 0, 0, 0, 0, 0},     {PinTool::contrast, 0, 1, true, 0, 0, 0, 10, 0},
        {PinTool::gather, 0, -1, false, 0, 0, 0, 0, 0},  {PinTool::gather, 0, 1, false, 0, 0, 0, 0, 2},
    };
    for (const auto& k : cases) {
        ColorPin p = nudgedPin(pinWithChroma(0.1), k.tool, k.dx, k.dy, k.big);
        EXPECT_NEAR(p.dH, k.dH, 1e-12) << int(k.tool);
        EXPECT_NEAR(p.dL, k.dL, 1e-12) << int(k.tool);
        EXPECT_NEAR(p.dC, k.dC, 1e-12) << int(k.tool);
        EXPECT_NEAR(p.contrast, k.contrast, 1e-12) << int(k.tool);
        EXPECT_NEAR(p.gather, k.gather, 1e-12) << int(k.tool);
    }
    // Chroma never passes 0.37: from 0.3, four big nudges up stop at 0.07.
    ColorPin p = pinWithChroma(0.3);
    for (int i = 0; i < 4; ++i) p = nudgedPin(p, PinTool::move, 0, 1, true);
    EXPECT_NEAR(p.dC, 0.07, 1e-12);
}

TEST(PinRules, PaletteReachFollowsTheFamilySpread) {
    struct Case {
        Vec3 spread;
        PinWidths want;
    };
    // The spread is ordered lightness, chroma, hue, but the widths hue, chroma, light. The middle
    // row shows the factors: 20 × 1.8 = 36, 0.04 × 2.4 = 0.096 and 0.1 × 2.4 = 0.24. The first row
    // falls under the minimum widths and the last passes the maximum ones.
    const Case cases[] = {
        {{0.01, 0.005, 4}, {14, 0.035, 0.12}},
        {{0.1, 0.04, 20}, {36, 0.096, 0.24}},
        {{1, 1, 100}, {45, 0.14, 0.45}},
    };
    for (const auto& k : cases) {
        PinWidths w = widthsFromSpread(k.spread);
        EXPECT_NEAR(w.hue, k.want.hue, 1e-12);
        EXPECT_NEAR(w.chroma, k.want.chroma, 1e-12);
        EXPECT_NEAR(w.light, k.want.light, 1e-12);
    }
}

TEST(PinRules, SkinIsEstimatedOnlyFromEnoughSkinLikeColours) {
    // These greys have a hue of about 56°, close to that of the skin colours below, so it is their
    // chroma of about 0.004 that keeps them out.
    std::vector<Vec3> greys(1000, Vec3{0.6, 0.002, 0.003});
    EXPECT_FALSE(estimateSkin(greys));
    EXPECT_FALSE(estimateSkin({}));

    std::vector<Vec3> mixed = greys;
    for (int i = 0; i < 200; ++i) mixed.push_back(labOf(0.5 + 0.3 * (i % 10) / 10, 0.05 + 0.07 * (i % 7) / 7, 50 + i % 17));
    // A NaN taken into a sum would make the estimate NaN and fail the comparisons below, so this
    // colour has to be left out.
    mixed.push_back({NAN, 0.1, 0.1});
    auto skin = estimateSkin(mixed);
    ASSERT_TRUE(skin);
    EXPECT_NEAR(skin->first, 58, 3);
    EXPECT_GT(skin->second, 0.05);
    EXPECT_LT(skin->second, 0.12);

    // A handful among many greys is not enough.
    std::vector<Vec3> few = greys;
    for (int i = 0; i < 3; ++i) few.push_back(labOf(0.6, 0.08, 58));
    EXPECT_FALSE(estimateSkin(few));
}
}  // namespace pin_rules_test
