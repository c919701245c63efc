#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/cmyk_rows.h"
#include "platform/codec_internal.h"
#include "platform/exif_facts.h"
#include "platform/icc.h"
#include "platform/jpeg_internal.h"
#include "platform/jpeg_scaled_idct.h"
#include "platform/log.h"
#include "platform/memory_budget.h"

namespace k58::detail {
namespace {

using ErrorManager = detail::JpegErrorManager;
constexpr auto onError = detail::jpegErrorThrow;

void logMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    debugLine(std::string("libjpeg: ") + text);
}

void onMessage(j_common_ptr info, int level) {
    // A file that ends early decodes as grey below the cut with only a warning; that
    // is a damaged photo, not a photo.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) onError(info);
    if (level < 0) logMessage(info);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Every block of the full-resolution component takes at least one bit of entropy-coded
// data (a Huffman code is never shorter); arithmetic coding has no such floor.
bool fileCanHold(const jpeg_decompress_struct& info, std::uint64_t fileBytes) {
    if (info.arith_code) return true;
    const std::uint64_t blocks = (std::uint64_t(info.image_width) + 7) / 8 * ((std::uint64_t(info.image_height) + 7) / 8);
    return fileBytes * 8 >= blocks;
}

// The smallest of libjpeg's eighths that keeps the long edge at or above the one asked for.
void chooseScale(jpeg_decompress_struct& info, std::optional<int> maxLongEdge) {
    info.scale_denom = 8;
    info.scale_num = 8;
    if (!maxLongEdge || *maxLongEdge <= 0) return;
    const std::uint64_t longEdge = std::max(info.image_width, info.image_height);
    for (unsigned num = 1; num < 8; ++num)
        if ((longEdge * num + 7) / 8 >= std::uint64_t(*maxLongEdge)) {
            info.scale_num = num;
            return;
        }
}

// The profile the pixels are encoded in: the embedded one, else Adobe RGB (1998) when the
// EXIF says so (cameras set to Adobe RGB embed no profile), else none (sRGB).
std::vector<std::uint8_t> profileOf(jpeg_decompress_struct& info) {
    std::vector<std::uint8_t> icc;
    JOCTET* profile = nullptr;
    unsigned int size = 0;
    if (jpeg_read_icc_profile(&info, &profile, &size)) icc.assign(profile, profile + size);
    std::free(profile);
    if (!icc.empty()) {
        if (info.jpeg_color_space != JCS_GRAYSCALE && isGreyProfile(icc)) icc.clear();
        return icc;
    }
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            if (saysAdobeRGB(exifFactsOfTiff(m->data + 6, m->data_length - 6))) icc = iccProfile(ColourSpace::adobeRGB);
            break;
        }
    return icc;
}

// Starts reading `file` and reads its header, keeping the EXIF (APP1) and ICC (APP2) markers.
void readHeader(jpeg_decompress_struct& info, std::FILE* file) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
}

}  // namespace

Image decodeJpeg(const std::filesystem::path& path, std::optional<int> maxLongEdge) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throwCannotOpen(path);
    const std::uint64_t fileBytes = fileSizeOf(path);
    std::vector<std::uint8_t> icc;
    std::optional<RowSink> sink;
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = logMessage;
    bool failed = false;
    bool tooLarge = false;
    const int orientation = readMetadata(path).orientation();
    try {
        readHeader(info, file.get());
        const Extent stored{int(std::min<JDIMENSION>(info.image_width, kMaxSide + 1)),
                            int(std::min<JDIMENSION>(info.image_height, kMaxSide + 1))};
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        if (stored.empty() || stored.width > kMaxSide || stored.height > kMaxSide ||
                   stored.pixelCount() > kMaxPixels || !fileCanHold(info, fileBytes)) {
            failed = true;
        } else {
            icc = profileOf(info);
            info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
            chooseScale(info, maxLongEdge);
            jpeg_calc_output_dimensions(&info);
            const Extent decoded{int(info.output_width), int(info.output_height)};
            const int factor = shrinkFactor(decoded, maxLongEdge);
            // Progressive files keep every coefficient of the whole image (2 bytes each).
            const std::uint64_t coefficients =
                jpeg_has_multiple_scans(&info) ? std::uint64_t(stored.pixelCount()) * info.num_components * 2 : 0;
            const std::uint64_t budget = memoryBudget();
            if (decodeNeeds(coefficients, shrunkSize(decoded, factor)) > budget) {
                tooLarge = true;
            } else {
                info.mem->max_memory_to_use = long(std::min<std::uint64_t>(budget, LONG_MAX));
                jpeg_start_decompress(&info);
                useScaledIdctLanes(info);
                std::optional<CmykRows> inks;
                if (cmyk) {
                    // Adobe's writers store the inks inverted and say so with their APP14 marker.
                    inks.emplace(icc, info.saw_Adobe_marker, int(info.output_width));
                    icc = inks->profile();
                }
                // Rows stored upright are reduced to the long edge asked for as they come.
                const bool upright = orientation < 2 || orientation > 8;
                sink.emplace(decoded, stored, factor, SampleDepth::eight, icc,
                             upright ? maxLongEdge : std::optional<int>());
                while (info.output_scanline < info.output_height) {
                    auto* rgba = static_cast<std::uint8_t*>(sink->next());
                    JSAMPROW row = inks ? static_cast<JSAMPROW>(inks->inks()) : rgba;
                    jpeg_read_scanlines(&info, &row, 1);
                    if (inks) inks->toRgba(rgba);
                }
                jpeg_finish_decompress(&info);
            }
        }
    } catch (const JpegError& e) {
        debugLine(std::string("libjpeg: ") + e.what());
        failed = true;
    }
    jpeg_destroy_decompress(&info);
    if (tooLarge) throwTooLarge(path);
    if (failed || !sink) throwCannotOpen(path);
    return sink->finish(orientation, maxLongEdge);
}

