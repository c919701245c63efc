// A clip is edited like a photo: one frame at a time is its proxy. Frames are decoded one at
// a time, scrubbing folded into one follow-up; playing runs the model's own player, whose
// time follows the clock and whose frames are graded with the edit as it changes.
#include "model/app_model.h"
#include "model/model_parts.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/clip_player.h"
#include "platform/video.h"

#include <algorithm>

namespace k58 {

void AppModel::loadVideoFrame() {
    ++requests_.videoFrame;
    auto url = currentURL();
    if (!url) return;
    if (!parts_->seekLine.admit()) return;
    parts_->seekLine.begin();
    QPointer<AppModel> self(this);
    scheduler_->run<std::optional<Image>>(
        TaskPriority::userInitiated,
        [url = fileOnly(*url), key = settings().decodeKey(false), edge = proxyLongEdge(),
         time = videoTime()]() -> std::optional<Image> {
            try {
                return Offscreen::bake(Decoding::scaled(Decoding::decode(url, edge, key, time), edge));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [self, token = loadToken_](TaskResult<std::optional<Image>> done) {
            if (!self) return;
            AppModel& m = *self;
            const bool owed = m.parts_->seekLine.end();
            if (!(token == m.loadToken_)) return;
            if (done.value && *done.value) {
                m.setProxy(std::make_shared<const Image>(std::move(**done.value)));
                m.dropDisplayBase();
                m.setFullBase(nullptr);
                m.setOriginalKey(std::nullopt);
                m.requestRender();
                if (m.zoom() == ZoomMode::actual)
                    m.ensureFullBase([self] {
                        if (self) self->requestZoomRender();
                    });
            }
            if (owed) {
                m.loadVideoFrame();
            } else {
                m.refreshLookThumbs(0.6);
                m.refreshPalette(0.6);
            }
        });
}

void AppModel::play() {
    if (!info() || !info()->isVideo || isPlaying()) return;
    auto url = currentURL();
    if (!url) return;
    ClipInfo clip = Video::info(fileOnly(*url).toLocalFile().toStdString());
    if (clip.pixelSize.width <= 0 || clip.pixelSize.height <= 0) return;  // no picture to play
    if (cropMode()) toggleCrop();
    setZoom(ZoomMode::fit);
    commit();
    const EditSettings& s = settings();
    const double end = (s.trimEnd > 0 ? s.trimEnd : info()->duration) - 0.05;
    const double start = videoTime() < s.trimStart || videoTime() >= end ? s.trimStart : videoTime();
    const int edge = int(std::min(std::max(zoomViewport().width, zoomViewport().height), 1920.0));
    QPointer<AppModel> self(this);
    ClipPlayer::Handlers handlers;
    handlers.time = [self](double t) {
        if (self) self->playerTime(t);
    };
    handlers.end = [self] {
        if (self) self->playerEnded();
    };
    handlers.frame = [self](QImage frame, double) {
        if (self && self->isPlaying()) self->setPlayerFrame(std::move(frame));
    };
    player_ = std::make_unique<ClipPlayer>(*scheduler_, engine_, *url, *info(), std::max(edge, 2), handlers);
    EditSettings shown = renderSettings();
    player_->setGrade(shown, look(shown.lookID));
    setIsPlaying(true);
    player_->play(start);
}

void AppModel::playerTime(double t) {
    if (!isPlaying()) return;
    setVideoTime(t);
    const double trimEnd = settings().trimEnd;
    if (trimEnd > 0 && t >= trimEnd) {
        if (player_) {
            player_->pause();
            setVideoTime(std::max(player_->currentTime(), 0.0));
            stopPlayback();
            loadVideoFrame();
        }
        seekVideo(trimEnd);
    }
}

void AppModel::playerEnded() {
    if (!player_) return;
    pausePlayback();
}

void AppModel::pausePlayback() {
    if (!player_) return;
    player_->pause();
    setVideoTime(std::max(player_->currentTime(), 0.0));
    stopPlayback();
    loadVideoFrame();
}

void AppModel::stopPlayback() {
    player_.reset();
    if (!playerFrame().isNull()) setPlayerFrame({});
    if (isPlaying()) setIsPlaying(false);
}

}  // namespace k58
