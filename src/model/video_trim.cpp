// The trim of the open clip and the timeline's scrubbing and frames.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/video_model.h"

#include "edit/photo_url.h"
#include "platform/file_url.h"
#include "video/timeline.h"
#include "video/video_track.h"

#include <QPointer>

namespace k58 {

namespace {

// There may be no photo information at all, so its presence is tested before the kind.
bool clipOpen(const ModelState& m) { return core_calls::info(m) && core_calls::info(m)->isVideo; }

TrimPoints trimOf(const EditSettings& s) { return {s.trimStart, s.trimEnd}; }

}  // namespace

void VideoModel::setTrimIn() {
    if (!clipOpen(m_)) return;
    // Both points are written back because setting one can clear the other: with the out point at
    // 4.00 and the playhead at 3.97, the in point becomes 3.97 and the out point is cleared. One
    // apply for the two keeps it a single undo step.
    const TrimPoints trim = Timeline::withIn(trimOf(core_calls::settings(m_)), videoTime());
    core_calls::editModel(m_).apply([trim](EditSettings& s) {
        s.trimStart = trim.start;
        s.trimEnd = trim.end;
    });
}

void VideoModel::setTrimOut() {
    if (!clipOpen(m_)) return;
    const TrimPoints trim = Timeline::withOut(trimOf(core_calls::settings(m_)), videoTime());
    core_calls::editModel(m_).apply([trim](EditSettings& s) {
        s.trimStart = trim.start;
        s.trimEnd = trim.end;
    });
}

void VideoModel::useWholeClip() {
    core_calls::editModel(m_).apply([](EditSettings& s) {
        // An end of 0 is how "no out point" is stored; play() then runs to the clip's duration.
        s.trimStart = 0;
        s.trimEnd = 0;
    });
}

void VideoModel::scrub(double time, bool firstChange) {
    if (!clipOpen(m_)) return;
    if (firstChange && isPlaying()) {
        // The playing row can be set without a player, and pausePlayback would then return early.
        // stopPlayback clears the flag in that case, so the seek below takes the paused path and
        // loads a frame.
        if (player_) pausePlayback();
        else stopPlayback();
    }
    seekVideo(time);
}

void VideoModel::loadThumbnails() {
    auto url = core_calls::currentURL(m_);
    if (!url || !clipOpen(m_)) return;
    ModelHandle self(m_);
    // The worker gets the path by value and needs nothing from the model.
    const std::filesystem::path file = pathOfUrl(*url);
    core_calls::scheduler(m_).run<std::vector<QImage>>(
        // Not utility work: a clip that starts playing at once would hold it back until the end.
        TaskPriority::userInitiated,
        [file]() { return VideoClip::thumbnails(file, thumbnailCount, thumbnailHeight); },
        [self, token = core_calls::loadToken(m_)](TaskResult<std::vector<QImage>> done) {
            // The token differs once another photo has been opened, and these frames would then
            // land on the wrong timeline. A failed run also ends here and leaves the row as it
            // was.
            if (!self || !(token == core_calls::loadToken(*self)) || !done.value) return;
            core_calls::videoModel(*self).setVideoThumbs(std::move(*done.value));
        });
}

}  // namespace k58
