#pragma once
// What FFmpeg's own tools read of a movie: ffprobe's description of its streams, and the
// checksums of a track's packets (`ffmpeg -f framemd5`), for checking what we write.
#include <filesystem>
#include <string>
#include <vector>

namespace k58::test {

struct ProbedStream {
    std::string kind;        // "video", "audio", "data"
    std::string codec;       // "prores", "h264", "hevc", "aac", "pcm_s16le"
    std::string profile;     // "HQ", "4444", "High", "Main 10"
    std::string tag;         // the codec tag: "apch", "avc1", "hvc1"
    std::string pixelFormat;
    int width = 0, height = 0;
    long frames = -1;        // counted by decoding (-count_frames)
    std::string rate;        // r_frame_rate, "24000/1001"
    std::string averageRate; // avg_frame_rate
    double duration = 0;     // seconds
    std::string primaries, transfer, matrix, range;  // "bt709", "tv"
    std::string timecode;    // the stream's or its timecode track's tag
    int rotation = 0;        // degrees of its display matrix, as ffprobe gives it
};

struct ProbedMovie {
    std::string format;  // "mov,mp4,m4a,3gp,3g2,mj2"
    std::string brand;   // major_brand: "qt  ", "isom"
    double duration = 0;
    std::string timecode;  // the format's timecode tag
    std::vector<ProbedStream> streams;
    const ProbedStream* first(const std::string& kind) const;
};

// Whether ffprobe and ffmpeg are installed (scripts/setup-deps installs them).
bool haveFFmpegTools();

// ffprobe's description; empty (no streams) when it cannot read the file.
ProbedMovie probeMovie(const std::filesystem::path& file);

// One line per packet of the first stream of `kind` ("a" or "v") with its size and MD5,
// without the stream's time base lines: equal for packets copied byte for byte.
std::vector<std::string> packetChecksums(const std::filesystem::path& file, const std::string& kind);

// Whether the file holds the four bytes `atom` ("colr", "tmcd", "moov") anywhere, and the
// offset of the first (−1 when none).
long atomOffset(const std::filesystem::path& file, const std::string& atom);

}  // namespace k58::test
