// Auto light and white balance on the open photo's proxy, and the subject and sky masks
// computed on demand in the background.
#include "model_fixture.h"

#include "engine/engine.h"
#include "engine/guided_refine.h"
#include "engine/subject_mask.h"
#include "model/engine_calls.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/photos_model.h"
#include "model/preview_renderer.h"
#include "model/render_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_rendering.h"
#include "model/core_services.h"
#include "model/model_requests.h"

#include <cmath>
#include <functional>
#include <random>

using namespace k58;
using namespace k58::test;
using P = CoreProp;

namespace auto_and_masks_test {
namespace {

// Gives the auto actions a photo whose proxy is known pixel for pixel, so that there is light and
// a colour cast to measure.
class AutoTest : public ModelTest {
protected:
    // A proxy with some light and colour in it: a warm gradient.
    void openGradient(bool raw) {
        openFakePhoto({600, 400}, raw);
        std::vector<float> px;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                // Runs from 0.02 at the left to about 0.51 at the right. The factors 1.3 and 0.7
                // keep the same warm cast in every pixel, and the brightest red stays near 0.67,
                // so no channel is clipped.
                float v = 0.02f + 0.5f * float(x) / 60;
                px.insert(px.end(), {v * 1.3f, v, v * 0.7f, 1});
            }
        core_calls::setProxy(*model, std::make_shared<const Image>(Image::fromPixels({60, 40}, px)));
    }
};

// A photo of a bright object on a plain dark background, or of even noise.
Image objectOnPlainBackground() {
    std::vector<float> px;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // The comparisons are strict, so the object covers x 56 to 104 and y 36 to 89: 49 × 54
            // pixels, about 14 % of the picture. The mask tests sample (80, 60) inside it and (10,
            // 10) and (30, 60) outside.
            bool inside = x > 55 && x < 105 && y > 35 && y < 90;
            if (inside) px.insert(px.end(), {0.8f, 0.15f, 0.1f, 1});
            else px.insert(px.end(), {0.05f, 0.06f, 0.08f, 1});
        }
    return Image::fromPixels({160, 120}, px);
}

Image evenNoise() {
    // The fixed seed repeats the same noise on each call, so a test cannot pass or fail by the
    // luck of the draw. One value goes to all three channels, which leaves no colour to tell a
    // subject by.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.2f, 0.3f);
    std::vector<float> px;
    for (int i = 0; i < 160 * 120; ++i) {
        float v = u(rng);
        px.insert(px.end(), {v, v, v, 1});
    }
    return Image::fromPixels({160, 120}, px);
}

}  // namespace

TEST_F(AutoTest, AutoLightReplacesTheFiveLightValuesAsOneStep) {
    makeModel();
    // Without an open photo both actions must return with no undo step and no after-action note.
    core_calls::editModel(*model).autoLight();
    core_calls::editModel(*model).autoWhiteBalance();
    EXPECT_TRUE(core_calls::undoStack(*model).empty()) << "no photo: nothing";
    EXPECT_FALSE(core_calls::afterAutoAction(*model));
    openGradient(false);
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.contrast = 15;
        s.temp = 7;
        s.exposure = 1.5;  // replaced, not added to
    });
    EditSettings slider = core_calls::settings(*model);
    slider.saturation = 10;
    // Puts the new value straight into the settings instead of going through apply, as a slider
    // change that has no undo step of its own yet. Auto light has to record it before its own
    // change, or the undo checks at the end would lose both together.
    core_calls::setSettings(*model, slider);  // a slider moved just before
    core_calls::editModel(*model).autoLight();
    const EditSettings& s = core_calls::settings(*model);
    EXPECT_EQ(s.contrast, 15);
    EXPECT_EQ(s.temp, 7);
    EXPECT_EQ(s.saturation, 10);
    // std::remainder measures the signed distance to the nearest multiple of 0.05. With fmod, a
    // value a rounding error below a multiple would give almost 0.05 and fail.
    EXPECT_NEAR(std::remainder(s.exposure, 0.05), 0, 1e-9) << s.exposure;
    EXPECT_NE(s.exposure, 1.5);
    EXPECT_EQ(core_calls::requests(*model).lastAutoSnapshot, "Before Auto Light");
    // Stops the test here if the note is missing, because the next two lines dereference it.
    ASSERT_TRUE(core_calls::afterAutoAction(*model));
    EXPECT_EQ(core_calls::afterAutoAction(*model)->kind, "Auto Light");
    EXPECT_EQ(core_calls::afterAutoAction(*model)->settings, core_calls::settings(*model));
    std::size_t steps = core_calls::undoStack(*model).size();
    // The second run arrives at the values already set, and a change that changes nothing must not
    // add an undo step.
    core_calls::editModel(*model).autoLight();
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps) << "measured without the light values: the same again";
    // Undo goes back from the auto light result to exposure 1.5 with saturation 10, then to the
    // same edit with saturation 0.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model), slider) << "one undo returns to the slider change";
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).saturation, 0) << "and the next removes it";
}

