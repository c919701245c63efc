/*
 * Checks the plain arithmetic and rules behind the controls with no window open: text sizes,
 * layouts, look tiles, the tone curve, the colour wheel, brush sizes, control search, section
 * changes and resets, and swipe and Space handling. Most tests pass values straight to a function
 * and compare the numbers that come back, so they share nothing with each other. The search tests
 * hold the control index against fixed lists and against the table of inspector sections, so a
 * change to one has to be carried to the others. The input tests feed one tracker a run of events,
 * and there each line depends on the state left by the lines before it.
 */
#include "model/core_calls_flags.h"
#include "ui/controls/control_index.h"
#include "ui/controls/control_maths.h"
#include "ui/controls/input_catchers.h"
#include "edit/field_info.h"
#include "ui/controls/section_rules.h"
#include "ui/controls/vocabularies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace k58::test {
namespace control_maths_test {
namespace {

TEST(Type, LadderWeightsAndFit) {
    // Small sizes are raised to a floor of 11, and the ones between snap to a step: 14 and 15.9
    // both give 15, so a result may be smaller than what was asked. The large ladder is no fixed
    // offset: it adds 1.5 to 12.5, 2 to 11, 13 and 15, and 3 to 16 and 20.
    struct {
        double asked, plain, large;
    } sizes[] = {{8, 11, 13},      {10, 11, 13},  {11, 11, 13},   {11.75, 12.5, 14}, {12, 12.5, 14},
                 {12.75, 13, 15},  {13, 13, 15},  {14, 15, 17},   {15.9, 15, 17},    {16, 16, 19},
                 {20, 20, 23}};
    for (auto c : sizes) {
        EXPECT_DOUBLE_EQ(fontPointSize(c.asked, false), c.plain) << c.asked;
        EXPECT_DOUBLE_EQ(fontPointSize(c.asked, true), c.large) << c.asked;
    }
    // Weights are held between light and semibold: bold and black come down to semibold, thin
    // comes up to light, and medium passes as it is.
    EXPECT_EQ(fontWeight(FontWeight::bold), FontWeight::semibold);
    EXPECT_EQ(fontWeight(FontWeight::black), FontWeight::semibold);
    EXPECT_EQ(fontWeight(FontWeight::thin), FontWeight::light);
    EXPECT_EQ(fontWeight(FontWeight::medium), FontWeight::medium);

    // The smaller scale wins: 300/3000 = 0.1 against 300/2000 = 0.15. That gives 300 × 200, and
    // the 100 left over in height is split to centre it, so y is 50.
    Rect r = fitRect({3000, 2000}, Rect{{0, 0}, {300, 300}});
    EXPECT_EQ(r, (Rect{{0, 50}, {300, 200}}));
    // A content or a box with no width gives no usable scale, so the box itself comes back instead
    // of an infinite or empty fit.
    Rect box{{10, 10}, {0, 50}};
    EXPECT_EQ(fitRect({0, 10}, Rect{{0, 0}, {300, 300}}), (Rect{{0, 0}, {300, 300}}));
    EXPECT_EQ(fitRect({10, 10}, box), box);
}

TEST(WrappingLayouts, RowOrWrapAndFlow) {
    // After the items come the offered width, the gap, the items in a row once wrapped, and
    // whether items stretch to fill their share. With no items the size is zero even though 200
    // was offered.
    EXPECT_EQ(arrangeRowOrWrap({}, 200, 8, 2, true).size, (Size{0, 0}));
    std::vector<LayoutItem> wide(5, LayoutItem{{40, 20}});
    // 5 × 40 + 32 = 232 > 200: three rows of two 96-wide columns.
    auto wrapped = arrangeRowOrWrap(wide, 200, 8, 2, true);
    ASSERT_EQ(wrapped.frames.size(), 5u);
    EXPECT_EQ(wrapped.size.width, 200);
    // Two columns share 200 less one gap: (200 − 8) / 2 = 96, so the second starts at 96 + 8 =
    // 104. The fifth item is alone in the third row, at 2 × (20 + 8) = 56, and still keeps the
    // column width.
    EXPECT_EQ(wrapped.frames[1].origin.x, 104);
    EXPECT_EQ(wrapped.frames[4].origin.y, 56);
    for (const auto& f : wrapped.frames) EXPECT_EQ(f.size.width, 96);
    std::vector<LayoutItem> narrow(5, LayoutItem{{30, 20}});
    auto row = arrangeRowOrWrap(narrow, 200, 8, 2, true);  // 182 fits
    EXPECT_EQ(row.size.width, 200);
    // The row needs 5 × 30 + 4 × 8 = 182; the 18 left over is shared by five items, 3.6 each.
    EXPECT_NEAR(row.frames[0].size.width, 33.6, 1e-9);
    // Within half a point still fits; an open width lays one row at ideal sizes.
    EXPECT_EQ(arrangeRowOrWrap(wide, 231.5, 8, 2, false).frames[4].origin.y, 0);
    EXPECT_EQ(arrangeRowOrWrap(wide, std::nullopt, 8, 2, true).size.width, 232);
    // A short child is centred in a row and at the top of a wrapped row.
    std::vector<LayoutItem> mixed{{{40, 30}}, {{40, 10}}};
    // The row needs 40 + 8 + 40 = 88. In 200 it stays a row and the short child sits at (30 − 10)
    // / 2 = 10; in 50 it wraps, and although both children still share a row, the short one is at
    // the top.
    EXPECT_EQ(arrangeRowOrWrap(mixed, 200, 8, 1, false).frames[1].origin.y, 10);
    EXPECT_EQ(arrangeRowOrWrap(mixed, 50, 8, 2, false).frames[1].origin.y, 0);
    // One column keeps narrower children at their width; perRow 0 is one column.
    auto stack = arrangeRowOrWrap({{{60, 10}}, {{300, 10}}}, 100, 8, 0, false);
    EXPECT_EQ(stack.frames[0].size.width, 60);
    // A child wider than the column is cut down to it, 300 to 100, while the 60 wide one is not
    // stretched, because the last argument is false.
    EXPECT_EQ(stack.frames[1].size.width, 100);
    EXPECT_EQ(stack.size.width, 100);
    // A width below its gaps gives empty columns, not negative ones.
    for (const auto& f : arrangeRowOrWrap(wide, 4, 8, 3, true).frames) EXPECT_GE(f.size.width, 0);

    // With no width offered the flow takes 400. Four items and their gaps use 4 × 90 + 3 × 10 =
    // 390, a fifth would need 490, so it starts the second row at 20 + 10 = 30. The size reported
    // is the full 400, not the 390 used.
    auto flow = arrangeFlow(std::vector<Size>(12, Size{90, 20}), std::nullopt, 10);
    EXPECT_EQ(flow.size.width, 400);
    EXPECT_EQ(flow.frames[4].origin.y, 30);  // four of 100 fit in 400
    auto big = arrangeFlow({{50, 10}, {500, 10}, {50, 10}}, 300, 10);
    // An item wider than the flow gets a row to itself, and what follows starts below it: rows at
    // 0, 10 + 10 = 20 and 20 + 10 + 10 = 40.
    EXPECT_EQ(big.frames[1].origin, (Point{0, 20}));
    EXPECT_EQ(big.frames[2].origin, (Point{0, 40}));
    EXPECT_EQ(arrangeFlow({{50, 10}}, 300, 10).size.width, 300);
}

// A bar's groups: one row while they fit, the trailing buttons at the right edge; narrower,
// more rows, the buttons beside what fits or on a row of their own; rows centred on their height.
TEST(LayoutMaths, ABarWrapsItsGroupsAndKeepsItsButtonsRight) {
    const std::vector<Size> groups{{100, 40}, {200, 44}, {80, 30}};  // score, sliders, buttons
    struct Case {
        std::optional<double> width;
        std::vector<Point> origins;
        Size size;
    };
    // The gap is 10 and the last group is the trailing one. In one row 44 high the others are
    // centred, (44 − 40) / 2 = 2 and (44 − 30) / 2 = 7. At 350 the first two need 310 and the
    // buttons would make it 400, so they drop to y = 44 + 10 = 54 and x = 350 − 80 = 270. At 250
    // no two neighbours fit together (310 and 290), so each row starts 10 below the one above.
    const Case cases[] = {
        {std::nullopt, {{0, 2}, {110, 0}, {320, 7}}, {400, 44}},  // its own width: one row
        {500, {{0, 2}, {110, 0}, {420, 7}}, {500, 44}},           // room to spare: buttons at the right
        {350, {{0, 2}, {110, 0}, {270, 54}}, {350, 84}},          // the buttons go under, at the right
        {250, {{0, 0}, {0, 50}, {170, 104}}, {250, 134}},         // each group a row
    };
    for (const Case& c : cases) {
        const Arranged a = arrangeBar(groups, c.width, 10, 1);
        ASSERT_EQ(a.frames.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a.frames[i].origin, c.origins[i]) << c.width.value_or(-1) << " " << i;
        EXPECT_EQ(a.size, c.size) << c.width.value_or(-1);
    }
    // The buttons share the last row with what fits beside them.
    const Arranged shared = arrangeBar({{100, 40}, {80, 30}}, 200, 10, 1);
    // Flush right is 200 − 80 = 120, and centred on the 40 high row is (40 − 30) / 2 = 5.
    EXPECT_EQ(shared.frames[1].origin, (Point{120, 5}));
}

TEST(LookTileMaths, StrengthCropAndBadge) {
    // The start value is the first argument and the sideways movement the second, at 0.8 for each
    // point moved: 100 + 50 × 0.8 = 140. The result is held to 0–150, so 100 + 160 stops at 150
    // and 100 − 120 stops at 0.
    EXPECT_DOUBLE_EQ(LookTileMaths::strength(100, 50), 140);
    EXPECT_DOUBLE_EQ(LookTileMaths::strength(100, 200), 150);
    EXPECT_DOUBLE_EQ(LookTileMaths::strength(100, -150), 0);
    EXPECT_DOUBLE_EQ(LookTileMaths::strength(60, -25), 40);
    // Equal movement on both axes does not count as sideways.
    EXPECT_FALSE(LookTileMaths::sideways(5, 5));
    // The photo fills the square and its overflow is cropped: 100/2000 = 0.05 makes it 150 × 100,
    // with 25 over on each side. A portrait is moved down 9 from its centred place, so it loses 16
    // at the top and 34 at the bottom.
    EXPECT_EQ(LookTileMaths::thumbnailFrame({3000, 2000}, 100), (Rect{{-25, 0}, {150, 100}}));
    Rect portrait = LookTileMaths::thumbnailFrame({2000, 3000}, 100);
    EXPECT_NEAR(portrait.origin.y, -25 + 9, 1e-9);
    EXPECT_EQ(portrait.size, (Size{100, 150}));
    EXPECT_EQ(LookTileMaths::badge(72.6), "73%");
    // A half rounds up; rounding to the nearest even number would show 72%.
    EXPECT_EQ(LookTileMaths::badge(72.5), "73%");
}

TEST(CurveEditorMaths, HitInsertDragRemove) {
    const Size view{100, 100};
    std::vector<Point> line{{0, 0}, {1, 1}};
    // The curve's y runs upwards and the view's downwards, so the point (0, 0) is drawn at (0,
    // 100). A point is hit when it is less than 14 away; exactly 14 misses.
    EXPECT_FALSE(CurveEditorMaths::nearest(line, {14, 100}, view));
    EXPECT_EQ(CurveEditorMaths::nearest(line, {13.9, 100}, view), 0u);
    std::vector<Point> twins{{0.5, 0.5}, {0.5, 0.5}};
    // Both points are 2 away, and on a tie the lower index wins.
    EXPECT_EQ(CurveEditorMaths::nearest(twins, {52, 50}, view), 0u);

    // A press at the left edge away from the first point inserts at 0.01, then moves to 0.02.
    std::vector<Point> pts = line;
    // The new point takes its height from the curve at its x, not from the press, so inserting
    // alone does not bend the curve: y is near 0.01 although the press was at half height. The
    // returned index is what the drag below needs.
    std::size_t i = CurveEditorMaths::insert(pts, {0, 50}, view);
    EXPECT_EQ(i, 1u);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.01);
    EXPECT_NEAR(pts[1].y, 0.01, 1e-3);
    ASSERT_TRUE(CurveEditorMaths::drag(pts, i, {0, 50}, view));
    // The drag keeps 0.02 from the left neighbour at 0, twice the 0.01 used by the insertion. The
    // height now follows the pointer: 1 − 50/100 = 0.5.
    EXPECT_DOUBLE_EQ(pts[1].x, 0.02);
    EXPECT_DOUBLE_EQ(pts[1].y, 0.5);

