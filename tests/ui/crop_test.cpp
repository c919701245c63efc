// The crop tool: point mapping round trips, the guides' lines, the box's hit test and
// resizing, levelling (the horizon finder on drawn scenes, Auto level against a model) and the
// overlay and bar driven against a model.
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/horizon.h"
#include "engine/point_mapping.h"
#include "engine/render_ops.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_display.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/crop/crop_bar.h"
#include "ui/crop/crop_maths.h"
#include "ui/crop/levelling.h"
#include "open_photo_model.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <cmath>
#include <random>

namespace k58::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sends every point through viewPoint and sourcePoint in both orders, for each combination of
// turn, flip, angle, keystone and box, so the two functions have to be inverses of each other. A
// step added to one of them needs its inverse in the other.
TEST(CropMapping, RoundTripsInBothDirections) {
    // A 3:2 frame, because a quarter turn swaps its sides: 1200 x 800 becomes 800 x 1200, and a
    // mapping that divides by the wrong side could pass on a square.
    const Size source{1200, 800};
    // The last point lies outside the frame, so the mappings must not clamp to 0..1: (-0.2, 1.3)
    // has to come back as itself.
    const Point points[] = {{0.5, 0.5}, {0.1, 0.2}, {0.93, 0.71}, {0, 0}, {1, 1}, {-0.2, 1.3}};
    int checked = 0;
    for (int turns = 0; turns < 4; ++turns)
        for (bool flip : {false, true})
            for (double angle : {0.0, 12.5, -12.5, 45.0, -45.0})
                for (double keystone : {0.0, 60.0, -60.0})
                    for (const Rect& rect : {Rect{{0, 0}, {1, 1}}, Rect{{0.1, 0.2}, {0.5, 0.6}}}) {
                        CropSettings crop;
                        crop.quarterTurns = turns;
                        crop.flipped = flip;
                        crop.angle = angle;
                        crop.vertical = keystone;
                        // 60 vertical goes with -30 horizontal, so the inverse has to undo both
                        // keystones together.
                        crop.horizontal = -keystone / 2;
                        crop.rect = rect;
                        for (Point p : points) {
                            Point view = viewPoint(p, source, crop);
                            Point back = sourcePoint(view, source, crop);
                            EXPECT_NEAR(back.x, p.x, 1e-9);
                            EXPECT_NEAR(back.y, p.y, 1e-9);
                            // The other order: the same numbers are now read as a position in the
                            // view.
                            Point src = sourcePoint(p, source, crop);
                            Point again = viewPoint(src, source, crop);
                            EXPECT_NEAR(again.x, p.x, 1e-9);
                            EXPECT_NEAR(again.y, p.y, 1e-9);
                            ++checked;
                        }
                    }
    // 4 turns, 2 flips, 5 angles, 3 keystones, 2 boxes and 6 points make 1440 round trips. A value
    // added to a loop needs its factor changed here too.
    EXPECT_EQ(checked, 4 * 2 * 5 * 3 * 2 * 6);
    // With the whole frame, no angle and no keystone, the centre stays the centre.
    for (int turns = 0; turns < 4; ++turns) {
        CropSettings crop;
        crop.quarterTurns = turns;
        crop.flipped = turns % 2 == 1;
        Point c = sourcePoint({0.5, 0.5}, source, crop);
        EXPECT_NEAR(c.x, 0.5, 1e-12);
        EXPECT_NEAR(c.y, 0.5, 1e-12);
    }
}

