#pragma once
// Everything the program reads from a clip file: whether it is a clip, the facts of its
// picture track, the SourceInfo the engine treats like a photo's, frames, the timeline's
// thumbnails, timecode text, a guess of its log encoding and the time range its trim keeps.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "edit/enums.h"
#include "engine/source_info.h"
#include "platform/image.h"
#include "platform/video_reader.h"

namespace k58 {

struct EditSettings;

// The first picture track of a clip.
struct VideoTrack {
    std::filesystem::path file;
    VideoTrackFacts facts;
    Extent size;        // upright: width and height exchanged for a quarter-turned track
    int orientation = 1;  // 1 up, 3 down, 6 turned right, 8 turned left (EXIF numbering)
    double fps = 24;    // the nominal rate; 24 when the track states none
    double duration = 0;  // seconds
    std::string codec;  // "ProRes 422 HQ", "H.264", "HEVC"... "Video" for others
    std::optional<std::string> transfer;  // the transfer tag's name, when tagged
};

// A part of a clip in seconds, end after start.
struct TimeRange {
    double start = 0;
    double end = 0;
    double length() const { return end - start; }
    bool operator==(const TimeRange&) const = default;
};

namespace VideoClip {

// Whether the file's extension names a movie, in any case.
bool isVideo(const std::filesystem::path& file);
// The track's facts; none for a file without a picture track, one that cannot be read, or
// one whose frames are too large to decode.
std::optional<VideoTrack> track(const std::filesystem::path& file);
// The clip's facts as the engine takes them (a virtual copy's fragment ignored). Never fails:
// without a picture track, no size, 24 fps, no length and an empty info line.
SourceInfo info(const QUrl& url);
// The codec's display name for a codec tag ("apch" is "ProRes 422 HQ"); "Video" for others.
std::string codecName(const std::string& fourcc);
// The orientation number of clockwise quarter turns that make the frames upright.
int orientation(int quarterTurns);
// The upright frame shown at `time`, its code values read as sRGB-encoded values, at most
// `maxLongEdge`. Throws QuillfernError("K-58 can't read a frame of “NAME”.").
Image frame(const std::filesystem::path& file, double time, std::optional<int> maxLongEdge = std::nullopt);
// Up to `count` frames evenly spaced over the clip (the middle of each of `count` slices),
// `height` pixels high and at most three times as wide, as 8-bit pictures for the timeline;
// frames that cannot be read are left out. Empty without a picture track or a length.
std::vector<QImage> thumbnails(const std::filesystem::path& file, int count, double height);
// "m:ss" (minutes beyond 59 kept, no hours), or "m:ss.ff" with the frame within the second
// when a rate is given; "0:00" for a time that is not finite.
std::string timecode(double seconds, std::optional<double> fps = std::nullopt);
// appleLog when the transfer tag names Apple Log, none otherwise.
LogProfile suggestedProfile(const std::optional<std::string>& transfer);
LogProfile suggestedProfile(const std::filesystem::path& file);
// The part of the clip the edit's trim keeps; none for the whole clip (no trim, a trim that
// cuts less than a millisecond, or one that keeps 0.05 s or less).
std::optional<TimeRange> trimRange(const EditSettings& settings, double duration);

}  // namespace VideoClip

}  // namespace k58
