// HDR export read back: a raw photo named by --open exported with a gain map as HEIC and as
// Ultra HDR JPEG; the HEIC must carry Apple's gain map and reach above white when expanded,
// the JPEG must be an Ultra HDR file whose index leads to its map.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "model/core_services.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/gain_map_read.h"
#include "selftest/hdr_checks.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The brightest Rec. 709 luma of the picture reduced to a quarter; 0 for no picture.
float peak(const std::optional<Image>& image) {
    if (!image || image->empty()) return 0;
    // At least one pixel is kept per side, so a tiny picture still gives a valid size. A 1600 by
    // 1067 picture becomes 400 by 267.
    const Extent quarter{std::max(int(std::lround(image->width() * 0.25)), 1),
                         std::max(int(std::lround(image->height() * 0.25)), 1)};
    // Reducing first blends single bright pixels with their neighbours, so one hot pixel has less
    // say in the peak.
    const SelfTest::Readout px = SelfTest::readPixels(resampleLanczos(*image, quarter));
    float best = 0;
    // The bound i + 3 keeps the reads inside the buffer even if its length weren't a multiple of
    // four.
    for (std::size_t i = 0; i + 3 < px.pixels.size(); i += 4)
        best = std::max(best, 0.2126f * px.pixels[i] + 0.7152f * px.pixels[i + 1] + 0.0722f * px.pixels[i + 2]);
    return best;
}

// Turns a read error into an empty result, so an unreadable file becomes a failed check and
// doesn't end the run.
std::optional<Image> opened(const fs::path& file) {
    try {
        return readImage(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The picture as an HDR screen shows it: expanded by its gain map when it has one.
std::optional<Image> expanded(const fs::path& file) {
    try {
        // No gain map and a failed read are different cases. Without a map the plain picture is
        // returned, and its peak then equals the SDR peak, so the headroom check fails. An
        // exception gives no picture and a peak of 0.
        if (auto hdr = HDRGain::readExpandedHDR(file)) return hdr;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return opened(file);
}

// Returns the whole file or nothing. The error_code overload keeps a missing file from throwing,
// and a short read is dropped so that the zeros left at the buffer's end aren't taken for file
// content.
Bytes bytesOf(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return {};
    Bytes out(static_cast<std::size_t>(size));
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return {};
    const bool whole = std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return whole ? out : Bytes{};
}

}  // namespace

namespace hdrcheck {

// Looks for text in at most count bytes from the given place, cut off at the end of the data. A
// text that runs over the window's end isn't found. The length is passed explicitly, so zero bytes
// in binary data don't end the search early.
bool holds(const Bytes& bytes, std::size_t from, std::size_t count, const std::string& text) {
    if (from >= bytes.size()) return false;
    const std::string window = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data() + from),
                                                 qsizetype(std::min(count, bytes.size() - from)))
                                   .toStdString();
    return window.find(text) != std::string::npos;
}

// Follows the JPEG's multi-picture index to its second picture and accepts it only if it begins
// like a JPEG, ends with the file and carries the gain map metadata. The first index found
// decides; there is no second try further on.
bool gainMapThroughIndex(const Bytes& d) {
    const std::size_t n = d.size();
    auto be32 = [&](std::size_t at) {
        // The bytes are widened before the shift, since a byte of 0x80 or more moved up 24 places
        // would overflow a signed int.
        return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) |
               d[at + 3];
    };
    for (std::size_t i = 0; i + 9 <= n; ++i) {
        if (!(d[i] == 0xFF && d[i + 1] == 0xE2 && d[i + 4] == 'M' && d[i + 5] == 'P' && d[i + 6] == 'F')) continue;
        // The last byte read below is at i + 85, so the file must hold at least i + 86 bytes.
        if (i + 86 > n) return false;
        const std::uint64_t size = be32(i + 78), offset = be32(i + 82);
        // Offsets count from the byte after "MPF" and its zero, eight past the marker: a marker at
        // 100 with an offset of 5000 puts the map at 5108. The 64-bit sum can't wrap for a huge
        // offset.
        const std::uint64_t s = i + 8 + offset;
        // With the map required to end exactly at the file's end, a wrong size or trailing bytes
        // count as a failure.
        if (!(s + 1 < n) || d[s] != 0xFF || d[s + 1] != 0xD8 || s + size != n) return false;
        return holds(d, s, 2000, "hdrgm:GainMapMax") && holds(d, s, 2000, "hdrgm:Version=\"1.0\"");
    }
    return false;
}

bool containerNearStart(const Bytes& bytes) { return holds(bytes, 0, 4000, "Item:Semantic=\"GainMap\""); }

}  // namespace hdrcheck

