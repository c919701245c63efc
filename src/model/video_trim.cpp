// The trim of the open clip and the timeline's scrubbing and frames.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/video_model.h"

#include "edit/photo_url.h"
#include "platform/file_url.h"
#include "video/timeline.h"
#include "video/video_track.h"

#include <QPointer>

namespace k58 {

namespace {

bool clipOpen(const ModelState& m) { return m.info() && m.info()->isVideo; }

TrimPoints trimOf(const EditSettings& s) { return {s.trimStart, s.trimEnd}; }

}  // namespace

void VideoModel::setTrimIn() {
    if (!clipOpen(m_)) return;
    const TrimPoints trim = Timeline::withIn(trimOf(m_.settings()), videoTime());
    m_.editModel().apply([trim](EditSettings& s) {
        s.trimStart = trim.start;
        s.trimEnd = trim.end;
    });
}

void VideoModel::setTrimOut() {
    if (!clipOpen(m_)) return;
    const TrimPoints trim = Timeline::withOut(trimOf(m_.settings()), videoTime());
    m_.editModel().apply([trim](EditSettings& s) {
        s.trimStart = trim.start;
        s.trimEnd = trim.end;
    });
}

void VideoModel::useWholeClip() {
    m_.editModel().apply([](EditSettings& s) {
        s.trimStart = 0;
        s.trimEnd = 0;
    });
}

void VideoModel::scrub(double time, bool firstChange) {
    if (!clipOpen(m_)) return;
    if (firstChange && isPlaying()) {
        if (player_) pausePlayback();
        else stopPlayback();
    }
    seekVideo(time);
}

void VideoModel::loadThumbnails() {
    auto url = m_.currentURL();
    if (!url || !clipOpen(m_)) return;
    QPointer<ModelState> self(&m_);
    const std::filesystem::path file = pathOfUrl(*url);
    m_.scheduler().run<std::vector<QImage>>(
        // Not utility work: a clip that starts playing at once would hold it back until the end.
        TaskPriority::userInitiated,
        [file]() { return VideoClip::thumbnails(file, thumbnailCount, thumbnailHeight); },
        [self, token = m_.loadToken()](TaskResult<std::vector<QImage>> done) {
            if (!self || !(token == self->loadToken()) || !done.value) return;
            self->videoModel().setVideoThumbs(std::move(*done.value));
        });
}

}  // namespace k58
