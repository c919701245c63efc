// The generated setters of the clip's state.
#include "model/video_model.h"
#include "model/video_calls.h"

#include "model/model_state.h"
#include "model/model_row.h"

namespace k58 {

#define K58_VIDEO_SETTER(...) K58_ROW_SETTER(VideoModel, __VA_ARGS__)
K58_VIDEO_ROWS(K58_VIDEO_SETTER)
#undef K58_VIDEO_SETTER

namespace video_calls {

bool isPlaying(const ModelState& model) { return model.videoModel().isPlaying(); }
void setIsPlaying(ModelState& model, bool on) { model.videoModel().setIsPlaying(on); }
ModelRow isPlayingRow() { return VideoProp::isPlaying; }
void setVideoTime(ModelState& model, double time) { model.videoModel().setVideoTime(time); }
void setPlayerFrame(ModelState& model, const QImage& frame) { model.videoModel().setPlayerFrame(frame); }
void togglePlay(ModelState& model) { model.videoModel().togglePlay(); }
void stepFrame(ModelState& model, int frames) { model.videoModel().stepFrame(frames); }
void setTrimIn(ModelState& model) { model.videoModel().setTrimIn(); }
void setTrimOut(ModelState& model) { model.videoModel().setTrimOut(); }
std::optional<double> videoExportFraction(const ModelState& model) { return model.videoModel().videoExportFraction(); }
void setVideoExportFraction(ModelState& model, std::optional<double> fraction) {
    model.videoModel().setVideoExportFraction(fraction);
}
ModelRow videoExportFractionRow() { return VideoProp::videoExportFraction; }

void play(ModelState& model) { model.videoModel().play(); }
void pausePlayback(ModelState& model) { model.videoModel().pausePlayback(); }
double videoTime(const ModelState& model) { return model.videoModel().videoTime(); }
bool hasVideoThumbs(const ModelState& model) { return !model.videoModel().videoThumbs().empty(); }
void seekVideo(ModelState& model, double time) { model.videoModel().seekVideo(time); }

}  // namespace video_calls

}  // namespace k58

#include "moc_video_model.cpp"  // here, so the target's shared meta-object unit skips this header
