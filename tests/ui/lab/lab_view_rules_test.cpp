// The numbers behind the Lab's views: the arrows' projection and shapes, the dials' table
// and texts, the variations grid's cells, the history rows, the variant menu and the 100 %
// view's viewport, placement and drag.
#include <gtest/gtest.h>

#include <cmath>

#include "standalone_lab.h"
#include "ui/lab/arrows_geometry.h"
#include "ui/lab/dials_bar_rules.h"
#include "ui/lab/history_rows.h"
#include "ui/lab/variant_switcher_rules.h"
#include "ui/lab/variations_layout.h"
#include "ui/lab/zoom_geometry.h"

using namespace k58;
using namespace k58::test;

namespace {

// Pins the numbers that the Lab's views draw and act on, mostly through free functions that take
// plain values and return points, rectangles, texts or rows. Expected values are worked out by
// hand from a few round view sizes. Two parts keep state: ZoomDrag, whose press, move and release
// must be called in that order, and the LookBuilder from StandaloneLab, which counts render
// requests so that a test can tell one render from two.
constexpr double pi = 3.14159265358979323846;

// Lightness 0.5 sits at the centre of the view. With a scale of 138, black lies 0.5 × 1.45 × 138 =
// 100.05 points below the middle at 150, hence 250.05. The second coordinate moves sideways by
// 0.15 × 3.6 × 138 = 74.52. At a pitch of a quarter turn the view is from above, so lightness no
// longer matters and the third coordinate takes over the vertical.
TEST(ArrowsGeometry, ProjectsTheWorkedPoints) {
    struct Case {
        Vec3 lab;
        Size view;
        double yaw, pitch;
        double x, y;
    };
    const Case cases[] = {
        {{0, 0, 0}, {400, 300}, 0, 0, 200, 250.05},
        {{1, 0, 0}, {400, 300}, 0, 0, 200, 49.95},
        {{0.6, 0.15, 0}, {400, 300}, 0, 0, 274.52, 129.99},
        {{0.6, 0, 0.15}, {400, 300}, 0, pi / 2, 200, 224.52},
        {{0.5, 0, 0}, {400, 300}, -0.6, 0.45, 200, 150},  // the middle grey at the centre
        {{0.9, 0.2, -0.1}, {0, 0}, 1, 1, 0, 0},           // a zero-sized view: all on the centre
    };
    for (const Case& c : cases) {
        const Point p = arrowPoint(c.lab, c.view, c.yaw, c.pitch);
        EXPECT_NEAR(p.x, c.x, 0.01) << c.lab[0] << " " << c.lab[1] << " " << c.lab[2];
        EXPECT_NEAR(p.y, c.y, 0.01) << c.lab[0] << " " << c.lab[1] << " " << c.lab[2];
    }
    EXPECT_DOUBLE_EQ(arrowScale({400, 300}), 138);
}

// Five levels for each of three channels make 125 grid colours. Eight levels from 0.15 to 0.85,
// once warm and once grey, add 16, which gives 141. The order is part of the contract here, as the
// checks below go by index.
TEST(ArrowsGeometry, TheSamplesAreTheGridThenWarmAndGreyLevels) {
    const auto& s = arrowSamples();
    ASSERT_EQ(s.size(), 141u);
    EXPECT_EQ(s[0], (Vec3{0.1, 0.1, 0.1}));
    EXPECT_EQ(s[1], (Vec3{0.1, 0.1, 0.3})) << "blue changes fastest";
    EXPECT_EQ(s[5], (Vec3{0.1, 0.3, 0.1}));
    EXPECT_EQ(s[25], (Vec3{0.3, 0.1, 0.1})) << "red changes slowest";
    EXPECT_NEAR(s[125][0], 0.96 * 0.15, 1e-12);
    EXPECT_NEAR(s[125][2], 0.66 * 0.15, 1e-12);
    EXPECT_NEAR(s[140][0], 0.85, 1e-12) << "the last level is 0.85, not 0.95";
    EXPECT_EQ(s[140][0], s[140][2]);
}

TEST(ArrowsGeometry, ALookThatChangesNothingGivesDotsOnly) {
    const std::vector<LabArrow> arrows = computeArrows(LookStack("Empty"));
    ASSERT_EQ(arrows.size(), 141u);
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(arrows[i].from[k], arrows[i].to[k], 1e-9) << i;
        // With start and end on the same point there is no direction to draw, so the shape must do
        // without a shaft.
        EXPECT_FALSE(arrowShape({0, 0}, {0, 0}).shaft);
    }
}

