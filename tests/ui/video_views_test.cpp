// The clip's timeline bar and player view, driven through the window's events on a model
// with a clip's facts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model_fixture.h"
#include "model/video_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/glass_button.h"
#include "ui/photo/photo_stage.h"
#include "ui/photo/video_player_view.h"
#include "ui/window/video_timeline.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;

namespace video_views_test {
namespace {

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class VideoViews : public ::testing::Test {
protected:
    VideoViews() {
        ensureApplication();
        SourceInfo info;
        info.pixelSize = {1920, 1080};
        info.isVideo = true;
        info.fps = 24;
        info.duration = 10;
        core_calls::setInfo(model, info);
        core_calls::setHasPhoto(model, true);
    }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults{dir / "defaults.json"};
    OwnedModel owner = makeModel(&scheduler, &defaults);
    ModelState& model = *owner;
};

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

TEST(VideoViewRules, PlayButtonTextsAndTheFittedFrame) {
    EXPECT_EQ(playButtonHelp(false), "Play with the grade (Space)");
    EXPECT_EQ(playButtonHelp(true), "Pause (Space)");
    EXPECT_EQ(playButtonName(true), "Pause");
    struct Case {
        QSizeF frame;
        QRectF area, want;
    } cases[] = {
        {{1920, 1080}, {0, 0, 800, 800}, {0, 175, 800, 450}},       // letterboxed
        {{1080, 1920}, {0, 0, 800, 450}, {273.4375, 0, 253.125, 450}},  // pillarboxed
        {{0, 0}, {0, 0, 800, 450}, {}},
    };
    for (const Case& c : cases) {
        const QRectF got = playerFrameRect(c.frame, c.area);
        EXPECT_NEAR(got.x(), c.want.x(), 0.01);
        EXPECT_NEAR(got.y(), c.want.y(), 0.01);
        EXPECT_NEAR(got.width(), c.want.width(), 0.01);
        EXPECT_NEAR(got.height(), c.want.height(), 0.01);
    }
}

TEST_F(VideoViews, TheTimelineReadsTheModelAndScrubsThroughIt) {
    VideoTimeline bar(model);
    bar.resize(900, 56);
    bar.show();
    QApplication::processEvents();
    video_calls::setVideoTime(model, 1.5);
    EXPECT_EQ(bar.readout()->text(), "0:01.12 / 0:10");
    EXPECT_EQ(bar.playButton()->toolTip(), "Play with the grade (Space)");
    video_calls::setIsPlaying(model, true);
    EXPECT_EQ(bar.playButton()->toolTip(), "Pause (Space)");
    video_calls::setIsPlaying(model, false);

    ClipStrip* strip = bar.strip();
    const double w = strip->width();
    ASSERT_GT(w, 300);
    struct Drag {
        double x;
        double want;
    };
    // A press without moving seeks; past either edge the clip's ends (the last frame at most).
    for (const Drag& d : {Drag{w / 2, 5}, Drag{-40, 0}, Drag{w + 40, 10 - 1 / 24.0}, Drag{w / 4, 2.5}}) {
        mouse(strip, QEvent::MouseButtonPress, {d.x, 20}, Qt::LeftButton);
        mouse(strip, QEvent::MouseButtonRelease, {d.x, 20}, Qt::NoButton);
        EXPECT_NEAR(video_calls::videoTime(model), d.want, 1e-9) << d.x;
    }
    mouse(strip, QEvent::MouseButtonPress, {w / 2, 20}, Qt::LeftButton);
    mouse(strip, QEvent::MouseMove, {w * 0.1, 20}, Qt::LeftButton);
    EXPECT_NEAR(video_calls::videoTime(model), 1, 1e-9) << "a drag follows the pointer";
    mouse(strip, QEvent::MouseButtonRelease, {w * 0.1, 20}, Qt::NoButton);

    // Left and Right step a frame.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(strip, &right);
    EXPECT_NEAR(video_calls::videoTime(model), 1 + 1 / 24.0, 1e-9);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(strip, &left);
    EXPECT_NEAR(video_calls::videoTime(model), 1, 1e-9);
}

TEST_F(VideoViews, TheTrimMenuSetsThePointsAndOffersTheWholeClipOnlyWhenTrimmed) {
    VideoTimeline bar(model);
    QMenu* menu = bar.trimButton()->menu();
    ASSERT_TRUE(menu);
    QAction* in = actionNamed(menu, "Set In Point Here (I)");
    QAction* out = actionNamed(menu, "Set Out Point Here (O)");
    QAction* whole = actionNamed(menu, "Use the Whole Clip");
    ASSERT_TRUE(in && out && whole);
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(whole->isEnabled()) << "nothing trimmed";
    video_calls::setVideoTime(model, 2);
    in->trigger();
    video_calls::setVideoTime(model, 6);
    out->trigger();
    EXPECT_DOUBLE_EQ(core_calls::settings(model).trimStart, 2);
    EXPECT_DOUBLE_EQ(core_calls::settings(model).trimEnd, 6);
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(whole->isEnabled());
    whole->trigger();
    EXPECT_EQ(core_calls::settings(model).trimStart, 0);
    EXPECT_EQ(core_calls::settings(model).trimEnd, 0);
}

TEST_F(VideoViews, ThePlayerShowsTheGradedFrameOnlyWhilePlaying) {
    PhotoStage stage(model);
    stage.resize(800, 600);
    auto* player = new VideoPlayerView(model, &stage);
    stage.show();
    QApplication::processEvents();
    EXPECT_FALSE(player->isVisible());
    QImage frame(192, 108, QImage::Format_RGB32);
    frame.fill(Qt::red);
    video_calls::setPlayerFrame(model, frame);
    EXPECT_FALSE(player->isVisible()) << "a frame without playback is not shown";
    video_calls::setIsPlaying(model, true);
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->geometry(), stage.rect());
    const QRectF r = player->frameRect();
    EXPECT_NEAR(r.width() / r.height(), 192.0 / 108.0, 0.01) << "the whole frame, never stretched";
    stage.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(player->geometry(), stage.rect()) << "follows a resize at once";
    video_calls::setIsPlaying(model, false);
    EXPECT_FALSE(player->isVisible());
}
}  // namespace video_views_test
