// Auto light and white balance on the open photo's proxy, and the subject and sky masks
// computed on demand in the background.
#include "model_fixture.h"

#include "engine/engine.h"
#include "engine/subject_mask.h"
#include "model/engine_calls.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/photos_model.h"
#include "model/preview_renderer.h"
#include "model/render_model.h"

#include <cmath>
#include <functional>
#include <random>

using namespace k58;
using namespace k58::test;
using P = ModelState::Prop;

namespace auto_and_masks_test {
namespace {

class AutoTest : public ModelTest {
protected:
    // A proxy with some light and colour in it: a warm gradient.
    void openGradient(bool raw) {
        openFakePhoto({600, 400}, raw);
        std::vector<float> px;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                float v = 0.02f + 0.5f * float(x) / 60;
                px.insert(px.end(), {v * 1.3f, v, v * 0.7f, 1});
            }
        model->setProxy(std::make_shared<const Image>(Image::fromPixels({60, 40}, px)));
    }
};

// A photo of a bright object on a plain dark background, or of even noise.
Image objectOnPlainBackground() {
    std::vector<float> px;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            bool inside = x > 55 && x < 105 && y > 35 && y < 90;
            if (inside) px.insert(px.end(), {0.8f, 0.15f, 0.1f, 1});
            else px.insert(px.end(), {0.05f, 0.06f, 0.08f, 1});
        }
    return Image::fromPixels({160, 120}, px);
}

Image evenNoise() {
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
    model->editModel().autoLight();
    model->editModel().autoWhiteBalance();
    EXPECT_TRUE(model->undoStack().empty()) << "no photo: nothing";
    EXPECT_FALSE(model->afterAutoAction());
    openGradient(false);
    model->editModel().apply([](EditSettings& s) {
        s.contrast = 15;
        s.temp = 7;
        s.exposure = 1.5;  // replaced, not added to
    });
    EditSettings slider = model->settings();
    slider.saturation = 10;
    model->setSettings(slider);  // a slider moved just before
    model->editModel().autoLight();
    const EditSettings& s = model->settings();
    EXPECT_EQ(s.contrast, 15);
    EXPECT_EQ(s.temp, 7);
    EXPECT_EQ(s.saturation, 10);
    EXPECT_NEAR(std::remainder(s.exposure, 0.05), 0, 1e-9) << s.exposure;
    EXPECT_NE(s.exposure, 1.5);
    EXPECT_EQ(model->requests().lastAutoSnapshot, "Before Auto Light");
    ASSERT_TRUE(model->afterAutoAction());
    EXPECT_EQ(model->afterAutoAction()->kind, "Auto Light");
    EXPECT_EQ(model->afterAutoAction()->settings, model->settings());
    std::size_t steps = model->undoStack().size();
    model->editModel().autoLight();
    EXPECT_EQ(model->undoStack().size(), steps) << "measured without the light values: the same again";
    model->editModel().undo();
    EXPECT_EQ(model->settings(), slider) << "one undo returns to the slider change";
    model->editModel().undo();
    EXPECT_EQ(model->settings().saturation, 0) << "and the next removes it";
}

TEST_F(AutoTest, AutoWhiteBalanceMeasuresAgainstTheAsShotTemperature) {
    for (bool raw : {false, true}) {
        makeModel();
        openGradient(raw);
        model->editModel().apply([](EditSettings& s) {
            s.exposure = 0.3;
            s.temp = 40;
        });
        EditSettings measuring = model->settings();
        measuring.temp = measuring.tint = 0;
        Image image = engine_calls::measuringRender(*model->engine(), *model->proxy(), measuring, *model->info(),
                                                    model->proxyDecoded());
        auto expected = engine_calls::autoWhiteBalance(*model->engine(), image, raw ? 5000 : 5500);
        model->editModel().autoWhiteBalance();
        EXPECT_EQ(model->settings().temp, expected.first) << raw;
        EXPECT_EQ(model->settings().tint, expected.second) << raw;
        EXPECT_EQ(model->settings().exposure, 0.3) << "the light is left alone";
        EXPECT_EQ(std::round(model->settings().temp), model->settings().temp);
        EXPECT_EQ(model->afterAutoAction()->kind, "Auto White Balance");
    }
}

class MaskTest : public ModelTest {
protected:
    void openWith(const Image& proxy) {
        openFakePhoto({1600, 1200});
        model->setProxy(std::make_shared<const Image>(proxy));
    }
};

TEST_F(MaskTest, TheClassicalSubjectFinderFindsAnObjectAndNothingInNoise) {
    auto found = subjectMasks(objectOnPlainBackground());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->instances.size(), 1u);
    EXPECT_EQ(found->all.extent(), (Extent{160, 120}));
    EXPECT_GT(found->all.pixel(80, 60)[0], 0.9f);
    EXPECT_LT(found->all.pixel(10, 10)[0], 0.1f);
    EXPECT_FALSE(subjectMasks(evenNoise()));
    EXPECT_FALSE(subjectMasks(greyImage({64, 64}, 0.3f)));
    // Refined against the photo, the mask keeps the object's edge.
    Image refined = guidedRefine(found->all, objectOnPlainBackground(), 0.005, 0.0012);
    EXPECT_EQ(refined.extent(), (Extent{160, 120}));
    EXPECT_GT(refined.pixel(80, 60)[0], 0.9f);
    EXPECT_LT(refined.pixel(30, 60)[0], 0.1f);
}

