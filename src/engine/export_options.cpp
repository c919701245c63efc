#include "engine/export_options.h"

#include "platform/json_read.h"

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

nlohmann::json toJson(const ExportOptions& o) {
    nlohmann::json j;
    j["format"] = rawValue(o.format);
    j["colorSpace"] = rawValue(o.colorSpace);
    if (o.longEdge) j["longEdge"] = *o.longEdge;
    j["quality"] = o.quality;
    j["suffix"] = o.suffix;
    j["videoCodec"] = videoCodecNames[size_t(o.videoCodec)];
    if (o.sharpenFor) j["sharpenFor"] = outputSharpenNames[size_t(*o.sharpenFor)];
    if (o.sharpenAmount) j["sharpenAmount"] = sharpenAmountNames[size_t(*o.sharpenAmount)];
    if (o.hdr) j["hdr"] = *o.hdr;
    if (o.hdrStops) j["hdrStops"] = *o.hdrStops;
    if (o.bitDepth) j["bitDepth"] = *o.bitDepth;
    return j;
}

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
    using namespace jsonread;
    ExportOptions o;
    o.format = enumFromName<ExportFormat>(member(v, "format"), exportFormatNames);
    o.colorSpace = enumFromName<ExportColorSpace>(member(v, "colorSpace"), exportColorSpaceNames);
    if (auto* m = optionalMember(v, "longEdge")) o.longEdge = integer(*m);
    o.quality = number(v, "quality");
    o.suffix = text(v, "suffix");
    o.videoCodec = enumFromName<VideoCodec>(member(v, "videoCodec"), videoCodecNames);
    if (auto* m = optionalMember(v, "sharpenFor")) o.sharpenFor = enumFromName<OutputSharpen>(*m, outputSharpenNames);
    if (auto* m = optionalMember(v, "sharpenAmount"))
        o.sharpenAmount = enumFromName<SharpenAmount>(*m, sharpenAmountNames);
    if (auto* m = optionalMember(v, "hdr")) o.hdr = boolean(*m);
    if (auto* m = optionalMember(v, "hdrStops")) o.hdrStops = number(*m);
    if (auto* m = optionalMember(v, "bitDepth")) {
        o.bitDepth = integer(*m);
        if (!fitsBitDepth(o.format, *o.bitDepth)) throw JsonDecodeError("bitDepth does not fit the format");
    }
    return o;
}

}  // namespace k58