TEST(CropGuides, LinesOfEachGuide) {
    EXPECT_TRUE(guideLines(CropGuide::none, {{0, 0}, {800, 600}}).lines.empty());
    auto grid = guideLines(CropGuide::grid, {{0, 0}, {800, 600}});
    // Seven vertical lines come first and seven horizontal ones after them, which the index 7 + j
    // relies on. They cut the box into eighths: 800 / 8 = 100 across and 600 / 8 = 75 down.
    ASSERT_EQ(grid.lines.size(), 14u);
    for (int j = 0; j < 7; ++j) {
        EXPECT_DOUBLE_EQ(grid.lines[j].a.x, 100.0 * (j + 1));
        EXPECT_DOUBLE_EQ(grid.lines[7 + j].a.y, 75.0 * (j + 1));
    }
    auto spiral = guideLines(CropGuide::spiral, {{0, 0}, {1000, 500}});
    ASSERT_EQ(spiral.rects.size(), 9u);
    // The first rectangle takes 0.618 of the 1000 width at full height. The second starts where it
    // ends, fills the remaining 382 and takes 0.618 of the 500 height, which is 309.
    EXPECT_EQ(spiral.rects[0], (Rect{{0, 0}, {618, 500}}));
    EXPECT_NEAR(spiral.rects[1].origin.x, 618, 1e-9);
    EXPECT_NEAR(spiral.rects[1].size.width, 382, 1e-9);
    EXPECT_NEAR(spiral.rects[1].size.height, 309, 1e-9);
    auto diagonal = guideLines(CropGuide::diagonal, {{10, 10}, {100, 100}});
    ASSERT_EQ(diagonal.lines.size(), 4u);
    EXPECT_EQ(diagonal.lines[2].b, (Point{110, 110}));  // on top of the main diagonal in a square
    auto thirds = guideLines(CropGuide::thirds, {{0, 0}, {300, 300}});
    EXPECT_DOUBLE_EQ(thirds.lines[1].a.x, 200);
    EXPECT_STREQ(cropGuideTitle(CropGuide::golden), "Golden ratio");
    EXPECT_STREQ(cropGuideTitle(CropGuide::spiral), "Golden spiral");
    EXPECT_EQ(nextCropGuide(CropGuide::none), CropGuide::thirds);
}