TEST(ArrowsGeometry, OutputsOutsideTheGamutAreDrawnToTheClampedColour) {
    // Strong dials push some outputs past what the display can show, which is what makes the
    // clamping below matter.
    LookStack s("Loud");
    s.dials.saturation = 100;
    s.dials.warmth = 100;
    s.dials.colour = 150;
    bool moved = false;
    for (const LabArrow& a : computeArrows(s)) {
        for (double c : a.colour) {
            EXPECT_GE(c, 0);
            EXPECT_LE(c, 1);
        }
        // The arrow's end has to match its drawn colour after clamping. If the end kept the
        // unclamped position, the arrow would point at a colour that isn't the one it is painted
        // with.
        const Vec3 back = encodedToOKLab(a.colour);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.to[k], back[k], 1e-9);
        moved = moved || std::fabs(a.to[1] - a.from[1]) > 0.01;
    }
    // Without this the test would also pass if the dials had no effect at all.
    EXPECT_TRUE(moved);
    EXPECT_EQ(clampedColour({std::nan(""), -0.5, 1.5}), (Vec3{0, 0, 1})) << "not a number counts as 0";
}

// The shaft appears from a length of 1.6. The head is 0.4 of the length, so 10 gives 4, and it
// stops growing at 7, reached at 17.5.
TEST(ArrowsGeometry, ShortArrowsAreDotsAndHeadsGrowToSevenPoints) {
    struct Case {
        double length;
        bool shaft;
        double head;
    };
    for (const Case c : {Case{1.5, false, 0}, Case{1.6, true, 0.64}, Case{10, true, 4}, Case{17.5, true, 7}, Case{40, true, 7}}) {
        const ArrowShape s = arrowShape({10, 10}, {10 + c.length, 10});
        EXPECT_EQ(s.shaft, c.shaft) << c.length;
        EXPECT_NEAR(s.head, c.head, 1e-9) << c.length;
        if (!s.shaft) continue;
        // The head's size is measured along its slanted edges, from the tip to a back corner. The
        // arrow lies flat at y 10, so each corner is off that line by the size times sin 0.45.
        EXPECT_NEAR(std::hypot(s.left.x - s.tip.x, s.left.y - s.tip.y), c.head, 1e-9);
        EXPECT_NEAR(s.left.y, 10 + c.head * std::sin(0.45), 1e-9) << "the back corners spread ±0.45 rad";
        EXPECT_NEAR(s.right.y, 10 - c.head * std::sin(0.45), 1e-9);
    }
}

TEST(ArrowsGeometry, DragsTurnARadianPer180PointsAndHoldThePitch) {
    const ArrowTurn start{-0.6, 0.45};
    struct Case {
        double dx, dy, yaw, pitch;
    };
    for (const Case c : {Case{90, 0, -0.1, 0.45}, Case{0, 1000, -0.6, pi / 2}, Case{0, -1000, -0.6, -pi / 2},
                         Case{-180, 18, -1.6, 0.55}}) {
        const ArrowTurn t = dragTurn(start, c.dx, c.dy);
        EXPECT_NEAR(t.yaw, c.yaw, 1e-12) << c.dx << " " << c.dy;
        EXPECT_NEAR(t.pitch, c.pitch, 1e-12) << c.dx << " " << c.dy;
    }
}

