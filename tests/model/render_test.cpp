// The preview and zoom renders of the open photo: coalescing, stale results, the settings
// they render, the display scale, the debounced redecode and the full-size base.
#include "model_fixture.h"
#include "model/model_state.h"

#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "engine/screen_picture.h"
#include "library/photo_library.h"
#include "library/thumb_cache.h"
#include "model/app_model_state.h"
#include "model/colour_model.h"
#include "model/looks_model.h"
#include "model/photos_model.h"
#include "model/preview_renderer.h"
#include "model/render_model.h"
#include "model/core_ids_rendering.h"
#include "platform/codec.h"
#include "support/dng_writer.h"

#include <QImage>
#include <tbb/task_arena.h>

#include <cmath>

using namespace k58;
using namespace k58::test;

namespace {

class RenderTest : public ModelTest {
protected:
    // A small photo with some structure, so renders of different edits differ.
    static Image gradient(Extent e) {
        std::vector<float> px;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                px.insert(px.end(), {0.1f + 0.6f * x / e.width, 0.2f + 0.5f * y / e.height, 0.3f, 1});
        return Image::fromPixels(e, px);
    }
    void openGradient(Size pixels = {96, 64}) {
        openFakePhoto(pixels);
        model->setProxy(std::make_shared<const Image>(gradient({int(pixels.width), int(pixels.height)})));
    }
    void edit(const std::function<void(EditSettings&)>& f) {
        EditSettings s = model->settings();
        f(s);
        model->setSettings(s);
    }
    // Runs one queued worker job and what it posts to the main thread.
    void step() {
        ASSERT_TRUE(scheduler.runNextWorker());
        scheduler.runPosted();
    }
};

}  // namespace

TEST_F(RenderTest, RequestsDuringARenderFoldIntoOneWithTheLastSettings) {
    openGradient();
    int callbacks = 0;
    model->renderModel().setOnRendered([&] { ++callbacks; });
    // One drag's frames are let finish (each is shown), the newest value after them.
    model->setSliderHeld(true);
    model->renderModel().requestRender();
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    for (int i = 1; i <= 10; ++i) edit([i](EditSettings& s) { s.exposure = i / 10.0; });
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "one render at a time";
    step();
    EXPECT_EQ(model->renderCount(), 1);
    EXPECT_EQ(callbacks, 0) << "a render is still owed";
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "exactly one follow-up";
    step();
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
    EXPECT_EQ(model->renderCount(), 2);
    EXPECT_EQ(model->displayRendered()->settings.exposure, 1.0);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(model->renderModel().displayIsCurrent());
    model->setSliderHeld(false);
    scheduler.settle();
    model->renderModel().requestRender();
    scheduler.settle();
    EXPECT_EQ(callbacks, 1) << "the callback runs once";
}

// A drag's next value that came while a render ran, still waiting on the window's thread behind
// that render's result, is the value the next render draws: the frame of the value before it
// would be a step late, and the newer value drawn only after it.
TEST_F(RenderTest, TheRenderOwedByADragDrawsTheValueWaitingBehindTheFrame) {
    openGradient();
    scheduler.settle();
    model->setSliderHeld(true);
    edit([](EditSettings& s) { s.exposure = 0.1; });
    ASSERT_EQ(scheduler.pendingWorkers(), 1u);
    edit([](EditSettings& s) { s.exposure = 0.2; });  // owed
    ASSERT_TRUE(scheduler.runNextWorker());            // the frame of 0.1 waits to be shown
    scheduler.post([this] { edit([](EditSettings& s) { s.exposure = 0.3; }); });  // the pointer moved on
    scheduler.runPosted();
    EXPECT_EQ(model->displayRendered()->settings.exposure, 0.1);
    ASSERT_EQ(scheduler.pendingWorkers(), 1u) << "one render for what is owed";
    step();
    EXPECT_EQ(model->displayRendered()->settings.exposure, 0.3);
    EXPECT_EQ(scheduler.pendingWorkers(), 0u) << "nothing owed: 0.2 is drawn by no frame";
    model->setSliderHeld(false);
    scheduler.settle();
}

// A drag's value that came while its frame was rendered waits for the next value only when that
// one is due soon enough for its frame to follow within a 60-Hz frame: then the next value is
// drawn at once when it comes, and the waiting one a millisecond after the next was due if it
// does not (the drag's last value is always drawn). Otherwise the waiting value is drawn at once.
TEST_F(RenderTest, ADragsOwedValueWaitsForTheNextOnlyWithinAFrame) {
    struct Case {
        int renderMs, gapMs, ageMs;  // the frame's render; the owed value's gap to the one before, its age
        int waitMs;                  // how long it waits for the next; -1: drawn at once
    };
    const Case cases[] = {
        {10, 8, 2, 6},   // the next due in 6 ms, its frame 16 ms after this one
        {14, 8, 6, 2},   // 2 + 14 ms
        {12, 8, 2, -1},  // 6 + 12 ms: past the frame
        {10, 4, 5, -1},  // the next is late already
    };
    for (const Case& c : cases)
        for (const bool nextComes : {false, true}) {
            if (c.waitMs < 0 && nextComes) continue;  // drawn before the next comes
            SCOPED_TRACE(testing::Message() << c.renderMs << " ms render, " << c.gapMs << " ms gap, " << c.ageMs
                                            << " ms old, the next value " << (nextComes ? "comes" : "never comes"));
            makeModel();
            openGradient();
            scheduler.settle();
            model->setSliderHeld(true);
            edit([](EditSettings& s) { s.exposure = 0.1; });
            ASSERT_TRUE(model->renderModel().rendering());
            scheduler.advance(Millis(c.renderMs - c.ageMs - c.gapMs));
            edit([](EditSettings& s) { s.exposure = 0.15; });
            scheduler.advance(Millis(c.gapMs));
            edit([](EditSettings& s) { s.exposure = 0.2; });  // owed
            scheduler.advance(Millis(c.ageMs));
            step();  // the frame of 0.1 lands
            EXPECT_EQ(model->displayRendered()->settings.exposure, 0.1);
            if (c.waitMs < 0) {
                EXPECT_TRUE(model->renderModel().rendering()) << "the owed value is drawn at once";
                step();
                EXPECT_EQ(model->displayRendered()->settings.exposure, 0.2);
            } else {
                EXPECT_FALSE(model->renderModel().rendering()) << "the owed value waits for the next";
                scheduler.advance(Millis(c.waitMs));
                if (nextComes) {
                    edit([](EditSettings& s) { s.exposure = 0.3; });
                    EXPECT_TRUE(model->renderModel().rendering()) << "the next value is drawn as it comes";
                    step();
                    EXPECT_EQ(model->displayRendered()->settings.exposure, 0.3);
                    scheduler.advance(Millis(5));
                    EXPECT_FALSE(model->renderModel().rendering()) << "nothing is owed since";
                } else {
                    EXPECT_FALSE(model->renderModel().rendering());
                    scheduler.advance(Millis(1));
                    EXPECT_TRUE(model->renderModel().rendering()) << "the last value is drawn";
                    step();
                    EXPECT_EQ(model->displayRendered()->settings.exposure, 0.2);
                }
            }
            model->setSliderHeld(false);
            scheduler.settle();
        }
}