std::optional<ImageFileInfo> jpegInfo(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = logMessage;
    std::optional<ImageFileInfo> out;
    try {
        readHeader(info, file.get());
        out = ImageFileInfo{ImageFormat::jpeg, {int(info.image_width), int(info.image_height)}, 1, false, {}};
        out->icc = profileOf(info);
    } catch (const JpegError&) {
        out.reset();
    }
    jpeg_destroy_decompress(&info);
    if (out) out->orientation = readMetadata(path).orientation();
    return out;
}

// libjpeg hands its file writer 4 KB at a time: a buffer of a megabyte sends the few
// megabytes of a photo in a few writes instead of a thousand.
namespace {
void bufferedWell(std::FILE* file) { std::setvbuf(file, nullptr, _IOFBF, std::size_t(1) << 20); }
}  // namespace

bool encodeJpeg(const Image& flat, ColourSpace space, const std::filesystem::path& path, double quality,
                const Resolution& resolution, const std::function<void()>& read) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    bufferedWell(file.get());
    const OutputConversion conversion(space, SampleDepth::eight);
    const float* pixels = flat.data();
    const std::size_t width = std::size_t(flat.width());
    JpegSource source;
    source.size = flat.extent();
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        conversion.convertRow(pixels + std::size_t(y0) * width * 4, dst, std::size_t(y1 - y0) * width);
    };
    source.icc = &iccProfile(space);
    source.resolution = resolution;
    source.read = read;
    const bool ok = encodeJpeg(source, quality, [&](jpeg_compress_struct& info) { jpeg_stdio_dest(&info, file.get()); });
    std::FILE* f = file.release();
    return std::fclose(f) == 0 && ok;
}

bool encodeJpeg(const ImageRows& image, ColourSpace space, const std::filesystem::path& path, double quality,
                const Resolution& resolution) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    bufferedWell(file.get());
    const OutputConversion conversion(space, SampleDepth::eight);
    const std::size_t width = std::size_t(image.size.width);
    // Rows made in whole bands are asked for as the encoder's pieces come, each at once.
    const bool inBands = image.bandsAtOnce > 0;
    const int band = inBands ? image.size.height : std::max(image.band, 1);
    std::atomic<bool> given{true};
    JpegSource source;
    source.size = image.size;
    if (inBands) {
        source.band = std::max(image.band, 1);
        source.bandsAtOnce = image.bandsAtOnce;
    }
    // The encoder asks for strips from several threads; each strip is made a band at a time.
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        std::vector<float> floats(std::size_t(std::min(band, y1 - y0)) * width * 4);
        for (int y = y0; y < y1; y += band) {
            const int end = std::min(y + band, y1);
            std::uint8_t* out = dst + std::size_t(y - y0) * width * 4;
            if (!given || !image.rows(y, end, floats.data())) {
                given = false;
                std::fill(out, out + std::size_t(end - y) * width * 4, std::uint8_t(0));
                continue;
            }
            conversion.convertRow(floats.data(), out, std::size_t(end - y) * width);
        }
    };
    source.icc = &iccProfile(space);
    source.resolution = resolution;
    const bool ok = encodeJpeg(source, quality, [&](jpeg_compress_struct& info) { jpeg_stdio_dest(&info, file.get()); });
    std::FILE* f = file.release();
    return std::fclose(f) == 0 && ok && given;
}

}  // namespace k58::detail