TEST_F(AutoTest, AutoWhiteBalanceMeasuresAgainstTheAsShotTemperature) {
    // Raw and other photos use different reference temperatures, 5000 and 5500, so each gets a
    // fresh model and its own expected result.
    for (bool raw : {false, true}) {
        makeModel();
        openGradient(raw);
        core_calls::editModel(*model).apply([](EditSettings& s) {
            s.exposure = 0.3;
            s.temp = 40;
        });
        EditSettings measuring = core_calls::settings(*model);
        // Temperature and tint are cleared for measuring while exposure stays at 0.3, so the
        // temperature of 40 set above cannot influence the answer. The expected pair has to be
        // worked out before the action runs, since that overwrites the settings copied here.
        measuring.temp = measuring.tint = 0;
        Image image = engine_calls::measuringRender(*core_calls::engine(*model), *core_calls::proxy(*model), measuring, *core_calls::info(*model),
                                                    core_calls::proxyDecoded(*model));
        auto expected = engine_calls::autoWhiteBalance(*core_calls::engine(*model), image, raw ? 5000 : 5500);
        core_calls::editModel(*model).autoWhiteBalance();
        EXPECT_EQ(core_calls::settings(*model).temp, expected.first) << raw;
        EXPECT_EQ(core_calls::settings(*model).tint, expected.second) << raw;
        EXPECT_EQ(core_calls::settings(*model).exposure, 0.3) << "the light is left alone";
        // The temperature must be a whole number, the same as its own rounded value.
        EXPECT_EQ(std::round(core_calls::settings(*model).temp), core_calls::settings(*model).temp);
        EXPECT_EQ(core_calls::afterAutoAction(*model)->kind, "Auto White Balance");
    }
}

// Opens a fake 1600 × 1200 photo and swaps in a chosen 160 × 120 proxy, so a test decides what the
// subject search gets to see.
class MaskTest : public ModelTest {
protected:
    void openWith(const Image& proxy) {
        openFakePhoto({1600, 1200});
        core_calls::setProxy(*model, std::make_shared<const Image>(proxy));
    }
};

TEST_F(MaskTest, TheClassicalSubjectFinderFindsAnObjectAndNothingInNoise) {
    auto found = subjectMasks(objectOnPlainBackground());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->instances.size(), 1u);
    EXPECT_EQ(found->all.extent(), (Extent{160, 120}));
    EXPECT_GT(found->all.pixel(80, 60)[0], 0.9f);
    EXPECT_LT(found->all.pixel(10, 10)[0], 0.1f);
    // Both grey noise and a perfectly flat picture must give no result at all, not an empty mask.
    EXPECT_FALSE(subjectMasks(evenNoise()));
    EXPECT_FALSE(subjectMasks(greyImage({64, 64}, 0.3f)));
    // Refined against the photo, the mask keeps the object's edge.
    Image refined = guidedRefine(found->all, objectOnPlainBackground(), 0.005, 0.0012);
    EXPECT_EQ(refined.extent(), (Extent{160, 120}));
    EXPECT_GT(refined.pixel(80, 60)[0], 0.9f);
    // This point lies 26 pixels left of the object, so refining against the photo must not spread
    // the mask that far.
    EXPECT_LT(refined.pixel(30, 60)[0], 0.1f);
}