// Does nothing, and fails nothing, unless --open names a raw file. Both exports share one set of
// options and differ in format alone.
void SelfTest::hdrTests(ModelState& m, const fs::path& folder) {
    const auto open = value("--open");
    if (!open || !isRawFileName(*open)) return;
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(fs::absolute(*open).string()));
    EditSettings settings;
    settings.exposure = 1.3;
    ExportOptions options;
    options.colorSpace = ExportColorSpace::sRGB;
    options.longEdge = 1600;
    options.quality = 0.92;
    options.videoCodec = VideoCodec::prores422;
    options.hdr = true;
    options.hdrStops = 2;
    const fs::path heic = folder / "hdr.heic", jpeg = folder / "hdr.jpg";
    bool failed = false;
    for (const auto& [format, to] : {std::pair{ExportFormat::heic, heic}, {ExportFormat::jpeg, jpeg}}) {
        options.format = format;
        try {
            // The export stands before the "or", so the JPEG is still written after a failed HEIC,
            // and a failure once recorded stays recorded.
            failed = !core_calls::engine(m)->exportPhoto(source, settings, nullptr, options, to) || failed;
        } catch (const std::exception&) {
            failed = true;
        }
    }
    const auto heicInfo = readImageInfo(heic);
    // One failure stands for the whole group here, because the checks below need the files.
    if (failed || !heicInfo || heicInfo->format != ImageFormat::heic) {
        print("FAIL  HDR export: files written");
        ++failures;
        return;
    }

    const Bytes heicBytes = bytesOf(heic);
    const auto apple = HDRGain::readAppleGainMap(heicBytes);
    const bool makerNote = apple && !apple->maker.empty();
    const float sdrPeak = peak(opened(heic)), hdrPeak = peak(expanded(heic));
    // The SDR picture may pass white by a little, up to 1.12, as resampling can overshoot at hard
    // edges. The expanded one must be over 1.4 times brighter: an SDR peak of 1.00 needs more than
    // 1.40.
    check(apple && makerNote && sdrPeak <= 1.12f && sdrPeak * 1.4f < hdrPeak,
          format("HDR export (HEIC): gain map and headroom written; highlights reach %.2f\u00d7 white on an HDR screen, "
                 "%.2f in SDR",
                 hdrPeak, sdrPeak));

    const Bytes jpegBytes = bytesOf(jpeg);
    const bool found = hdrcheck::gainMapThroughIndex(jpegBytes);
    const auto primary = jpegBytes.empty() ? std::nullopt : opened(jpeg);
    // This 1600 has to match options.longEdge above.
    const bool sized = primary && primary->extent().longEdge() == 1600;
    check(sized && found && hdrcheck::containerNearStart(jpegBytes),
          "HDR export (JPEG): an Ultra HDR file (primary readable, gain map found through its index, with its "
          "metadata)");
    print(format("info  K-58's own gain-map reader expands the Ultra HDR JPEG to %.2f\u00d7 white (Chrome, Android "
                 "and Instagram show Ultra HDR on HDR screens too)",
                 peak(jpegBytes.empty() ? std::nullopt : expanded(jpeg))));
}

}  // namespace k58
