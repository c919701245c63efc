// The retouch overlay: what a press grabs, how drags move a spot or its source, and what a
// click or drag does to the edit.
#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/photo/overlays/retouch_overlay.h"
#include "ui/photo/photo_stage.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace k58::test {
namespace {

namespace ro = retouch_overlay;

// Checks the overlay's geometry functions with plain points, then a live overlay driven through
// dragTo and endDrag over an even grey picture. Drags are given in view points, while spots are
// stored as fractions of the photo, so in the 600 × 400 view the point (300, 200) is the spot
// position (0.5, 0.5). The first dragTo of a gesture decides what is grabbed, later ones move it,
// and endDrag finishes it as a click or a drag. Results are read from the edit settings and the
// masks model, not from the overlay.
TEST(RetouchOverlayMaths, APressGrabsTheSourceFirstThenTheTopmostSpot) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    ro::Layout lay;
    lay.spots = {{a, {100, 100}, 20}, {b, {110, 100}, 20}, {c, {300, 300}, 1}};
    lay.source = ro::Mark{a, {112, 115}, 20};
    lay.selected = a;
    struct Row {
        const char* what;
        Point p;
        ro::DragTarget expected;
    };
    // The first point also lies within 20 of both a and b, about 19.2 and 15.1 away, so the source
    // wins by order and not by distance. At (95, 100) a is nearer, 5 against 15, but b comes later
    // and lies on top. Spot c has a radius of 1 and can still be grabbed up to 6 points away, with
    // 6 itself included.
    const Row rows[] = {
        {"the selected spot's source over another spot", {112, 115}, ro::GrabSource{a, {112, 115}}},
        {"of two overlapping spots the later one", {95, 100}, ro::GrabSpot{b, {95, 100}}},
        {"a spot 2 points across, 6 points away", {306, 300}, ro::GrabSpot{c, {306, 300}}},
        {"just beyond 6 points", {306.1, 300}, ro::GrabNew{{306.1, 300}}},
        {"empty picture", {10, 10}, ro::GrabNew{{10, 10}}},
    };
    for (const Row& r : rows) EXPECT_EQ(ro::hit(lay, r.p), r.expected) << r.what;
    // The same point now falls through to the spots, and the later one, b, takes it.
    lay.source.reset();
    EXPECT_EQ(ro::hit(lay, {112, 115}), ro::DragTarget(ro::GrabSpot{b, {112, 115}})) << "no source, no source grab";
}

TEST(RetouchOverlayMaths, DragsMoveTheCentreOrTheSourceFromWhereTheyBegan) {
    const ro::SpotStart from{0.5, 0.5, 0.2, 0.3};
    // The pointer moved by (0.1, -0.05) from where the drag began. That shift goes to the centre
    // here and to the source in the next check, and the other pair stays as it was.
    EXPECT_EQ(ro::dragged(from, {0.6, 0.45}, {0.5, 0.5}, false), (ro::SpotStart{0.6, 0.45, 0.2, 0.3}));
    EXPECT_EQ(ro::dragged(from, {0.6, 0.45}, {0.5, 0.5}, true), (ro::SpotStart{0.5, 0.5, 0.3, 0.25}));
    EXPECT_EQ(ro::dragged(from, {2.0, -1.0}, {0.5, 0.5}, false).x, 2.0) << "not held to the photo";
    // Each end is pulled in by the radius of 10, so the line joins the rims of the two circles and
    // not their centres.
    const auto [s, c] = ro::linkEnds({0, 0}, {100, 0}, 10);
    EXPECT_EQ(s, (Point{10, 0}));
    EXPECT_EQ(c, (Point{90, 0}));
}

class RetouchOverlayTest : public ::testing::Test {
protected:
    RetouchOverlayTest() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        // Widgets can't be made without a QApplication, so this has to come before the stage and
        // the overlay.
        ensureApplication();
        SourceInfo info;
        // The size turns view points into fractions. Without these facts the overlay has no spots
        // to place or grab.
        info.pixelSize = {600, 400};
        core_calls::setInfo(model, info);
        core_calls::setHasPhoto(model, true);
        core_calls::setProxy(model, std::make_shared<const Image>(Image::constant({600, 400}, 0.5f, 0.5f, 0.5f)));
        stage = std::make_unique<PhotoStage>(model);
        overlay = new RetouchOverlay(model, stage.get());
        core_calls::masksModel(model).toggleRetouch();
        overlay->setGeometry(0, 0, 600, 400);  // the picture's points are its pixels
    }
    // Asks the model on each call, so a check after an edit or an undo sees the current list.
    const std::vector<RetouchSpot>& spots() const { return core_calls::settings(model).spots; }
    // A whole gesture in one call. Passing the same point twice makes it a click.
    void drag(QPointF from, QPointF to, bool alt = false) {
        overlay->dragTo(from);
        overlay->dragTo(to);
        overlay->endDrag(to, alt);
    }
    TempDir dir;
    // The model is given pointers to the scheduler and the defaults, so both are declared before
    // it: members are built in this order and destroyed in reverse.
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
    // Declared after the model it reads, so it is destroyed first.
    std::unique_ptr<PhotoStage> stage;
    RetouchOverlay* overlay = nullptr;
};

