#pragma once
// Shared by the codec sources only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/icc_internal.h"

namespace k58::detail {

// Larger images are refused rather than risking memory for a hostile header: the
// working copy takes 16 bytes a pixel.
constexpr std::uint64_t kMaxPixels = 400'000'000;
constexpr int kMaxSide = 65535;

[[noreturn]] void throwCannotOpen(const std::filesystem::path& path);

// Throws the can't-open sentence unless the size is positive and within the limits.
void checkDecodeSize(const std::filesystem::path& path, std::uint64_t width, std::uint64_t height);

// Samples as a file stores them, before colour conversion: interleaved RGBA (alpha
// straight), 8 or 16 bits or 32-bit floats, rows top first.
struct FilePixels {
    Extent size;
    SampleDepth depth = SampleDepth::eight;
    std::vector<std::uint8_t> eight;
    std::vector<std::uint16_t> sixteen;
    std::vector<float> floats;
    std::vector<std::uint8_t> icc;  // embedded profile; empty for none
    int orientation = 1;            // to apply after decoding
};

FilePixels decodeJpeg(const std::filesystem::path& path);
FilePixels decodePng(const std::filesystem::path& path);
FilePixels decodeTiff(const std::filesystem::path& path);
FilePixels decodeHeic(const std::filesystem::path& path);

// The working-space image of decoded file pixels, made upright.
Image toImage(FilePixels&& pixels);

std::optional<ImageFileInfo> jpegInfo(const std::filesystem::path& path);
std::optional<ImageFileInfo> pngInfo(const std::filesystem::path& path);
std::optional<ImageFileInfo> tiffInfo(const std::filesystem::path& path);
std::optional<ImageFileInfo> heicInfo(const std::filesystem::path& path);

// Pixels ready to encode: the image converted to the output space.
struct OutputPixels {
    Extent size;
    SampleDepth depth = SampleDepth::eight;
    std::vector<std::uint8_t> eight;     // RGBA
    std::vector<std::uint16_t> sixteen;  // RGBA
    bool hasAlpha = false;               // some pixel is not opaque
    const std::vector<std::uint8_t>* icc = nullptr;
};

// Each encoder writes a complete file at `path` (a fresh temporary name) and returns
// false when encoding fails; true only when the file was finished.
bool encodeJpeg(const OutputPixels& pixels, const std::filesystem::path& path, double quality);
bool encodePng(const OutputPixels& pixels, const std::filesystem::path& path);
bool encodeTiff(const OutputPixels& pixels, const std::filesystem::path& path);
// HEIC carries its metadata inside the encoder's own structures.
bool encodeHeic(const OutputPixels& pixels, const std::filesystem::path& path, double quality,
                const Metadata& metadata);

}  // namespace k58::detail