TEST(CropBox, HitTest) {
    const Rect box{{100, 100}, {400, 300}};
    // The index in `want` counts corners from 0 at the top left to 3 at the bottom right, and
    // edges clockwise from the top: 0 top, 1 right, 2 bottom, 3 left. The box spans x 100 to 500
    // and y 100 to 400.
    struct Case {
        Point p;
        CropMode want;
    };
    // A corner is matched by distance, so the first two points lie on the diagonal out of the top
    // left one: 21 away still grabs the corner, just over 22 away rotates.
    const Case cases[] = {
        {{100 - 21 / std::sqrt(2.0), 100 - 21 / std::sqrt(2.0)}, {CropMode::corner, 0}},
        {{100 - 22 / std::sqrt(2.0) - 0.01, 100 - 22 / std::sqrt(2.0) - 0.01}, {CropMode::rotate, 0}},
        {{500, 400}, {CropMode::corner, 3}},
        {{300, 87}, {CropMode::move, 0}},     // 13 above the top edge
        {{300, 85}, {CropMode::rotate, 0}},   // 15 above
        {{300, 95}, {CropMode::edge, 0}},
        {{505, 250}, {CropMode::edge, 1}},
        {{300, 390}, {CropMode::edge, 2}},
        {{104, 250}, {CropMode::edge, 3}},
        {{300, 250}, {CropMode::move, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(CropMaths::hit(c.p, box), c.want) << c.p.x << "," << c.p.y;
    // A box narrower than two corner reaches: the lower corner wins.
    EXPECT_EQ(CropMaths::hit({120, 100}, {{100, 100}, {30, 300}}), (CropMode{CropMode::corner, 0}));
}

TEST(CropBox, Resizing) {
    // Boxes and drags are fractions of the frame: this box spans 0.2 to 0.6 both ways, and results
    // have to stay within 0 to 1.
    const Rect s{{0.2, 0.2}, {0.4, 0.4}};
    // Compared with a tolerance because sums such as 0.2 + 0.4 are not exact in binary floating
    // point.
    auto near = [](const Rect& a, const Rect& b) {
        return std::fabs(a.origin.x - b.origin.x) < 1e-9 && std::fabs(a.origin.y - b.origin.y) < 1e-9 &&
               std::fabs(a.size.width - b.size.width) < 1e-9 && std::fabs(a.size.height - b.size.height) < 1e-9;
    };
    // `lock` is width over height in fractions of the frame, not in pixels, so 1.0 means a square
    // in pixels only when the frame itself is square.
    struct Case {
        CropMode mode;
        double dx, dy;
        std::optional<double> lock;
        Rect want;
    };
    // The first row would move the box to x 1.1 and y -0.7; it keeps its size and stops at 1 - 0.4
    // = 0.6 and at 0. In the second the bottom edge stays at 0.6, so the least height of 0.05 puts
    // the top at 0.55. In the last the bottom right corner stays at (0.6, 0.6), which leaves room
    // for a 0.6 square.
    const Case cases[] = {
        {{CropMode::move, 0}, 0.9, -0.9, std::nullopt, {{0.6, 0}, {0.4, 0.4}}},
        {{CropMode::edge, 0}, 0, 0.9, std::nullopt, {{0.2, 0.55}, {0.4, 0.05}}},  // never closer than 0.05
        {{CropMode::edge, 2}, 0, 0.1, std::nullopt, {{0.2, 0.2}, {0.4, 0.5}}},
        {{CropMode::edge, 3}, -0.5, 0, std::nullopt, {{0, 0.2}, {0.6, 0.4}}},
        {{CropMode::corner, 3}, 0.1, 0.2, std::nullopt, {{0.2, 0.2}, {0.5, 0.6}}},
        {{CropMode::corner, 3}, -0.6, 0, std::nullopt, {{0, 0.2}, {0.2, 0.4}}},  // past the fixed corner: flips
        {{CropMode::corner, 0}, -0.5, -0.5, 1.0, {{0, 0}, {0.6, 0.6}}},           // stops at the border
    };
    for (const Case& c : cases) {
        Rect got = CropMaths::resized(s, c.mode, c.dx, c.dy, c.lock);
        EXPECT_TRUE(near(got, c.want)) << c.mode.kind << c.mode.index << ": " << got.origin.x << "," << got.origin.y
                                       << " " << got.size.width << "x" << got.size.height;
    }
    // A 1:1 lock on a 3:2 frame: the right edge pulled to the full width needs a height of
    // 1.5, so the box takes the full height at a width of 2/3.
    auto lock = CropMaths::lockedAspect([] { CropSettings c; c.ratio = CropRatio::square; return c; }(), {3000, 2000});
    ASSERT_TRUE(lock);
    EXPECT_NEAR(*lock, 2.0 / 3, 1e-12);
    Rect wide = CropMaths::resized({{0, 0.3}, {0.3, 0.3}}, {CropMode::edge, 1}, 0.7, 0, lock);
    EXPECT_TRUE(near(wide, {{0, 0}, {2.0 / 3, 1}}));
    // An empty result means that nothing is locked: the answer for the free ratio, and for a frame
    // of zero size, which has no aspect to work from.
    EXPECT_FALSE(CropMaths::lockedAspect(CropSettings{.ratio = CropRatio::free}, {3000, 2000}));
    EXPECT_FALSE(CropMaths::lockedAspect(CropSettings{}, {0, 0}));
}

// A turn is the difference of two pointer directions round the centre. Crossing the left side
// takes the direction from about 179.4° to -179.4°, and that raw difference of nearly -359° has to
// be wrapped to a turn of about 1.15°.
TEST(CropBox, RotateAndLevelLineAngles) {
    const Point c{0, 0};
    EXPECT_NEAR(CropMaths::rotated(0, c, {10, 0}, {0, 10}), -45, 1e-9);  // a quarter turn clockwise stops at 45
    // A clockwise drag lowers the angle: atan(0.1) is about 5.71°, so a start at 5 ends near
    // -0.71.
    EXPECT_NEAR(CropMaths::rotated(5, c, {10, 0}, {10, 1}), 5 - std::atan(0.1) * 180 / kPi, 1e-9);
    // Across the ±180° seam: up the left side is clockwise on screen.
    EXPECT_NEAR(CropMaths::rotated(0, c, {-10, 0.1}, {-10, -0.1}), -2 * std::atan(0.01) * 180 / kPi, 1e-9);
    struct Case {
        Point from, to;
        double want;
    };
    // The line is measured against the nearer axis and its direction doesn't count. A line at 80°
    // is closer to upright, so it gives 80 - 90 = -10, and one drawn straight up gives 0.
    const Case lines[] = {
        {{0, 0}, {100, 10}, std::atan(0.1) * 180 / kPi},
        {{100, 10}, {0, 0}, std::atan(0.1) * 180 / kPi},  // drawn right to left
        {{0, 0}, {std::cos(80 * kPi / 180) * 100, std::sin(80 * kPi / 180) * 100}, -10},
        {{0, 0}, {0, -100}, 0},
    };
    for (const Case& l : lines) EXPECT_NEAR(CropMaths::levelLineAngle(l.from, l.to), l.want, 1e-9);
    // Half of 6000 x 4000 is 3000 x 2000, or 6.0 million pixels. A source of unknown size gives an
    // empty text rather than zeros.
    EXPECT_EQ(CropMaths::sizeText({6000, 4000}, {{0.1, 0.1}, {0.5, 0.5}}), "3000 \u00D7 2000 px \u00B7 6.0 MP");
    EXPECT_EQ(CropMaths::sizeText({0, 0}, {{0, 0}, {1, 1}}), "");
}

// A drawn scene: sky above a horizon through the centre at `tilt` degrees (rows down), ground
// below, with grain and a few soft features; or no horizon at all.
Pixels scene(double tiltDegrees, double skyLevel, double groundLevel, unsigned seed, double horizonAt = 0.5) {
    Pixels px;
    px.width = 640;
    px.height = 427;
    px.rgba.resize(std::size_t(px.width) * px.height * 4);
    // The seed fixes the grain, so a scene with the same arguments is the same picture on each run
    // with a given standard library.
    std::mt19937 rng(seed);
    std::normal_distribution<float> grain(0, 0.02f);
    // Rows count downwards, so a positive tilt lowers the horizon towards the right: at 12° it
    // lies about 68 rows below the centre at the right border. `horizonAt` is the height at which
    // it crosses the middle column.
    const double t = std::tan(tiltDegrees * kPi / 180), cx = px.width / 2.0, cy = px.height * horizonAt;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            bool sky = y < cy + t * (x - cx);
            // Neither side is flat: the sky loses up to 0.1 from top to bottom and the ground
            // ripples by 0.05, so the finder has to tell the horizon from softer changes.
            double v = sky ? skyLevel - 0.1 * y / px.height : groundLevel + 0.05 * std::sin(x * 0.05) * std::sin(y * 0.07);
            float* p = &px.rgba[(std::size_t(y) * px.width + x) * 4];
            p[0] = float(v) + grain(rng);
            p[1] = float(v * 0.95) + grain(rng);
            p[2] = float(sky ? v * 1.1 : v * 0.8) + grain(rng);
            p[3] = 1;
        }
    return px;
}

TEST(Horizon, FindsAClearHorizonAndNothingElse) {
    for (double tilt : {-7.0, -2.0, 0.5, 3.0, 12.0}) {
        auto found = horizonTilt(scene(tilt, 0.8, 0.3, 7));
        ASSERT_TRUE(found) << tilt;
        EXPECT_NEAR(*found, tilt, 0.3) << tilt;
    }
    // No horizon: a featureless picture, a faint step, a step at the very top, a wall edge.
    EXPECT_FALSE(horizonTilt(scene(0, 0.5, 0.5, 3)));
    EXPECT_FALSE(horizonTilt(scene(2, 0.52, 0.5, 4)));
    // 0.03 of 427 rows puts the step about 13 rows below the top.
    EXPECT_FALSE(horizonTilt(scene(0, 0.8, 0.3, 5, 0.03)));
    EXPECT_FALSE(horizonTilt(scene(70, 0.8, 0.3, 6)));
    // Busy texture: rectangles of every brightness at every place.
    Pixels busy = scene(0, 0.5, 0.5, 8);
    std::mt19937 rng(9);
    for (int k = 0; k < 160; ++k) {
        // A rectangle may start at column 599 and be 129 wide, past the 640 columns, so the loops
        // below stop at the picture's borders.
        int x0 = int(rng() % 600), y0 = int(rng() % 400), w = 10 + int(rng() % 120), h = 10 + int(rng() % 80);
        float v = float(rng() % 1000) / 1000;
        for (int y = y0; y < std::min(busy.height, y0 + h); ++y)
            for (int x = x0; x < std::min(busy.width, x0 + w); ++x)
                for (int c = 0; c < 3; ++c) busy.rgba[(std::size_t(y) * busy.width + x) * 4 + c] = v;
    }
    EXPECT_FALSE(horizonTilt(busy));
    // A picture without pixels has to give no tilt rather than be read.
    EXPECT_FALSE(horizonTilt(Pixels{}));
}

TEST(Horizon, TheFoundAngleLevelsThePicture) {
    Pixels px = scene(-6, 0.8, 0.3, 11);
    auto tilt = horizonTilt(px);
    ASSERT_TRUE(tilt);
    // The found tilt goes in with its sign unchanged. If the finder and straighten disagreed about
    // the direction, the second search would find about -12 instead of 0.
    Image levelled = Geometry::straighten(Image::fromPixels({px.width, px.height}, px.rgba), *tilt);
    auto back = Offscreen::pixels(levelled, 1024, PixelSpace::linear);
    ASSERT_TRUE(back);
    auto again = horizonTilt(*back);
    ASSERT_TRUE(again);
    EXPECT_NEAR(*again, 0, 0.3);
}

using Levelling = OpenPhotoModel;

// autoLevel takes the finder as an argument, so each row scripts the tilt that is found and checks
// what the model makes of it.
TEST_F(Levelling, AutoLevelAppliesOnlyAClearTiltToTheSamePhoto) {
    struct Case {
        std::optional<double> found;
        double angle;
        const char* toast;
        std::size_t steps;
    };
    // Tilts of 0.04 and -0.05 count as level already and leave the angle at 3. 52.3 is held at 45
    // in the settings while the message names the tilt found. -2.25 is exact in binary, so
    // printing one decimal rounds the tie to the even digit, -2.2.
    const Case cases[] = {
        {std::nullopt, 3, "No clear horizon to level.", 0},
        {0.04, 3, "No clear horizon to level.", 0},
        {-0.05, 3, "No clear horizon to level.", 0},
        {52.3, 45, "Levelled: +52.3\u00B0", 1},
        {-2.25, -2.25, "Levelled: -2.2\u00B0", 1},
    };
    for (const Case& c : cases) {
        // Starting from 3 tells an untouched angle from one set to 0. The undo steps are counted
        // after this edit, so it doesn't add to the result.
        core_calls::editModel(model).apply([](EditSettings& s) { s.crop.angle = 3; });
        std::size_t before = core_calls::undoStack(model).size();
        autoLevel(model, [c](const Image&) { return c.found; });
        // The flag is up from the press until the scheduler has delivered the result.
        EXPECT_TRUE(autoLevelling(model));
        autoLevel(model, [](const Image&) { return std::optional<double>(9.0); });  // a second press waits
        scheduler.settle();
        EXPECT_FALSE(autoLevelling(model));
        // The found tilt replaces the angle and isn't added to it: -2.25 over 3 gives -2.25, not
        // 0.75. A second press that got through would leave 9.
        EXPECT_DOUBLE_EQ(core_calls::settings(model).crop.angle, c.angle);
        EXPECT_EQ(core_calls::toast(model).value_or(""), c.toast);
        EXPECT_EQ(core_calls::undoStack(model).size(), before + c.steps);
    }
}

// The photo changes between the start of the search and its result, which must then not reach the
// new photo's settings.
TEST_F(Levelling, AResultForAnotherPhotoIsDropped) {
    autoLevel(model, [](const Image&) { return std::optional<double>(4.0); });
    core_calls::photosModel(model).load(QUrl::fromLocalFile((dir / "other.jpg").c_str()), EditSettings());
    // Worker and posted calls are run by hand, so the result is computed and handed back after the
    // load has replaced the photo.
    scheduler.runNextWorker();
    scheduler.runPosted();
    EXPECT_EQ(core_calls::settings(model).crop.angle, 0);
    core_calls::setProxy(model, nullptr);
    autoLevel(model, [](const Image&) { return std::optional<double>(4.0); });
    EXPECT_FALSE(autoLevelling(model));  // nothing without a proxy
}

TEST_F(Levelling, LevelLineAddsWithinTheLimits) {
    core_calls::editModel(model).apply([](EditSettings& s) { s.crop.angle = 40; });
    std::size_t before = core_calls::undoStack(model).size();
    // atan(17.6 / 100) is about 9.98°, which added to 40 would pass the limit, so 45 is stored, as
    // a single undo step.
    levelLine(model, {0, 0}, {100, 17.6});  // about +10°
    EXPECT_DOUBLE_EQ(core_calls::settings(model).crop.angle, 45);
    EXPECT_EQ(core_calls::undoStack(model).size(), before + 1);
}

TEST_F(Levelling, CropBarFollowsTheCrop) {
    CropBar bar(model);
    core_calls::editModel(model).setCropRatio(CropRatio::fourThree);
    // 4:3 has no segment of its own, so the row falls back to Free and the More button carries the
    // ratio's name.
    EXPECT_EQ(bar.ratios()->selected(), 1);  // shown as Free
    EXPECT_EQ(bar.more()->text(), "4:3");
    // Stays false when the menu holds no entry called 4:3, so that fails the check too.
    bool checked = false;
    for (QAction* a : bar.more()->menu()->actions())
        if (a->text() == "4:3") checked = a->isChecked();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(bar.swap()->isEnabled());
    core_calls::editModel(model).setCropRatio(CropRatio::square);
    // Swapping the sides of a square changes nothing, so the button is off.
    EXPECT_FALSE(bar.swap()->isEnabled());
    EXPECT_EQ(bar.more()->text(), "More");

    core_calls::editModel(model).setCropRatio(CropRatio::custom);
    // setText doesn't emit editingFinished, so the signal is raised by hand to stand for leaving
    // the field. Zero is lifted to 0.1, and text that is no number keeps the value stored before.
    bar.customWidth()->setText("0");
    bar.customWidth()->editingFinished();
    EXPECT_EQ(core_calls::settings(model).crop.customW, 0.1);
    bar.customWidth()->setText("oops");
    bar.customWidth()->editingFinished();
    EXPECT_EQ(core_calls::settings(model).crop.customW, 0.1);

    bar.levelButton()->click();
    EXPECT_TRUE(core_calls::levelMode(model));
    bar.levelButton()->click();
    EXPECT_FALSE(core_calls::levelMode(model));
    // With the whole frame the line shows the full photo: 600 x 400 is 240,000 pixels, rounded to
    // 0.2 MP.
    core_calls::editModel(model).apply([](EditSettings& s) { s.crop.rect = {{0, 0}, {1, 1}}; });
    EXPECT_EQ(bar.sizeLine()->text().toStdString(), "600 \u00D7 400 px \u00B7 0.2 MP");
}

}  // namespace
}  // namespace k58::test

