/*
 * Answers questions about a codec by indexing one table with the enum's value.
 */
#include "video/video_codec.h"

namespace k58 {

namespace {

struct CodecRow {
    const char* title;
    const char* extension;
    bool network;
    VideoEncoding encoding;
};

// Rows stand in VideoCodec's order, since row() picks by position; a new codec needs its row at
// the matching place.
constexpr CodecRow kRows[] = {
    {"ProRes 422", "mov", false, VideoEncoding::prores422},
    {"ProRes 4444", "mov", false, VideoEncoding::prores4444},
    {"HEVC (H.265)", "mov", false, VideoEncoding::hevc},
    {"H.264", "mp4", true, VideoEncoding::h264},
};

// A value past the table reads as the first row, ProRes 422.
const CodecRow& row(VideoCodec c) { return kRows[std::size_t(c) < std::size(kRows) ? std::size_t(c) : 0]; }

}  // namespace

const char* title(VideoCodec codec) { return row(codec).title; }
const char* fileExtension(VideoCodec codec) { return row(codec).extension; }
bool optimisedForNetwork(VideoCodec codec) { return row(codec).network; }
VideoEncoding encodingOf(VideoCodec codec) { return row(codec).encoding; }

std::optional<VideoCodec> videoCodecFromRaw(std::string_view raw) {
    // The index found becomes the enum value, so the names must keep its order.
    for (std::size_t i = 0; i < videoCodecNames.size(); ++i)
        if (raw == videoCodecNames[i]) return VideoCodec(i);
    return std::nullopt;
}

}  // namespace k58
