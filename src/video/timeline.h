#pragma once
// The clip timeline's maths as plain values: the trim's in and out points and how setting
// one keeps or clears the other, where the strip draws the playhead, the played part and
// the trim shading, which time a press on the strip seeks to, frame steps, the paused
// seek's last frame, where playback starts, and the time readout.
#include <optional>
#include <string>

namespace k58 {

struct SourceInfo;

// The in and out points in seconds: 0 for the start and, for the out point, the end.
struct TrimPoints {
    double start = 0;
    double end = 0;
    bool operator==(const TrimPoints&) const = default;
};

namespace Timeline {

// The two points may come no closer than this; a setter clears the other point instead.
inline constexpr double minimumGap = 0.05;

// The in point at the playhead; an out point at or within the gap after it is cleared.
TrimPoints withIn(TrimPoints trim, double playhead);
// The out point at the playhead; an in point at or within the gap before it is cleared.
TrimPoints withOut(TrimPoints trim, double playhead);
// Whether "Use the Whole Clip" changes anything.
inline bool isTrimmed(TrimPoints trim) { return trim.start != 0 || trim.end != 0; }

// The clip's length as the strip divides by (at least 0.001 s) and its rate (24 without facts).
double duration(const SourceInfo* info);
double fps(const SourceInfo* info);

// What the strip of width W and height H draws, in points from its leading edge.
struct StripLayout {
    double inFraction = 0;    // of the width, 0…1
    double outFraction = 1;
    bool shaded = false;      // the trim cuts something away
    double playedWidth = 0;   // the part already played
    double playheadX = 0;     // the playhead's left side (3 wide), kept inside the strip
    double keptX = 0;         // the outline of the kept range
    double keptWidth = 0;     // at least 4 points
    double cellWidth = 0;     // of each thumbnail
    bool operator==(const StripLayout&) const = default;
};
StripLayout stripLayout(double width, double time, double duration, TrimPoints trim, int thumbnails);

// The time under a pointer at `x` on a strip of `width`, clamped to the clip.
double scrubTime(double x, double width, double duration);
// The time `frames` frames from `time` (negative steps back), within the clip.
double stepped(double time, int frames, double fps, double duration);
// Where a paused seek lands: within the clip, at most its last frame (length − 1 / fps, the
// rate taken as at least 1 frame a second).
double pausedSeek(double time, double duration, double fps);
// Where playback starts: at the playhead when it lies inside the trim and more than 0.05 s
// before its end, else at the in point.
double playbackStart(double playhead, TrimPoints trim, double duration);
// Whether playback at `time` has reached the out point or the clip's end.
bool playbackEnded(double time, TrimPoints trim, double duration);
// "0:01.12 / 0:10": the playhead with its frame, then the length.
std::string readout(double time, double fps, double duration);

}  // namespace Timeline

}  // namespace k58
