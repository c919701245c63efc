#include <algorithm>
#include <bit>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libdeflate.h>
#if K58_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <png.h>

#include "platform/codec_internal.h"
#include "platform/parallel.h"
#include "platform/log.h"
#include "platform/memory_budget.h"
#include "platform/codec_png_loops.h"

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

// Filtered picture data at most this large is compressed whole by libdeflate (the same
// stream format, in a fraction of zlib's time); larger pictures stream through zlib a row at
// a time, so that no second full-size copy is held.
constexpr std::size_t kWholeDeflateBytes = std::size_t(96) << 20;
// Lazy matching at level 4 takes under half of level 6's time for files about a tenth larger
// (a product cutout of 2000 x 2000: 112 against 243 ms, 2.11 against 1.94 MB). Level 1 halves
// that time again but makes that file about a fifth larger (2.54 MB): only for writers that
// ask for it.
constexpr int kDeflateLevel = 4, kQuickDeflateLevel = 1;

using namespace codec_png_loops;

// One row filtered as libpng's default does it: the filter whose bytes, read as signed, sum
// smallest in magnitude (the first of equals: none, sub, up, average, Paeth). The five sums
// are taken in one pass over the row, then the chosen filter is written. `out` holds the
// filter byte and the row; `prior` is the row above (zeros for the first).
void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp, std::uint8_t* out) {
    std::uint32_t sums[5] = {0, 0, 0, 0, 0};
    const std::size_t lead = std::min(bpp, n);
    // The first pixel has nothing to its left.
    for (std::size_t i = 0; i < lead; ++i) {
        sums[0] += cost(row[i]);
        sums[1] += cost(row[i]);
        sums[2] += cost(std::uint8_t(row[i] - prior[i]));
        sums[3] += cost(std::uint8_t(row[i] - prior[i] / 2));
        sums[4] += cost(std::uint8_t(row[i] - prior[i]));
    }
    filterCosts(row, prior, lead, n, bpp, sums);
    int type = 0;
    for (int t = 1; t <= 4; ++t)
        if (sums[t] < sums[type]) type = t;
    out[0] = std::uint8_t(type);
    std::uint8_t* f = out + 1;
    switch (type) {
    case 0: std::memcpy(f, row, n); return;
    case 1:
        std::memcpy(f, row, lead);
        for (std::size_t i = lead; i < n; ++i) f[i] = std::uint8_t(row[i] - row[i - bpp]);
        return;
    case 2:
        for (std::size_t i = 0; i < n; ++i) f[i] = std::uint8_t(row[i] - prior[i]);
        return;
    case 3:
        for (std::size_t i = 0; i < lead; ++i) f[i] = std::uint8_t(row[i] - prior[i] / 2);
        for (std::size_t i = lead; i < n; ++i) f[i] = std::uint8_t(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        return;
    default:
        for (std::size_t i = 0; i < lead; ++i) f[i] = std::uint8_t(row[i] - prior[i]);
        paethRow(row, prior, lead, n, bpp, f);
        return;
    }
}

// Row y of the picture as the file stores it (RGB or RGBA, 16-bit samples big-endian).
void fileRow(const OutputPixels& pixels, std::size_t y, std::size_t channels, std::uint8_t* row) {
    const std::size_t w = std::size_t(pixels.size.width);
    if (pixels.depth == SampleDepth::sixteen) {
        const std::uint16_t* src = pixels.sixteen.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < channels; ++c) {
                const std::uint16_t v = src[x * 4 + c];
                row[(x * channels + c) * 2] = std::uint8_t(v >> 8);
                row[(x * channels + c) * 2 + 1] = std::uint8_t(v);
            }
    } else if (channels == 4) {
        std::memcpy(row, pixels.eight.data() + y * w * 4, w * 4);
    } else {
        const std::uint8_t* src = pixels.eight.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) std::memcpy(row + x * 3, src + x * 4, 3);
    }
}

// Bytes every one of which is written before it is read: no pass of zeros first.
using WrittenBytes = std::vector<std::uint8_t, UnsetSamples<std::uint8_t>>;

#if K58_HAVE_ISAL
// One zlib stream of `data` by ISA-L's level 1: about three times as fast as libdeflate's
// fastest level, for 4–7 % more bytes (a cutout of 2000 × 2000: 16 against 40 ms). Empty when
// it does not fit the room given (then libdeflate writes it).
WrittenBytes quickZlib(const WrittenBytes& data) {
    WrittenBytes out(data.size() + data.size() / 64 + 4096);
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.gzip_flag = IGZIP_ZLIB;
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = std::uint32_t(levelBuffer.size());
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = const_cast<std::uint8_t*>(data.data());
    stream.avail_in = std::uint32_t(data.size());
    stream.next_out = out.data();
    stream.avail_out = std::uint32_t(out.size());
    if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0 || stream.internal_state.state != ZSTATE_END) return {};
    out.resize(stream.total_out);
    return out;
}
#endif

