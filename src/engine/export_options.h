#pragma once
// What one output of an export is: format, colour space, size, quality, sharpening, HDR.
#include <array>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

enum class ExportFormat { jpeg, heic, tiff, png };
enum class ExportColorSpace { sRGB, displayP3, adobeRGB };
enum class VideoCodec { prores422, prores4444, hevc, h264 };
enum class OutputSharpen { off, screen, matte, glossy };
enum class SharpenAmount { low, standard, high };

inline constexpr std::array<const char*, 4> exportFormatNames{"jpeg", "heic", "tiff", "png"};
inline constexpr std::array<const char*, 3> exportColorSpaceNames{"sRGB", "displayP3", "adobeRGB"};
inline constexpr std::array<const char*, 4> videoCodecNames{"prores422", "prores4444", "hevc", "h264"};
inline constexpr std::array<const char*, 4> outputSharpenNames{"none", "screen", "matte", "glossy"};
inline constexpr std::array<const char*, 3> sharpenAmountNames{"low", "standard", "high"};

// Exact, case-sensitive raw values; none for anything else.
std::optional<ExportFormat> exportFormatFromRaw(const std::string& raw);
std::optional<ExportColorSpace> exportColorSpaceFromRaw(const std::string& raw);
const char* rawValue(ExportFormat f);
const char* rawValue(ExportColorSpace c);

// "jpg", "heic", "tiff", "png".
const char* ext(ExportFormat f);

enum class ImageFormat;
enum class ColourSpace;
// What the file writer is asked for.
ImageFormat imageFormat(ExportFormat f);
ColourSpace colourSpace(ExportColorSpace c);
bool canBeHDR(ExportFormat f);
// The name in "Can't write a … file there.": "JPEG", "HEIC", "TIFF (16-bit)", "PNG".
const char* writerName(ExportFormat f);

struct ExportOptions {
    ExportFormat format = ExportFormat::jpeg;
    ExportColorSpace colorSpace = ExportColorSpace::sRGB;
    std::optional<int> longEdge;
    double quality = 0.92;
    std::string suffix;
    VideoCodec videoCodec = VideoCodec::prores422;
    std::optional<OutputSharpen> sharpenFor;
    std::optional<SharpenAmount> sharpenAmount;
    std::optional<bool> hdr;
    std::optional<double> hdrStops;
    // Bits a sample, for sources deeper than 8 bits: PNG 16, HEIC 10 or 12; none for the
    // format's own (8, TIFF 16).
    std::optional<int> bitDepth;

    bool operator==(const ExportOptions&) const = default;
};

// Whether the format is written with that many bits a sample (8, 10, 12 or 16 as above).
bool fitsBitDepth(ExportFormat format, int bitDepth);

// Optional fields are written only when set.
nlohmann::json toJson(const ExportOptions& options);
// Strict: a missing required key, a wrong type or an unknown raw value fails the whole
// object (throws jsonread::JsonDecodeError).
ExportOptions exportOptionsFromJson(const nlohmann::json& value);

}  // namespace k58
