// Writing the edit: what a change sets off, the debounced commit, the undo history and the
// operations that make one undo step at once.
#include "change_log.h"
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_requests.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"

#include "edit/edit_store.h"
#include "model/model_requests.h"

#include <cmath>

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;
using P = CoreProp;

namespace editing_test {
namespace {

class EditingTest : public ModelTest {
protected:
    // Writes the edit with one change made on a copy, as a slider does.
    void change(const std::function<void(EditSettings&)>& f) {
        // The whole edit is written back even when f alters nothing, and nothing is committed. A
        // test that needs an undo step calls commit or lets the debounce run out.
        EditSettings s = core_calls::settings(*model);
        f(s);
        core_calls::setSettings(*model, s);
    }
};

// What one change adds to each request counter, with 1 or 0 for a waiting commit. The rows below
// fill it by position, so field order matters: {1, 0, 0, 1, 1, 1} is a render, thumbs, a palette
// and a commit.
struct Reaction {
    int render = 0, redecode = 0, zoomRender = 0, thumbs = 0, palette = 0, commitsScheduled = 0;
    friend bool operator==(const Reaction&, const Reaction&) = default;
};

std::ostream& operator<<(std::ostream& o, const Reaction& r) {
    return o << "render " << r.render << ", redecode " << r.redecode << ", zoom " << r.zoomRender << ", thumbs "
             << r.thumbs << ", palette " << r.palette << ", commit " << r.commitsScheduled;
}

}  // namespace

// One row per kind of change: the photo, the view state, the change, and what it sets off.
TEST_F(EditingTest, AChangeOfTheEditSetsOffOnlyWhatItNeeds) {
    struct Case {
        const char* what;
        bool raw;
        bool cropMode;
        bool zoomed;
        std::function<void(EditSettings&)> edit;
        Reaction expected;
    };
    // Two rows share this change. In crop mode a new rectangle asks for nothing beyond the commit;
    // outside it, a render, thumbs and a palette follow. The angle renders even in crop mode.
    auto crop = [](EditSettings& s) { s.crop.rect = {{0.1, 0.1}, {0.5, 0.5}}; };
    // On a raw photo temperature, noise reduction and the negative switch need a new decode, while
    // exposure and highlights do not. A NaN is unequal even to itself, so that edit counts as
    // changed and sets off the same work as an ordinary temperature.
    const std::vector<Case> cases{
        {"exposure on a raw photo", true, false, false, [](auto& s) { s.exposure = 0.5; }, {1, 0, 0, 1, 1, 1}},
        {"temperature on a raw photo", true, false, false, [](auto& s) { s.temp = 20; }, {1, 1, 0, 1, 1, 1}},
        {"exposure on a JPEG", false, false, false, [](auto& s) { s.exposure = 0.5; }, {1, 0, 0, 1, 1, 1}},
        {"highlights on a raw photo", true, false, false, [](auto& s) { s.highlights = -20; }, {1, 0, 0, 1, 1, 1}},
        {"noise reduction on a raw photo", true, false, false, [](auto& s) { s.noiseReduction = 30; },
         {1, 1, 0, 0, 0, 1}},
        {"the negative switch on a raw photo", true, false, false, [](auto& s) { s.negative.enabled = true; },
         {1, 1, 0, 0, 0, 1}},
        {"a NaN temperature on a raw photo", true, false, false, [](auto& s) { s.temp = std::nan(""); },
         {1, 1, 0, 1, 1, 1}},
        {"the look", false, false, false, [](auto& s) { s.lookID = "warm"; }, {1, 0, 0, 0, 0, 1}},
        {"contrast while zoomed in", false, false, true, [](auto& s) { s.contrast = 10; }, {1, 0, 1, 0, 0, 1}},
        {"the crop rectangle in crop mode", false, true, false, crop, {0, 0, 0, 0, 0, 1}},
        {"the crop rectangle outside crop mode", false, false, false, crop, {1, 0, 0, 1, 1, 1}},
        {"the straighten angle in crop mode", false, true, false, [](auto& s) { s.crop.angle = 2; },
         {1, 0, 0, 1, 1, 1}},
        {"nothing (an equal edit)", true, false, true, [](auto&) {}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        makeModel();
        openFakePhoto({6000, 4000}, c.raw);
        core_calls::setCropMode(*model, c.cropMode);
        core_calls::setZoom(*model, c.zoomed ? ZoomMode::actual : ZoomMode::fit);
        core_calls::editModel(*model).commit();  // nothing owed before the change
        // A copy, so that the subtraction below compares two moments and not the running counters
        // with themselves.
        ModelRequests before = core_calls::requests(*model);
        change(c.edit);
        bool commitScheduled = core_calls::editModel(*model).commitPending();
        const ModelRequests& after = core_calls::requests(*model);
        Reaction got{after.render - before.render,         after.redecode - before.redecode,
                     after.zoomRender - before.zoomRender, after.lookThumbs - before.lookThumbs,
                     after.palette - before.palette,       int(commitScheduled)};
        EXPECT_EQ(got, c.expected) << c.what;
        // The delay belongs to a thumbs request, so it is checked just in the rows that made one.
        // Rotating asks for 0.2 instead.
        if (got.thumbs) {
            EXPECT_EQ(after.lookThumbsDelay, 0.6) << c.what;
        }
    }
}

TEST_F(EditingTest, AnEqualEditNotifiesButRecomputesNothing) {
    makeModel();
    openFakePhoto();
    // The log is not cleared in this test, so each count is a total from here on. changedSections
    // stays at 1 after the second exposure because light was already in the set.
    ChangeLog log(*model);
    core_calls::setSettings(*model, core_calls::settings(*model));
    EXPECT_EQ(log.count(core::settings), 1);
    EXPECT_EQ(log.props.size(), 1u) << "no flag is rewritten";
    change([](auto& s) { s.exposure = 1; });
    EXPECT_EQ(log.count(core::canUndo), 1) << "a pending change can be undone";
    EXPECT_EQ(log.count(core::changedSections), 1) << "light is now changed";
    EXPECT_EQ(log.count(core::menuFlags), 0);
    EXPECT_EQ(log.count(core::lookPick), 0);
    EXPECT_EQ(log.count(core::filmIsOn), 0);
    change([](auto& s) { s.exposure = 1.5; });
    EXPECT_EQ(log.count(core::changedSections), 1) << "still the same sections";
}

TEST_F(EditingTest, TheCommitFollowsTheLastChangeBy450Milliseconds) {
    makeModel();
    openFakePhoto();
    // Each change restarts the 450 ms. The tenth comes at 900 ms and the loop ends at 1000 ms, so
    // 349 ms more make 449 since that change, and the last 1 ms brings the commit.
    for (int i = 1; i <= 10; ++i) {
        change([i](auto& s) { s.exposure = i / 10.0; });
        scheduler.advance(100ms);
    }
    EXPECT_TRUE(core_calls::undoStack(*model).empty()) << "a burst of changes 100 ms apart is still one edit";
    scheduler.advance(349ms);
    EXPECT_TRUE(core_calls::undoStack(*model).empty());
    scheduler.advance(1ms);
    ASSERT_EQ(core_calls::undoStack(*model).size(), 1u);
    // A step stores the edit as it was before the change, here exposure 0, while committed holds
    // the new one. The nine values in between are not recorded.
    EXPECT_EQ(core_calls::undoStack(*model)[0].exposure, 0);
    EXPECT_EQ(core_calls::committed(*model).exposure, 1.0);
    ASSERT_TRUE(EditStore::load(*core_calls::currentURL(*model))) << "the committed edit is on disk";
    EXPECT_EQ(EditStore::load(*core_calls::currentURL(*model))->exposure, 1.0);
    EXPECT_TRUE(core_calls::editedURLs(*model).count(*core_calls::currentURL(*model)));

    change([](auto& s) { s.contrast = 5; });
    // 500 ms outlasts the debounce, so each of these changes commits by itself: one step from the
    // burst and two from here make 3.
    scheduler.advance(500ms);
    change([](auto& s) { s.contrast = 6; });
    scheduler.advance(500ms);
    EXPECT_EQ(core_calls::undoStack(*model).size(), 3u) << "a pause of 500 ms between two changes makes two steps";
}

TEST_F(EditingTest, UndoAndRedoWalkTheHistory) {
    makeModel();
    openFakePhoto();
    change([](auto& s) { s.exposure = 1; });
    core_calls::editModel(*model).commit();
    change([](auto& s) { s.exposure = 2; });
    // Undo right after a change commits it first and undoes it in the same call.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
    EXPECT_TRUE(core_calls::canRedo(*model));
    core_calls::editModel(*model).redo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 2);
    core_calls::editModel(*model).undo();
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model), EditSettings());
    EXPECT_TRUE(core_calls::canUndo(*model) == false && core_calls::canRedo(*model));
    core_calls::editModel(*model).undo();  // nothing left: changes nothing
    EXPECT_EQ(core_calls::settings(*model), EditSettings());
    // Undo updates the disk as a commit does. An edit equal to the defaults is kept as no file at
    // all, and the photo leaves editedURLs with it.
    EXPECT_EQ(EditStore::load(*core_calls::currentURL(*model)), std::nullopt) << "back at the defaults, no edit file";
    EXPECT_FALSE(core_calls::editedURLs(*model).count(*core_calls::currentURL(*model)));
    // A new step clears what could be redone.
    change([](auto& s) { s.contrast = 20; });
    core_calls::editModel(*model).commit();
    EXPECT_TRUE(core_calls::redoStack(*model).empty());
    EXPECT_FALSE(core_calls::canRedo(*model));
    // Undo and redo schedule no commit of their own.
    std::size_t delays = scheduler.pendingDelays();
    core_calls::editModel(*model).undo();
    core_calls::editModel(*model).redo();
    EXPECT_EQ(scheduler.pendingDelays(), delays);
}

