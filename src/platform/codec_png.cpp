#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <png.h>

#include "platform/codec_internal.h"
#include "platform/log.h"
#include "platform/memory_budget.h"

namespace k58::detail {
namespace {

struct FileCloserCodecPng {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FileCodecPng = std::unique_ptr<std::FILE, FileCloserCodecPng>;

void quiet(png_structp, png_const_charp message) { debugLine(std::string("libpng: ") + message); }

[[noreturn]] void fail(png_structp png, png_const_charp message) {
    quiet(png, message);
    png_longjmp(png, 1);
}

// libpng allocates a text or EXIF chunk's stated length before reading it: every chunk
// must fit in the bytes after it. Leaves the file at its start.
bool chunksFit(std::FILE* file, std::uint64_t fileBytes) {
    std::uint64_t at = 8;  // after the signature
    unsigned char header[8];
    bool fit = true;
    while (at + 12 <= fileBytes) {
        if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) break;
        const std::uint64_t length = std::uint64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
        if (length > fileBytes - at - 12) {
            fit = false;
            break;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        at += length + 12;
    }
    std::rewind(file);
    return fit;
}

// No ancillary chunk (text, profile, EXIF) inflates to more than 16 MB, and a file holds
// no more than a thousand of them. Sides beyond our largest are refused before any row.
void limitChunks(png_structp png) {
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t(16) << 20);
    png_set_chunk_cache_max(png, 1000);
}

// Deflate turns at most 1032 bytes into one (a 258-byte match in two bits), so a file
// can hold no more filtered rows than that many times its size.
bool fileCanHoldCodecPng(png_structp png, png_infop info, std::uint64_t fileBytes) {
    const std::uint64_t rows = png_get_image_height(png, info);
    const std::uint64_t rowBytes = png_get_rowbytes(png, info) + 1;  // a filter byte starts each row
    return rows * rowBytes <= fileBytes * 1033 + 65536;
}

}  // namespace

Image decodePng(const std::filesystem::path& path, std::optional<int> maxLongEdge) {
    FileCodecPng file(std::fopen(path.c_str(), "rb"));
    if (!file) throwCannotOpen(path);
    const std::uint64_t fileBytes = fileSizeOf(path);
    if (!chunksFit(file.get(), fileBytes)) throwCannotOpen(path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png) throwCannotOpen(path);
    png_infop info = png_create_info_struct(png);
    std::optional<RowSink> sink;
    std::vector<std::uint8_t> whole;  // interlaced files only: the passes fill every row
    std::vector<png_bytep> rows;
    volatile bool failed = false;
    volatile bool tooLarge = false;
    if (setjmp(png_jmpbuf(png))) {
        failed = true;
    } else if (!info) {
        failed = true;
    } else {
        png_init_io(png, file.get());
        limitChunks(png);
        png_read_info(png, info);
        const png_uint_32 w = png_get_image_width(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        const int depth = png_get_bit_depth(png, info);
        const int colour = png_get_color_type(png, info);
        if (std::uint64_t(w) * h == 0 || std::uint64_t(w) * h > kMaxPixels || !fileCanHoldCodecPng(png, info, fileBytes)) {
            failed = true;
        } else {
            std::vector<std::uint8_t> icc;
            png_charp name = nullptr;
            int compression = 0;
            png_bytep profile = nullptr;
            png_uint_32 profileSize = 0;
            if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile)
                icc.assign(profile, profile + profileSize);
            png_set_expand(png);  // palette and low-depth grey to 8 bits, tRNS to alpha
            if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
            const bool sixteen = depth == 16;
            if (sixteen) png_set_swap(png);  // native byte order
            png_set_filler(png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
            const int passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            const Extent size{int(w), int(h)};
            const int factor = shrinkFactor(size, maxLongEdge);
            const SampleDepth sampleDepth = sixteen ? SampleDepth::sixteen : SampleDepth::eight;
            const std::size_t rowBytes = std::size_t(w) * 4 * sampleBytes(sampleDepth);
            if (!fitsMemoryBudget(decodeNeeds(passes > 1 ? rowBytes * h : 0, shrunkSize(size, factor)))) {
                tooLarge = true;
            } else {
                sink.emplace(size, size, factor, sampleDepth, std::move(icc));
                if (passes > 1) {
                    whole.resize(rowBytes * h);
                    rows.resize(h);
                    for (png_uint_32 y = 0; y < h; ++y) rows[y] = whole.data() + std::size_t(y) * rowBytes;
                    png_read_image(png, rows.data());
                    for (png_uint_32 y = 0; y < h; ++y) std::memcpy(sink->next(), rows[y], rowBytes);
                } else {
                    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, static_cast<png_bytep>(sink->next()), nullptr);
                }
                png_read_end(png, nullptr);
            }
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (tooLarge) throwTooLarge(path);
    if (failed || !sink) throwCannotOpen(path);
    return sink->finish(readMetadata(path).orientation(), maxLongEdge);
}

std::optional<ImageFileInfo> pngInfo(const std::filesystem::path& path) {
    FileCodecPng file(std::fopen(path.c_str(), "rb"));
    if (!file || !chunksFit(file.get(), fileSizeOf(path))) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::optional<ImageFileInfo> out;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file.get());
        limitChunks(png);
        png_read_info(png, info);
        out = ImageFileInfo{ImageFormat::png,
                            {int(png_get_image_width(png, info)), int(png_get_image_height(png, info))}, 1, false, {}};
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileSize = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile)
            out->icc.assign(profile, profile + profileSize);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (out) out->orientation = readMetadata(path).orientation();
    return out;
}

bool encodePng(const OutputPixels& pixels, const std::filesystem::path& path, const std::string& exif,
               const std::string& xmp) {
    FileCodecPng file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    std::vector<std::uint8_t> rgb;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file.get());
        const int w = pixels.size.width, h = pixels.size.height;
        const bool deep = pixels.depth == SampleDepth::sixteen;
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), deep ? 16 : 8,
                     pixels.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (pixels.icc && !pixels.icc->empty())
            png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, pixels.icc->data(),
                         png_uint_32(pixels.icc->size()));
        if (!exif.empty())
            png_set_eXIf_1(png, info, png_uint_32(exif.size()),
                           reinterpret_cast<png_bytep>(const_cast<char*>(exif.data())));
        if (!xmp.empty()) {
            png_text text{};
            text.compression = PNG_ITXT_COMPRESSION_NONE;
            text.key = const_cast<char*>("XML:com.adobe.xmp");
            text.text = const_cast<char*>(xmp.c_str());
            text.itxt_length = xmp.size();
            text.lang = const_cast<char*>("");
            text.lang_key = const_cast<char*>("");
            png_set_text(png, info, &text, 1);
        }
        png_write_info(png, info);
        // PNG keeps its 16-bit samples big-endian.
        if (deep && std::endian::native == std::endian::little) png_set_swap(png);
        // Opaque pictures drop alpha a row at a time, so no second full-size copy is made.
        const std::size_t sample = deep ? 2 : 1;
        if (!pixels.hasAlpha) rgb.resize(std::size_t(w) * 3 * sample);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = deep ? reinterpret_cast<const std::uint8_t*>(pixels.sixteen.data() + std::size_t(y) * w * 4)
                                           : pixels.eight.data() + std::size_t(y) * w * 4;
            if (pixels.hasAlpha) {
                png_write_row(png, const_cast<png_bytep>(row));
                continue;
            }
            for (std::size_t x = 0; x < std::size_t(w); ++x)
                std::memcpy(&rgb[x * 3 * sample], row + x * 4 * sample, 3 * sample);
            png_write_row(png, rgb.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::FILE* f = file.release();
    return std::fclose(f) == 0 && ok;
}

}  // namespace k58::detail
