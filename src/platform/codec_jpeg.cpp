#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/codec_internal.h"
#include "platform/jpeg_internal.h"

namespace k58::detail {
namespace {

using ErrorManager = detail::JpegErrorManager;
constexpr auto onError = detail::jpegErrorJump;

void onMessage(j_common_ptr info, int level) {
    // A file that ends early decodes as grey below the cut with only a warning; that
    // is a damaged photo, not a photo.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) onError(info);
}

void silence(j_common_ptr) {}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

FilePixels decodeJpeg(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throwCannotOpen(path);
    FilePixels out;
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = silence;
    volatile bool failed = false;
    if (setjmp(err.jump)) {
        failed = true;
    } else {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file.get());
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
            failed = true;
        } else if (std::uint64_t(info.image_width) * info.image_height == 0 || info.image_width > kMaxSide ||
                   info.image_height > kMaxSide ||
                   std::uint64_t(info.image_width) * info.image_height > kMaxPixels) {
            failed = true;
        } else {
            JOCTET* icc = nullptr;
            unsigned int iccSize = 0;
            if (jpeg_read_icc_profile(&info, &icc, &iccSize)) out.icc.assign(icc, icc + iccSize);
            std::free(icc);
            info.out_color_space = JCS_EXT_RGBA;
            jpeg_start_decompress(&info);
            out.size = {int(info.output_width), int(info.output_height)};
            out.eight.reserve(out.size.pixelCount() * 4);
            adviseLargePages(out.eight.data(), out.eight.capacity());
            out.eight.resize(out.size.pixelCount() * 4);
            while (info.output_scanline < info.output_height) {
                JSAMPROW row = out.eight.data() + std::size_t(info.output_scanline) * out.size.width * 4;
                jpeg_read_scanlines(&info, &row, 1);
            }
            jpeg_finish_decompress(&info);
        }
    }
    jpeg_destroy_decompress(&info);
    if (failed) throwCannotOpen(path);
    out.orientation = readMetadata(path).orientation();
    return out;
}

std::optional<ImageFileInfo> jpegInfo(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = silence;
    std::optional<ImageFileInfo> out;
    if (!setjmp(err.jump)) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file.get());
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        out = ImageFileInfo{ImageFormat::jpeg, {int(info.image_width), int(info.image_height)}, 1, false, {}};
        JOCTET* icc = nullptr;
        unsigned int iccSize = 0;
        if (jpeg_read_icc_profile(&info, &icc, &iccSize)) out->icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    jpeg_destroy_decompress(&info);
    if (out) out->orientation = readMetadata(path).orientation();
    return out;
}

bool encodeJpeg(const OutputPixels& pixels, const std::filesystem::path& path, double quality) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    jpeg_compress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = silence;
    bool ok = false;
    if (!setjmp(err.jump)) {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file.get());
        info.image_width = JDIMENSION(pixels.size.width);
        info.image_height = JDIMENSION(pixels.size.height);
        info.input_components = 4;
        info.in_color_space = JCS_EXT_RGBA;  // JPEG has no alpha; the fourth byte is skipped
        jpeg_set_defaults(&info);
        const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
        jpeg_set_quality(&info, q, TRUE);
        info.optimize_coding = TRUE;
        jpeg_start_compress(&info, TRUE);
        if (pixels.icc && !pixels.icc->empty())
            jpeg_write_icc_profile(&info, pixels.icc->data(), unsigned(pixels.icc->size()));
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels.eight.data() + std::size_t(info.next_scanline) * pixels.size.width * 4);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        ok = true;
    }
    jpeg_destroy_compress(&info);
    std::FILE* f = file.release();
    return std::fclose(f) == 0 && ok;
}

}  // namespace k58::detail