    std::vector<Point> three{{0, 0}, {0.5, 0.5}, {0.53, 0.6}, {1, 1}};
    CurveEditorMaths::drag(three, 1, {90, 0}, view);
    EXPECT_NEAR(three[1].x, 0.51, 1e-12);  // the right neighbour's x − 0.02 wins
    EXPECT_DOUBLE_EQ(three[1].y, 1);
    // The end points move up and down only. Here x stays 0 although the pointer is at 0.4, and the
    // height 1 − 150/100 = −0.5 is held at 0; the last point keeps x = 1 and its 1.3 is held at 1.
    CurveEditorMaths::drag(three, 0, {40, 150}, view);
    EXPECT_EQ(three[0], (Point{0, 0}));
    CurveEditorMaths::drag(three, 3, {20, -30}, view);
    EXPECT_EQ(three[3], (Point{1, 1}));
    EXPECT_FALSE(CurveEditorMaths::drag(three, 9, {0, 0}, view));  // a stale index does nothing

    EXPECT_FALSE(CurveEditorMaths::remove(three, {0, 100}, view));  // the first point stays
    // The drag above left this inner point at (0.51, 1), which the view shows at (51, 0), so the
    // press is right on it. Only the end points resist removal.
    EXPECT_TRUE(CurveEditorMaths::remove(three, {51, 0}, view));
    EXPECT_EQ(three.size(), 3u);
    // Fewer than two points: a flat curve, no special case.
    EXPECT_DOUBLE_EQ(CurveEditorMaths::value({{0.3, 0.7}}, 0.9), 0.7);
    // Two points at one x keep the curve finite.
    std::vector<Point> dup{{0, 0}, {0.5, 0.4}, {0.5, 0.4}, {1, 1}};
    // The two equal points make a segment of no width, where a slope would be zero divided by
    // zero; one NaN there could spread to the values around it.
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) EXPECT_TRUE(std::isfinite(CurveEditorMaths::value(dup, t))) << t;
}

