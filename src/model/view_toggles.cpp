// Switches of how the open photo is shown: 100 % zoom, crop mode, clipping marks, and the
// paused clip's time.
#include "model/app_model.h"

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

double AppModel::fitZoomScale() const {
    Size f = croppedFrame(frameSize(), settings().crop.rect);
    Size v = zoomViewport();
    if (!(f.width > 0) || !(f.height > 0) || !(v.width > 0) || !(v.height > 0)) return 1;
    return std::min(v.width / f.width, v.height / f.height);
}

// The Lab's stage takes zoom commands only while it shows the photo; without the Lab the
// photo view always does.
bool AppModel::zoomedIn() const { return zoom() == ZoomMode::actual; }

void AppModel::toggleZoomHere() { toggleZoom(std::nullopt); }

void AppModel::toggleZoom(std::optional<Point> at) {
    if (labTakesZoom()) {
        builder().toggleZoom(at ? std::optional(QPointF(at->x, at->y)) : std::nullopt);
        return;
    }
    if (isOfflineCopy() && zoom() != ZoomMode::actual) {
        showToast("100% needs the original (its drive isn't connected)");
        return;
    }
    if (zoom() == ZoomMode::actual) {
        setZoom(ZoomMode::fit);
        setZoomImage({});
        return;
    }
    if (!info()) return;
    setCropMode(false);
    setZoomScale(1.0);
    setZoomCenter(at.value_or(Point{0.5, 0.5}));
    clampZoomCenter();
    setZoom(ZoomMode::actual);
    QPointer<AppModel> self(this);
    ensureFullBase([self] {
        if (self) self->requestZoomRender();
    });
}

void AppModel::enterZoom(Point at, Size offset, double scale) {
    if (isOfflineCopy()) {
        showToast("Zooming in needs the original (its drive isn't connected)");
        return;
    }
    if (!info()) return;
    Size f = croppedFrame(frameSize(), settings().crop.rect);
    setCropMode(false);
    setZoomScale(std::min(std::max(scale, 1.05 * fitZoomScale()), 8.0));
    double b = backingScale_;
    setZoomCenter({(f.width * at.x - b * offset.width / zoomScale()) / std::max(f.width, 1.0),
                   (f.height * at.y - b * offset.height / zoomScale()) / std::max(f.height, 1.0)});
    clampZoomCenter();
    setZoom(ZoomMode::actual);
    QPointer<AppModel> self(this);
    ensureFullBase([self] {
        if (self) self->requestZoomRender();
    });
}

void AppModel::toggleCrop() {
    if (!hasPhoto()) return;
    if (isPlaying()) pausePlayback();
    commit();
    setCropMode(!cropMode());
    if (cropMode()) {
        setZoom(ZoomMode::fit);
        setZoomImage({});
        setCompare(false);
    }
    requestRender();
}

void AppModel::toggleClipping() {
    setShowClipping(!showClipping());
    requestRender();
    if (zoom() == ZoomMode::actual) requestZoomRender();
}

void AppModel::togglePlay() {
    if (isPlaying()) pausePlayback();
    else play();
}

void AppModel::stepFrame(int frames) {
    if (!info() || !info()->isVideo) return;
    if (isPlaying()) pausePlayback();
    seekVideo(videoTime() + frames / std::max(info()->fps, 1.0));
}

// While playing the player seeks itself; paused, the time is kept inside the clip and its
// frame decoded.
void AppModel::seekVideo(double time) {
    if (!info() || !info()->isVideo) return;
    if (isPlaying()) {
        setVideoTime(time);
        if (player_) player_->seek(time);
        return;
    }
    double last = std::max(info()->duration - 1 / std::max(info()->fps, 1.0), 0.0);
    if (!(time > 0)) time = 0;  // a time that is not a number too
    setVideoTime(std::min(last, time));
    loadVideoFrame();
}

}  // namespace k58