TEST(DialsBarRules, TheBuiltInDialsAndTheirTexts) {
    const auto& d = builtInDials();
    const char* titles[] = {"Amount", "Tone", "Colour", "Saturation", "Warmth"};
    // The dials are read by position here and below, so reordering them changes what these checks
    // mean.
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(d[std::size_t(i)].title, titles[i]);
    EXPECT_EQ(d[0].range.upper, 150);
    EXPECT_EQ(d[4].range.lower, -100);
    EXPECT_EQ(d[2].defaultValue, 100);
    EXPECT_EQ(d[3].defaultValue, 0);
    EXPECT_EQ(dialStep("Tone"), "Dial Tone");
    // The prefix is added whatever the title is, so a custom dial that is itself called Dial 2
    // repeats the word.
    EXPECT_EQ(dialStep("Dial 2"), "Dial Dial 2");

    struct Case {
        double value;
        bool percent;
        const char* text;
    };
    // Only texts without a percent sign get a plus, and they get it after rounding: 0.5 becomes +1
    // but 0.4 is a bare 0. A value that isn't finite becomes a lone dash, with no percent sign
    // even when percent is asked for.
    for (const Case c : {Case{100, true, "100%"}, Case{62.5, true, "63%"}, Case{-2.5, true, "-3%"}, Case{-0.4, true, "0%"},
                         Case{12, false, "+12"}, Case{0.4, false, "0"}, Case{-7, false, "-7"}, Case{0.5, false, "+1"},
                         Case{std::nan(""), true, "\u2013"}, Case{INFINITY, false, "\u2013"}})
        EXPECT_EQ(dialText(c.value, c.percent), c.text) << c.value;
    EXPECT_EQ(dialNumber(49.5), "50");
}

TEST(DialsBarRules, CustomDialsAreFoundByIdAndNameTheLayersTheyStillTurn) {
    LookStack s("Dialled");
    s.layers = {LookLayer("Warm", LayerKind::adjust), LookLayer("Fade", LayerKind::adjust)};
    CustomDial one{.name = "Dial 1", .value = 40, .links = {{s.layers[0].id, 0, 80}, {Uuid::random(), 0, 50}, {s.layers[1].id, 0, 100}}};
    // Both dials have the same name on purpose, so a lookup by name would pick the wrong one in
    // the checks below.
    CustomDial two{.name = "Dial 1", .value = 70, .links = {}};
    s.customDials = {one, two};
    EXPECT_EQ(customDialHelp(s, one), "Turns: Warm, Fade") << "a link to a deleted layer is left out";
    EXPECT_EQ(customDialHelp(s, two), "Turns: ");
    EXPECT_EQ(customDialValue(s, two.id), 70);
    EXPECT_EQ(customDialValue(s, Uuid::random()), 100) << "a dial that has gone reads 100";

    LookStack edited = s;
    // Setting an id that isn't in the stack must change nothing, which comparing the whole stack
    // with the original shows.
    setCustomDialValue(edited, Uuid::random(), 5);
    EXPECT_EQ(edited, s);
    setCustomDialValue(edited, one.id, 5);
    EXPECT_EQ(edited.customDials[0].value, 5);
    EXPECT_EQ(edited.customDials[1].value, 70);
    removeCustomDial(edited, one.id);
    ASSERT_EQ(edited.customDials.size(), 1u);
    EXPECT_EQ(edited.customDials[0].id, two.id);
    EXPECT_EQ(edited.layers, s.layers) << "the layers' own amounts stay";
}