TEST_F(MaskTest, ASubjectMaskIsComputedOnceInTheBackgroundAndPublished) {
    makeModel();
    core_calls::masksModel(*model).ensureMask();
    EXPECT_FALSE(core_calls::masksModel(*model).maskLoading()) << "no proxy yet: nothing starts";
    openWith(objectOnPlainBackground());
    core_calls::masksModel(*model).ensureMask();
    // The scheduler holds background work until the test runs it, which is why the loading state
    // can be seen here at all.
    EXPECT_TRUE(core_calls::masksModel(*model).maskLoading());
    core_calls::masksModel(*model).ensureMask();
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "a second call while it runs starts nothing";
    // Noted before the work runs, so that the check below proves the finished mask asks for
    // exactly one new render.
    int renders = core_calls::requests(*model).render;
    scheduler.settle();
    EXPECT_FALSE(core_calls::masksModel(*model).maskLoading());
    ASSERT_TRUE(core_calls::masksModel(*model).subjectMask());
    EXPECT_EQ(core_calls::masksModel(*model).subjectInstances().size(), 1u);
    EXPECT_EQ(core_calls::requests(*model).render, renders + 1);
    EXPECT_FALSE(core_calls::toast(*model));
}

// A subject found while a render is under way stops that render only when the edit uses the
// subject; otherwise it is let finish and published, and a render with the new base follows.
TEST_F(MaskTest, ASubjectFoundMidRenderStopsItOnlyWhenTheEditUsesIt) {
    // One edit to have in progress when the subject arrives; stopped tells whether its render is
    // expected to be dropped without being published.
    struct Case {
        const char* name;
        std::function<void(EditSettings&)> edit;
        bool stopped;
    };
    // Exposure does not use the subject mask. Subject light does, and halation does once its
    // protection is switched on, which makes a render begun without the mask out of date.
    const std::vector<Case> cases{
        {"exposure", [](EditSettings& s) { s.exposure = 0.5; }, false},
        {"subject light", [](EditSettings& s) { s.subjectLight = 20; }, true},
        {"protected halation", [](EditSettings& s) { s.filmOn = true, s.halation = 30, s.halationProtect = true; }, true},
    };
    for (const Case& c : cases) {
        makeModel();
        openWith(objectOnPlainBackground());
        // Finishes whatever opening the photo started, so that the two workers counted below are
        // the mask search and the edit's render.
        scheduler.settle();
        // The search has to be queued before the edit: workers run in order, and the mask must
        // arrive while the render is still waiting.
        core_calls::masksModel(*model).ensureMask();
        core_calls::editModel(*model).apply(c.edit);  // its render waits behind the mask's search
        ASSERT_TRUE(core_calls::masksModel(*model).maskLoading()) << c.name;
        ASSERT_EQ(scheduler.pendingWorkers(), 2u) << c.name;
        // The starting count for this case; the later checks are relative to it because the model
        // has already published renders.
        const int published = core_calls::renderCount(*model);
        scheduler.advance(PreviewRenderer::streamGap * 2);  // the mask comes later, not in a stream
        ASSERT_TRUE(scheduler.runNextWorker());  // the mask
        // Running the worker computes the mask; running the posted calls hands it to the model,
        // which is the moment the waiting render is stopped or left alone.
        scheduler.runPosted();
        ASSERT_TRUE(core_calls::masksModel(*model).subjectMask()) << c.name;
        ASSERT_TRUE(scheduler.runNextWorker());  // the render under way
        scheduler.runPosted();
        EXPECT_EQ(core_calls::renderCount(*model), published + (c.stopped ? 0 : 1)) << c.name;
        if (!c.stopped) {
            // The render with the new base is the model's own: the user's next change stops it.
            ASSERT_TRUE(core_calls::renderModel(*model).rendering()) << c.name;
            // A new edit overtakes the follow-up render, so running that worker must leave the
            // count at the one render published before.
            core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 0.7; });
            ASSERT_TRUE(scheduler.runNextWorker());
            scheduler.runPosted();
            EXPECT_EQ(core_calls::renderCount(*model), published + 1) << c.name << ": stopped, nothing published";
        }
        // Lets the remaining renders finish. Both kinds of case must end the same way, with a
        // current display whose base includes the mask.
        scheduler.settle();
        EXPECT_TRUE(core_calls::renderModel(*model).displayIsCurrent()) << c.name;
        ASSERT_TRUE(core_calls::displayBase(*model)) << c.name;
        EXPECT_TRUE(core_calls::displayBase(*model)->mask) << c.name << ": the base that follows holds the subject";
    }
}

