// The generated setters of the clip's state.
#include "model/video_model.h"
#include "model/video_calls.h"

#include "model/model_row_type.h"

namespace k58 {

// Supplies the class name that the row table leaves out, so each row of K58_VIDEO_ROWS expands
// into a VideoModel setter here; a row added to the table needs no further edit in this file.
#define K58_VIDEO_SETTER(...) K58_ROW_SETTER(VideoModel, __VA_ARGS__)
K58_VIDEO_ROWS(K58_VIDEO_SETTER)
#undef K58_VIDEO_SETTER

namespace video_calls {

bool isPlaying(const ModelState& model) { return core_calls::videoModel(model).isPlaying(); }
void setIsPlaying(ModelState& model, bool on) { core_calls::videoModel(model).setIsPlaying(on); }
// The identifier of the row, not its value: a view holds it to recognise which write was
// announced.
ModelRow isPlayingRow() { return VideoProp::isPlaying; }
// Writes the time as given. seekVideo below is the call that also moves the player or, when
// paused, clamps the time and decodes the frame there.
void setVideoTime(ModelState& model, double time) { core_calls::videoModel(model).setVideoTime(time); }
void setPlayerFrame(ModelState& model, const QImage& frame) { core_calls::videoModel(model).setPlayerFrame(frame); }
void togglePlay(ModelState& model) { core_calls::videoModel(model).togglePlay(); }
void stepFrame(ModelState& model, int frames) { core_calls::videoModel(model).stepFrame(frames); }
void setTrimIn(ModelState& model) { core_calls::videoModel(model).setTrimIn(); }
void setTrimOut(ModelState& model) { core_calls::videoModel(model).setTrimOut(); }
std::optional<double> videoExportFraction(const ModelState& model) { return core_calls::videoModel(model).videoExportFraction(); }
void setVideoExportFraction(ModelState& model, std::optional<double> fraction) {
    core_calls::videoModel(model).setVideoExportFraction(fraction);
}
ModelRow videoExportFractionRow() { return VideoProp::videoExportFraction; }

void play(ModelState& model) { core_calls::videoModel(model).play(); }
// Does nothing when there is no player, so it does not clear a playing row that was set by itself.
void pausePlayback(ModelState& model) { core_calls::videoModel(model).pausePlayback(); }
double videoTime(const ModelState& model) { return core_calls::videoModel(model).videoTime(); }
// An empty list stands for "none", so a clip whose thumbnails came back empty reads the same as
// one still waiting for them.
bool hasVideoThumbs(const ModelState& model) { return !core_calls::videoModel(model).videoThumbs().empty(); }
void seekVideo(ModelState& model, double time) { core_calls::videoModel(model).seekVideo(time); }

}  // namespace video_calls

}  // namespace k58

#include "moc_video_model.cpp"  // here, so the target's shared meta-object unit skips this header
