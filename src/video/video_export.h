#pragma once
// A graded copy of a clip: every frame of the part its trim keeps, through the clip's grade,
// encoded in the chosen codec with the clip's exact rate, colour tags, sound, and timecode,
// written under a hidden name beside the destination and put in place only when complete.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/export_options.h"

namespace k58 {

class Engine;

// One export, fixed when it starts.
struct VideoExportJob {
    std::filesystem::path source;
    EditSettings settings;  // its trim chooses the part, its crop the frame
    std::optional<Look> look;
    VideoCodec codec = VideoCodec::prores422;
    std::optional<int> longEdge;  // the larger output side at most; the clip's own size when none
    std::filesystem::path to;
};

// What an export that finished wrote, and what it could not.
struct VideoExportReport {
    std::int64_t frames = 0;      // written
    std::int64_t unread = 0;      // frames of the source that could not be read; each replaced
                                  // by the frame before it
    std::int64_t missingAtEnd = 0;  // frames the source's index promises past its last readable one
    bool soundLeftOut = false;    // the container cannot hold the source's sound as it is
    bool stopped = false;         // stopped on request: nothing was written
    // One sentence for each of the above that happened ("" when none): what a person is told
    // beside the finished file.
    std::string note(const std::string& sourceName) const;
};

namespace VideoClip {

// Exports the clip. `progress` (from any thread) gets the share done, 0…1, the last call
// 1.0 once the file is in place. A stop request ends the export between frames: the
// temporary file is removed and the report says stopped.
// The container is the one the destination's name says (".mov" QuickTime, ".mp4" MPEG-4),
// else the codec's own; sound MPEG-4 cannot hold as it is (PCM) goes in as AAC. The first
// frame kept is the first that starts at or after the trim's in point, and the timecode is
// that frame's.
// Throws QuillfernError: "“NAME” is the clip being exported; export it under another name."
// (the destination is the source, before anything is read or written), "“NAME” has no video.", "This computer can't export CODEC.",
// "K-58 can't open “NAME”: it is too large for the memory available." (before any frame is
// read, for frames too large to decode or to grade within the memory budget),
// "K-58 can't read a frame of “NAME”." (no frame at all could be read), the writer's
// sentences ("Writing the movie failed.", "Can't write a movie there.").
VideoExportReport exportClip(const VideoExportJob& job, const Engine& engine,
                             const std::function<void(double)>& progress = {}, std::stop_token stop = {});

}  // namespace VideoClip

}  // namespace k58
