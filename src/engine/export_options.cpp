#include "engine/export_options.h"

#include "platform/codec.h"
#include "platform/icc.h"

#include "platform/json_read.h"
#include "platform/json_record.h"

#include <nlohmann/json.hpp>

namespace k58 {

namespace {
template <class E, size_t N>
std::optional<E> fromRaw(const std::string& raw, const std::array<const char*, N>& names) {
    for (size_t i = 0; i < N; ++i)
        if (raw == names[i]) return E(i);
    return std::nullopt;
}
}  // namespace

std::optional<ExportFormat> exportFormatFromRaw(const std::string& raw) {
    return fromRaw<ExportFormat>(raw, exportFormatNames);
}
std::optional<ExportColorSpace> exportColorSpaceFromRaw(const std::string& raw) {
    return fromRaw<ExportColorSpace>(raw, exportColorSpaceNames);
}
const char* rawValue(ExportFormat f) { return exportFormatNames[size_t(f)]; }
const char* rawValue(ExportColorSpace c) { return exportColorSpaceNames[size_t(c)]; }

const char* ext(ExportFormat f) {
    static constexpr std::array<const char*, 4> exts{"jpg", "heic", "tiff", "png"};
    return exts[size_t(f)];
}

bool canBeHDR(ExportFormat f) { return f == ExportFormat::jpeg || f == ExportFormat::heic; }

const char* writerName(ExportFormat f) {
    static constexpr std::array<const char*, 4> names{"JPEG", "HEIC", "TIFF (16-bit)", "PNG"};
    return names[size_t(f)];
}

// The record's members, with the record helpers' names in reach of this table alone.
namespace export_options_fields {
using namespace jsonrecord;
using O = ExportOptions;
constexpr auto kOptionsMembers = members(
    field("format", &O::format, named<ExportFormat>(exportFormatNames)),
    field("colorSpace", &O::colorSpace, named<ExportColorSpace>(exportColorSpaceNames)),
    optionalField("longEdge", &O::longEdge), field("quality", &O::quality), field("suffix", &O::suffix),
    field("videoCodec", &O::videoCodec, named<VideoCodec>(videoCodecNames)),
    optionalField("sharpenFor", &O::sharpenFor, named<OutputSharpen>(outputSharpenNames)),
    optionalField("sharpenAmount", &O::sharpenAmount, named<SharpenAmount>(sharpenAmountNames)),
    optionalField("hdr", &O::hdr), optionalField("hdrStops", &O::hdrStops), optionalField("bitDepth", &O::bitDepth));
}  // namespace export_options_fields

nlohmann::json toJson(const ExportOptions& o) { return jsonrecord::writeRecord(o, export_options_fields::kOptionsMembers); }

bool fitsBitDepth(ExportFormat format, int bitDepth) {
    switch (format) {
    case ExportFormat::jpeg: return bitDepth == 8;
    case ExportFormat::tiff: return bitDepth == 16;
    case ExportFormat::png: return bitDepth == 8 || bitDepth == 16;
    case ExportFormat::heic: return bitDepth == 8 || bitDepth == 10 || bitDepth == 12;
    }
    return false;
}

ExportOptions exportOptionsFromJson(const nlohmann::json& v) {
    ExportOptions o = jsonrecord::readRecord<ExportOptions>(v, export_options_fields::kOptionsMembers);
    if (o.bitDepth && !fitsBitDepth(o.format, *o.bitDepth))
        throw jsonread::JsonDecodeError("bitDepth does not fit the format");
    return o;
}

ImageFormat imageFormat(ExportFormat f) {
    switch (f) {
    case ExportFormat::jpeg: return ImageFormat::jpeg;
    case ExportFormat::heic: return ImageFormat::heic;
    case ExportFormat::tiff: return ImageFormat::tiff;
    case ExportFormat::png: return ImageFormat::png;
    }
    return ImageFormat::jpeg;
}

ColourSpace colourSpace(ExportColorSpace c) {
    switch (c) {
    case ExportColorSpace::sRGB: return ColourSpace::sRGB;
    case ExportColorSpace::displayP3: return ColourSpace::displayP3;
    case ExportColorSpace::adobeRGB: return ColourSpace::adobeRGB;
    }
    return ColourSpace::sRGB;
}

}  // namespace k58