TEST_F(EditingTest, RedoWithAPendingChangeKeepsThatChangeAsAStep) {
    makeModel();
    openFakePhoto();
    change([](auto& s) { s.exposure = 1; });
    core_calls::editModel(*model).commit();
    core_calls::editModel(*model).undo();
    change([](auto& s) { s.contrast = 7; });  // pending
    // Redo cannot commit the pending contrast first, as undo does: a new step clears the redo
    // history, and exposure 1 would be gone. The uncommitted edit goes onto the undo history
    // instead, and the next undo brings back contrast 7.
    core_calls::editModel(*model).redo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).contrast, 7) << "the undo returns to the pending edit, not to the committed one";
    scheduler.advance(1s);
    EXPECT_EQ(core_calls::settings(*model).contrast, 7) << "the pending debounce finds nothing left to commit";
}

TEST_F(EditingTest, TheHistoryKeepsTheLatest300Steps) {
    makeModel();  // no photo: the steps are recorded without being stored
    // Each commit pushes the edit before it: the defaults, then 1 to 300, which makes 301 entries.
    // The limit drops the oldest, so 300 undos from the current 301 end at exposure 1.
    for (int i = 1; i <= 301; ++i) {
        change([i](auto& s) { s.exposure = i; });
        // Committed by hand, since no simulated time passes and the changes would otherwise merge
        // into one step.
        core_calls::editModel(*model).commit();
    }
    ASSERT_EQ(core_calls::undoStack(*model).size(), EditModel::undoLimit);
    EXPECT_EQ(core_calls::undoStack(*model).front().exposure, 1) << "the defaults' step was dropped";
    for (int i = 0; i < 300; ++i) core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
    EXPECT_FALSE(core_calls::canUndo(*model));
}

