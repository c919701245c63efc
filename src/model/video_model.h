#pragma once
// Clip frames and playback.
// Owned by the window's model (ModelState::videoModel()); it keeps the clip's state in its own
// table below and announces writes with `changed`, so views of a clip include this and the
// core (model_state.h) and nothing of the other features.
#include <QImage>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/feature_rows.h"

namespace k58 {

class ClipPlayer;
class ModelState;

// The clip's state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads it.
#define K58_VIDEO_ROWS(X)                                                                    \
    X(videoTime, setVideoTime, double, 0, obs, no)                                           \
    X(isPlaying, setIsPlaying, bool, false, obs, no)                                         \
    X(videoThumbs, setVideoThumbs, std::vector<QImage>, {}, obs, no)                         \
    X(videoExportFraction, setVideoExportFraction, std::optional<double>, std::nullopt, obs, no) \
    X(playerFrame, setPlayerFrame, QImage, {}, obs, no)
// The graded frame the player shows while playing is playerFrame.

K58_FEATURE_STATE(VideoProp, VideoState, K58_VIDEO_ROWS)

class VideoModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Video, K58_VIDEO_ROWS)

    // ---- view toggles, zoom entry and playback stepping (view_toggles.cpp) ----
    void togglePlay();
    void stepFrame(int frames);
    void seekVideo(double time);

    // ---- clip frames and playback (video_playback.cpp) ----
    // Decodes the open clip's frame at videoTime as the proxy; one at a time, requests
    // during a decode folded into one more.
    void loadVideoFrame();
    // Plays the open clip graded with the edit from videoTime (or the trim start), frames
    // in playerFrame, stopping at the trim end or the clip's end.
    void play();
    // The pausing steps of a playing clip: pause, keep the time, stop, load that frame.
    void pausePlayback();
    void stopPlayback();

    // ---- trim and the timeline (video_trim.cpp) ----
    // The in (out) point at the playhead, as one undo step after any pending edit's own; an
    // out (in) point 0.05 s or less away is cleared. Nothing, and no undo step, on a still.
    void setTrimIn();
    void setTrimOut();
    // "Use the Whole Clip": both points cleared, one undo step.
    void useWholeClip();
    // One change of a drag on the timeline's strip: the first stops a playing clip where it
    // is, every change seeks to the time under the pointer.
    void scrub(double time, bool firstChange);
    // The open clip's timeline frames (14, 80 high), made off the window's thread and
    // published only while that clip is still the one open.
    void loadThumbnails();
    static constexpr int thumbnailCount = 14;
    static constexpr double thumbnailHeight = 80;

Q_SIGNALS:
    // Every write of an observed row, after its handler.
    void changed(VideoProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    void playerTime(double time);
    void playerEnded();
    std::unique_ptr<ClipPlayer> player_;
    VideoState state_;
};

namespace core_calls {
// The core's VideoModel (ModelState::videoModel), for a view that holds only the core.
VideoModel& videoModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