TEST(ColourWheelMaths, AngleAmountAndReadout) {
    // The hue is the angle of the point as given, with y not flipped: y = −50 reads 270 and y = 50
    // reads 90.
    const double r = 100;  // usable radius 90
    struct {
        Point at;
        double hue;
    } angles[] = {{{0, -50}, 270}, {{0, 50}, 90}, {{-50, 0}, 180}, {{50, 0}, 0}};
    for (auto c : angles) EXPECT_NEAR(ColourWheelMaths::fromPoint(c.at, r).hue, c.hue, 1e-9);
    EXPECT_EQ(ColourWheelMaths::fromPoint({0, 0}, r), (GradeWheel{0, 0}));
    // Below 3% of the usable radius the amount is 0, so a press near the centre leaves no tint.
    // Past that the amount is not rescaled: it starts at 3.01 rather than near 0. Beyond the
    // usable radius, as 95 against 90, it stays at 100.
    EXPECT_EQ(ColourWheelMaths::fromPoint({0.029 * 90, 0}, r).sat, 0);
    EXPECT_NEAR(ColourWheelMaths::fromPoint({0.0301 * 90, 0}, r).sat, 3.01, 1e-9);
    EXPECT_EQ(ColourWheelMaths::fromPoint({0, 95}, r).sat, 100);
    EXPECT_EQ(ColourWheelMaths::readout({0, 0}), "\u2013");
    EXPECT_EQ(ColourWheelMaths::readout({212, 35}), "212\u00b0 \u00b7 35");
    EXPECT_EQ(ColourWheelMaths::readout({359.6, 10}), "360\u00b0 \u00b7 10");
    // The spoken value drops the fraction where the readout rounds it, so 359.6 is 359 here and
    // 360 above.
    EXPECT_EQ(ColourWheelMaths::accessibilityValue({359.6, 10}), "hue 359 degrees, strength 10");
    EXPECT_EQ(ColourWheelMaths::accessibilityValue({}), "none");
    // The way back from hue and amount to a point: full strength at hue 90 lies on the usable
    // radius, 90, not on the wheel's own 100.
    Point p = ColourWheelMaths::puck({90, 100}, r);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 90, 1e-9);
    // The limit itself does not light the mark; the share has to be above 0.002.
    EXPECT_FALSE(clipMarkActive(0.002));
    EXPECT_TRUE(clipMarkActive(0.0021));
}

