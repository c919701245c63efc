#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace k58::test {

using Rgb8 = std::array<std::uint8_t, 3>;

// The sRGB-encoded colour of frame `index` in a clip made with the default colours: far
// enough from its neighbours that a lossy codec cannot blur one into the next.
Rgb8 clipColour(int index);

// A short synthetic clip: every frame one flat colour, optionally with a white square in its
// stored top-left corner so that a rotation can be seen.
struct ClipSpec {
    int width = 64;
    int height = 48;
    int fps = 24;
    int frames = 12;
    std::vector<Rgb8> colours;  // one per frame; empty: clipColour(i)
    bool markTopLeft = false;   // a white 16 × 16 square at the stored top-left corner
    int rotation = 0;           // degrees clockwise a player turns the stored frames (0, 90, 180, 270)
    bool mirrored = false;      // the display matrix also mirrors the turned frames left to right
    std::string codec = "mpeg4";  // any encoder of yuv420p: "mpeg4", "ffv1"
    int keyframeInterval = 5;
    // Interlaced, top field first, with a white bar across the middle rows whose left edge
    // stands this many pixels further right in the bottom field than in the top one: a moving
    // edge as a camcorder's fields hold it. 0: progressive.
    int fieldShift = 0;
    bool soundOnly = false;  // no picture: a sound track of the same length instead (PCM, 48 kHz, mono)
    double toneHz = 0;       // with soundOnly: a sine of this pitch at half the full scale; 0 is silence
    // The colour tags (FFmpeg's AVColorTransferCharacteristic, AVColorPrimaries); 0 for BT.709.
    // The pixels are written as they are whatever the tags say.
    int transfer = 0;
    int primaries = 0;
};

// Writes the clip in the container its extension names (.mp4, .mov, .mkv); throws
// std::runtime_error when FFmpeg cannot.
void writeClip(const std::filesystem::path& path, const ClipSpec& spec = {});

// Makes a QuickTime file's first sample description declare frames of `width` × `height`
// pixels, and so does each ProRes frame's own header, so that its decoder takes them at that
// size too (a hostile clip of a few kilobytes), whatever the frames hold. Throws
// std::runtime_error when the file has no sample description.
void declareFrameSize(const std::filesystem::path& movFile, int width, int height);

// The first sound track of a movie as FFmpeg's libraries read and decode it.
struct SoundRead {
    std::string codec;  // "aac", "pcm_s16le"
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;  // of the samples decoded
    double rms = 0;      // of every sample of every channel, full scale 1
};
// None when the file has no sound track that decodes.
std::optional<SoundRead> readSound(const std::filesystem::path& path);

}  // namespace k58::test
