/*
 * Checks the number work behind the sliders on plain values, with no widget involved: turning
 * values into text and typed text back into values, deciding what counts as a change, and laying
 * out and dragging a ruler tape. The functions are called with all they need, so the cases stand
 * alone. ScrollNudge is the exception: it keeps a remainder between calls, and its expectations
 * hold only in the order written.
 */
#include "ui/controls/slider_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace k58::test {
namespace {

TEST(SliderNumbers, SignedPlainAndTyped) {
    // Halves round away from zero, and a value that rounds to nothing loses its sign: -0.4 gives
    // "0", not "-0".
    struct {
        double v;
        const char* text;
    } signedCases[] = {{0.4, "0"}, {0.5, "+1"}, {1, "+1"}, {-0.4, "0"}, {-0.5, "-1"}, {-12.6, "-13"}, {12, "+12"}};
    for (auto c : signedCases) EXPECT_EQ(signedText(c.v), c.text) << c.v;
    EXPECT_EQ(signedText(std::numeric_limits<double>::quiet_NaN()), "0");

    // The span decides how many decimals survive: 12.5 keeps its half on a span of 12 but becomes
    // 13 on 12.01. Trailing zeros go.
    struct {
        double v, span;
        const char* text;
    } plain[] = {{3.14159, 10, "3.14"}, {2.0, 10, "2"},       {0.1, 1, "0.1"},  {12.5, 12, "12.5"},
                 {5500.4, 10000, "5500"}, {12.5, 12.01, "13"}, {12.4, 200, "12"}, {0.25, 2, "0.25"},
                 {10, 12, "10"},        {-0.001, 1, "0"}};
    for (auto c : plain) EXPECT_EQ(plainNumber(c.v, c.span), c.text) << c.v << " " << c.span;

    // A decimal comma, the typographic minus, outer spaces and a trailing unit are accepted. A
    // second point or an inner minus rejects the whole text, and at least one digit is needed.
    struct {
        const char* typed;
        std::optional<double> value;
    } typed[] = {{"\u22121,5 EV", -1.5}, {"+20 %", 20},         {"5500K", 5500},      {".5", 0.5},
                 {"1-2", std::nullopt},  {"1.2.3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                 {"-", std::nullopt},    {".", std::nullopt},    {"7.", 7},           {"  -40 ", -40}};
    for (auto c : typed) EXPECT_EQ(parseNumber(c.typed), c.value) << c.typed;
}

TEST(SliderNumbers, ChangedAndNudged) {
    ValueRange r{-100, 100};
    EXPECT_FALSE(valueChanged(0.1, 0, r));  // exactly 0.05 % of the span
    EXPECT_TRUE(valueChanged(0.1001, 0, r));
    // One step is 1 % of the span, here 2. The result is held inside the range, so 99 + 2 stops at
    // 100.
    EXPECT_DOUBLE_EQ(nudged(0, 1, r), 2);
    EXPECT_DOUBLE_EQ(nudged(0, 10, r), 20);
    EXPECT_DOUBLE_EQ(nudged(0, 2, r), 4);  // the accessibility step
    EXPECT_DOUBLE_EQ(nudged(99, 1, r), 100);
    EXPECT_DOUBLE_EQ(nudged(95, 10, ValueRange{0, 100}), 100);
}

TEST(RulerTapeMaths, PositionDragAndSnap) {
    ValueRange r{-100, 100};
    const double width = 212;  // usable 200
    // The tape keeps 6 at each end, so the middle of the range sits at 6 + 100.
    EXPECT_DOUBLE_EQ(RulerTape::position(0, r, width), 106);
    EXPECT_DOUBLE_EQ(RulerTape::position(500, r, width), 206);
    // 200 units over 200 usable pixels is one unit per pixel; the fine flag cuts that to a tenth,
    // 51 instead of 60.
    EXPECT_DOUBLE_EQ(RulerTape::dragged(50, 10, width, r, 0, false), 60);
    EXPECT_DOUBLE_EQ(RulerTape::dragged(50, 10, width, r, 0, true), 51);
    EXPECT_DOUBLE_EQ(RulerTape::dragged(50, -48, width, r, 0, false), 0);  // 2 is within 1.2 %: snaps
    EXPECT_DOUBLE_EQ(RulerTape::dragged(2, 0, width, r, 0, true), 2);     // fine drags never snap
    EXPECT_DOUBLE_EQ(RulerTape::dragged(2, 0, width, r, 0, false), 0);     // grabbing near the default
    EXPECT_DOUBLE_EQ(RulerTape::dragged(50, 900, width, r, 0, false), 100);
    EXPECT_DOUBLE_EQ(RulerTape::dragged(50, -900, width, r, 0, false), -100);
    // Equal bounds and a tape narrower than its insets divide by nothing.
    ValueRange flat{5, 5};
    EXPECT_DOUBLE_EQ(RulerTape::position(5, flat, 0), RulerTape::inset);
    EXPECT_TRUE(std::isfinite(RulerTape::dragged(5, 10, 0, flat, 5, false)));
}

TEST(RulerTapeMaths, NiceStepAndTicks) {
    // Steps land on 1, 2, 2.5 or 5 times a power of ten; zero and negatives fall back to 1.
    struct {
        double x, step;
    } steps[] = {{0.3, 0.25}, {0.12, 0.1}, {20, 20}, {7, 5}, {8, 10}, {0, 1}, {-3, 1}};
    for (auto c : steps) EXPECT_DOUBLE_EQ(RulerTape::niceStep(c.x), c.step) << c.x;

    auto ticks = RulerTape::ticks(0, ValueRange{0, 100}, 0, 212);
    ASSERT_EQ(ticks.size(), 26u + 2);  // 0, 4 … 100 and the two ends
    for (int i = 0; i <= 25; ++i) {
        EXPECT_NEAR(ticks[std::size_t(i)].value, 4.0 * i, 1e-9);
        EXPECT_EQ(ticks[std::size_t(i)].major, i % 5 == 0) << i;
        EXPECT_FALSE(ticks[std::size_t(i)].highlighted);
        EXPECT_DOUBLE_EQ(ticks[std::size_t(i)].x, std::round(6 + 8.0 * i) + 0.5);
    }
    // Moved to 40: the ticks from the default up to the value light up.
    auto lit = RulerTape::ticks(40, ValueRange{0, 100}, 0, 212);
    int count = 0;
    // The two end ticks come last and are left out, so the count is 0, 4 … 40: eleven.
    for (std::size_t i = 0; i + 2 < lit.size(); ++i)
        if (lit[i].highlighted) {
            ++count;
            EXPECT_LE(lit[i].value, 40 + 1e-9);
        }
    EXPECT_EQ(count, 11);
    // A huge range on a tiny tape stays bounded.
    EXPECT_LE(RulerTape::ticks(0, ValueRange{0, 1e12}, 0, 3000).size(), std::size_t(RulerTape::maxTicks) + 2);
}

TEST(SliderNumbers, SidewaysScrollCarriesItsFraction) {
    // Six units make one step, with the sign turned round. The third argument multiplies the step
    // by five.
    ScrollNudge n;
    EXPECT_EQ(n.step(-3, false, false), 0);  // half a step, kept
    EXPECT_EQ(n.step(-3, false, false), 1);
    EXPECT_EQ(n.step(-6, false, true), 5);
    EXPECT_EQ(n.step(6, true, false), 1);  // natural scrolling: the same finger direction
    EXPECT_EQ(n.step(6, false, false), -1);
    n.step(-3, false, false);
    // Without the reset the kept half would join the next -3 and give 1.
    n.reset();
    EXPECT_EQ(n.step(-3, false, false), 0);
}

}  // namespace
}  // namespace k58::test