TEST(Vocabularies, BrushScaleCameraLabelAndTitles) {
    // The slider runs evenly in ratio, size = 0.1 × 300^(p/100), so the middle is 0.1 × √300 ≈
    // 1.7. Decimals are chosen from the size before it is rounded: 80.7 gives about 9.98 and shows
    // "10.0%", while 80.8 gives about 10.04 and shows "10%". Positions outside 0–100 are held to
    // the ends.
    struct {
        double p;
        const char* label;
    } labels[] = {{0, "0.1%"}, {50, "1.7%"}, {80, "9.6%"}, {80.7, "10.0%"}, {80.8, "10%"}, {100, "30%"},
                  {120, "30%"}, {-5, "0.1%"}};
    for (auto c : labels) EXPECT_EQ(BrushScale::label(c.p), c.label) << c.p;
    EXPECT_NEAR(BrushScale::position(1), 40.37, 0.01);
    EXPECT_NEAR(BrushScale::position(10), 80.74, 0.01);
    EXPECT_DOUBLE_EQ(BrushScale::position(40), 100);
    EXPECT_DOUBLE_EQ(BrushScale::position(0.05), 0);
    EXPECT_DOUBLE_EQ(BrushScale::size(100), 30);
    // The maker's name alone does not decide: "Nikon D850" stays as it is while "Nikon Scan 4" is
    // labelled a film scan.
    EXPECT_EQ(cameraLabel("Epson Perfection VUESCAN 9"), "Film scan \u00b7 Epson Perfection VUESCAN 9");
    EXPECT_EQ(cameraLabel("Nikon D850"), "Nikon D850");
    EXPECT_EQ(cameraLabel("Nikon Scan 4"), "Film scan \u00b7 Nikon Scan 4");
    EXPECT_EQ(cameraLabel("FDi"), "Film scan \u00b7 FDi");
    // The title need not echo the value's name, so a title can't be derived from the enum.
    EXPECT_EQ(surroundTitle(Surround::dark), "Follow Appearance");
    EXPECT_EQ(surroundTitle(Surround::grey), "Middle Grey (18%)");
    EXPECT_EQ(matTitle(PhotoMat::grey), "Grey Mat");
}

// Keeps the order of the results, so the comparisons below check the ranking and not just the
// matches.
std::vector<std::string> names(const std::vector<FoundControl>& found) {
    std::vector<std::string> out;
    for (const auto& c : found) out.push_back(c.name);
    return out;
}