// The window's screen picture is made by the render that made the preview, where the window
// fitted the photo when that render started, and is handed out only beside that preview.
TEST_F(RenderTest, TheScreenPictureComesWithItsOwnPreviewOnly) {
    openGradient();
    const auto profile = std::make_shared<const ScreenProfile>(ScreenProfile::published({}));
    const ScreenConversion first{profile, FitPlace{QRectF(0, 0, 80, 200), 1, false}};
    const ScreenConversion second{profile, FitPlace{QRectF(0, 0, 60, 200), 1, false}};
    const QSize natural(96, 64);
    ASSERT_NE(first.place.prepared(natural), second.place.prepared(natural));
    model->renderModel().setScreen(first);
    model->renderModel().requestRender();
    model->renderModel().setScreen(second);  // once the render started: not what it draws
    step();
    ASSERT_TRUE(model->display());
    ASSERT_EQ(QSize(model->display()->width(), model->display()->height()), natural);
    const QImage& shown = model->renderModel().screenPictureOf(model->display());
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), first.place.prepared(natural)) << "fitted where the photo was as the render started";
    EXPECT_EQ(shown, screenPicture(*model->display(), first, nullptr)) << "the engine's picture of the preview";

    edit([](EditSettings& s) { s.exposure = 0.5; });
    scheduler.settle();
    const ImageRef rendered = model->display();
    EXPECT_EQ(model->renderModel().screenPictureOf(rendered).size(), second.place.prepared(natural))
        << "the newer render's own";
    // A preview set without a render has none, and the rendered one is no longer handed out.
    model->setDisplay(std::make_shared<const Image>(gradient({96, 64})));
    EXPECT_TRUE(model->renderModel().screenPictureOf(model->display()).isNull());
    EXPECT_TRUE(model->renderModel().screenPictureOf(rendered).isNull()) << "no longer the display";
    // Without a screen the previews carry none.
    model->renderModel().clearScreen();
    edit([](EditSettings& s) { s.exposure = 0.2; });
    scheduler.settle();
    ASSERT_EQ(model->displayRendered()->settings.exposure, 0.2);
    EXPECT_TRUE(model->renderModel().screenPictureOf(model->display()).isNull());
}

TEST_F(RenderTest, ARenderSupersededMidwayStopsWithinOneStageAndNeverPublishes) {
    openGradient();
    edit([](EditSettings& s) {
        s.exposure = 0.5;
        s.highlights = -30;
        s.clarity = 20;
        s.vignette = -20;
    });
    scheduler.settle();
    std::vector<std::string> stages;
    model->renderModel().watchPreviewStages([&](std::string_view stage) { stages.emplace_back(stage); });
    edit([](EditSettings& s) { s.exposure = 0.6; });
    scheduler.settle();
    const std::size_t all = stages.size();
    ASSERT_GE(all, 3u) << "enough stages to stop between";

    // The newer request comes after the first stage, or after the last one (the render is
    // done but not yet shown).
    for (std::size_t at : {std::size_t(1), all}) {
        stages.clear();
        bool superseded = false;
        model->renderModel().watchPreviewStages([&](std::string_view stage) {
            stages.emplace_back(stage);
            if (!superseded && stages.size() == at) {
                superseded = true;
                edit([](EditSettings& s) { s.exposure += 0.1; });
            }
        });
        edit([](EditSettings& s) { s.exposure += 0.1; });
        const int published = model->renderCount();
        const ImageRef shown = model->display();
        scheduler.advance(Millis(200));  // a pause: the newer request is no stream of edits
        step();  // the superseded render returns; the newer one is queued
        EXPECT_EQ(stages.size(), at) << "no stage after the one running when the request came";
        EXPECT_EQ(model->renderCount(), published) << at;
        EXPECT_EQ(model->display(), shown) << at;
        EXPECT_FALSE(model->renderModel().displayIsCurrent());
        EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "the newer render follows at once";
        scheduler.settle();
        EXPECT_EQ(model->renderCount(), published + 1);
        EXPECT_EQ(model->displayRendered()->settings.exposure, model->settings().exposure);
        EXPECT_TRUE(model->renderModel().displayIsCurrent());
    }

    // Edits in a quick stream without a slider (a curve point dragged) let the running
    // render finish, so the stream keeps showing frames.
    bool again = false;
    model->renderModel().watchPreviewStages([&](std::string_view) {
        if (!again) {
            again = true;
            edit([](EditSettings& s) { s.exposure += 0.1; });
        }
    });
    edit([](EditSettings& s) { s.exposure += 0.1; });
    const int published = model->renderCount();
    step();
    EXPECT_EQ(model->renderCount(), published + 1);
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "the newest follows";
    scheduler.settle();
    EXPECT_TRUE(model->renderModel().displayIsCurrent());
    model->renderModel().watchPreviewStages(nullptr);
}

TEST_F(RenderTest, AResultForAnotherPhotoOrAnOlderBaseIsNotKept) {
    openGradient();
    model->renderModel().requestRender();
    ImageRef shown = model->display();
    // Another photo takes over while the render runs: nothing is published and the new
    // photo is rendered at once (its proxy here is already there).
    model->photosModel().load(photoURL("other.jpg"), EditSettings());
    model->setInfo(model->state().info.value_or(SourceInfo{}));
    model->setProxy(std::make_shared<const Image>(gradient({48, 32})));
    scheduler.runNextWorker();  // the old render finishes; the new photo's decode is queued too
    scheduler.runPosted();
    EXPECT_EQ(model->renderCount(), 0);
    EXPECT_EQ(model->display(), shown);

    scheduler.settle();
    makeModel();
    openGradient();
    model->renderModel().requestRender();
    int generation = model->baseGeneration();
    model->renderModel().dropDisplayBase();  // a mask arrived meanwhile
    step();
    EXPECT_EQ(model->renderCount(), 1) << "the picture is shown";
    EXPECT_FALSE(model->displayBase()) << "but its base is of an older generation";
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "and the render runs again";
    step();
    ASSERT_TRUE(model->displayBase());
    EXPECT_EQ(model->displayBase()->generation, generation + 1);
    EXPECT_TRUE(model->renderModel().displayIsCurrent());
}

