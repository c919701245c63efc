// A clip in the window: its frame at a time as the proxy, one decode at a time, and playing
// it graded frame by frame on the model's own player, up to the trim end or the clip's end.
#include "model_fixture.h"

#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/clip_player.h"
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/photos_model.h"
#include "model/video_model.h"
#include "model/masks_calls.h"
#include "platform/codec.h"
#include "support/clip_writer.h"
#include "video/test_clip.h"

#include <cmath>

using namespace k58;
using namespace k58::test;

namespace {

class VideoTest : public ModelTest {
protected:
    // Twelve frames at 24 fps, lossless: frame i has red 10 + 20 i over green and blue 30.
    void openClip() {
        ClipSpec spec;
        spec.codec = "ffv1";
        for (int i = 0; i < spec.frames; ++i) spec.colours.push_back({std::uint8_t(10 + 20 * i), 30, 30});
        writeClip(dir / "clip.mkv", spec);
        makeModel();
        core_calls::setPhotos(*model, {PhotoItem{photoURL("clip.mkv")}});
        core_calls::photosModel(*model).select(0);
        scheduler.settle();
        ASSERT_TRUE(core_calls::info(*model) && core_calls::info(*model)->isVideo);
        ASSERT_TRUE(core_calls::proxy(*model));
    }
    // The mean sRGB red of an image, 0…255.
    static double red(const Image& image) {
        auto px = Offscreen::pixels(image, 8, PixelSpace::sRGB);
        double sum = 0;
        for (int i = 0; i < px->width * px->height; ++i) sum += px->rgba[std::size_t(i) * 4];
        return 255 * sum / (px->width * px->height);
    }
    static std::array<double, 3> mean(const QImage& image) {
        QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        std::array<double, 3> sum{0, 0, 0};
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                QRgb p = rgb.pixel(x, y);
                sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
            }
        for (double& s : sum) s /= rgb.width() * rgb.height();
        return sum;
    }
};

}  // namespace

TEST_F(VideoTest, SeekingDecodesTheFrameAtThatTimeOneDecodeAtATime) {
    openClip();
    EXPECT_NEAR(red(*core_calls::proxy(*model)), 10, 1.5) << "the first frame";
    struct Case {
        double time;
        int frame;
    };
    for (const Case& c : {Case{6 / 24.0, 6}, Case{6 / 24.0 - 0.01, 5}, Case{11 / 24.0, 11}, Case{0.0, 0}}) {
        core_calls::videoModel(*model).seekVideo(c.time);
        scheduler.settle();
        EXPECT_NEAR(red(*core_calls::proxy(*model)), 10 + 20 * c.frame, 1.5) << c.time;
    }
    // Scrubbing: five seeks during one decode give one more decode, of the last time.
    core_calls::videoModel(*model).seekVideo(0.1);
    const std::size_t queued = scheduler.pendingWorkers();
    for (double t : {0.15, 0.2, 0.3, 0.35, 0.4}) core_calls::videoModel(*model).seekVideo(t);
    EXPECT_EQ(scheduler.pendingWorkers(), queued) << "no decode starts while one runs";
    scheduler.settle();
    EXPECT_NEAR(red(*core_calls::proxy(*model)), 10 + 20 * 9, 1.5) << "the follow-up decodes the latest time";
}