// The grid has nine cells but eight variations, because cell 4 in the middle holds none. Cells
// after it are therefore one ahead of their variation: cell 5 shows variation 4 and cell 8 shows
// 7.
TEST(VariationsLayout, CellsMapAroundTheMiddleAndTakeTheAreasProportions) {
    const std::optional<int> expected[] = {0, 1, 2, 3, std::nullopt, 4, 5, 6, 7};
    for (int n = 0; n < 9; ++n) EXPECT_EQ(cellVariation(n), expected[n]) << n;
    EXPECT_EQ(cellVariation(-1), std::nullopt);
    EXPECT_EQ(cellVariation(9), std::nullopt);

    // Two gaps of 12 are taken off each side before dividing by three: (624 - 24) / 3 = 200 and
    // (324 - 24) / 3 = 100. An area of 10 would come out below zero and is held at 0.
    EXPECT_EQ(variationCellSize({624, 324}), QSizeF(200, 100));
    EXPECT_EQ(variationCellSize({10, 10}), QSizeF(0, 0)) << "never negative";
    // Cell 5 is the third column of the second row, so it starts at 2 × 212 = 424 and 112.
    EXPECT_EQ(variationCellRect(5, {624, 324}), QRectF(424, 112, 200, 100));

    struct Hit {
        QPointF at;
        std::optional<int> cell;
    };
    // A point in a gap belongs to no cell: 205 falls between 200 and 212, and 105 between 100 and
    // 112. The middle cell can be hit although it has no variation, so the caller has to map the
    // cell on through cellVariation.
    for (const Hit& h : {Hit{{1, 1}, 0}, Hit{{312, 162}, 4}, Hit{{623, 323}, 8}, Hit{{205, 50}, std::nullopt},
                         Hit{{50, 105}, std::nullopt}, Hit{{-1, 50}, std::nullopt}, Hit{{700, 50}, std::nullopt}})
        EXPECT_EQ(variationCellAt(h.at, {624, 324}), h.cell) << h.at.x() << "," << h.at.y();
}

// The list is Start, then the steps taken, then the undone ones. Exactly one row is current, the
// last step still applied, or Start when there is none. Rows that can be returned to carry the
// number of steps applied at that point, and undone rows carry no number.
TEST(HistoryRowsTest, StartTheStepsAndTheUndoneStepsInOrder) {
    using Step = LookBuilder::Step;
    const LookStack s;
    {
        const auto rows = historyRows({}, {});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (HistoryRow{"Start", true, false, 0}));
    }
    const std::vector<Step> all{{"Variation", s}, {"Blend pad", s}, {"Blend pad corner", s}};
    {
        const auto rows = historyRows(all, {});
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_FALSE(rows[0].current);
        EXPECT_EQ(rows[3], (HistoryRow{"Blend pad corner", true, false, 3}));
    }
    {
        // Back to "Variation": the two later steps wait on the redo stack, the next first.
        const auto rows = historyRows({all[0]}, {all[2], all[1]});
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[1], (HistoryRow{"Variation", true, false, 1}));
        EXPECT_EQ(rows[2], (HistoryRow{"Blend pad", false, true, std::nullopt}));
        EXPECT_EQ(rows[3], (HistoryRow{"Blend pad corner", false, true, std::nullopt}));
    }
}

TEST(VariantSwitcherRules, PillsMenuAndToggle) {
    const auto pills = variantPills({"A", "B", "C"}, 1);
    ASSERT_EQ(pills.size(), 3u);
    EXPECT_EQ(pills[1], (VariantPill{1, "B", true, "Variant B"}));
    EXPECT_FALSE(pills[0].current);

    struct Case {
        std::vector<std::string> names;
        int current;
        bool several;
        std::string remove;
    };
    // The last case has a current index outside the names. The title then ends after the word
    // Variant instead of reading past the list.
    for (const Case& c : {Case{{"A"}, 0, false, "Remove Variant A"}, Case{{"A", "B"}, 1, true, "Remove Variant B"},
                          Case{{"A", "B", "C", "D", "E", "F"}, 5, true, "Remove Variant F"}, Case{{"A", "B"}, 7, true, "Remove Variant "}}) {
        const auto menu = variantMenu(c.names, c.current);
        ASSERT_EQ(menu.size(), 6u);
        // Adding stays possible at six variants, while the entries at 3 and 5 need at least two:
        // removing the only variant would leave nothing to edit.
        EXPECT_TRUE(menu[0].enabled && menu[1].enabled) << "the new items are never disabled";
        EXPECT_EQ(menu[3].enabled, c.several);
        EXPECT_EQ(menu[5].enabled, c.several);
        EXPECT_EQ(menu[5].title, c.remove);
        EXPECT_TRUE(menu[5].destructive);
    }
    EXPECT_FALSE(showsSideBySideToggle(1));
    EXPECT_TRUE(showsSideBySideToggle(2));
    EXPECT_STREQ(sideBySideHelp(true), "One variant at a time");
    EXPECT_STREQ(sideBySideHelp(false), "The variants side by side on the photo");
}