TEST_F(MaskTest, ASubjectMaskIsComputedOnceInTheBackgroundAndPublished) {
    makeModel();
    model->masksModel().ensureMask();
    EXPECT_FALSE(model->masksModel().maskLoading()) << "no proxy yet: nothing starts";
    openWith(objectOnPlainBackground());
    model->masksModel().ensureMask();
    EXPECT_TRUE(model->masksModel().maskLoading());
    model->masksModel().ensureMask();
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "a second call while it runs starts nothing";
    int renders = model->requests().render;
    scheduler.settle();
    EXPECT_FALSE(model->masksModel().maskLoading());
    ASSERT_TRUE(model->masksModel().subjectMask());
    EXPECT_EQ(model->masksModel().subjectInstances().size(), 1u);
    EXPECT_EQ(model->requests().render, renders + 1);
    EXPECT_FALSE(model->toast());
}

// A subject found while a render is under way stops that render only when the edit uses the
// subject; otherwise it is let finish and published, and a render with the new base follows.
TEST_F(MaskTest, ASubjectFoundMidRenderStopsItOnlyWhenTheEditUsesIt) {
    struct Case {
        const char* name;
        std::function<void(EditSettings&)> edit;
        bool stopped;
    };
    const std::vector<Case> cases{
        {"exposure", [](EditSettings& s) { s.exposure = 0.5; }, false},
        {"subject light", [](EditSettings& s) { s.subjectLight = 20; }, true},
        {"protected halation", [](EditSettings& s) { s.filmOn = true, s.halation = 30, s.halationProtect = true; }, true},
    };
    for (const Case& c : cases) {
        makeModel();
        openWith(objectOnPlainBackground());
        scheduler.settle();
        model->masksModel().ensureMask();
        model->editModel().apply(c.edit);  // its render waits behind the mask's search
        ASSERT_TRUE(model->masksModel().maskLoading()) << c.name;
        ASSERT_EQ(scheduler.pendingWorkers(), 2u) << c.name;
        const int published = model->renderCount();
        scheduler.advance(PreviewRenderer::streamGap * 2);  // the mask comes later, not in a stream
        ASSERT_TRUE(scheduler.runNextWorker());  // the mask
        scheduler.runPosted();
        ASSERT_TRUE(model->masksModel().subjectMask()) << c.name;
        ASSERT_TRUE(scheduler.runNextWorker());  // the render under way
        scheduler.runPosted();
        EXPECT_EQ(model->renderCount(), published + (c.stopped ? 0 : 1)) << c.name;
        if (!c.stopped) {
            // The render with the new base is the model's own: the user's next change stops it.
            ASSERT_TRUE(model->renderModel().rendering()) << c.name;
            model->editModel().apply([](EditSettings& s) { s.exposure = 0.7; });
            ASSERT_TRUE(scheduler.runNextWorker());
            scheduler.runPosted();
            EXPECT_EQ(model->renderCount(), published + 1) << c.name << ": stopped, nothing published";
        }
        scheduler.settle();
        EXPECT_TRUE(model->renderModel().displayIsCurrent()) << c.name;
        ASSERT_TRUE(model->displayBase()) << c.name;
        EXPECT_TRUE(model->displayBase()->mask) << c.name << ": the base that follows holds the subject";
    }
}

TEST_F(MaskTest, NoSubjectShowsItsToastOnceAndIsNotTriedAgain) {
    makeModel();
    openWith(evenNoise());
    model->masksModel().ensureMask();
    scheduler.settle();
    EXPECT_FALSE(model->masksModel().subjectMask());
    EXPECT_TRUE(model->masksModel().maskFailed());
    EXPECT_EQ(model->toast(), "Couldn't find a clear subject in this photo.");
    model->setToast(std::nullopt);
    // An edit that needs the subject asks again; a failed photo does not try again.
    model->editModel().apply([](EditSettings& s) { s.subjectLight = 20; });
    scheduler.settle();
    EXPECT_FALSE(model->toast());
    EXPECT_FALSE(model->masksModel().maskLoading());
}

TEST_F(MaskTest, AnEditThatNeedsTheSubjectStartsItButNotOnAClip) {
    makeModel();
    openWith(objectOnPlainBackground());
    model->editModel().apply([](EditSettings& s) { s.subjectLight = 20; });
    EXPECT_TRUE(model->masksModel().maskLoading());
    scheduler.settle();
    EXPECT_TRUE(model->masksModel().subjectMask());

    makeModel();
    openWith(objectOnPlainBackground());
    SourceInfo clip = *model->info();
    clip.isVideo = true;
    model->setInfo(clip);
    model->editModel().apply([](EditSettings& s) { s.subjectLight = 20; });
    EXPECT_FALSE(model->masksModel().maskLoading());
}

TEST_F(MaskTest, AMaskFinishedForAnotherPhotoIsDropped) {
    makeModel();
    openWith(objectOnPlainBackground());
    model->masksModel().ensureMask();
    // Another photo opens while the mask is computed: the late result touches nothing.
    model->photosModel().load(photoURL("other.jpg"), EditSettings());
    ASSERT_TRUE(scheduler.runNextWorker());  // the mask finishes first
    scheduler.runPosted();
    EXPECT_FALSE(model->masksModel().subjectMask());
    EXPECT_FALSE(model->masksModel().maskLoading()) << "the new photo's flags stay as its load set them";
    EXPECT_FALSE(model->masksModel().maskFailed());
    EXPECT_FALSE(model->toast());
}
}  // namespace auto_and_masks_test