TEST_F(RetouchOverlayTest, ClicksAndDragsOnEmptyPictureAddSpots) {
    struct Row {
        const char* what;
        QPointF to;
        bool sourceAtEnd;
    };
    const Row rows[] = {
        {"a click finds its source", {300, 200}, false},
        {"3 points is still a click", {303, 200}, false},
        {"a drag puts the source where it ends", {360, 150}, true},
        {"a drag that ends off the photo finds its source", {900, 200}, false},
    };
    for (const Row& r : rows) {
        const std::size_t before = spots().size();
        drag({300, 200}, r.to);
        ASSERT_EQ(spots().size(), before + 1) << r.what;
        const RetouchSpot& s = spots().back();
        EXPECT_EQ(core_calls::masksModel(model).selectedSpot(), s.id) << r.what;
        // The spot sits where the press began, 300/600 and 200/400, wherever the drag ended.
        EXPECT_NEAR(s.x, 0.5, 1e-9) << r.what;
        EXPECT_NEAR(s.y, 0.5, 1e-9) << r.what;
        if (r.sourceAtEnd) {
            // The drag to (360, 150) gives a source at 360/600 = 0.6 and 150/400 = 0.375.
            EXPECT_NEAR(s.sx, r.to.x() / 600, 1e-9) << r.what;
            EXPECT_NEAR(s.sy, r.to.y() / 400, 1e-9) << r.what;
        } else {
            EXPECT_GT(s.sx, 0.5) << r.what << ": an even picture's source lies to the right";
        }
        // Every row presses at the same point, so a spot left behind would be grabbed in the next
        // row instead of a new one being added.
        core_calls::masksModel(model).removeSpot(s.id);
    }
    // Here the press itself is off the photo, unlike the last row above, which began inside and
    // only ended outside.
    overlay->dragTo({900, 900});
    overlay->endDrag({900, 900}, false);
    EXPECT_TRUE(spots().empty()) << "a click off the photo adds nothing";
}

TEST_F(RetouchOverlayTest, SpotsAreSelectedMovedAndRemoved) {
    // In view points this spot is at (150, 100) with its source at (450, 300), and the next one is
    // at (300, 200) with its source at (60, 40).
    core_calls::masksModel(model).addSpot({0.25, 0.25}, Point{0.75, 0.75});
    core_calls::masksModel(model).addSpot({0.5, 0.5}, Point{0.1, 0.1});
    const Uuid first = spots()[0].id, second = spots()[1].id;
    // Starts with nothing selected, so the click below has a selection to make.
    core_calls::masksModel(model).setSelectedSpot(std::nullopt);
    drag({150, 100}, {150, 100});
    EXPECT_EQ(core_calls::masksModel(model).selectedSpot(), first) << "a click selects";
    EXPECT_EQ(spots()[0].x, 0.25) << "without moving it";

    // A move of 60 and 40 points is 60/600 and 40/400, so both coordinates grow by 0.1 to 0.35.
    drag({150, 100}, {210, 140});
    EXPECT_NEAR(spots()[0].x, 0.35, 1e-9);
    EXPECT_NEAR(spots()[0].y, 0.35, 1e-9);
    EXPECT_EQ(spots()[0].sx, 0.75) << "the source stays";
    core_calls::editModel(model).undo();
    EXPECT_EQ(spots()[0].x, 0.25) << "the move was one undo step";

    // Not cumulative: wherever the pointer went on the way, the spot ends where the last point
    // puts it, measured from where the drag began.
    overlay->dragTo({150, 100});
    overlay->dragTo({400, 300});
    overlay->dragTo({210, 140});
    overlay->endDrag({210, 140}, false);
    EXPECT_NEAR(spots()[0].x, 0.35, 1e-9);
    EXPECT_NEAR(spots()[0].y, 0.35, 1e-9);
    // One undo takes back the whole drag, so the points on the way made no undo steps of their
    // own.
    core_calls::editModel(model).undo();
    EXPECT_EQ(spots()[0].x, 0.25);

    // The selected spot's source moves alone; Alt on it only selects.
    drag({450, 300}, {480, 300});
    // The source can be grabbed because the first spot is still selected. 30 points are 30/600 =
    // 0.05, which takes it from 0.75 to 0.8.
    EXPECT_NEAR(spots()[0].sx, 0.8, 1e-9);
    EXPECT_EQ(spots()[0].x, 0.25);
    drag({480, 300}, {480, 300}, true);
    EXPECT_EQ(spots().size(), 2u);
    EXPECT_EQ(core_calls::masksModel(model).selectedSpot(), first);

    // This presses the second spot while the first is selected, so Alt removes the spot under the
    // pointer and not the selected one.
    drag({300, 200}, {300, 200}, true);
    ASSERT_EQ(spots().size(), 1u) << "Alt-click removes";
    EXPECT_EQ(spots()[0].id, first);
    EXPECT_NE(second, first);
}

TEST_F(RetouchOverlayTest, WithoutPhotoFactsNothingIsDrawnOrGrabbed) {
    core_calls::masksModel(model).addSpot({0.5, 0.5}, Point{0.1, 0.1});
    // The spot stays in the edit, but without a photo size it can't be placed in the view.
    core_calls::setInfo(model, std::nullopt);
    const ro::Layout lay = ro::layout(model, {600, 400});
    EXPECT_TRUE(lay.spots.empty());
    EXPECT_FALSE(lay.source);
    // The press is exactly where the spot would be, and it still counts as empty picture.
    EXPECT_TRUE(std::holds_alternative<ro::GrabNew>(ro::hit(lay, {300, 200})));
    EXPECT_EQ(core_calls::masksModel(model).spotRadius(0.015, 600), 10);
}

}  // namespace
}  // namespace k58::test