TEST_F(VideoTest, PlayingShowsEveryFrameGradedAndStopsAtTheTrimEnd) {
    openClip();
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.saturation = -100;  // graded frames are grey
        s.trimEnd = 0.3;
    });
    core_calls::videoModel(*model).play();
    ASSERT_TRUE(core_calls::videoModel(*model).isPlaying());
    std::vector<std::pair<int, double>> seen;  // the frame index at each tick, the grey shown
    for (int tick = 0; tick < 20 && core_calls::videoModel(*model).isPlaying(); ++tick) {
        scheduler.advance(ClipPlayer::tick, true);
        if (!core_calls::videoModel(*model).isPlaying()) break;
        ASSERT_FALSE(core_calls::videoModel(*model).playerFrame().isNull());
        auto c = mean(core_calls::videoModel(*model).playerFrame());
        EXPECT_NEAR(c[0], c[1], 2) << "graded: no colour left";
        EXPECT_NEAR(c[1], c[2], 2);
        seen.emplace_back(int(core_calls::videoModel(*model).videoTime() * 24 + 1e-9), c[0]);
    }
    EXPECT_FALSE(core_calls::videoModel(*model).isPlaying()) << "stopped at the trim end";
    ASSERT_GE(seen.size(), 6u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first == seen[i - 1].first) EXPECT_NEAR(seen[i].second, seen[i - 1].second, 0.5) << i;
        else EXPECT_GT(seen[i].second, seen[i - 1].second + 1) << "a later frame, brighter red gone grey";
    }
    EXPECT_DOUBLE_EQ(core_calls::videoModel(*model).videoTime(), 0.3);
    scheduler.settle();
    EXPECT_NEAR(red(*core_calls::proxy(*model)), 10 + 20 * 7, 1.5) << "the trim end's frame is shown";
    EXPECT_TRUE(core_calls::videoModel(*model).playerFrame().isNull());

    // Without a trim end the clip plays to its end and stops there.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.trimEnd = 0; });
    core_calls::videoModel(*model).play();
    EXPECT_DOUBLE_EQ(core_calls::videoModel(*model).videoTime(), 0.3) << "it goes on from where it stopped";
    for (int tick = 0; tick < 40 && core_calls::videoModel(*model).isPlaying(); ++tick) scheduler.advance(ClipPlayer::tick, true);
    EXPECT_FALSE(core_calls::videoModel(*model).isPlaying());
    EXPECT_NEAR(core_calls::videoModel(*model).videoTime(), core_calls::info(*model)->duration, 1e-9);
    scheduler.settle();
    EXPECT_NEAR(red(*core_calls::proxy(*model)), 10 + 20 * 11, 1.5) << "the last frame";
    core_calls::videoModel(*model).play();
    EXPECT_TRUE(core_calls::videoModel(*model).isPlaying());
    EXPECT_EQ(core_calls::videoModel(*model).videoTime(), core_calls::info(*model)->duration) << "the time moves with the player's ticks";
    scheduler.advance(ClipPlayer::tick, true);
    EXPECT_LT(core_calls::videoModel(*model).videoTime(), 0.1) << "played again from the start";
    core_calls::videoModel(*model).togglePlay();
    EXPECT_FALSE(core_calls::videoModel(*model).isPlaying());
}

TEST_F(VideoTest, TrimPointsAtThePlayheadAreOneUndoStepEach) {
    openClip();
    struct Case {
        double start, end;  // the trim before
        bool in;            // the in point, else the out point
        double playhead;
        double wantStart, wantEnd;
    };
    const Case cases[] = {
        {0, 3.0, true, 2.96, 2.96, 0},  // an out point within the gap is cleared
        {0, 3.0, true, 2.9, 2.9, 3.0},  // farther away it stays
        {2.0, 0, false, 2.04, 0, 2.04},  // an in point within the gap is cleared
        {2.0, 0, false, 2.1, 2.0, 2.1},
        {0, 0, false, 0, 0, 0},  // an out point at the start is the whole clip again
        {0, 0, true, 0.2, 0.2, 0},  // no out point: none after
        {0, 0, false, 0.03, 0, 0.03},  // a range shorter than the gap is allowed
    };
    for (const Case& c : cases) {
        core_calls::editModel(*model).apply([&c](EditSettings& s) {
            s.trimStart = c.start;
            s.trimEnd = c.end;
        });
        core_calls::videoModel(*model).setVideoTime(c.playhead);
        const std::size_t steps = core_calls::undoStack(*model).size();
        if (c.in) core_calls::videoModel(*model).setTrimIn();
        else core_calls::videoModel(*model).setTrimOut();
        EXPECT_DOUBLE_EQ(core_calls::settings(*model).trimStart, c.wantStart) << c.playhead;
        EXPECT_DOUBLE_EQ(core_calls::settings(*model).trimEnd, c.wantEnd) << c.playhead;
        const bool changed = c.wantStart != c.start || c.wantEnd != c.end;
        EXPECT_EQ(core_calls::undoStack(*model).size(), steps + (changed ? 1 : 0)) << c.playhead;
    }

    // A pending edit keeps its own undo step before the trim's.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.trimStart = 0, s.trimEnd = 0; });
    const std::size_t steps = core_calls::undoStack(*model).size();
    EditSettings pending = core_calls::settings(*model);
    pending.exposure = 0.5;
    core_calls::setSettings(*model, pending);
    core_calls::videoModel(*model).setVideoTime(0.25);
    core_calls::videoModel(*model).setTrimIn();
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 2);
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).trimStart, 0);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.5);

    // The whole clip again: one step, and on a clip already whole none.
    core_calls::editModel(*model).redo();
    const std::size_t before = core_calls::undoStack(*model).size();
    core_calls::videoModel(*model).useWholeClip();
    EXPECT_EQ(core_calls::settings(*model).trimStart, 0);
    EXPECT_EQ(core_calls::undoStack(*model).size(), before + 1);
    core_calls::videoModel(*model).useWholeClip();
    EXPECT_EQ(core_calls::undoStack(*model).size(), before + 1);
}