TEST_F(RenderTest, CubesAndTheBaseAreReusedWhileTheirKeysHold) {
    openGradient({3000, 2000});
    model->setProxy(std::make_shared<const Image>(gradient({300, 200})));
    model->setZoomViewport({150, 100});
    edit([](EditSettings& s) { s.lookID = "warm"; });
    scheduler.settle();
    // A look is rendered through its own cube's pass (and the grade after it when there is one).
    ASSERT_TRUE(model->renderModel().cubes().look);
    auto cube = model->renderModel().cubes().look;
    ImageRef base = model->displayBase()->image;
    EXPECT_EQ(model->displayBase()->scale, 0.5);
    EXPECT_EQ(base->width(), 150);
    edit([](EditSettings& s) { s.exposure = 0.7; });
    scheduler.settle();
    EXPECT_EQ(model->renderModel().cubes().look, cube) << "exposure is not in the colour key";
    EXPECT_EQ(model->displayBase()->image, base);
    edit([](EditSettings& s) { s.lookID = "cool"; });
    scheduler.settle();
    EXPECT_NE(model->renderModel().cubes().look, cube);
    EXPECT_EQ(model->displayBase()->image, base);
    // Colour unity brings the palette into the key; a new palette then bakes new cubes.
    Palette palette;
    palette.weight[0] = 1;
    model->setPalette(palette);
    edit([](EditSettings& s) {
        s.filmOn = true;
        s.colorUnity = 40;
    });
    scheduler.settle();
    auto unity = model->cubeKey();
    ASSERT_TRUE(unity && unity->palette);
    palette.weight[1] = 0.5;
    model->setPalette(palette);
    model->renderModel().requestRender();
    scheduler.settle();
    EXPECT_FALSE(*model->cubeKey() == *unity);
    model->renderModel().refreshDisplay();
    EXPECT_FALSE(model->renderModel().displayIsCurrent());
    EXPECT_FALSE(model->cubeKey());
    scheduler.settle();
    EXPECT_NE(model->displayBase()->image, base) << "a refresh rebuilds the base";
}

TEST_F(RenderTest, DisplayScales) {
    openFakePhoto({3000, 2000});
    struct Case {
        Size proxy;
        Size viewport;
        int quarterTurns;
        Rect crop;
        double expected;
    };
    const Rect whole{{0, 0}, {1, 1}};
    const std::vector<Case> cases{
        {{3000, 2000}, {1500, 1000}, 0, whole, 0.5},
        {{3000, 2000}, {1499, 999}, 0, whole, 0.5},  // 0.4995 rounds up to 32/64
        {{3000, 2000}, {1000, 1500}, 0, whole, 1.0 / 3 + 0.01},
        {{3000, 2000}, {2000, 3000}, 1, whole, 1},  // turned, the frame fits the view
        {{3000, 2000}, {0, 0}, 0, whole, 0},
        {{3000, 2000}, {1500, 1000}, 0, {{0, 0}, {0, 0.5}}, 1},  // an empty frame
        {{3000, 2000}, {750, 500}, 0, {{0.25, 0.25}, {0.5, 0.5}}, 0.5},
        {{800, 600}, {1600, 1000}, 0, whole, 1},
    };
    for (const auto& c : cases) {
        EditSettings s;
        s.crop.quarterTurns = c.quarterTurns;
        s.crop.rect = c.crop;
        model->setZoomViewport(c.viewport);
        double got = model->renderModel().displayScale(s, c.proxy);
        if (c.expected == 1.0 / 3 + 0.01) EXPECT_EQ(got, 22.0 / 64);
        else EXPECT_EQ(got, c.expected) << c.viewport.width << "x" << c.viewport.height;
    }
    // In crop mode the whole frame is shown, so the crop rectangle does not enlarge it.
    EditSettings cropped;
    cropped.crop.rect = {{0.25, 0.25}, {0.5, 0.5}};
    model->setZoomViewport({750, 500});
    model->setCropMode(true);
    EXPECT_EQ(model->renderModel().displayScale(cropped, {3000, 2000}), 0.25);
}

TEST_F(RenderTest, TheRenderedSettings) {
    openFakePhoto();
    EditSettings base;
    base.exposure = 1;
    base.filmOn = true;
    base.grain = 40;
    base.lookID = "warm";
    ColorPin a, b;
    b.enabled = false;
    base.colour.pins = {a, b};
    MaskLayer layer;
    ColorPin inLayer;
    layer.adjust.colour.pins = {inLayer};
    base.masks = {layer};
    model->setSettings(base);

    struct Case {
        const char* what;
        std::function<void(ModelState&)> setUp;
        std::function<bool(const EditSettings&)> holds;
    };
    const std::vector<Case> cases{
        {"the edit as it is", [](ModelState&) {}, [](const EditSettings& s) { return s.exposure == 1 && s.grain == 40; }},
        {"film switched off leaves the film fields out",
         [&](ModelState& m) {
             EditSettings s = base;
             s.filmOn = false;
             m.setSettings(s);
         },
         [](const EditSettings& s) { return s.grain == 0 && s.exposure == 1; }},
        {"a hovered preset with Light bypassed",
         [](ModelState& m) {
             EditSettings preset;
             preset.exposure = 2;
             preset.contrast = 30;
             preset.saturation = 10;
             m.setPreviewSettings(preset);
             m.setBypassed({"light"});
         },
         [](const EditSettings& s) { return s.exposure == 0 && s.contrast == 0 && s.saturation == 10; }},
        {"an empty look preview shows no look", [](ModelState& m) { m.setPreviewLookID(""); },
         [](const EditSettings& s) { return !s.lookID; }},
        {"a look preview", [](ModelState& m) { m.setPreviewLookID("cool"); },
         [](const EditSettings& s) { return s.lookID == "cool"; }},
        {"a soloed pin alone", [&](ModelState& m) { m.colourModel().setSoloPinID(a.id); },
         [&](const EditSettings& s) {
             return s.colour.pins[0].enabled && !s.colour.pins[1].enabled && s.masks[0].adjust.colour.pins[0].enabled;
         }},
        {"a soloed disabled pin shows none", [&](ModelState& m) { m.colourModel().setSoloPinID(b.id); },
         [](const EditSettings& s) { return !s.colour.pins[0].enabled && !s.colour.pins[1].enabled; }},
        {"a solo in a mask layer leaves the main pins",
         [&](ModelState& m) {
             m.colourModel().setColourTarget(layer.id);
             m.colourModel().setSoloPinID(Uuid::random());
         },
         [](const EditSettings& s) { return s.colour.pins[0].enabled && !s.masks[0].adjust.colour.pins[0].enabled; }},
    };
    for (const auto& c : cases) {
        model->setSettings(base);
        model->setPreviewSettings(std::nullopt);
        model->setBypassed({});
        model->setPreviewLookID(std::nullopt);
        model->colourModel().setColourTarget(std::nullopt);
        model->colourModel().setSoloPinID(std::nullopt);
        c.setUp(*model);
        EXPECT_TRUE(c.holds(model->renderModel().renderSettings())) << c.what;
        EXPECT_EQ(model->settings().lookID, c.what == cases[0].what ? base.lookID : model->settings().lookID);
    }
}