TEST(ControlIndex, EveryControlAndTheSearch) {
    const auto& all = ControlIndex::all();
    // A control added to or taken from the index changes this count and the count of ids below.
    // Ids are tab, place and name together, because names repeat: "Vignette" is found under both
    // Edit and Film.
    ASSERT_EQ(all.size(), 130u);
    std::set<std::string> ids;
    for (const auto& c : all) {
        ids.insert(c.id());
        // Every control is found by its own name.
        auto found = ControlIndex::search(c.name);
        // A search returns at most eight results, so a control whose name is also matched by many
        // others could be crowded out of its own search.
        EXPECT_NE(std::find(found.begin(), found.end(), c), found.end()) << c.id();
        EXPECT_EQ(c.section.has_value(), c.tab != PanelTab::looks && c.tab != PanelTab::masks) << c.id();
    }
    EXPECT_EQ(ids.size(), 130u);
    EXPECT_EQ(all[8].id(), "Edit/Quick/Quick section");

    using V = std::vector<std::string>;
    // Names that begin with the query lead, which brings the Film tab's Vignette ahead of
    // "Post-crop vignette". The rest follow in index order, and "Midpoint" is found though its
    // name lacks the query.
    EXPECT_EQ(names(ControlIndex::search("vig")),
              (V{"Vignette", "Vignette", "Post-crop vignette", "Midpoint", "Roundness", "Feather"}));
    EXPECT_EQ(ControlIndex::search("vig")[1].where(), "Film \u203a Light");
    // Spaces around the query and its case are ignored. A match inside a name ranks no higher than
    // one in the place: "Film format", matched by "Format and exposure", stays ahead of "Film
    // exposure".
    EXPECT_EQ(names(ControlIndex::search(" EXP ")),
              (V{"Exposure", "Expired film", "Film format", "Rated at", "Film exposure"}));
    EXPECT_EQ(names(ControlIndex::search("light")),
              (V{"Exposure", "Contrast", "Highlights", "Shadows", "Whites", "Blacks", "Auto light", "Hue vs lightness"}));
    EXPECT_EQ(names(ControlIndex::search("hal")).size(), 6u);
    EXPECT_EQ(names(ControlIndex::search("sky")), (V{"Sky mask"}));
    // The place is searched too: "&" is in none of these names, only in "Palette & harmony".
    EXPECT_EQ(names(ControlIndex::search("&")), (V{"Palette", "Harmonise", "Match a reference photo"}));
    // A blank query finds nothing, rather than everything.
    EXPECT_TRUE(ControlIndex::search(" \t ").empty());
    EXPECT_TRUE(ControlIndex::search("zzz").empty());
    for (const char* q : {"colour", "film", "grain", "light"}) EXPECT_EQ(ControlIndex::search(q).size(), 8u) << q;
    // Prefix matches come first whatever their place in the index.
    EXPECT_EQ(ControlIndex::search("colour")[0].name, "Colour grading wheels");
    // A clip's log format, by any of the words a video maker uses.
    for (const char* q : {"log", "footage", "clip", "Log format"}) {
        const auto found = ControlIndex::search(q);
        ASSERT_FALSE(found.empty()) << q;
        EXPECT_EQ(found[0].name, "Log format") << q;
        EXPECT_EQ(found[0].where(), "Film \u203a Footage") << q;
    }
}