TEST_F(EditingTest, NonFiniteValuesAreRepairedBeforeAStepIsRecorded) {
    makeModel();
    openFakePhoto();
    change([](auto& s) {
        s.exposure = std::nan("");
        s.contrast = 12;
    });
    // Read after the change has asked for its own render, so the extra one seen below comes from
    // the repair.
    int renders = core_calls::requests(*model).render;
    core_calls::editModel(*model).commit();
    EXPECT_EQ(core_calls::settings(*model).exposure, 0) << "the default stands in for the NaN";
    EXPECT_EQ(core_calls::settings(*model).contrast, 12);
    EXPECT_EQ(core_calls::requests(*model).render, renders + 1) << "the repaired edit is shown";
    ASSERT_EQ(core_calls::undoStack(*model).size(), 1u);
    // A NaN left in either edit would make the two differ, so equality also shows that both were
    // repaired.
    EXPECT_EQ(core_calls::committed(*model), core_calls::settings(*model));
    auto stored = EditStore::load(*core_calls::currentURL(*model));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->exposure, 0);
    scheduler.advance(1s);
    EXPECT_EQ(core_calls::undoStack(*model).size(), 1u) << "the repair schedules no second commit";

    // A NaN alone, repaired back to the committed edit, records nothing.
    change([](auto& s) { s.shadows = std::nan(""); });
    core_calls::editModel(*model).commit();
    EXPECT_EQ(core_calls::undoStack(*model).size(), 1u);
    EXPECT_FALSE(core_calls::canUndo(*model) && core_calls::undoStack(*model).empty());
}