TEST_F(RenderTest, TheBeforePictureFollowsTheCompareMode) {
    openGradient();
    scheduler.settle();
    model->renderModel().requestRender();
    scheduler.settle();
    ImageRef before = model->original();
    ASSERT_TRUE(before);
    edit([](EditSettings& s) { s.exposure = 1; });
    scheduler.settle();
    EXPECT_EQ(model->original(), before) << "the original is kept while its key holds";
    model->setCompare(true);
    model->setCompareMode(CompareMode::withoutColour);
    scheduler.settle();
    ImageRef without = model->original();
    EXPECT_NE(without, before);
    edit([](EditSettings& s) { s.exposure = 0.5; });
    scheduler.settle();
    EXPECT_NE(model->original(), without) << "an edit-dependent comparison renders every time";
}

TEST_F(RenderTest, ClippingMarksDoNotChangeTheHistogram) {
    openGradient();
    edit([](EditSettings& s) { s.exposure = 3; });
    scheduler.settle();
    auto histogram = model->histogram();
    ImageRef plain = model->display();
    model->renderModel().toggleClipping();
    scheduler.settle();
    EXPECT_EQ(model->histogram(), histogram);
    EXPECT_NE(model->display(), plain);
}

// ---- the redecode ----

class RedecodeTest : public RenderTest {
protected:
    void openRaw() {
        writeDng(dir / "r.dng");
        model->setPhotos({PhotoItem{photoURL("r.dng")}, PhotoItem{photoURL("s.dng")}});
        writeDng(dir / "s.dng");
        model->photosModel().select(0);
        scheduler.settle();
        ASSERT_TRUE(model->info() && model->info()->isRAW);
    }
};

TEST_F(RedecodeTest, ADecodeOptionChangeRedecodesAfter180MillisecondsOnce) {
    makeModel();
    openRaw();
    ImageRef proxy = model->proxy();
    edit([](EditSettings& s) { s.contrast = 20; });
    scheduler.advance(Millis(500), true);
    EXPECT_EQ(model->proxy(), proxy) << "contrast is not a decode option";
    edit([](EditSettings& s) { s.exposure = 0.7; });
    scheduler.advance(Millis(500), true);
    EXPECT_EQ(model->proxy(), proxy) << "nor is exposure: the engine applies it beneath the raw curve";

    edit([](EditSettings& s) { s.temp = 30; });
    scheduler.advance(Millis(100), true);
    edit([](EditSettings& s) { s.temp = 60; });
    scheduler.advance(Millis(179), true);
    EXPECT_EQ(model->proxy(), proxy) << "not before 180 ms after the last change";
    scheduler.advance(Millis(1), false);
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "one decode for the burst";
    scheduler.settle();
    EXPECT_FALSE(model->isLoading());
    EXPECT_NE(model->proxy(), proxy);
    EXPECT_EQ(model->proxyKey()->temp, 60);
}

TEST_F(RedecodeTest, AHeldSliderDelaysTheDecodeUntilItsRelease) {
    makeModel();
    openRaw();
    model->setSliderHeld(true);
    edit([](EditSettings& s) { s.temp = 10; });
    scheduler.advance(Millis(1000), true);
    EXPECT_EQ(model->proxyKey()->temp, 0) << "no decode while the slider is held";
    model->setSliderHeld(false);  // renders once more (the default grain is particle grain)
    scheduler.settle();
    EXPECT_FALSE(model->isLoading());
    scheduler.advance(Millis(60), false);
    EXPECT_TRUE(model->isLoading()) << "within one 60 ms poll";
    scheduler.settle();
    EXPECT_EQ(model->proxyKey()->temp, 10);
}

TEST_F(RedecodeTest, SupersededAndStaleDecodesTouchNothing) {
    makeModel();
    openRaw();
    ImageRef proxy = model->proxy();
    // The first decode is running when the second change comes: it is dropped, and the
    // loading flag goes off with the second.
    edit([](EditSettings& s) { s.temp = 30; });
    scheduler.advance(Millis(180), false);
    EXPECT_TRUE(model->isLoading());
    edit([](EditSettings& s) { s.temp = 50; });
    scheduler.settle();  // the first decode lands, cancelled
    EXPECT_EQ(model->proxy(), proxy);
    scheduler.advance(Millis(180), true);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->proxyKey()->temp, 50);

    // A superseded decode whose successor never started (the photo went offline).
    edit([](EditSettings& s) { s.temp = 80; });
    scheduler.advance(Millis(180), false);
    model->setIsOfflineCopy(true);
    edit([](EditSettings& s) { s.temp = 90; });
    scheduler.settle();
    EXPECT_FALSE(model->isLoading()) << "the flag does not stay on";
    model->setIsOfflineCopy(false);

    // A decode still running when another photo opens: its result is dropped.
    edit([](EditSettings& s) { s.temp = 95; });
    scheduler.advance(Millis(180), false);
    model->photosModel().select(1);
    scheduler.settle();
    EXPECT_NE(model->proxyKey()->temp, 95);
}