// Turning it on may change both the mode and the layout, yet it must ask for a single render, even
// when the photo is already showing. Each mode gets a fresh lab so that nothing carries over from
// the previous round.
TEST(VariantSwitcherRules, SideBySideBringsThePhotoWithOneRender) {
    struct Case {
        LookBuilder::Mode mode;
    };
    for (LookBuilder::Mode mode : {LookBuilder::Mode::photo, LookBuilder::Mode::proof, LookBuilder::Mode::variations,
                                   LookBuilder::Mode::arrows}) {
        StandaloneLab f;
        LookBuilder& lab = f.startWith({"One"});
        lab.addVariant(true);
        lab.setMode(mode);
        // The count is taken after the setup, as adding a variant and changing the mode may ask
        // for renders of their own.
        const int renders = lab.renderRequests();
        toggleSideBySide(lab);
        EXPECT_TRUE(lab.sideBySide());
        EXPECT_EQ(lab.mode(), LookBuilder::Mode::photo);
        EXPECT_EQ(lab.renderRequests(), renders + 1) << int(mode);
        // Changing the mode doesn't end side by side by itself. If it did, the toggle below would
        // turn it on again instead of off.
        lab.setMode(LookBuilder::Mode::arrows);
        toggleSideBySide(lab);
        EXPECT_FALSE(lab.sideBySide());
        EXPECT_EQ(lab.mode(), LookBuilder::Mode::arrows) << "turning it off leaves the mode alone";
    }
}

TEST(ZoomGeometry, ViewportPlacementAndDrag) {
    // The viewport is the view's size times the pixels per point, with at least 200 pixels on each
    // side, so a width of 50 at a scale of 2 gives 200 and not 100.
    EXPECT_EQ(zoomViewportFor({600, 400}, 2), QSizeF(1200, 800));
    EXPECT_EQ(zoomViewportFor({50, 400}, 2), QSizeF(200, 800));
    EXPECT_EQ(zoomViewportFor({0, 0}, 1), QSizeF(200, 200));

    // The part rendered for the centre, then the centre moved by a pan of 100 pixels.
    const QSize full(6000, 4000);
    // The part's middle is 2200 + 800 = 3000 and 1500 + 500 = 2000, the centre of the full
    // picture, so at 2 pixels per point it fills the 800 by 500 view exactly.
    const QRect part(2200, 1500, 1600, 1000);
    EXPECT_EQ(zoomImagePlacement({800, 500}, part, {0.5, 0.5}, full, 2), QRectF(0, 0, 800, 500));
    // Moving the centre 100 pixels to the left shifts the picture 100 / 2 = 50 points to the
    // right.
    EXPECT_EQ(zoomImagePlacement({800, 500}, part, {0.5 - 100.0 / 6000, 0.5}, full, 2), QRectF(50, 0, 800, 500))
        << "the old picture follows the pan at once";
    // At one pixel per point the same part is twice the view's size and overhangs equally: (800 -
    // 1600) / 2 = -400 and (500 - 1000) / 2 = -250.
    EXPECT_EQ(zoomImagePlacement({800, 500}, part, {0.5, 0.5}, full, 1), QRectF(-400, -250, 1600, 1000));

    ZoomDrag drag;
    drag.press({100, 100});
    EXPECT_EQ(drag.move({104, 100}), std::nullopt) << "4 points do nothing";
    EXPECT_EQ(drag.move({112, 100}), QSizeF(12, 0)) << "past 10 points the whole translation";
    // Once the drag has begun, each move returns only the step since the last one, here from 112,
    // 100 to 115, 96. A caller adds the steps up, so returning the whole translation again would
    // count it twice.
    EXPECT_EQ(drag.move({115, 96}), QSizeF(3, -4));
    drag.release();
    EXPECT_EQ(drag.move({200, 200}), std::nullopt) << "released";
    drag.press({0, 0});
    EXPECT_EQ(drag.move({0, 11}), QSizeF(0, 11)) << "a second drag starts from zero";
}

}  // namespace
