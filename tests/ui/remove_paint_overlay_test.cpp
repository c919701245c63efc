// The removal brush over the photo: pins found by distance (the later region on top), pointer
// samples thinned by the brush radius, and drags that paint regions or select and delete them.
#include "model/core_calls_edit_settings.h"
#include "model/masks_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/photo/photo_stage.h"
#include "ui/photo/overlays/remove_paint_overlay.h"
#include "open_photo_model.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace k58::test {
namespace {

RemoveRegion regionAt(double x, double y) {
    RemoveRegion r;
    r.strokes.push_back({{{x, y}}, 0.02, false});
    return r;
}

TEST(RemovalPins, TheNearestPinWithinTenPointsAndTheLaterOnTop) {
    // The view is the source scaled by 100.
    const SourceToView view = [](Point p) { return std::optional<QPointF>(QPointF(p.x * 100, p.y * 100)); };
    const RemoveRegion a = regionAt(0.5, 0.5), b = regionAt(0.52, 0.5), far = regionAt(0.9, 0.9);
    RemoveRegion empty;
    const std::vector<RemoveRegion> regions{a, b, far, empty};
    EXPECT_EQ(removalPinAt(regions, {51, 50}, view), b.id) << "the later of two overlapping pins";
    EXPECT_EQ(removalPinAt(regions, {90, 99.9}, view), far.id);
    EXPECT_EQ(removalPinAt(regions, {90, 100.1}, view), std::nullopt);
    const SourceToView noFacts = [](Point) { return std::optional<QPointF>(); };
    EXPECT_EQ(removalPinAt(regions, {50, 50}, noFacts), std::nullopt);
}

TEST(RemovalPins, SamplesCloserThanAShareOfTheBrushAreDropped) {
    struct Case {
        double distance, radius;
        bool kept;
    };
    for (const Case c : {Case{1.9, 4, false}, Case{2, 4, true}, Case{2.9, 20, false}, Case{3, 20, true}})
        EXPECT_EQ(keepsRemovalSample({0, 0}, {c.distance, 0}, c.radius), c.kept) << c.distance << " of " << c.radius;
}

using RemovePainting = OpenPhotoModel;

TEST_F(RemovePainting, ADragPaintsARegionAndAPressOnItsPinSelectsOrDeletesIt) {
    PhotoStage stage(model);
    stage.resize(600, 400);
    RemovePaintOverlay overlay(model, &stage);
    EXPECT_TRUE(overlay.isHidden());
    core_calls::masksModel(model).startRemoving();
    ASSERT_FALSE(overlay.isHidden());
    EXPECT_EQ(overlay.accessibleName(), "Remove: paint over what you'd like to remove");

    // A drag across the picture: one region, its stroke in source fractions.
    overlay.dragTo({100, 100}, {100, 100});
    overlay.dragTo({100, 100}, {100.5, 100});  // too close to the last point
    overlay.dragTo({100, 100}, {200, 120});
    EXPECT_EQ(overlay.stroke().size(), 2u);
    overlay.endDrag(false);
    ASSERT_EQ(core_calls::settings(model).removals.size(), 1u);
    const RemoveRegion region = core_calls::settings(model).removals[0];
    EXPECT_EQ(region.strokes[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(region.strokes[0].radius, core_calls::masksModel(model).retouchSize() / 100);
    EXPECT_EQ(core_calls::masksModel(model).selectedRemoval(), region.id);
    EXPECT_TRUE(overlay.stroke().empty());

    // A press within 10 points of the pin never paints; releasing it toggles the selection.
    const QPointF pin = {100, 100};
    overlay.dragTo(pin + QPointF(6, 0), pin + QPointF(6, 0));
    overlay.dragTo(pin + QPointF(6, 0), {300, 300});
    EXPECT_TRUE(overlay.stroke().empty());
    overlay.endDrag(false);
    EXPECT_EQ(core_calls::settings(model).removals.size(), 1u);
    EXPECT_EQ(core_calls::masksModel(model).selectedRemoval(), std::nullopt);
    overlay.dragTo(pin, pin);
    overlay.endDrag(false);
    EXPECT_EQ(core_calls::masksModel(model).selectedRemoval(), region.id);
    // With Alt held the region goes.
    overlay.dragTo(pin, pin);
    overlay.endDrag(true);
    EXPECT_TRUE(core_calls::settings(model).removals.empty());
    EXPECT_EQ(core_calls::masksModel(model).selectedRemoval(), std::nullopt);

    // A click outside the picture adds nothing.
    overlay.dragTo({-100, -100}, {-100, -100});
    overlay.endDrag(false);
    EXPECT_TRUE(core_calls::settings(model).removals.empty());

    core_calls::masksModel(model).toggleRetouch();
    EXPECT_TRUE(overlay.isHidden());
}

}  // namespace
}  // namespace k58::test
