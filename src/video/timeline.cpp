/*
 * Works out trim, strip, seek and playback values from plain numbers, holding no state between
 * calls. An out point of 0 stands for the clip's end, so code that reads one tests for more than 0
 * first. Frame steps go through pausedSeek and so share its last-frame limit.
 */
#include "video/timeline.h"

#include "engine/source_info.h"
#include "video/video_track.h"

#include <algorithm>
#include <cmath>

namespace k58::Timeline {

namespace {

// Needed ahead of std::max and std::clamp, which can hand a NaN through.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

TrimPoints withIn(TrimPoints trim, double playhead) {
    const double t = finiteOr(playhead, 0);
    trim.start = t;
    // With the playhead at 3 s, an out point of 3.04 is not past 3.05 and falls back to the clip's
    // end.
    if (trim.end > 0 && !(trim.end > t + minimumGap)) trim.end = 0;
    return trim;
}

TrimPoints withOut(TrimPoints trim, double playhead) {
    const double t = finiteOr(playhead, 0);
    trim.end = t;
    if (!(trim.start < t - minimumGap)) trim.start = 0;
    return trim;
}

double duration(const SourceInfo* info) {
    const double d = info ? finiteOr(info->duration, 0) : 0;
    return std::max(d, 0.001);
}

double fps(const SourceInfo* info) {
    if (!info) return 24;
    return info->fps > 0 && std::isfinite(info->fps) ? info->fps : 24;
}

StripLayout stripLayout(double width, double time, double duration, TrimPoints trim, int thumbnails) {
    StripLayout l;
    const double W = std::max(finiteOr(width, 0), 0.0);
    const double d = std::max(finiteOr(duration, 0), 0.001);
    const double t = finiteOr(time, 0);
    // For a 10 s clip 200 wide, trimmed 2 to 8 and at 5 s: fractions 0.2 and 0.8, keptX 40,
    // keptWidth 120, playheadX 98.5.
    l.inFraction = trim.start / d > 0 ? std::min(trim.start / d, 1.0) : 0;
    l.outFraction = trim.end > 0 ? std::min(trim.end / d, 1.0) : 1;
    l.shaded = l.inFraction > 0 || l.outFraction < 1;
    l.playedWidth = std::clamp(t / d, 0.0, 1.0) * W;
    l.playheadX = std::min(std::max(t / d * W - 1.5, 0.0), std::max(W - 3, 0.0));
    l.keptX = l.inFraction * W;
    l.keptWidth = std::max((l.outFraction - l.inFraction) * W, 4.0);
    l.cellWidth = W / std::max(thumbnails, 1);
    return l;
}

double scrubTime(double x, double width, double duration) {
    return std::clamp(finiteOr(x, 0) / std::max(finiteOr(width, 0), 1.0), 0.0, 1.0) * std::max(finiteOr(duration, 0), 0.0);
}

double stepped(double time, int frames, double fps, double duration) {
    const double rate = fps > 0 && std::isfinite(fps) ? fps : 24;
    const double t = finiteOr(time, 0) + frames / rate;
    // Passes the repaired rate, since pausedSeek would take an unusable one as 1 frame a second.
    return pausedSeek(t, duration, rate);
}

double pausedSeek(double time, double duration, double fps) {
    const double d = std::max(finiteOr(duration, 0), 0.0);
    // 10 s at 25 fps gives 9.96; a clip shorter than one frame gives 0.
    const double last = std::max(d - 1 / std::max(finiteOr(fps, 1), 1.0), 0.0);
    return std::clamp(finiteOr(time, 0), 0.0, last);
}

double playbackStart(double playhead, TrimPoints trim, double duration) {
    const double end = (trim.end > 0 ? trim.end : duration) - minimumGap;
    const double t = finiteOr(playhead, 0);
    // With a trim of 2 to 8, a playhead at 7.96 is past 7.95 and starts again at 2.
    return t < trim.start || t >= end ? trim.start : t;
}

bool playbackEnded(double time, TrimPoints trim, double duration) {
    return (trim.end > 0 && time >= trim.end) || time >= duration;
}

std::string readout(double time, double fps, double duration) {
    return VideoClip::timecode(time, fps) + " / " + VideoClip::timecode(duration);
}

}  // namespace k58::Timeline
