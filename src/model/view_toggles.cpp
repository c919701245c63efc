// Switches of how the open photo is shown: 100 % zoom, crop mode, clipping marks, and the
// paused clip's time.
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_photo_view.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/lab_model.h"
#include "model/video_model.h"

#include "looks/look_builder.h"

#include "model/clip_player.h"

#include <cmath>

namespace k58 {

namespace {

// The cropped frame in whole pixels, rounded to the nearest (halves away from zero).
Size croppedFrame(Size frame, const Rect& crop) {
    return {std::round(frame.width * crop.size.width), std::round(frame.height * crop.size.height)};
}

}  // namespace

// The scale at which the whole cropped frame fits the viewport. A 6000 x 4000 frame cropped to
// half each way is 3000 x 2000; in a 1500 x 900 viewport that gives min(0.5, 0.45) = 0.45.
double RenderModel::fitZoomScale() const {
    Size f = croppedFrame(core_calls::frameSize(m_), core_calls::settings(m_).crop.rect);
    Size v = core_calls::zoomViewport(m_);
    // Written as negated comparisons so that a size that is not a number falls back to 1 as well,
    // like an empty one.
    if (!(f.width > 0) || !(f.height > 0) || !(v.width > 0) || !(v.height > 0)) return 1;
    return std::min(v.width / f.width, v.height / f.height);
}

// The Lab's stage takes zoom commands only while it shows the photo; without the Lab the
// photo view always does.
bool RenderModel::zoomedIn() const { return core_calls::zoom(m_) == ZoomMode::actual; }

void RenderModel::toggleZoomHere() { toggleZoom(std::nullopt); }

void RenderModel::toggleZoom(std::optional<Point> at) {
    if (core_calls::labModel(m_).labTakesZoom()) {
        core_calls::labModel(m_).builder().toggleZoom(at ? std::optional(QPointF(at->x, at->y)) : std::nullopt);
        return;
    }
    // Only entering is refused; an offline copy already at 100 % can still go back to fit.
    if (core_calls::isOfflineCopy(m_) && core_calls::zoom(m_) != ZoomMode::actual) {
        core_calls::showToast(m_, "100% needs the original (its drive isn't connected)");
        return;
    }
    if (core_calls::zoom(m_) == ZoomMode::actual) {
        core_calls::setZoom(m_, ZoomMode::fit);
        core_calls::setZoomImage(m_, {});
        return;
    }
    if (!core_calls::info(m_)) return;
    core_calls::setCropMode(m_, false);
    core_calls::setZoomScale(m_, 1.0);
    // The centre is a fraction of the cropped frame, so 0.5, 0.5 is its middle. It is clamped
    // after the scale is set, since the scale decides how much of the frame is visible.
    core_calls::setZoomCenter(m_, at.value_or(Point{0.5, 0.5}));
    clampZoomCenter();
    core_calls::setZoom(m_, ZoomMode::actual);
    ModelHandle self(m_);
    // The mode changes at once, while the full base may still have to be made; the zoom render is
    // requested when it is there, unless the model has gone by then.
    ensureFullBase([self] {
        if (self) core_calls::renderModel(*self).requestZoomRender();
    });
}

void RenderModel::enterZoom(Point at, Size offset, double scale) {
    if (core_calls::isOfflineCopy(m_)) {
        core_calls::showToast(m_, "Zooming in needs the original (its drive isn't connected)");
        return;
    }
    if (!core_calls::info(m_)) return;
    Size f = croppedFrame(core_calls::frameSize(m_), core_calls::settings(m_).crop.rect);
    core_calls::setCropMode(m_, false);
    // Kept at least 5 % above the fit scale, so entering zoom always magnifies visibly, and at
    // most 8. With a fit of 0.45 the floor is 0.4725; if the floor itself exceeds 8, 8 wins.
    core_calls::setZoomScale(m_, std::min(std::max(scale, 1.05 * fitZoomScale()), 8.0));
    double b = backingScale_;
    // Puts the frame point `at` at `offset` from the middle of the view. The offset times the
    // backing scale, divided by the zoom scale just stored, is in frame pixels: width 3000, at
    // 0.5, offset 100, backing 2 and scale 1 give (1500 - 200) / 3000 = 0.433. The lower bound of
    // 1 avoids dividing by zero.
    core_calls::setZoomCenter(m_, {(f.width * at.x - b * offset.width / core_calls::zoomScale(m_)) / std::max(f.width, 1.0),
                   (f.height * at.y - b * offset.height / core_calls::zoomScale(m_)) / std::max(f.height, 1.0)});
    clampZoomCenter();
    core_calls::setZoom(m_, ZoomMode::actual);
    ModelHandle self(m_);
    ensureFullBase([self] {
        if (self) core_calls::renderModel(*self).requestZoomRender();
    });
}

void RenderModel::toggleCrop() {
    if (!core_calls::hasPhoto(m_)) return;
    // A running clip is paused first, so that cropping works on a still frame; play() in turn
    // leaves crop mode before it starts.
    if (core_calls::videoModel(m_).isPlaying()) core_calls::videoModel(m_).pausePlayback();
    core_calls::editModel(m_).commit();
    core_calls::setCropMode(m_, !core_calls::cropMode(m_));
    // Entering crop mode ends zoom and compare; leaving it brings neither back.
    if (core_calls::cropMode(m_)) {
        core_calls::setZoom(m_, ZoomMode::fit);
        core_calls::setZoomImage(m_, {});
        core_calls::setCompare(m_, false);
    }
    requestRender();
}

void RenderModel::toggleClipping() {
    core_calls::setShowClipping(m_, !core_calls::showClipping(m_));
    requestRender();
    // The zoomed picture is rendered separately, so at 100 % it has to be asked for as well.
    if (core_calls::zoom(m_) == ZoomMode::actual) requestZoomRender();
}

void VideoModel::togglePlay() {
    if (isPlaying()) pausePlayback();
    else play();
}

void VideoModel::stepFrame(int frames) {
    if (!core_calls::info(m_) || !core_calls::info(m_)->isVideo) return;
    // Pausing comes before videoTime() is read, because it writes the time the player had reached.
    if (isPlaying()) pausePlayback();
    // At 25 fps, -3 frames move the time by -0.12 s. A rate below 1, such as an unknown 0, counts
    // as 1 so the division holds; seekVideo keeps the result inside the clip.
    seekVideo(videoTime() + frames / std::max(core_calls::info(m_)->fps, 1.0));
}

// While playing the player seeks itself; paused, the time is kept inside the clip and its
// frame decoded.
void VideoModel::seekVideo(double time) {
    if (!core_calls::info(m_) || !core_calls::info(m_)->isVideo) return;
    if (isPlaying()) {
        setVideoTime(time);
        if (player_) player_->seek(time);
        return;
    }
    // The start of the last frame, as there is no picture at the duration itself: 10 s at 25 fps
    // gives 9.96. A clip shorter than one frame gives 0.
    double last = std::max(core_calls::info(m_)->duration - 1 / std::max(core_calls::info(m_)->fps, 1.0), 0.0);
    if (!(time > 0)) time = 0;  // a time that is not a number too
    setVideoTime(std::min(last, time));
    loadVideoFrame();
}

}  // namespace k58