TEST_F(EditingTest, ApplyIsOneStepAfterWhateverWasPending) {
    makeModel();
    openFakePhoto();
    change([](auto& s) { s.exposure = 0.3; });  // a slider moved just before
    // apply commits what is pending before its own change. The history then holds the defaults and
    // exposure 0.3, so one undo stops at 0.3 and does not take the slider move back as well.
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.exposure = 0.35;
        s.contrast = 12;
    });
    ASSERT_EQ(core_calls::undoStack(*model).size(), 2u);
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.3);
    EXPECT_EQ(core_calls::settings(*model).contrast, 0);
    int renders = core_calls::requests(*model).render;
    core_calls::editModel(*model).redo();
    core_calls::editModel(*model).apply([](EditSettings&) {});
    EXPECT_EQ(core_calls::undoStack(*model).size(), 2u) << "a change that changes nothing adds no step";
    EXPECT_EQ(core_calls::requests(*model).render, renders + 1) << "only the redo rendered";
}

TEST_F(EditingTest, WholeEditOperations) {
    makeModel();
    openFakePhoto();
    // Rotation: quarter turns modulo 4, whole frame, original ratio, the angle kept.
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.crop.angle = 3;
        s.crop.rect = {{0.1, 0.2}, {0.5, 0.6}};
        s.crop.ratio = CropRatio::square;
    });
    // Turns are added modulo 4 and stay within 0 to 3: 0 - 1 gives 3, three single turns from
    // there give 2, and 2 + 2 gives 0. The rectangle and ratio are reset with the turn, while the
    // angle stays.
    core_calls::editModel(*model).rotate(-1);
    EXPECT_EQ(core_calls::settings(*model).crop.quarterTurns, 3);
    EXPECT_EQ(core_calls::settings(*model).crop.rect, (Rect{{0, 0}, {1, 1}}));
    EXPECT_EQ(core_calls::settings(*model).crop.ratio, CropRatio::original);
    EXPECT_EQ(core_calls::settings(*model).crop.angle, 3);
    EXPECT_EQ(core_calls::requests(*model).lookThumbsDelay, 0.2);
    for (int i = 0; i < 3; ++i) core_calls::editModel(*model).rotate(1);
    EXPECT_EQ(core_calls::settings(*model).crop.quarterTurns, 2);
    core_calls::editModel(*model).rotate(2);
    EXPECT_EQ(core_calls::settings(*model).crop.quarterTurns, 0);

    // Flip mirrors the rectangle about the frame's vertical centre line.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.crop.rect = {{0.1, 0.2}, {0.5, 0.6}}; });
    std::size_t steps = core_calls::undoStack(*model).size();
    // The new left edge is 1 - x - width, here 1 - 0.1 - 0.5 = 0.4, and y stays. The second flip
    // gives 0.1 again, yet both flips are recorded as steps.
    core_calls::editModel(*model).flip();
    EXPECT_NEAR(core_calls::settings(*model).crop.rect.origin.x, 0.4, 1e-12);
    EXPECT_EQ(core_calls::settings(*model).crop.rect.origin.y, 0.2);
    EXPECT_TRUE(core_calls::settings(*model).crop.flipped);
    core_calls::editModel(*model).flip();
    EXPECT_NEAR(core_calls::settings(*model).crop.rect.origin.x, 0.1, 1e-12);
    EXPECT_FALSE(core_calls::settings(*model).crop.flipped);
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 2);

    // Reset: everything back, one step, an automatic snapshot first.
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.lookID = "warm";
        s.masks.push_back(MaskLayer{});
        s.exposure = 1;
    });
    // A copy with look, mask and exposure all set, so the last check proves that one undo restores
    // the whole edit and not just some fields.
    EditSettings before = core_calls::settings(*model);
    steps = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).resetAll();
    EXPECT_EQ(core_calls::settings(*model), EditSettings());
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1);
    EXPECT_EQ(core_calls::requests(*model).lastAutoSnapshot, "Before Reset");
    ASSERT_TRUE(core_calls::afterAutoAction(*model));
    EXPECT_EQ(core_calls::afterAutoAction(*model)->kind, "Reset");
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model), before);
}

TEST_F(EditingTest, RotateAndFlipNeedAnOpenPhoto) {
    makeModel();
    // Without a photo both calls return with no change and no step. Plain setting changes differ:
    // the history limit test records its steps with no photo open.
    core_calls::editModel(*model).rotate(1);
    core_calls::editModel(*model).flip();
    EXPECT_EQ(core_calls::settings(*model), EditSettings());
    EXPECT_TRUE(core_calls::undoStack(*model).empty());
}