// Every control Find a Control listed when its entries were written by hand, in their order:
// each is still there, under the same tab and place, and found by its own name.
constexpr const char* kEveryControl[] = {
    "Looks/Looks/Look strength",
    "Looks/Looks/Apply to subject or background",
    "Looks/Looks/Match a photo",
    "Looks/Looks/Learn a style",
    "Looks/Looks/Calibrate from a film scan",
    "Looks/Looks/Import a LUT",
    "Looks/Looks/Save this edit as a look",
    "Looks/Looks/Blend two looks",
    "Edit/Quick/Quick section",
    "Edit/Light/Exposure",
    "Edit/Light/Contrast",
    "Edit/Light/Highlights",
    "Edit/Light/Shadows",
    "Edit/Light/Whites",
    "Edit/Light/Blacks",
    "Edit/Light/Auto light",
    "Edit/Colour/Temperature",
    "Edit/Colour/White balance",
    "Edit/Colour/White balance picker",
    "Edit/Colour/White balance preset",
    "Edit/Colour/Tint",
    "Edit/Colour/Vibrance",
    "Edit/Colour/Saturation",
    "Edit/Presence/Texture",
    "Edit/Presence/Clarity",
    "Edit/Presence/Dehaze",
    "Edit/Curve/Tone curve",
    "Edit/Curve/RGB curves",
    "Edit/Colour grading/Colour grading wheels",
    "Edit/Colour grading/Balance",
    "Edit/Colour grading/Blending",
    "Edit/Colour mixer/Colour mixer",
    "Edit/Colour mixer/HSL",
    "Edit/Detail/Sharpening",
    "Edit/Detail/Noise reduction",
    "Edit/Lens/Lens correction",
    "Edit/Lens/Lens profile",
    "Edit/Lens/Chromatic aberration",
    "Edit/Lens/Colour fringes",
    "Edit/Lens/Defringe",
    "Edit/Lens/Purple fringe",
    "Edit/Lens/Green fringe",
    "Edit/Vignette/Vignette",
    "Edit/Vignette/Post-crop vignette",
    "Edit/Vignette/Midpoint",
    "Edit/Vignette/Roundness",
    "Edit/Vignette/Feather",
    "Edit/Retouch/Retouch",
    "Edit/Retouch/Spot removal",
    "Edit/Retouch/Dust spots",
    "Edit/Retouch/Remove",
    "Edit/Retouch/Remove objects",
    "Edit/Retouch/Content-aware fill",
    "Edit/Portrait/Portrait",
    "Edit/Portrait/Skin smoothing",
    "Edit/Portrait/Eyes",
    "Edit/Portrait/Teeth",
    "Masks/Masks/Subject mask",
    "Masks/Masks/People mask",
    "Masks/Masks/Background mask",
    "Masks/Masks/Sky mask",
    "Masks/Masks/Brush",
    "Masks/Masks/Linear gradient",
    "Masks/Masks/Radial gradient",
    "Masks/Masks/Colour range",
    "Masks/Masks/Luminance range",
    "Colour/Pins/Colour pins",
    "Colour/Pins/Even out skin",
    "Colour/Pins/Keep greys neutral",
    "Colour/Pins/Smoothing",
    "Colour/Hue curves/Hue curves",
    "Colour/Hue curves/Hue vs saturation",
    "Colour/Hue curves/Hue vs lightness",
    "Colour/Palette & harmony/Palette",
    "Colour/Palette & harmony/Harmonise",
    "Colour/Palette & harmony/Match a reference photo",
    "Colour/Layer looks/Layer looks",
    "Colour/Snapshots/Snapshots",
    "Film/Format and exposure/Film format",
    "Film/Format and exposure/Rated at",
    "Film/Format and exposure/Film exposure",
    "Film/Grain/Grain amount",
    "Film/Grain/Grain size",
    "Film/Grain/Grain colour",
    "Film/Grain/Tone response",
    "Film/Grain/Grain softness",
    "Film/Grain/Grain focus",
    "Film/Grain/Particle grain",
    "Film/Grain/Dissolve",
    "Film/Grain/Follows density",
    "Film/Grain/Three colour layers",
    "Film/Dust and scratches/Dust and hair",
    "Film/Dust and scratches/Scratches",
    "Film/Light/Halation",
    "Film/Light/Halation size",
    "Film/Light/Halation colour",
    "Film/Light/Halation range",
    "Film/Light/Halation falloff",
    "Film/Light/No anti-halation backing",
    "Film/Light/Remjet",
    "Film/Light/Bloom",
    "Film/Light/Vignette",
    "Film/Film colour/Colour unity",
    "Film/Film colour/Density",
    "Film/Film colour/Dye response",
    "Film/Film colour/Colour separation",
    "Film/Film colour/Interlayer",
    "Film/Film colour/Film stock",
    "Film/Film colour/Stock shift",
    "Film/Film lab/Push / pull",
    "Film/Film lab/Edge effect",
    "Film/Film lab/Acutance",
    "Film/Film lab/Cross-processing",
    "Film/Film lab/Expired film",
    "Film/Film lab/Scanner",
    "Film/Print/Paper",
    "Film/Print/Highlight roll-off",
    "Film/Print/Paper tone",
    "Film/Print/Split-grade",
    "Film/Print/Toning",
    "Film/Print/Selenium",
    "Film/Print/Sepia",
    "Film/Print/Printer lights",
    "Film/Print/Printer points",
    "Film/Film negative/Film negative",
    "Film/Film negative/Invert a negative",
    "Film/Footage/Log format",
    "Film/Footage/Log footage",
    "Film/Footage/Gate weave",
    "Film/Footage/Flicker",
};

TEST(ControlIndex, EveryControlItHadIsStillFoundByItsName) {
    const auto& all = ControlIndex::all();
    std::vector<std::string> listed;
    for (const auto& c : all) listed.push_back(c.id());
    // The index position and place of the row before. Order is compared only between neighbouring
    // rows of the same place, so a whole place may move in the index, and new controls may come
    // between the old ones.
    std::size_t last = 0;
    std::string lastPlace;
    for (const char* id : kEveryControl) {
        auto at = std::find(listed.begin(), listed.end(), id);
        // Stops the test on a missing id, since the end iterator would index past the controls
        // below. `listed` was filled in the order of `all`, so a position in one serves for the
        // other.
        ASSERT_NE(at, listed.end()) << id;
        const FoundControl& c = all[std::size_t(at - listed.begin())];
        auto found = ControlIndex::search(c.name);
        EXPECT_NE(std::find(found.begin(), found.end(), c), found.end()) << id;
        // Within one place the controls keep their order.
        const std::size_t i = std::size_t(at - listed.begin());
        if (c.where() == lastPlace) {
            EXPECT_GT(i, last) << id;
        }
        last = i;
        lastPlace = c.where();
    }
}

// A control named as a field is found by the field's words as well.
TEST(ControlIndex, AFieldsWordsFindItsControl) {
    const struct {
        const char* query;
        const char* name;
    } rows[] = {{"jitter", "Gate weave"}, {"shake", "Gate weave"}, {"pulse", "Flicker"}, {"camera", "Log format"}};
    for (const auto& r : rows) {
        const auto found = ControlIndex::search(r.query);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const FoundControl& c) { return c.name == r.name; }))
            << r.query;
    }
    for (const FieldLabel& l : fieldLabels()) EXPECT_FALSE(l.label.empty()) << l.name;
}

