// Switches of how the open photo is shown: 100 % zoom, crop mode, clipping marks, and the
// paused clip's time.
#include "model/model_state.h"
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

double RenderModel::fitZoomScale() const {
    Size f = croppedFrame(m_.frameSize(), m_.settings().crop.rect);
    Size v = m_.zoomViewport();
    if (!(f.width > 0) || !(f.height > 0) || !(v.width > 0) || !(v.height > 0)) return 1;
    return std::min(v.width / f.width, v.height / f.height);
}

// The Lab's stage takes zoom commands only while it shows the photo; without the Lab the
// photo view always does.
bool RenderModel::zoomedIn() const { return m_.zoom() == ZoomMode::actual; }

void RenderModel::toggleZoomHere() { toggleZoom(std::nullopt); }

void RenderModel::toggleZoom(std::optional<Point> at) {
    if (m_.labModel().labTakesZoom()) {
        m_.labModel().builder().toggleZoom(at ? std::optional(QPointF(at->x, at->y)) : std::nullopt);
        return;
    }
    if (m_.isOfflineCopy() && m_.zoom() != ZoomMode::actual) {
        m_.showToast("100% needs the original (its drive isn't connected)");
        return;
    }
    if (m_.zoom() == ZoomMode::actual) {
        m_.setZoom(ZoomMode::fit);
        m_.setZoomImage({});
        return;
    }
    if (!m_.info()) return;
    m_.setCropMode(false);
    m_.setZoomScale(1.0);
    m_.setZoomCenter(at.value_or(Point{0.5, 0.5}));
    clampZoomCenter();
    m_.setZoom(ZoomMode::actual);
    QPointer<ModelState> self(&m_);
    ensureFullBase([self] {
        if (self) self->renderModel().requestZoomRender();
    });
}

void RenderModel::enterZoom(Point at, Size offset, double scale) {
    if (m_.isOfflineCopy()) {
        m_.showToast("Zooming in needs the original (its drive isn't connected)");
        return;
    }
    if (!m_.info()) return;
    Size f = croppedFrame(m_.frameSize(), m_.settings().crop.rect);
    m_.setCropMode(false);
    m_.setZoomScale(std::min(std::max(scale, 1.05 * fitZoomScale()), 8.0));
    double b = backingScale_;
    m_.setZoomCenter({(f.width * at.x - b * offset.width / m_.zoomScale()) / std::max(f.width, 1.0),
                   (f.height * at.y - b * offset.height / m_.zoomScale()) / std::max(f.height, 1.0)});
    clampZoomCenter();
    m_.setZoom(ZoomMode::actual);
    QPointer<ModelState> self(&m_);
    ensureFullBase([self] {
        if (self) self->renderModel().requestZoomRender();
    });
}

void RenderModel::toggleCrop() {
    if (!m_.hasPhoto()) return;
    if (m_.videoModel().isPlaying()) m_.videoModel().pausePlayback();
    m_.editModel().commit();
    m_.setCropMode(!m_.cropMode());
    if (m_.cropMode()) {
        m_.setZoom(ZoomMode::fit);
        m_.setZoomImage({});
        m_.setCompare(false);
    }
    requestRender();
}

void RenderModel::toggleClipping() {
    m_.setShowClipping(!m_.showClipping());
    requestRender();
    if (m_.zoom() == ZoomMode::actual) requestZoomRender();
}

void VideoModel::togglePlay() {
    if (isPlaying()) pausePlayback();
    else play();
}

void VideoModel::stepFrame(int frames) {
    if (!m_.info() || !m_.info()->isVideo) return;
    if (isPlaying()) pausePlayback();
    seekVideo(videoTime() + frames / std::max(m_.info()->fps, 1.0));
}

// While playing the player seeks itself; paused, the time is kept inside the clip and its
// frame decoded.
void VideoModel::seekVideo(double time) {
    if (!m_.info() || !m_.info()->isVideo) return;
    if (isPlaying()) {
        setVideoTime(time);
        if (player_) player_->seek(time);
        return;
    }
    double last = std::max(m_.info()->duration - 1 / std::max(m_.info()->fps, 1.0), 0.0);
    if (!(time > 0)) time = 0;  // a time that is not a number too
    setVideoTime(std::min(last, time));
    loadVideoFrame();
}

}  // namespace k58
