#pragma once
// Reading a clip frame after frame through FFmpeg's libraries: the facts of its picture
// track as the file states them, and its frames in presentation order from a time on, each
// converted to an upright working-space picture only when asked (so conversions can run in
// parallel while the next frame decodes).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/image.h"
#include "platform/video_tags.h"

struct AVFrame;

namespace k58 {

// What a clip's first picture track says of itself.
struct VideoTrackFacts {
    Extent storedSize;          // as the frames are stored
    int quarterTurns = 0;       // clockwise quarter turns that make them upright (display matrix)
    bool mirrored = false;      // mirrored left to right before those turns (display matrix)
    Extent size;                // upright as shown: stored, its width stretched by the pixels' aspect
                                // ratio, with width and height exchanged for odd turns
    Rational frameRate;         // the nominal rate (average, else the stream's base rate); invalid when none
    Rational timeBase;          // the unit of the frames' times in the file
    double duration = 0;        // seconds, from the container or the track
    std::int64_t frameCount = 0;  // as the file's index says; 0 when it says nothing, or counts hidden frames
    // The picture track's own length where only a per-track tag says it (Matroska, WebM),
    // seconds; 0 otherwise. The file's duration may run on with its sound, or start before.
    double ownLength = 0;
    bool variableRate = false;  // the frames are not evenly spaced (a phone's clip)
    std::string fourcc;         // the codec tag: "apch", "avc1", "hvc1"; empty when none
    std::string codec;          // FFmpeg's name of the codec: "prores", "h264"
    ColourTags colour;          // as tagged (2 or 0 where the file says nothing)
    std::string transfer;       // the transfer tag's name ("bt709", "arib-std-b67"); empty when unspecified
    std::optional<std::string> timecode;  // of the first frame, "HH:MM:SS:FF"
    bool hasSound = false;
    bool operator==(const VideoTrackFacts&) const = default;
};

// One decoded frame, held in the decoder's own format until its picture is asked for.
class ClipFrame {
public:
    double time = 0;          // seconds from the track's first frame
    std::int64_t pts = 0;     // in the track's time base, from its first frame
    bool damaged = false;     // the decoder concealed errors in it

    // The frame upright in the working space at its shown size (anamorphic pixels stretched),
    // its stored code values read as sRGB-encoded values, scaled down (Lanczos) to `maxLongEdge` when given and smaller. Safe to call from
    // any thread. Empty when it cannot be converted.
    Image picture(std::optional<int> maxLongEdge = std::nullopt) const;
    // The same scaled straight to `size` from the stored pixels: one resample for anamorphic
    // pixels and a smaller size together, none when the stored frame already has that size.
    Image picture(Extent size) const;
    // picture(size), an opaque sRGB frame at its stored size held as its 16-bit codes (floats
    // 0…65535) beneath one pending kernel that linearises them (the same pixels once run), for a
    // grade that reads the codes themselves; `overCodes` tells whether it is so.
    Image picture(Extent size, bool& overCodes) const;
    // The size `picture()` gives, without converting the frame.
    Extent shown() const;

private:
    friend class VideoReader;
    std::shared_ptr<const AVFrame> frame_;
    int turns_ = 0;
    bool mirrored_ = false;
    double aspect_ = 1;
};

class VideoReader {
public:
    // None when the file cannot be read or has no picture track that can be decoded. Throws
    // QuillfernError("K-58 can't open “NAME”: it is too large for the memory available.")
    // for frames a still of their size would be refused for, before any frame is decoded.
    // `decodedBytes`, when given, bounds the frames the decoder's threads hold (one each, at
    // least one thread): a reader that feeds a slower consumer needs only a few.
    static std::unique_ptr<VideoReader> open(const std::filesystem::path& path, std::uint64_t decodedBytes = 0);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    const VideoTrackFacts& facts() const;

    // The next frame read is the one shown at `seconds`: the last starting at or before it
    // (the first frame for a time before the start).
    void seek(double seconds);
    // The next frame in presentation order; none at the end of the track.
    std::optional<ClipFrame> next();
    // Packets of the track the decoder refused so far (their frames are missing).
    int refusedPackets() const;

private:
    VideoReader();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace k58
