#pragma once
// The vocabulary of a video export's codec: its name, file extension, container and
// encoder, in one table.
#include <optional>
#include <string_view>

#include "engine/export_options.h"
#include "platform/video_writer.h"

namespace k58 {

// "ProRes 422", "ProRes 4444", "HEVC (H.265)", "H.264".
const char* title(VideoCodec codec);
// "mov", or "mp4" for H.264.
const char* fileExtension(VideoCodec codec);
// Only H.264's MPEG-4 file has its index first, for playing while it downloads.
bool optimisedForNetwork(VideoCodec codec);
// The exact raw value ("prores422", "h264"); none for anything else.
std::optional<VideoCodec> videoCodecFromRaw(std::string_view raw);
// What the writer encodes for it.
VideoEncoding encodingOf(VideoCodec codec);

}  // namespace k58
