#pragma once
// Clip frames and playback.
// Owned by the window's model (ModelState::videoModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/app_model_state.h"

namespace k58 {

class ClipPlayer;
class ModelState;

class VideoModel {
public:
    explicit VideoModel(ModelState& model);
    ~VideoModel();
    VideoModel(const VideoModel&) = delete;
    VideoModel& operator=(const VideoModel&) = delete;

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

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    void playerTime(double time);
    void playerEnded();
    std::unique_ptr<ClipPlayer> player_;
};

}  // namespace k58