// A decode change still waiting out its delay when the next photo opens: the new photo
// finishes loading and does not stay "loading" when the old delay ends.
TEST_F(RedecodeTest, ADecodeWaitingWhenThePhotoChangesLeavesTheNextPhotoLoaded) {
    makeModel();
    openRaw();
    edit([](EditSettings& s) { s.exposure = 1.5; });
    scheduler.advance(Millis(100), true);
    model->photosModel().select(1);
    scheduler.settle();
    scheduler.advance(Millis(1000), true);
    scheduler.settle();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->currentURL(), photoURL("s.dng"));
}

// ---- zoom ----

TEST_F(RenderTest, ZoomGeometry) {
    openFakePhoto({4000, 3000});
    model->setZoomViewport({1000, 800});
    model->setZoomScale(2);
    model->setZoomCenter({0.5, 0.5});
    model->renderModel().pan({100, 0});
    EXPECT_DOUBLE_EQ(model->zoomCenter().x, 0.5 - 100.0 / 8000);
    // Clamped at the edges: the viewport's half extent is 1000 / 2 / 2 / 4000.
    model->renderModel().pan({100000, -100000});
    EXPECT_DOUBLE_EQ(model->zoomCenter().x, 0.0625);
    EXPECT_DOUBLE_EQ(model->zoomCenter().y, 1 - 800 * 0.5 / 2 / 3000);
    // A pinch keeps the frame point under the pointer.
    model->setZoomCenter({0.5, 0.5});
    model->renderModel().setBackingScale(2);
    Size view{500, 400};
    Point pointer{300, 250};
    auto under = [&] {
        double dx = (pointer.x - view.width / 2) * 2, dy = (pointer.y - view.height / 2) * 2;
        return Point{4000 * model->zoomCenter().x + dx / model->zoomScale(),
                     3000 * model->zoomCenter().y + dy / model->zoomScale()};
    };
    Point before = under();
    model->renderModel().zoomTo(4, pointer, view);
    EXPECT_EQ(model->zoomScale(), 4);
    EXPECT_NEAR(under().x, before.x, 1e-9);
    EXPECT_NEAR(under().y, before.y, 1e-9);
    model->renderModel().zoomTo(100, pointer, view);
    EXPECT_EQ(model->zoomScale(), 8);
    model->renderModel().zoomTo(0.01, pointer, view);
    EXPECT_EQ(model->zoomScale(), model->renderModel().fitZoomScale());

    struct Case {
        Size output, viewport;
        Point centre;
        Rect expected;
    };
    const std::vector<Case> rects{
        {{4000, 3000}, {500, 400}, {0.5, 0.5}, {{1750, 1300}, {500, 400}}},
        {{4000, 3000}, {500.5, 400}, {0.5, 0.5}, {{1749, 1300}, {502, 400}}},  // edges inside pixels
        {{4000, 3000}, {500, 400}, {0, 1}, {{0, 2600}, {500, 400}}},
        {{400, 300}, {500, 400}, {0.3, 0.3}, {{0, 0}, {400, 300}}},  // a larger viewport shows it all
    };
    for (const auto& c : rects) {
        Rect got = RenderModel::zoomRect(c.output, c.viewport, c.centre);
        EXPECT_EQ(got.origin.x, c.expected.origin.x);
        EXPECT_EQ(got.origin.y, c.expected.origin.y);
        EXPECT_EQ(got.size.width, c.expected.size.width);
        EXPECT_EQ(got.size.height, c.expected.size.height);
    }
}

TEST_F(RenderTest, TheZoomRenderShowsTheRegionOfAFullRender) {
    std::vector<float> px;
    const int W = 160, H = 120;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px.insert(px.end(), {float(x % 17) / 17, float(y % 13) / 13, 0.4f, 1});
    WriteOptions options;
    options.format = ImageFormat::png;
    writeImage(Image::fromPixels({W, H}, px), dir / "z.png", options);
    makeModel();
    model->setPhotos({PhotoItem{photoURL("z.png")}});
    model->photosModel().select(0);
    scheduler.settle();
    edit([](EditSettings& s) {
        s.contrast = 30;
        s.saturation = 20;
    });
    scheduler.settle();
    model->setZoomViewport({60, 50});
    model->renderModel().toggleZoom(Point{0.3, 0.6});
    scheduler.settle();
    ASSERT_TRUE(model->fullBase());
    ASSERT_FALSE(model->zoomImage().isNull());
    Rect rect = model->zoomImageRect();
    EXPECT_EQ(rect.size.width, 60);
    EXPECT_EQ(rect.size.height, 50);
    EXPECT_EQ(model->zoomImage().width(), 60);

    const Engine& engine = *model->engine();
    EditSettings s = model->renderModel().renderSettings();
    auto full = engine.process(*model->fullBase(), s, engine.cubes(s, nullptr, nullptr), *model->info(), std::nullopt);
    QImage whole = *Offscreen::render(*full);
    QImage zoomed = model->zoomImage().convertToFormat(whole.format());
    int worst = 0;
    for (int y = 0; y < zoomed.height(); ++y)
        for (int x = 0; x < zoomed.width(); ++x) {
            QRgb a = zoomed.pixel(x, y), b = whole.pixel(x + int(rect.origin.x), y + int(rect.origin.y));
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
}

TEST_F(RenderTest, ZoomRendersCoalesceAndOneFullDecodeServesEveryCaller) {
    writeDng(dir / "z.dng");
    makeModel();
    model->setPhotos({PhotoItem{photoURL("z.dng")}});
    model->photosModel().select(0);
    scheduler.settle();
    model->setZoomViewport({40, 30});
    scheduler.settle();
    model->renderModel().toggleZoom(Point{0.5, 0.5});
    EXPECT_TRUE(model->isPreparingZoom());
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    // Panning while the base decodes asks for it again: no second decode starts, and each
    // caller is served once it lands.
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        model->renderModel().ensureFullBase([&] { ++calls; });
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    step();  // the decode lands and asks for the zoom render
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(model->isPreparingZoom());
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    for (int i = 0; i < 10; ++i) model->renderModel().pan({1, 1});
    step();
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "ten requests, one follow-up";
    step();
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);

    // A raw decode option change: the render uses the old base while a new one decodes,
    // once however often it is asked for.
    ImageRef base = model->fullBase();
    EditSettings s = model->settings();
    s.temp = 50;
    model->setApplyingHistory(true);  // only the zoom render here, no redecode or commit
    model->setSettings(s);
    model->setApplyingHistory(false);
    scheduler.settle();
    EXPECT_NE(model->fullBase(), base);
    EXPECT_EQ(model->fullBaseKey()->temp, 50);
    EXPECT_FALSE(model->isPreparingZoom());

    // A result that arrives after leaving zoom is dropped.
    model->renderModel().pan({3, 0});
    model->renderModel().toggleZoom();
    QImage shown = model->zoomImage();
    scheduler.settle();
    EXPECT_TRUE(model->zoomImage().isNull());
}