// Crop ratios on a 6000 × 4000 frame: the largest rectangle of the aspect, centred.
TEST_F(EditingTest, CropRatiosCentreTheLargestRectangle) {
    struct Case {
        CropRatio ratio;
        bool flipped;
        Rect expected;
    };
    // Rectangles are fractions of a frame whose aspect is 1.5. A narrower ratio keeps the full
    // height: 4:5 gives width 0.8 / 1.5 = 1.6 / 3 and x = (1 - 1.6 / 3) / 2 = 0.7 / 3. A wider one
    // keeps the full width: 16:9 gives height 1.5 × 9 / 16 = 0.84375. Flipping turns 4:5 into 5:4
    // and leaves square and original as they are.
    const std::vector<Case> cases{
        {CropRatio::square, false, {{1.0 / 6, 0}, {2.0 / 3, 1}}},
        {CropRatio::square, true, {{1.0 / 6, 0}, {2.0 / 3, 1}}},
        {CropRatio::sixteenNine, false, {{0, 0.078125}, {1, 0.84375}}},
        {CropRatio::fourFive, false, {{0.7 / 3, 0}, {1.6 / 3, 1}}},
        {CropRatio::fourFive, true, {{1.0 / 12, 0}, {10.0 / 12, 1}}},
        {CropRatio::original, true, {{0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        makeModel();
        openFakePhoto({6000, 4000});
        // The flag must be in the edit first, because setCropRatio takes it into account when it
        // works out the rectangle.
        core_calls::editModel(*model).apply([&](EditSettings& s) { s.crop.ratioFlipped = c.flipped; });
        core_calls::editModel(*model).setCropRatio(c.ratio);
        const Rect& r = core_calls::settings(*model).crop.rect;
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-9) << rawValue(c.ratio) << c.flipped;
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-9) << rawValue(c.ratio) << c.flipped;
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-9) << rawValue(c.ratio) << c.flipped;
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-9) << rawValue(c.ratio) << c.flipped;
        EXPECT_EQ(core_calls::settings(*model).crop.ratio, c.ratio);
    }
}

TEST_F(EditingTest, SwappingTheCropOrientationInvertsTheAspect) {
    makeModel();
    openFakePhoto({6000, 4000});
    core_calls::editModel(*model).setCropRatio(CropRatio::fourFive);
    std::size_t steps = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).swapCropOrientation();
    const auto& crop = core_calls::settings(*model).crop;
    EXPECT_TRUE(crop.ratioFlipped);
    EXPECT_EQ(crop.ratio, CropRatio::fourFive);
    // The sides are fractions of different lengths, so they are turned into pixels before
    // dividing: 10 / 12 × 6000 = 5000, and 5000 / 4000 = 1.25.
    EXPECT_NEAR(crop.rect.size.width * 6000 / (crop.rect.size.height * 4000), 1.25, 1e-9);
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 2) << "the flag, then the new rectangle";

    core_calls::editModel(*model).setCropRatio(CropRatio::free);
    // A copy, because the check needs the rectangle from before the swap.
    Rect kept = core_calls::settings(*model).crop.rect;
    steps = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).swapCropOrientation();
    EXPECT_EQ(core_calls::settings(*model).crop.rect, kept) << "free has no aspect: only the flag changes";
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1);
}

TEST_F(EditingTest, HoverPreviewsRenderOnChangeAndNeverTouchTheEdit) {
    makeModel();
    openFakePhoto();
    int renders = core_calls::requests(*model).render;
    // A preview is compared with the preview before it, not with the edit, so one equal to the
    // edit still renders. The five writes make three renders: nothing to a value, that value to
    // nothing, and nothing to other.
    core_calls::setPreviewSettings(*model, core_calls::settings(*model));  // none to a value: a change
    core_calls::setPreviewSettings(*model, core_calls::settings(*model));  // equal: none
    core_calls::setPreviewSettings(*model, std::nullopt);
    core_calls::setPreviewSettings(*model, std::nullopt);
    core_calls::setZoom(*model, ZoomMode::actual);
    // Read after the switch to actual, so a zoom render asked for by the switch is not blamed on
    // the preview.
    int zooms = core_calls::requests(*model).zoomRender;
    EditSettings other;
    other.exposure = 2;
    core_calls::setPreviewSettings(*model, other);
    EXPECT_EQ(core_calls::requests(*model).render, renders + 3);
    EXPECT_EQ(core_calls::requests(*model).zoomRender, zooms) << "the zoomed view is not redrawn for a preview";
    EXPECT_EQ(core_calls::settings(*model), EditSettings());
    EXPECT_FALSE(core_calls::canUndo(*model));
}
}  // namespace editing_test