// A section added to the table without the controls Find a Control lists in it fails here;
// only the mask editor's sections are found by the Masks tab's own controls.
TEST(ControlIndex, EverySectionListsItsControls) {
    const std::set<std::string_view> foundByTheTab = {"maskparts", "masklight", "maskcolour", "maskdetail", "maskcurve"};
    for (const InspectorSection& s : inspectorSections()) {
        std::size_t listed = 0;
        for (const auto& c : ControlIndex::all())
            if (c.section == std::string(s.id)) {
                ++listed;
                // The place shown with a control has to equal its section's title, so renaming a
                // section means renaming it in the index as well.
                EXPECT_EQ(c.place, s.title) << s.id;
            }
        if (foundByTheTab.count(s.id)) {
            // The exempt sections must list nothing: giving one of them a control of its own means
            // taking it out of the set above.
            EXPECT_EQ(listed, 0u) << s.id;
        } else {
            EXPECT_GT(listed, 0u) << s.id << " lists no control for Find a Control";
        }
    }
}

// One row per section id: a field that marks it changed, and what the rules do to it.
TEST(SectionRules, EveryIdOfTheRecipe) {
    struct Row {
        const char* id;
        void (*change)(EditSettings&);
    };
    // Each change sets one field away from its default. Zero can be a change too: untouched
    // settings don't mark "detail", and a sharpening of 0 does.
    const Row rows[] = {
        {"light", [](EditSettings& s) { s.shadows = 10; }},
        {"color", [](EditSettings& s) { s.tint = -3; }},
        {"presence", [](EditSettings& s) { s.dehaze = 5; }},
        {"vignette", [](EditSettings& s) { s.vignetteRoundness = 4; }},
        {"curve", [](EditSettings& s) { s.curve.blue.push_back({0.5, 0.5}); }},
        {"grading", [](EditSettings& s) { s.gradeBlending = 60; }},
        {"mixer", [](EditSettings& s) { s.mixer[3].lum = 1; }},
        {"detail", [](EditSettings& s) { s.sharpening = 0; }},
        {"lens", [](EditSettings& s) { s.removeCA = true; }},
        {"retouch", [](EditSettings& s) { s.spots.emplace_back(); }},
        {"portrait", [](EditSettings& s) { s.portrait.texture = 10; }},
        {"fexposure", [](EditSettings& s) { s.filmExposure = 1; }},
        {"grain", [](EditSettings& s) { s.grainLayers = true; }},
        {"glow", [](EditSettings& s) { s.halationFalloff = 10; }},
        {"filmcolour", [](EditSettings& s) { s.colorSeparation = 4; }},
        {"lab", [](EditSettings& s) { s.edgeEffect = 9; }},
        {"print", [](EditSettings& s) { s.printerBlue = 2; }},
        {"dust", [](EditSettings& s) { s.scratches = 3; }},
    };
    const std::set<std::string> film = EditSettings::filmSections();
    // The rows must match the recipe's keys in number and order. The count is asserted first
    // because the loop below indexes both lists together.
    ASSERT_EQ(std::size(rows), core_calls::sectionKeys().size());
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(core_calls::sectionKeys()[i], rows[i].id);
    for (const Row& row : rows) {
        EditSettings s;
        EXPECT_FALSE(s.isChanged(row.id)) << row.id;
        row.change(s);
        EXPECT_TRUE(s.isChanged(row.id)) << row.id;
        // A change marks its own section and no other, so a field counted under two ids would fail
        // here.
        for (const Row& other : rows)
            if (std::string(other.id) != row.id) { EXPECT_FALSE(s.isChanged(other.id)) << row.id << " marks " << other.id; }
        bool isFilm = film.count(row.id) > 0;
        // Resetting works on film sections only; for any other id the settings come back equal,
        // with the change still in them.
        EditSettings reset = resettingFilm(s, row.id);
        EXPECT_EQ(reset.isChanged(row.id), !isFilm) << row.id;
        if (!isFilm) { EXPECT_EQ(reset, s) << row.id; }
    }
    // Fields the rules leave out on purpose.
    EditSettings s;
    s.caRed = 3;
    s.dustLight = false;
    s.stockAmount = 10;
    s.crossAmount = 10;
    s.toningAmount = 10;
    s.toneShadowHue = 200;
    for (const char* id : {"lens", "dust", "filmcolour", "lab", "print"}) EXPECT_FALSE(s.isChanged(id)) << id;
    // What marks a section changed and what its reset restores are separate sets. The fields above
    // mark nothing, yet a reset brings the toning, stock and dust light fields back to their
    // defaults, while the shadow hue stays at 200 through a print reset.
    EditSettings printReset = resettingFilm(s, "print");
    EXPECT_EQ(printReset.toneShadowHue, 200);
    EXPECT_EQ(printReset.toningAmount, EditSettings{}.toningAmount);
    EXPECT_EQ(resettingFilm(s, "filmcolour").stockAmount, 60);
    EXPECT_EQ(resettingFilm(s, "dust").dustLight, true);
    // Ids match exactly, case included, so "Light" is not "light". An id without rules is never
    // changed, and resetting it returns equal settings.
    for (const char* id : {"quick", "", "Light", "negative"}) {
        EXPECT_FALSE(s.isChanged(id)) << id;
        EXPECT_EQ(resettingFilm(s, id), s) << id;
    }
    // A bypass is not a reset: grain, halation and the film vignette go to 0.
    EditSettings d;
    // Bypassing returns a new set of settings and leaves `d` at its defaults for the comparisons
    // below. Amounts go to 0, but a setting such as the halation size keeps its value.
    EditSettings off = d.bypassing(film);
    EXPECT_EQ(off.grain, 0);
    EXPECT_EQ(off.halation, 0);
    EXPECT_EQ(off.vignette, 0);
    EXPECT_EQ(off.halationSize, d.halationSize);
    EXPECT_EQ(d.bypassing({"retouch", "portrait", "quick"}), d);
}

