#pragma once
// Clips for the video tests, written by the program's own movie writer: every frame one flat
// colour that names its index, with the facts a case needs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/video_writer.h"

namespace k58::test {

struct FixtureClip {
    VideoEncoding encoding = VideoEncoding::prores422HQ;
    Extent size{96, 64};
    Rational rate{24, 1};
    int frames = 24;
    std::optional<Rational> timeBase;   // with `times`: the frames' own times in it
    std::vector<std::int64_t> times;    // one per frame; empty: frame i at i / rate
    int quarterTurns = 0;
    bool markTopLeft = false;           // a white square in the stored top-left corner
    std::optional<std::string> timecode;
    std::optional<std::filesystem::path> sound;  // a sound-only file whose sound goes in
};

void writeFixture(const std::filesystem::path& path, const FixtureClip& clip);

// A sound-only file of FFmpeg's sine generator (`codec` "aac" or "pcm_s16le"); false when
// ffmpeg is missing.
bool writeSound(const std::filesystem::path& path, const std::string& codec, double seconds);

// The frame index whose colour the centre of a working-space picture shows (of the first 60).
int frameShown(const Image& picture);
// A pixel of a working-space picture as 8-bit sRGB codes.
std::array<double, 3> codes(const Image& picture, int x, int y);

}  // namespace k58::test
