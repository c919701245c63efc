#include "camera/live_view.h"
#include "camera_fixture.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

namespace k58 {
namespace live_view_test {
namespace {

using test::CameraRig;
using Answer = SimulatedCamera::Answer;

// A live view over the rig's camera, stepped by hand: a frame takes a decode and a drawing on
// the workers, a miss a quarter-second pause.
struct LiveRig : CameraRig {
    LiveRig() {
        plugIn();
        view = std::make_unique<LiveView>(*browser, camera, engine,
                                          LiveView::Sources{[this] { return settings; }, [](const std::string& id) {
                                                                return id == "warm" ? std::optional<Look>(Look{.id = "warm", .name = "Warm"})
                                                                                    : std::nullopt;
                                                            }});
    }
    ~LiveRig() {
        if (view) view->stop();
        run();
    }
    // Runs until the next frame is shown (or the loop waits on the clock).
    void nextFrame() {
        const qint64 before = view->frame() ? view->frame()->cacheKey() : 0;
        for (int i = 0; i < 8; ++i) {
            scheduler.runPosted();
            if (view->frame() && view->frame()->cacheKey() != before) return;
            if (!scheduler.runNextWorker()) return;
        }
    }
    // Starts the loop; its first request is answered.
    void startView() {
        view->start();
        scheduler.runPosted();
    }
    // The clock past `n` pauses, each followed by the next request (a frame that comes waits
    // on the workers, run by nextFrame). The workers are never run here: a camera that keeps
    // answering keeps the loop going for ever.
    void pause(int n) {
        for (int i = 0; i < n; ++i) scheduler.advance(Millis(250), false);
    }
    Engine engine;
    EditSettings settings;
    std::unique_ptr<LiveView> view;
};

TEST(LiveView, TheLiveEditLeavesOutWhatAFrameCannotTake) {
    EditSettings open;
    open.exposure = 0.7;
    open.lookID = "warm";
    open.sharpening = 80;
    open.grain = 40;
    open.halation = 30;
    open.bloom = 20;
    open.crop.ratio = CropRatio::square;
    open.brush.exposure = 1;
    const EditSettings live = liveEdit(open);
    EXPECT_EQ(live.exposure, 0.7);
    EXPECT_EQ(live.lookID, open.lookID);
    EXPECT_EQ(live.sharpening + live.grain + live.halation + live.bloom, 0);
    EXPECT_EQ(live.crop, CropSettings{});
    EXPECT_EQ(live.brush, BrushLayer{});
    EXPECT_TRUE(live.spots.empty() && live.masks.empty());
    const SourceInfo info = liveSourceInfo({960, 640});
    EXPECT_EQ(info.url.toLocalFile().toStdString(), "/live.jpg");
    EXPECT_EQ(info.asShotKelvin, 5500);
    EXPECT_EQ(info.pixelSize.width, 960);
    EXPECT_EQ(LiveView::windowTitle(std::string("ILCE-7M4")), "Live View \u2014 ILCE-7M4");
    EXPECT_EQ(LiveView::windowTitle(std::nullopt), "Live View \u2014 Camera");
}

TEST(LiveView, MissesTurnTheWaitingTextAndAFrameEndsThem) {
    LiveRig rig;
    rig.camera->answer(0x1009, ptpcode::sonyLiveView, Answer::refused(0x2019), 9);
    rig.startView();
    rig.pause(7);
    EXPECT_EQ(rig.view->failures(), 8);
    EXPECT_EQ(rig.view->placeholder(), "Starting live view\u2026");
    rig.pause(1);
    EXPECT_EQ(rig.view->failures(), 9);
    EXPECT_EQ(rig.view->placeholder(), "No live view from the camera. Is it connected in PC Remote mode?");
    rig.pause(1);
    rig.nextFrame();
    ASSERT_TRUE(rig.view->frame());
    EXPECT_EQ(rig.view->failures(), 0);
    EXPECT_EQ(rig.view->placeholder(), "");
    EXPECT_EQ(rig.view->frame()->size(), QSize(960, 640));
    // Frames that stop coming leave the last one on screen.
    rig.camera->answer(0x1009, ptpcode::sonyLiveView, Answer::noResponse());
    rig.nextFrame();
    rig.pause(12);
    EXPECT_GE(rig.view->failures(), 12);
    EXPECT_TRUE(rig.view->frame());
    EXPECT_EQ(rig.view->placeholder(), "");
}

TEST(LiveView, TheFrameRateIsSmoothedOverFrames) {
    LiveRig rig;
    rig.camera->answer(0x1009, ptpcode::sonyLiveView, Answer::refused(0x2019), 2);
    rig.startView();
    rig.pause(2);  // the first frame comes 0.5 s after the loop began
    rig.nextFrame();
    EXPECT_NEAR(rig.view->fps(), 0.4, 1e-9);
    EXPECT_EQ(rig.view->fpsText(), "0 fps");
    // A frame in no time at all counts as a millisecond.
    rig.nextFrame();
    EXPECT_NEAR(rig.view->fps(), 0.8 * 0.4 + 200, 1e-9);
}

TEST(LiveView, CubesAreBakedOnlyWhenTheLiveEditChanges) {
    LiveRig rig;
    rig.settings.lookID = "warm";
    rig.startView();
    rig.nextFrame();
    rig.nextFrame();
    EXPECT_EQ(rig.view->bakes(), 1);
    EXPECT_EQ(rig.view->lookName(), "Warm");
    rig.settings.sharpening = 90;  // left out of the live edit: no new bake
    rig.settings.crop.ratio = CropRatio::square;
    rig.nextFrame();
    EXPECT_EQ(rig.view->bakes(), 1);
    rig.settings.exposure = 1;
    rig.nextFrame();
    EXPECT_EQ(rig.view->bakes(), 2);
    // Without the look the frame is drawn as it came, and counted all the same.
    rig.view->setGraded(false);
    const double before = rig.view->fps();
    rig.nextFrame();
    EXPECT_EQ(rig.view->bakes(), 2);
    EXPECT_NE(rig.view->fps(), before);
    rig.settings.lookID = "gone";
    EXPECT_EQ(rig.view->lookName(), "No look");
}

TEST(LiveView, StoppingOrClosingEndsTheLoop) {
    LiveRig rig;
    rig.startView();
    rig.nextFrame();
    rig.view->stop();
    const int requests = rig.camera->count(0x1009, ptpcode::sonyLiveView);
    rig.run();
    EXPECT_LE(rig.camera->count(0x1009, ptpcode::sonyLiveView), requests + 1);
    EXPECT_FALSE(rig.view->running());
    // A view that goes with a frame on its way drops it.
    rig.startView();
    rig.view.reset();
    rig.run();
    rig.view = std::make_unique<LiveView>(*rig.browser, rig.camera, rig.engine, LiveView::Sources{});
}

}  // namespace
}  // namespace live_view_test
}  // namespace k58