// The picture's rows filtered (blocks of rows across the cores) and compressed whole into
// one zlib stream; empty when it cannot be made.

WrittenBytes deflatedRows(const OutputPixels& pixels, int level) {
    const std::size_t h = std::size_t(pixels.size.height);
    const std::size_t channels = pixels.hasAlpha ? 4 : 3;
    const std::size_t bpp = (pixels.depth == SampleDepth::sixteen ? 2 : 1) * channels;
    const std::size_t n = std::size_t(pixels.size.width) * bpp;
    WrittenBytes filtered((n + 1) * h);
    constexpr std::size_t kBlockRows = 64;
    parallelFor((h + kBlockRows - 1) / kBlockRows, [&](std::size_t block) {
        std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(n, 0), std::vector<std::uint8_t>(n)};
        const std::size_t y0 = block * kBlockRows, y1 = std::min(h, y0 + kBlockRows);
        if (y0 > 0) fileRow(pixels, y0 - 1, channels, rows[y0 % 2].data());
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = rows[(y + 1) % 2].data();
            fileRow(pixels, y, channels, row);
            filterRow(row, rows[y % 2].data(), n, bpp, filtered.data() + y * (n + 1));
        }
    });
#if K58_HAVE_ISAL
    if (level == kQuickDeflateLevel)
        if (WrittenBytes quick = quickZlib(filtered); !quick.empty()) return quick;
#endif
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor) return {};
    WrittenBytes out(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    const std::size_t made = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    out.resize(made);
    return out;
}

}  // namespace

namespace {

// Without a profile or an sRGB chunk, a file's gamma and primaries chunks say what its
// samples mean (as browsers and other editors read them).
std::vector<std::uint8_t> chunkProfile(png_structp png, png_infop info) {
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) return {};
    png_fixed_point fileGamma = 0;
    const bool hasGamma = png_get_gAMA_fixed(png, info, &fileGamma) && fileGamma > 0;
    png_fixed_point wx, wy, rx, ry, gx, gy, bx, by;
    const bool hasPrimaries = png_get_cHRM_fixed(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by) != 0;
    if (!hasGamma && !hasPrimaries) return {};
    const double gamma = fileGamma / 100000.0;
    auto xy = [](png_fixed_point x) { return x / 100000.0; };
    const Chromaticities primaries{{xy(wx), xy(wy)}, {xy(rx), xy(ry)}, {xy(gx), xy(gy)}, {xy(bx), xy(by)}};
    const int colour = png_get_color_type(png, info);
    return profileOfChunks(hasGamma ? &gamma : nullptr, hasPrimaries ? &primaries : nullptr,
                           colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA);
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
            else
                icc = chunkProfile(png, info);
            if (colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_GRAY_ALPHA && isGreyProfile(icc)) icc.clear();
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
        else
            out->icc = chunkProfile(png, info);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (out) out->orientation = readMetadata(path).orientation();
    return out;
}

bool encodePng(const OutputPixels& pixels, const std::filesystem::path& path, const std::string& exif,
               const std::string& xmp, bool quick) {
    FileCodecPng file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    std::vector<std::uint8_t> rgb;
    // Made before libpng may jump out, so that nothing needing its destructor is skipped.
    const int w = pixels.size.width, h = pixels.size.height;
    const bool deep = pixels.depth == SampleDepth::sixteen;
    const std::size_t filteredBytes = (std::size_t(w) * (pixels.hasAlpha ? 4 : 3) * (deep ? 2 : 1) + 1) * std::size_t(h);
    const WrittenBytes deflated = info && filteredBytes <= kWholeDeflateBytes ? deflatedRows(pixels, quick ? kQuickDeflateLevel : kDeflateLevel) : WrittenBytes();
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file.get());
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
        if (!deflated.empty()) {
            // The stream in chunks of a megabyte, then the file's end.
            constexpr std::size_t kChunk = std::size_t(1) << 20;
            for (std::size_t at = 0; at < deflated.size(); at += kChunk)
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), deflated.data() + at,
                                std::min(kChunk, deflated.size() - at));
            png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
            png_write_flush(png);
            ok = true;
        }
        // PNG keeps its 16-bit samples big-endian.
        if (deep && std::endian::native == std::endian::little) png_set_swap(png);
        // Opaque pictures drop alpha a row at a time, so no second full-size copy is made.
        const std::size_t sample = deep ? 2 : 1;
        if (!pixels.hasAlpha) rgb.resize(std::size_t(w) * 3 * sample);
        for (int y = 0; y < h && !ok; ++y) {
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
        if (!ok) png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::FILE* f = file.release();
    return std::fclose(f) == 0 && ok;
}

}  // namespace k58::detail