TEST_F(MaskTest, NoSubjectShowsItsToastOnceAndIsNotTriedAgain) {
    makeModel();
    openWith(evenNoise());
    core_calls::masksModel(*model).ensureMask();
    scheduler.settle();
    EXPECT_FALSE(core_calls::masksModel(*model).subjectMask());
    EXPECT_TRUE(core_calls::masksModel(*model).maskFailed());
    EXPECT_EQ(core_calls::toast(*model), "Couldn't find a clear subject in this photo.");
    // Clears the message, so that any toast found after the next edit could only come from a
    // second attempt.
    core_calls::setToast(*model, std::nullopt);
    // An edit that needs the subject asks again; a failed photo does not try again.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.subjectLight = 20; });
    scheduler.settle();
    EXPECT_FALSE(core_calls::toast(*model));
    EXPECT_FALSE(core_calls::masksModel(*model).maskLoading());
}

TEST_F(MaskTest, AnEditThatNeedsTheSubjectStartsItButNotOnAClip) {
    makeModel();
    openWith(objectOnPlainBackground());
    // No call to ensureMask here: the edit itself has to start the search because subjectLight
    // needs a mask.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.subjectLight = 20; });
    EXPECT_TRUE(core_calls::masksModel(*model).maskLoading());
    scheduler.settle();
    EXPECT_TRUE(core_calls::masksModel(*model).subjectMask());

    makeModel();
    openWith(objectOnPlainBackground());
    // The photo's info is copied, marked as video and put back before the edit, because the edit
    // is what decides whether to start a search.
    SourceInfo clip = *core_calls::info(*model);
    clip.isVideo = true;
    core_calls::setInfo(*model, clip);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.subjectLight = 20; });
    EXPECT_FALSE(core_calls::masksModel(*model).maskLoading());
}

TEST_F(MaskTest, AMaskFinishedForAnotherPhotoIsDropped) {
    makeModel();
    openWith(objectOnPlainBackground());
    core_calls::masksModel(*model).ensureMask();
    // Another photo opens while the mask is computed: the late result touches nothing.
    core_calls::photosModel(*model).load(photoURL("other.jpg"), EditSettings());
    // The search was queued before the load, so it is the next worker. Its result is delivered
    // while the other photo is already the open one, and neither a mask, a failure flag nor a
    // toast may reach that photo.
    ASSERT_TRUE(scheduler.runNextWorker());  // the mask finishes first
    scheduler.runPosted();
    EXPECT_FALSE(core_calls::masksModel(*model).subjectMask());
    EXPECT_FALSE(core_calls::masksModel(*model).maskLoading()) << "the new photo's flags stay as its load set them";
    EXPECT_FALSE(core_calls::masksModel(*model).maskFailed());
    EXPECT_FALSE(core_calls::toast(*model));
}
}  // namespace auto_and_masks_test