#include "ui/photo/overlays/brush_overlay.h"
#include "ui/photo/overlays/white_pick_overlay.h"
#include "ui/photo/photo_stage.h"

namespace k58::test {
namespace {

TEST(BrushOverlayMaths, Normalising) {
    // (150 - 50) / 200 and (100 - 50) / 100 are both 0.5. The floor of 1 in the next check keeps a
    // rectangle without height from dividing by zero.
    EXPECT_EQ(normalisedIn({150, 100}, {{50, 50}, {200, 100}}), (Point{0.5, 0.5}));
    EXPECT_EQ(normalisedIn({10, 10}, {{0, 0}, {0.2, 0}}), (Point{10, 10}));  // sides under 1 count as 1
}

TEST_F(Levelling, BrushDragsPaintStrokes) {
    PhotoStage stage(model);
    stage.resize(400, 300);
    // Declared after the stage, so it is destroyed first and doesn't outlive the widget it points
    // to.
    BrushOverlay overlay(model, &stage);
    // isHidden reads the widget's own state. isVisible would be false throughout, because the
    // stage is never shown.
    EXPECT_TRUE(overlay.isHidden());
    masks_calls::setBrushMode(model, true);
    EXPECT_FALSE(overlay.isHidden());
    EXPECT_GE(overlay.ringRadius(), 2);
    overlay.paintAt({200, 150});  // a click: one dab, a new stroke
    overlay.endStroke();
    // paintAt collects points in the open stroke and endStroke closes it, so the next paintAt
    // starts another one.
    ASSERT_EQ(core_calls::settings(model).brush.strokes.size(), 1u);
    EXPECT_EQ(core_calls::settings(model).brush.strokes[0].points.size(), 1u);
    overlay.paintAt({100, 150});
    overlay.paintAt({300, 150});
    overlay.paintAt({301, 150});  // too close to the last point: dropped by the model
    overlay.endStroke();
    ASSERT_EQ(core_calls::settings(model).brush.strokes.size(), 2u);
    EXPECT_EQ(core_calls::settings(model).brush.strokes[1].points.size(), 2u);
    overlay.paintAt({-300, 150});  // off the photo: nothing to paint, yet the ring follows
    overlay.endStroke();
    EXPECT_EQ(core_calls::settings(model).brush.strokes.size(), 2u);
    EXPECT_TRUE(overlay.hover());
    masks_calls::setBrushMode(model, false);
    EXPECT_TRUE(overlay.isHidden());
}

}  // namespace
}  // namespace k58::test

