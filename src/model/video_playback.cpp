// A clip is edited like a photo: one frame at a time is its proxy. Frames are decoded one at
// a time, scrubbing folded into one follow-up; playing runs the model's own player, whose
// time follows the clock and whose frames are graded with the edit as it changes.
#include "model/model_state.h"
#include "model/model_state.h"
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
    // Counted before the early returns, so the log holds requests, not decodes.
    ++m_.requestLog().videoFrame;
    auto url = m_.currentURL();
    if (!url) return;
    // While one decode runs, further requests stop here and are only remembered. Scrubbing over
    // 1.0, 1.2 and 1.4 s decodes 1.0, then once more at 1.4, because the follow-up reads
    // videoTime() anew.
    if (!m_.parts().seekLine.admit()) return;
    m_.parts().seekLine.begin();
    QPointer<ModelState> self(&m_);
    // The worker gets copies of the address, decode key, edge and time taken now, so it never
    // reads the model while the window's thread changes it.
    m_.scheduler().run<std::optional<Image>>(
        TaskPriority::userInitiated,
        [url = fileOnly(*url), key = m_.settings().decodeKey(false), edge = m_.photosModel().proxyLongEdge(),
         time = videoTime()]() -> std::optional<Image> {
            try {
                return Offscreen::bake(Decoding::scaled(Decoding::decode(url, edge, key, time), edge));
            } catch (const std::exception&) {
                // A frame that cannot be decoded becomes an empty result: the picture shown before
                // stays, and the steps after the decode still run.
                return std::nullopt;
            }
        },
        [self, token = m_.loadToken()](TaskResult<std::optional<Image>> done) {
            if (!self) return;
            ModelState& m = *self;
            // Ends the decode before the token is compared. Returning first for a photo that is no
            // longer open would leave the line occupied and hold back later requests.
            const bool owed = m.parts().seekLine.end();
            if (!(token == m.loadToken())) return;
            if (done.value && *done.value) {
                // The full base and the original key belong to the frame before, so they are
                // dropped along with the display base before a render is requested. At 100 % the
                // full base is then made again for this frame.
                m.setProxy(std::make_shared<const Image>(std::move(**done.value)));
                m.renderModel().dropDisplayBase();
                m.setFullBase(nullptr);
                m.setOriginalKey(std::nullopt);
                m.renderModel().requestRender();
                if (m.zoom() == ZoomMode::actual)
                    m.renderModel().ensureFullBase([self] {
                        if (self) self->renderModel().requestZoomRender();
                    });
            }
            if (owed) {
                m.videoModel().loadVideoFrame();
            } else {
                // Look thumbnails and palette wait for the last frame of a burst; while another
                // decode is owed they would be made for a picture about to be replaced.
                looks_calls::refreshLookThumbs(m, 0.6);
                colour_calls::refreshPalette(m, 0.6);
            }
        });
}

void VideoModel::play() {
    if (!m_.info() || !m_.info()->isVideo || isPlaying()) return;
    auto url = m_.currentURL();
    if (!url) return;
    ClipInfo clip = Video::info(pathOfUrl(*url));
    if (clip.pixelSize.width <= 0 || clip.pixelSize.height <= 0) return;  // no picture to play
    if (m_.cropMode()) m_.renderModel().toggleCrop();
    m_.setZoom(ZoomMode::fit);
    // A pending edit becomes its own undo step before the clip starts.
    m_.editModel().commit();
    const EditSettings& s = m_.settings();
    // Starting within 0.05 s of the end would stop almost at once, so playback goes back to the
    // trim start. With a trim of 2 to 10 s, end is 9.95: a playhead at 9.97 or at 1 starts at 2,
    // one at 5 starts at 5. A trimEnd of 0 means no out point, and the clip's duration is used.
    const double end = (s.trimEnd > 0 ? s.trimEnd : m_.info()->duration) - 0.05;
    const double start = videoTime() < s.trimStart || videoTime() >= end ? s.trimStart : videoTime();
    // Frames are made for the longer side of the viewport, at most 1920; the player is given at
    // least 2, even for a viewport without a size yet.
    const int edge = int(std::min(std::max(m_.zoomViewport().width, m_.zoomViewport().height), 1920.0));
    QPointer<ModelState> self(&m_);
    ClipPlayer::Handlers handlers;
    handlers.time = [self](double t) {
        if (self) self->videoModel().playerTime(t);
    };
    handlers.end = [self] {
        if (self) self->videoModel().playerEnded();
    };
    handlers.frame = [self](QImage frame, double) {
        // A frame that arrives after playback stopped is dropped, or it would put back the player
        // frame that stopPlayback cleared.
        if (self && self->videoModel().isPlaying()) self->videoModel().setPlayerFrame(std::move(frame));
    };
    player_ = std::make_unique<ClipPlayer>(m_.scheduler(), m_.engine(), *url, *m_.info(), std::max(edge, 2), handlers);
    EditSettings shown = m_.renderModel().renderSettings();
    player_->setGrade(shown, m_.look(shown.lookID));
    // Set before the player starts, because the time and frame handlers ignore whatever comes
    // while this is false.
    setIsPlaying(true);
    player_->play(start);
}

void VideoModel::playerTime(double t) {
    if (!isPlaying()) return;
    setVideoTime(t);
    const double trimEnd = m_.settings().trimEnd;
    // The clock can pass the out point between two ticks, for example 10.03 with the point at 10.
    // Once playback has stopped, seekVideo takes its paused path and puts the playhead back on 10;
    // its frame request folds into the one made just before.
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
    // The time has to be read before stopPlayback destroys the player; loadVideoFrame then decodes
    // the frame at exactly that time.
    setVideoTime(std::max(player_->currentTime(), 0.0));
    stopPlayback();
    loadVideoFrame();
}

// Works without a player too, and then clears just the frame and the flag. Rows are written only
// when they differ, so a second call announces nothing. It loads no frame; a caller that wants the
// paused picture asks for it afterwards.
void VideoModel::stopPlayback() {
    player_.reset();
    if (!playerFrame().isNull()) setPlayerFrame({});
    if (isPlaying()) setIsPlaying(false);
}

VideoModel::VideoModel(ModelState& model) : m_(model) {}

// Defined here, where ClipPlayer is a complete type: the header only declares it, and the
// unique_ptr has to be able to delete it.
VideoModel::~VideoModel() = default;

}  // namespace k58
