#pragma once
// What the other features and views ask of the open clip, without the video model's table: an
// edit to the clip's state then recompiles only the video's own files and the views that show it.
#include <optional>

#include "model/model_row_fwd.h"

class QImage;

namespace k58::video_calls {

bool isPlaying(const ModelState& model);
// The row itself, as the player and tests write it (togglePlay also starts or stops the clip).
void setIsPlaying(ModelState& model, bool on);
ModelRow isPlayingRow();
void togglePlay(ModelState& model);
void play(ModelState& model);
void pausePlayback(ModelState& model);
// Where the playhead is, in seconds, and whether the timeline has its thumbnails.
double videoTime(const ModelState& model);
bool hasVideoThumbs(const ModelState& model);
void seekVideo(ModelState& model, double time);
void setVideoTime(ModelState& model, double time);
// The graded frame the player shows while playing.
void setPlayerFrame(ModelState& model, const QImage& frame);
void stepFrame(ModelState& model, int frames);
// Sets the trim's in or out point at the shown frame.
void setTrimIn(ModelState& model);
void setTrimOut(ModelState& model);
// How far the running clip export is, 0...1; none while none runs.
std::optional<double> videoExportFraction(const ModelState& model);
void setVideoExportFraction(ModelState& model, std::optional<double> fraction);
ModelRow videoExportFractionRow();

}  // namespace k58::video_calls
