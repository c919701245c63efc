#pragma once
// Video clips through FFmpeg's libraries: recognising a clip by its name, the facts the
// render needs before decoding, and one frame at a time in the working space.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/image.h"

namespace k58 {

// What a clip says about itself before any frame is decoded.
struct ClipInfo {
    Extent pixelSize;  // upright (a rotated track's width and height swapped); 0 × 0 when unreadable
    double fps = 24;   // 24 when the clip has no video track
    double duration = 0;  // seconds
    std::string summary;  // "H.264 · 1920×1080 · 25 fps · 0:12", a missing size left out
    bool operator==(const ClipInfo&) const = default;
};

struct Video {
    // Whether the file is a movie, by its extension alone in any case ("clip.MOV" is).
    static bool isVideo(const std::filesystem::path& path);
    // What one frame of a clip takes at work, decoded whole and graded: several full-size
    // float buffers (the decoded picture, the grade's stages, the output) and the encoder's
    // share. A clip is refused, as a still too large for the memory budget is, when this and
    // its decoder's frames do not fit.
    static std::uint64_t frameWorkBytes(Extent size);
    // The clip's facts; never fails: an unreadable clip, or one whose frames are too large to
    // decode, gives 0 × 0, 24 fps, 0 s and no summary.
    static ClipInfo info(const std::filesystem::path& path);
    // The upright frame shown at `time` seconds (the last one starting at or before it; the
    // first frame before the start, the last past the end) in the working space, scaled
    // down (Lanczos) to `maxLongEdge` when given and smaller. Throws
    // QuillfernError("K-58 can't read a frame of “NAME”."), or "K-58 can't open “NAME”: it is
    // too large for the memory available." for a frame a still of its size would be refused
    // for, before any frame is decoded.
    static Image frame(const std::filesystem::path& path, double time, std::optional<int> maxLongEdge = std::nullopt);
};

}  // namespace k58