TEST_F(VideoTest, OnAStillTheTrimSettersDoNothing) {
    makeModel();
    openFakePhoto();
    ASSERT_TRUE(core_calls::info(*model) && !core_calls::info(*model)->isVideo);
    core_calls::videoModel(*model).setVideoTime(1);
    const std::size_t steps = core_calls::undoStack(*model).size();
    core_calls::videoModel(*model).setTrimIn();
    core_calls::videoModel(*model).setTrimOut();
    core_calls::videoModel(*model).scrub(0.5, true);
    EXPECT_EQ(core_calls::settings(*model).trimStart, 0);
    EXPECT_EQ(core_calls::settings(*model).trimEnd, 0);
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps);
    EXPECT_TRUE(core_calls::videoModel(*model).videoThumbs().empty());
}

TEST_F(VideoTest, TheTimelineGetsTheClipsFramesAndScrubbingStopsPlayback) {
    openClip();
    ASSERT_FALSE(core_calls::videoModel(*model).videoThumbs().empty()) << "the timeline's frames come with the clip";
    EXPECT_LE(core_calls::videoModel(*model).videoThumbs().size(), std::size_t(VideoModel::thumbnailCount));
    EXPECT_EQ(core_calls::videoModel(*model).videoThumbs()[0].height(), 48) << "never enlarged past the clip's own size";

    core_calls::videoModel(*model).play();
    ASSERT_TRUE(core_calls::videoModel(*model).isPlaying());
    scheduler.advance(ClipPlayer::tick, true);
    core_calls::videoModel(*model).scrub(5 / 24.0, true);
    EXPECT_FALSE(core_calls::videoModel(*model).isPlaying()) << "the first change of a drag stops playback";
    core_calls::videoModel(*model).scrub(8 / 24.0, false);
    scheduler.settle();
    EXPECT_FALSE(core_calls::videoModel(*model).isPlaying()) << "later changes only seek; nothing resumes";
    EXPECT_DOUBLE_EQ(core_calls::videoModel(*model).videoTime(), 8 / 24.0);
    EXPECT_NEAR(red(*core_calls::proxy(*model)), 10 + 20 * 8, 1.5);
    // Past the end, the paused seek holds the last frame.
    core_calls::videoModel(*model).scrub(1e9, false);
    EXPECT_NEAR(core_calls::videoModel(*model).videoTime(), core_calls::info(*model)->duration - 1 / 24.0, 1e-9);
}

// A clip shot in log and opened as Rec.709 is known to look flat (the panels say so) until its
// log format is chosen; the same scene filmed plainly is not.
TEST_F(VideoTest, ALogClipIsKnownToLookFlatUntilItsLogFormatIsChosen) {
    // A scene from deep shadow to highlight in several colours, as our own codec writes it.
    const int w = 192, h = 108;
    std::vector<float> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double light = 0.004 * std::pow(250.0, double(x) / (w - 1)), hue = double(y) / h;
            for (double shift : {0.0, 0.33, 0.67}) rgba.push_back(float(light * (0.6 + 0.4 * std::cos(6.283 * (hue - shift)))));
            rgba.push_back(1);
        }
    writeImage(Image::fromPixels({w, h}, std::move(rgba)), dir / "scene.png", WriteOptions{.format = ImageFormat::png});
    VideoClip::makeTestClip(dir / "scene.png", dir / "log.mov", LogProfile::slog3, 1.0 / 24, false);
    VideoClip::makeTestClip(dir / "scene.png", dir / "plain.mov", LogProfile::none, 1.0 / 24, false);
    makeModel();
    core_calls::setPhotos(*model, {PhotoItem{photoURL("log.mov")}, PhotoItem{photoURL("plain.mov")}});
    core_calls::photosModel(*model).select(0);
    scheduler.settle();
    ASSERT_TRUE(core_calls::info(*model) && core_calls::info(*model)->isVideo);
    EXPECT_TRUE(masks_calls::looksLog(*model)) << "the log clip is not known to look flat";
    core_calls::photosModel(*model).select(1);
    scheduler.settle();
    EXPECT_FALSE(masks_calls::looksLog(*model)) << "a plain clip is taken for log";
}