namespace k58::test {
namespace {

TEST_F(Levelling, FilmBasePickLayerShowsOnlyWhilePicking) {
    PhotoStage stage(model);
    stage.resize(400, 300);
    FilmBasePickOverlay pick(model, &stage);
    EXPECT_TRUE(pick.isHidden());
    masks_calls::setPickingFilmBase(model, true);
    // No picture drawn yet: nothing to click on.
    EXPECT_TRUE(pick.isHidden());
    masks_calls::setPickingFilmBase(model, false);
    // The picking flag is lowered and raised again around this call, so the layer meets it with
    // the crop tool already on and has to stay hidden.
    core_calls::setCropMode(model, true);
    masks_calls::setPickingFilmBase(model, true);
    EXPECT_TRUE(pick.isHidden());
}

}  // namespace
}  // namespace k58::test

namespace k58::test {
namespace {

TEST_F(Levelling, WhitePickLayerShowsWhilePickingAndAClickPicksOnce) {
    PhotoStage stage(model);
    stage.resize(400, 300);
    WhitePickOverlay pick(model, &stage);
    EXPECT_TRUE(pick.isHidden());
    core_calls::setCurrentIndex(model, 0);
    core_calls::setPhotos(model, {PhotoItem{QUrl::fromLocalFile((dir / "grey.jpg").string().c_str())}});
    // The layer needs a picture on the stage, so the proxy is set as the display and the scheduler
    // has to settle before the picker is turned on.
    core_calls::setDisplay(model, core_calls::proxy(model));
    scheduler.settle();  // the stage's picture
    core_calls::editModel(model).togglePickWhite();
    // Asserted, because the clicks below show nothing unless the picker is on and its layer is up.
    ASSERT_TRUE(masks_calls::pickingWhite(model));
    ASSERT_FALSE(pick.isHidden());
    // A click beside the photo changes nothing and leaves the picker on.
    pick.pickAt({-500, -500});
    EXPECT_TRUE(masks_calls::pickingWhite(model));
    // A click on the grey photo: a neutral spot, set and put away.
    pick.pickAt({pick.width() / 2.0, pick.height() / 2.0});
    // One click that hits the photo ends the picking, and the layer goes away with it.
    EXPECT_FALSE(masks_calls::pickingWhite(model));
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("White balance set from that spot"));
    EXPECT_TRUE(pick.isHidden());
}

}  // namespace
}  // namespace k58::test