TEST(InputCatchers, SwipeStepsOncePerGesture) {
    using P = SwipeEvent::Phase;
    SwipeTracker t;
    int next = 0, previous = 0;
    // Each event carries the same time, so no pause can end a gesture here; the phases alone do.
    // The result says whether the tracker took the event.
    auto send = [&](double dx, double dy, P phase = P::changed, bool momentum = false) {
        SwipeEvent e{dx, dy, true, phase, momentum, std::chrono::steady_clock::time_point{} + std::chrono::seconds(1)};
        return t.handle(e, [&] { ++next; }, [&] { ++previous; });
    };
    EXPECT_TRUE(send(-40, 0, P::began));
    // Movement adds up across events: 40 + 31 = 71 passes the limit of 70 and steps once,
    // leftwards meaning next. The 229 that follow belong to the same gesture and are taken without
    // a second step.
    EXPECT_TRUE(send(-31, 0));
    EXPECT_EQ(next, 1);
    EXPECT_TRUE(send(-229, 0));
    EXPECT_EQ(next, 1);
    EXPECT_TRUE(send(-5, 0, P::none, true));  // momentum after a step is taken
    EXPECT_FALSE(send(0, 0, P::ended));
    EXPECT_FALSE(send(-5, 0, P::none, true));  // and not after a gesture that did not step
    // A new beginning starts the sum from zero and allows a step again.
    EXPECT_TRUE(send(35, 0, P::began));
    EXPECT_TRUE(send(35, 0));
    EXPECT_EQ(previous, 0);  // exactly 70 does not step
    EXPECT_TRUE(send(0.5, 0));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(send(12, 10, P::began));  // not clearly sideways
    EXPECT_EQ(t.carry(), 0);
    // With the third field false the event is refused, even though 100 would be far enough to
    // step.
    SwipeEvent wheel{-100, 0, false};
    EXPECT_FALSE(t.handle(wheel, [] {}, [] {}));
}

TEST(InputCatchers, SwipeWithoutPhasesEndsAfterAPause) {
    SwipeTracker t;
    int next = 0;
    auto at = [](int ms) { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms); };
    auto send = [&](double dx, int ms) {
        return t.handle({dx, 0, true, SwipeEvent::Phase::none, false, at(ms)}, [&] { ++next; }, [] {});
    };
    // Each event is past 70 by itself, so only the time between them decides. 10 ms apart they are
    // one gesture and step once; the 390 ms before the third make it a new one.
    send(-80, 1000);
    send(-80, 1010);
    EXPECT_EQ(next, 1);
    send(-80, 1400);  // a new gesture after the pause
    EXPECT_EQ(next, 2);
}

TEST(InputCatchers, SpaceToPanKeys) {
    using K = SpaceToPanState::Key;
    SpaceToPanState s;
    // The second argument tells whether Space may be taken, the third whether another modifier is
    // down. A refused key returns false, so it can go on to whatever has focus, and leaves nothing
    // held.
    EXPECT_FALSE(s.key(K::down, false, false));  // a text field has focus
    EXPECT_FALSE(s.held());
    EXPECT_FALSE(s.key(K::down, true, true));  // with Control, Alt or Meta
    EXPECT_FALSE(s.key(K::up, true, false));   // a key-up without a held Space passes
    EXPECT_TRUE(s.key(K::down, true, false));
    // Repeats are taken as well while Space is held, or they would pass on as typed spaces.
    EXPECT_TRUE(s.key(K::repeat, true, false));
    EXPECT_TRUE(s.held());
    EXPECT_TRUE(s.key(K::up, true, false));
    EXPECT_FALSE(s.held());
    s.key(K::down, true, false);
    // The key-up may go to another window and not arrive here, which would leave panning stuck on
    // without this.
    s.clear();  // the application or the focused window changed
    EXPECT_FALSE(s.held());
}

}  // namespace
}  // namespace control_maths_test
}  // namespace k58::test
