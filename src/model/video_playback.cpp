// A clip is edited like a photo: one frame at a time is its proxy. Frames are decoded one at
// a time, scrubbing folded into one follow-up; playing runs the model's own player, whose
// time follows the clock and whose frames are graded with the edit as it changes.
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_photo_view.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/colour_calls.h"
#include "model/looks_calls.h"
#include "model/video_model.h"
#include "model/model_parts.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/clip_player.h"
#include "platform/file_url.h"
#include "platform/video.h"

#include <algorithm>

namespace k58 {

void VideoModel::loadVideoFrame() {
    ++m_.requestLog().videoFrame;
    auto url = core_calls::currentURL(m_);
    if (!url) return;
    if (!m_.parts().seekLine.admit()) return;
    m_.parts().seekLine.begin();
    QPointer<ModelState> self(&m_);
    core_calls::scheduler(m_).run<std::optional<Image>>(
        TaskPriority::userInitiated,
        [url = fileOnly(*url), key = core_calls::settings(m_).decodeKey(false), edge = core_calls::photosModel(m_).proxyLongEdge(),
         time = videoTime()]() -> std::optional<Image> {
            try {
                return Offscreen::bake(Decoding::scaled(Decoding::decode(url, edge, key, time), edge));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [self, token = core_calls::loadToken(m_)](TaskResult<std::optional<Image>> done) {
            if (!self) return;
            ModelState& m = *self;
            const bool owed = m.parts().seekLine.end();
            if (!(token == core_calls::loadToken(m))) return;
            if (done.value && *done.value) {
                core_calls::setProxy(m, std::make_shared<const Image>(std::move(**done.value)));
                core_calls::renderModel(m).dropDisplayBase();
                core_calls::setFullBase(m, nullptr);
                core_calls::setOriginalKey(m, std::nullopt);
                core_calls::renderModel(m).requestRender();
                if (core_calls::zoom(m) == ZoomMode::actual)
                    core_calls::renderModel(m).ensureFullBase([self] {
                        if (self) self->renderModel().requestZoomRender();
                    });
            }
            if (owed) {
                core_calls::videoModel(m).loadVideoFrame();
            } else {
                looks_calls::refreshLookThumbs(m, 0.6);
                colour_calls::refreshPalette(m, 0.6);
            }
        });
}

void VideoModel::play() {
    if (!core_calls::info(m_) || !core_calls::info(m_)->isVideo || isPlaying()) return;
    auto url = core_calls::currentURL(m_);
    if (!url) return;
    ClipInfo clip = Video::info(pathOfUrl(*url));
    if (clip.pixelSize.width <= 0 || clip.pixelSize.height <= 0) return;  // no picture to play
    if (core_calls::cropMode(m_)) core_calls::renderModel(m_).toggleCrop();
    core_calls::setZoom(m_, ZoomMode::fit);
    core_calls::editModel(m_).commit();
    const EditSettings& s = core_calls::settings(m_);
    const double end = (s.trimEnd > 0 ? s.trimEnd : core_calls::info(m_)->duration) - 0.05;
    const double start = videoTime() < s.trimStart || videoTime() >= end ? s.trimStart : videoTime();
    const int edge = int(std::min(std::max(core_calls::zoomViewport(m_).width, core_calls::zoomViewport(m_).height), 1920.0));
    QPointer<ModelState> self(&m_);
    ClipPlayer::Handlers handlers;
    handlers.time = [self](double t) {
        if (self) self->videoModel().playerTime(t);
    };
    handlers.end = [self] {
        if (self) self->videoModel().playerEnded();
    };
    handlers.frame = [self](QImage frame, double) {
        if (self && self->videoModel().isPlaying()) self->videoModel().setPlayerFrame(std::move(frame));
    };
    player_ = std::make_unique<ClipPlayer>(core_calls::scheduler(m_), core_calls::engine(m_), *url, *core_calls::info(m_), std::max(edge, 2), handlers);
    EditSettings shown = core_calls::renderModel(m_).renderSettings();
    player_->setGrade(shown, core_calls::look(m_, shown.lookID));
    setIsPlaying(true);
    player_->play(start);
}

void VideoModel::playerTime(double t) {
    if (!isPlaying()) return;
    setVideoTime(t);
    const double trimEnd = core_calls::settings(m_).trimEnd;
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

void VideoModel::playerEnded() {
    if (!player_) return;
    pausePlayback();
}

void VideoModel::pausePlayback() {
    if (!player_) return;
    player_->pause();
    setVideoTime(std::max(player_->currentTime(), 0.0));
    stopPlayback();
    loadVideoFrame();
}

void VideoModel::stopPlayback() {
    player_.reset();
    if (!playerFrame().isNull()) setPlayerFrame({});
    if (isPlaying()) setIsPlaying(false);
}

VideoModel::VideoModel(ModelState& model) : m_(model) {}

VideoModel::~VideoModel() = default;

}  // namespace k58