// ---- look tiles, hover preview and palette ----

TEST_F(RenderTest, TheHoverPreviewFollowsARestingPointer) {
    openGradient();
    struct Move {
        std::optional<std::string> id;
        std::string from;
        int waitMs;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        std::optional<std::string> shown;
        int renders;
    };
    const std::vector<Case> cases{
        {"sweeping over tiles without resting shows nothing",
         {{"a", "a", 50}, {std::nullopt, "a", 10}, {"b", "b", 50}, {std::nullopt, "b", 10}, {"c", "c", 50},
          {std::nullopt, "c", 200}},
         std::nullopt, 0},
        {"resting 110 ms shows the look", {{"warm", "warm", 110}}, "warm", 1},
        {"resting 109 ms does not", {{"warm", "warm", 109}}, std::nullopt, 0},
        {"a late leave of the previous tile keeps the new one",
         {{"warm", "warm", 20}, {"cool", "cool", 5}, {std::nullopt, "warm", 200}}, "cool", 1},
        {"leaving clears it 60 ms later", {{"warm", "warm", 200}, {std::nullopt, "warm", 60}}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        model->setPreviewLookID(std::nullopt);
        model->setHoverTarget(std::nullopt);
        int before = model->requests().render;
        for (const auto& m : c.moves) {
            model->looksModel().hoverLook(m.id, m.from);
            scheduler.advance(Millis(m.waitMs));
        }
        EXPECT_EQ(model->previewLookID(), c.shown) << c.what;
        EXPECT_EQ(model->requests().render - before, c.renders) << c.what;
        EXPECT_EQ(model->settings().lookID, std::nullopt) << "the edit is never touched";
    }
}

TEST_F(RenderTest, LookTilesWaitForTheDelayAndTheSliderAndTheNewestWins) {
    makeModel();
    model->looksModel().refreshLookThumbs(0);
    EXPECT_EQ(scheduler.pendingDelays(), 0u) << "without a proxy nothing is scheduled";
    openGradient();
    model->looksModel().refreshLookThumbs(0.6);
    scheduler.advance(Millis(599), true);
    EXPECT_TRUE(model->lookThumbs().empty());
    model->setSliderHeld(true);
    scheduler.advance(Millis(500), true);
    EXPECT_TRUE(model->lookThumbs().empty()) << "not while a slider is held";
    model->setSliderHeld(false);
    scheduler.advance(Millis(80), true);
    ASSERT_EQ(model->lookThumbs().size(), model->looksModel().looks().size() + 1);
    EXPECT_TRUE(model->lookThumbs().count(""));
    EXPECT_LE(std::max(model->lookThumbs().at("warm").width(), model->lookThumbs().at("warm").height()), 240);
    EXPECT_NE(model->lookThumbs().at("warm"), model->lookThumbs().at("cool"));

    // A refresh superseded while it renders publishes nothing.
    model->setLookThumbs({});
    model->looksModel().refreshLookThumbs(0);
    scheduler.advance(Millis(0));
    model->looksModel().refreshLookThumbs(5);
    scheduler.settle();
    EXPECT_TRUE(model->lookThumbs().empty());
}

TEST_F(RenderTest, ANewPaletteRendersOnlyWhenColourUnityUsesIt) {
    for (double unity : {0.0, 30.0}) {
        makeModel();
        openGradient();
        EditSettings s;
        s.filmOn = true;
        s.colorUnity = unity;
        s.lookID = "warm";
        model->setApplyingHistory(true);
        model->setSettings(s);
        model->setApplyingHistory(false);
        scheduler.settle();
        int renders = model->requests().render;
        model->colourModel().refreshPalette(0);
        scheduler.advance(Millis(0), true);
        ASSERT_TRUE(model->palette()) << unity;
        EXPECT_EQ(model->requests().render - renders, unity > 0 ? 1 : 0);
    }
}

// Each picture the model publishes from now on.
struct ShownPictures {
    struct Shown {
        ImageRef picture;
        std::optional<std::string> look;
        bool settled = false;  // no whole frame of it follows
    };
    std::vector<Shown> shown;
    QMetaObject::Connection connection;
    explicit ShownPictures(ModelState& model) {
        connection = QObject::connect(&model, &ModelState::renderingChanged, [this, &model](ModelState::Prop p) {
            if (p != core::display || !model.display() || !model.displayRendered()) return;
            shown.push_back({model.display(), model.displayRendered()->settings.lookID, model.renderModel().displaySettled()});
        });
    }
    ~ShownPictures() { QObject::disconnect(connection); }
};

// The picture of the shown edit rendered as a click's quick frame is: without the film effects.
std::vector<float> withoutFilmEffects(ModelState& model) {
    ProcessOptions options;
    options.stage.raw = 7 & ~RenderStage::effects;
    const auto picture = model.engine()->process(*model.displayBase()->image, model.displayRendered()->settings,
                                                 model.renderModel().cubes(), *model.frameInfo(),
                                                 model.proxyDecoded(), options);
    return picture ? Offscreen::bake(*picture).readBack() : std::vector<float>{};
}

// The whole picture follows the quick first frame when the film was left out, or when the
// edit's tone or clarity took their live frame's cheaper paths. Where the film was left out,
// one render shows both: the quick frame on its way, the stages before the film once (tone and
// clarity then settled in both).
TEST_F(RenderTest, ALookClickShowsTheLookAtOnceAndTheFilmFollows) {
    struct Case {
        const char* look;
        bool film;  // the look brings a film preset (the test's "warm": grain)
        double shadows, clarity;
    };
    for (const Case c : {Case{"warm", true, 0, 0}, Case{"cool", false, 0, 0}, Case{"cool", false, 20, 0},
                         Case{"cool", false, 0, 15}, Case{"warm", true, 20, 0}, Case{"warm", true, 0, 15}}) {
        SCOPED_TRACE(std::string(c.look) + " " + std::to_string(c.shadows) + " " + std::to_string(c.clarity));
        makeModel();
        openGradient();
        if (c.shadows != 0 || c.clarity != 0) {
            EditSettings s = model->settings();
            s.shadows = c.shadows;
            s.clarity = c.clarity;
            model->setSettings(s);
        }
        scheduler.settle();
        const bool follows = c.film || c.shadows != 0 || c.clarity != 0;
        const bool oneRender = !follows || c.film;
        std::vector<std::string> stages;
        model->renderModel().watchPreviewStages([&](std::string_view stage) { stages.emplace_back(stage); });
        const int published = model->renderCount();
        ShownPictures pictures(*model);
        model->looksModel().selectLook(c.look);
        step();  // the first frame's render
        ASSERT_FALSE(pictures.shown.empty());
        const ShownPictures::Shown first = pictures.shown.front();
        EXPECT_EQ(first.look, c.look) << "the look shows at once";
        EXPECT_EQ(first.settled, !follows);
        if (first.settled) {
            EXPECT_EQ(first.picture->readBack(), withoutFilmEffects(*model)) << "a first frame left standing is settled to the bit";
        }
        if (!oneRender) {
            EXPECT_FALSE(model->renderModel().displayIsCurrent()) << "the whole picture's render follows";
        }
        while (scheduler.runNextWorker()) scheduler.runPosted();
        EXPECT_EQ(model->renderCount(), published + (follows ? 2 : 1));
        ASSERT_EQ(pictures.shown.size(), follows ? 2u : 1u);
        EXPECT_EQ(std::count(stages.begin(), stages.end(), "grain"), c.film ? 1 : 0) << "then the whole picture";
        EXPECT_EQ(std::count(stages.begin(), stages.end(), "colour cubes"), oneRender ? 1 : 2);
        EXPECT_TRUE(model->renderModel().displayIsCurrent());
        EXPECT_TRUE(model->renderModel().displaySettled());
        if (c.film) {
            EXPECT_EQ(first.picture->readBack(), withoutFilmEffects(*model)) << "no film effects in the first frame";
            EXPECT_NE(first.picture->readBack(), model->display()->readBack()) << "the grain follows";
        }
        model->renderModel().watchPreviewStages(nullptr);
    }
}

// Clicks in a stream let a click's quick frame show and drop the film effects that would follow
// it; a click after a pause stops the render, its quick frame too when it is not yet shown.
TEST_F(RenderTest, AClickDuringALooksFilmEffectsDropsThem) {
    struct Case {
        const char* name;
        bool stream;
        const char* at;  // the stage after which the next click comes; null: the first
        bool quickShown;
    };
    for (const Case c : {Case{"in a stream, before the quick frame", true, nullptr, true},
                         Case{"in a stream, during the grain", true, "grain", true},
                         Case{"after a pause, before the quick frame", false, nullptr, false}}) {
        SCOPED_TRACE(c.name);
        makeModel();
        openGradient();
        scheduler.settle();
        std::vector<std::string> stages;
        bool clicked = false;
        model->renderModel().watchPreviewStages([&](std::string_view stage) {
            stages.emplace_back(stage);
            if (clicked || (c.at ? stage != c.at : stages.size() != 1)) return;
            clicked = true;
            model->looksModel().selectLook("cool");
        });
        ShownPictures pictures(*model);
        model->looksModel().selectLook("warm");
        if (!c.stream) scheduler.advance(PreviewRenderer::streamGap * 2);  // the next click comes after a pause
        step();
        ASSERT_TRUE(clicked);
        EXPECT_EQ(std::count(stages.begin(), stages.end(), "grain"), c.at ? 1 : 0) << "no stage after the click's";
        std::vector<std::optional<std::string>> looks;
        for (const auto& shown : pictures.shown) looks.push_back(shown.look);
        EXPECT_EQ(looks, c.quickShown ? std::vector<std::optional<std::string>>{"warm"}
                                      : std::vector<std::optional<std::string>>{});
        EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "the next click's render follows at once";
        model->renderModel().watchPreviewStages(nullptr);
        scheduler.settle();
        EXPECT_EQ(model->displayRendered()->settings.lookID, "cool");
        EXPECT_TRUE(model->renderModel().displayIsCurrent());
    }
}

// The strip's thumbnail of the open photo after a look click is its finished frame (film
// included), made by that frame's render: the first frame's picture lacks the grain.
TEST_F(RenderTest, ALookClicksStripThumbnailIsItsFinishedFrame) {
    makeModel();
    openGradient();
    scheduler.settle();
    const QUrl url = *model->currentURL();
    ASSERT_TRUE(model->photosModel().storeStripThumbFromDisplay(url));  // the strip shows the photo
    ShownPictures pictures(*model);
    model->looksModel().selectLook("warm");
    scheduler.settle();
    ASSERT_TRUE(model->renderModel().displayIsCurrent());
    ASSERT_EQ(pictures.shown.size(), 2u) << "the first frame, then the finished one";
    const std::optional<QImage> first = PhotoLibrary::thumbnailOf(*pictures.shown.front().picture, ThumbCache::maxPixel);
    const std::optional<QImage> finished = PhotoLibrary::thumbnailOf(*model->display(), ThumbCache::maxPixel);
    ASSERT_TRUE(first && finished);
    ASSERT_NE(*first, *finished) << "the grain shows in the thumbnail";
    ASSERT_TRUE(model->stripThumbs().count(url));
    EXPECT_EQ(model->stripThumbs().at(url), *finished);
}

// Idle on a settled frame of an edit with particle grain, the window makes the live field a
// drag's first frame would make: that frame finds it (its grain is not the one a field of its
// own tones gives), and the settled frame's pixels stay as they were.
TEST_F(RenderTest, IdleOnASettledFrameTheWindowMakesTheGrainADragsFirstFrameNeeds) {
    struct Case {
        const char* name;
        GrainType type;
        double colour;
        bool filmOn;
        bool ahead;  // a live frame keeps a field of this grain
    };
    for (const Case c : {Case{"mono particle grain", GrainType::particle, 0, true, true},
                         Case{"colour particle grain", GrainType::particle, 40, true, true},
                         Case{"the noise model's grain", GrainType::classic, 0, true, false},
                         Case{"film off", GrainType::particle, 0, false, false}}) {
        SCOPED_TRACE(c.name);
        // The drag's first live frame, with the window's idle work done or its fields let go.
        const auto firstLiveFrame = [&](bool idle) {
            makeModel();
            openGradient();
            edit([&](EditSettings& s) {
                s.filmOn = c.filmOn;
                s.grain = 50;
                s.grainType = c.type;
                s.grainColor = c.colour;
            });
            scheduler.settle();
            const std::vector<float> settled = model->display()->readBack();
            EXPECT_EQ(model->renderModel().makingAhead(), c.ahead) << "made ahead only where a live frame keeps it";
            scheduler.advance(PreviewRenderer::aheadDelay - Millis(1));
            EXPECT_EQ(scheduler.pendingWorkers(), 0u) << "begun only once the window has stayed idle";
            scheduler.advance(Millis(1));
            EXPECT_EQ(scheduler.pendingWorkers(), c.ahead ? 1u : 0u);
            scheduler.settle();
            EXPECT_FALSE(model->renderModel().makingAhead());
            // The settled frame again, with what was made while idle kept.
            model->renderModel().requestRender();
            step();
            EXPECT_EQ(model->display()->readBack(), settled) << "the settled frame is unchanged";
            scheduler.advance(PreviewRenderer::aheadDelay, true);
            EXPECT_FALSE(model->renderModel().makingAhead());
            if (!idle) model->engine()->endInteractive();
            model->setSliderHeld(true);
            edit([](EditSettings& s) { s.exposure = 1; });
            step();
            EXPECT_FALSE(model->renderModel().displaySettled());
            std::vector<float> live = model->display()->readBack();
            model->setSliderHeld(false);
            scheduler.settle();
            return live;
        };
        const std::vector<float> ahead = firstLiveFrame(true), cold = firstLiveFrame(false);
        if (c.ahead)
            EXPECT_NE(ahead, cold) << "the first frame found the field made ahead";
        else
            EXPECT_EQ(ahead, cold);
    }
}

// A drag's live frame is handed to the window as soon as its screen picture is made: the next
// render is begun from it while the frame's own histogram, the cheaper live one, is measured, and
// that histogram follows the frame. Each frame of the drag ends with its own.
TEST_F(RenderTest, ALiveFrameIsShownBeforeItsHistogramWhichFollowsIt) {
    openGradient({640, 400});
    scheduler.settle();
    const Histogram settled = *model->histogram();
    model->setSliderHeld(true);
    edit([](EditSettings& s) { s.exposure = 1.5; });
    ASSERT_TRUE(scheduler.runNextWorker());
    edit([](EditSettings& s) { s.exposure = -1.5; });  // owed while the frame renders
    int shownWith = 0;
    bool histogramWithFrame = true;
    const auto watch = QObject::connect(model.get(), &ModelState::renderingChanged, [&](ModelState::Prop p) {
        if (p == core::display) {
            ++shownWith;
            histogramWithFrame = model->histogram() && *model->histogram() != settled;
        }
    });
    scheduler.runPosted();
    QObject::disconnect(watch);
    ASSERT_EQ(shownWith, 1);
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "the owed render";
    EXPECT_FALSE(histogramWithFrame) << "the frame did not wait for its histogram";
    ASSERT_FALSE(model->renderModel().displaySettled());
    ASSERT_TRUE(model->histogram() && model->display());
    EXPECT_EQ(*model->histogram(), Measure::liveHistogram(*model->display())) << "the live frame's own histogram";
    step();
    ASSERT_TRUE(model->histogram() && model->display());
    EXPECT_EQ(model->displayRendered()->settings.exposure, -1.5);
    EXPECT_EQ(*model->histogram(), Measure::liveHistogram(*model->display()));
    model->setSliderHeld(false);
    scheduler.settle();
    EXPECT_EQ(*model->histogram(), Measure::histogram(*model->display()));
}

// A live frame is the same to the bit on however many threads it is rendered (the window's
// core left or not), for each of the drags the window is timed on.
TEST_F(RenderTest, ALiveFrameIsTheSameOnAnyNumberOfThreads) {
    struct Case {
        const char* name;
        std::function<void(EditSettings&)> drag;
    };
    const Case cases[] = {
        {"exposure", [](EditSettings& s) { s.exposure = 0.7; }},
        {"shadows with clarity", [](EditSettings& s) { s.shadows = 40, s.clarity = 30; }},
        {"saturation", [](EditSettings& s) { s.saturation = 35; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto liveFrame = [&](int threads) {
            makeModel();
            openGradient({640, 400});
            scheduler.settle();
            model->setSliderHeld(true);
            edit(c.drag);
            bool ran = false;
            tbb::task_arena(threads).execute([&] { ran = scheduler.runNextWorker(); });
            scheduler.runPosted();
            EXPECT_TRUE(ran);
            EXPECT_FALSE(model->renderModel().displaySettled());
            std::vector<float> live = model->display() ? model->display()->readBack() : std::vector<float>{};
            model->setSliderHeld(false);
            scheduler.settle();
            return live;
        };
        const std::vector<float> pool = liveFrame(tbb::this_task_arena::max_concurrency()), one = liveFrame(1);
        ASSERT_FALSE(pool.empty());
        EXPECT_EQ(pool, one);
    }
}

// A drag's live frames take cheaper paths and a cheaper histogram; when the drag ends, the
// settled frame of the edit the drag left replaces them, whatever the edit (here none with
// grain, which draws differently while dragging) and even when the drag ends while a live
// frame is still being rendered.
TEST_F(RenderTest, ADragsEndLeavesTheSettledFrameAndItsHistogram) {
    struct Case {
        const char* name;
        std::function<void(EditSettings&)> drag;
        bool endWhileRendering;
    };
    const Case cases[] = {
        {"exposure", [](EditSettings& s) { s.exposure = 0.7; }, false},
        {"shadows with clarity", [](EditSettings& s) { s.shadows = 40, s.clarity = 30; }, false},
        {"saturation, released mid-render", [](EditSettings& s) { s.saturation = 35; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeModel();
        openGradient({640, 400});
        edit([](EditSettings& s) { s.grain = 0; });
        scheduler.settle();
        model->setSliderHeld(true);
        edit(c.drag);
        if (!c.endWhileRendering) {
            step();
            EXPECT_FALSE(model->renderModel().displaySettled()) << "a live frame shows";
        }
        const int published = model->renderCount();
        model->setSliderHeld(false);
        scheduler.settle();
        EXPECT_GT(model->renderCount(), published);
        EXPECT_TRUE(model->renderModel().displaySettled());
        EXPECT_TRUE(model->renderModel().displayIsCurrent());
        ASSERT_TRUE(model->histogram() && model->display());
        EXPECT_EQ(*model->histogram(), Measure::histogram(*model->display())) << "the settled frame's own histogram";
    }
}
