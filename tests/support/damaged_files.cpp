/*
 * Builds image files that are tiny on disk but claim or unpack to far more. The large black PNG is
 * streamed through libpng, while the truncated PNG and the tiled TIFF are put together byte by
 * byte in memory. The remaining writers start from a sound file, load it whole, change a few bytes
 * at known offsets and save it over itself. PNG numbers go out most significant byte first, and
 * the TIFF is written in little-endian order. Failures to write surface as std::runtime_error.
 */
#include "support/damaged_files.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include "platform/codec.h"

namespace k58::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The CRC that PNG chunks carry, worked out bit by bit without a table. Subtracting the low bit
// from zero gives a mask of all ones or all zeros, so the polynomial is applied just when a set
// bit is shifted out.
std::uint32_t crc32(const Bytes& data, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// `type` must have four characters. The length counts the data alone, but the CRC also covers the
// type, so `start` is taken after the length has been written.
void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    putBig32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out, start));
}

void save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty vector, not an exception; setTiffField catches that
// with its size check.
Bytes load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the lowest `bytes` bytes of `v`, least significant first: 324 in two bytes becomes 0x44
// 0x01.
void putLittle(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

void writeBilevelPng(const std::filesystem::path& path, int width, int height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path.string());
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    // Unfiltered black rows are nothing but zero bytes, one long run that deflate shrinks very
    // well.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Eight pixels share a byte, rounded up: 20000 pixels take 2500 bytes, 9 pixels take 2. Zero
    // bits are black, and the same row serves for the whole height.
    std::vector<png_byte> row((std::size_t(width) + 7) / 8, 0);
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The chunks have correct lengths and CRCs, so a decoder gets through the header and fails only
// when the pixels run out. A row needs 1 + 3 × width bytes, and the stream holds four in all.
void writeTruncatedPng(const std::filesystem::path& path, int width, int height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(header, std::uint32_t(width));
    putBig32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
    pngChunk(out, "IHDR", header);
    // A zlib stream's start: one final stored block of four zero bytes, and no more.
    pngChunk(out, "IDAT", {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 0, 0, 0});
    pngChunk(out, "IEND", {});
    save(path, out);
}

void writePngWithLongChunk(const std::filesystem::path& path, std::uint32_t length) {
    WriteOptions options;
    options.format = ImageFormat::png;
    writeImage(Image::constant({8, 8}, 0.2f, 0.4f, 0.6f), path, options);
    Bytes bytes = load(path);
    // After the signature (8) and the header chunk (25).
    const Bytes chunk = {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
                         std::uint8_t(length), 'z', 'T', 'X', 't', 'a', 0, 0, 0x78};
    // Offset 33 is the signature's 8 bytes plus a header chunk of 4 (length) + 4 (type) + 13
    // (data) + 4 (CRC). The new chunk has no CRC of its own: the original chunks follow it at
    // once, so a reader that believes `length` runs on into them or past the end of the file.
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    save(path, bytes);
}

void writeJpegClaiming(const std::filesystem::path& path, int width, int height) {
    WriteOptions options;
    options.format = ImageFormat::jpeg;
    writeImage(Image::constant({64, 48}, 0.2f, 0.4f, 0.6f), path, options);
    Bytes bytes = load(path);
    // The first start-of-frame marker: length (2), precision (1), height (2), width (2).
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1 || bytes[i + 1] == 0xC2)) {
            // Counted from the marker's 0xFF, the height is at 5 and the width at 7, most
            // significant byte first. Each has 16 bits, so 40000 is stored as 0x9C 0x40 and sizes
            // above 65535 lose their upper bits. The compressed data still describes 64 × 48
            // pixels.
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            save(path, bytes);
            return;
        }
    throw std::runtime_error("no frame header in " + path.string());
}

// Each further tile costs only 8 bytes on disk, an offset and a byte count, whatever its size in
// pixels. The tile sides must not be zero, since they divide.
void writeTiledTiff(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                    std::uint32_t tileWidth, std::uint32_t tileHeight) {
    // Partly covered tiles count as whole ones: a width of 100 with tiles of 64 gives 163 / 64 = 2
    // columns. The 64-bit sums keep sizes near the 32-bit limit from wrapping.
    const std::uint64_t tiles = (std::uint64_t(width) + tileWidth - 1) / tileWidth *
                                ((std::uint64_t(height) + tileHeight - 1) / tileHeight);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    const std::uint32_t entries = 10;
    // The directory starts after the 8-byte file header, and the arrays follow it at 8 + 2 + 120 +
    // 4 = 134. With four tiles the offsets are at 134, the counts at 150 and the data at 166; with
    // one tile the data itself is at 134.
    const std::uint32_t ifd = 8, arrays = ifd + 2 + entries * 12 + 4;
    const bool one = tiles == 1;  // a single offset and count sit in the directory itself
    const std::uint32_t offsets = arrays, counts = std::uint32_t(offsets + 4 * tiles);
    const std::uint32_t data = one ? arrays : std::uint32_t(counts + 4 * tiles);
    // TIFF wants the entries in ascending order of tag.
    const Entry table[entries] = {{256, kLong, 1, width},
                                  {257, kLong, 1, height},
                                  {258, kShort, 1, 8},
                                  {259, kShort, 1, 1},
                                  {262, kShort, 1, 1},
                                  {277, kShort, 1, 1},
                                  {322, kLong, 1, tileWidth},
                                  {323, kLong, 1, tileHeight},
                                  {324, kLong, std::uint32_t(tiles), one ? data : offsets},
                                  {325, kLong, std::uint32_t(tiles), one ? 16u : counts}};
    Bytes out = {'I', 'I', 42, 0};
    putLittle(out, ifd, 4);
    putLittle(out, entries, 2);
    for (const Entry& e : table) {
        putLittle(out, e.tag, 2);
        putLittle(out, e.type, 2);
        putLittle(out, e.count, 4);
        // A SHORT sits in the first bytes of the four-byte value; in little-endian order, writing
        // it as a 32-bit number puts it there.
        putLittle(out, e.value, 4);
    }
    putLittle(out, 0, 4);  // no next directory
    if (!one) {
        for (std::uint64_t i = 0; i < tiles; ++i) putLittle(out, data, 4);
        for (std::uint64_t i = 0; i < tiles; ++i) putLittle(out, 16, 4);
    }
    // At one byte per pixel this fills a 4 × 4 tile; larger ones are left short of data.
    out.resize(out.size() + 16, 0x80);
    save(path, out);
}

void setTiffField(const std::filesystem::path& path, std::uint16_t tag, std::uint32_t value) {
    Bytes b = load(path);
    if (b.size() < 8) throw std::runtime_error("not a TIFF: " + path.string());
    // The first letter gives the byte order that `get` and `put` follow. Both go through at(), so
    // an offset beyond the file throws std::out_of_range.
    const bool little = b[0] == 'I';
    auto get = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint32_t(b.at(at + i)) << (8 * (little ? i : n - 1 - i));
        return v;
    };
    auto put = [&](std::size_t at, int n, std::uint32_t v) {
        for (int i = 0; i < n; ++i) b.at(at + i) = std::uint8_t(v >> (8 * (little ? i : n - 1 - i)));
    };
    const std::uint32_t ifd = get(4, 4);
    const std::uint32_t count = get(ifd, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + std::size_t(i) * 12;
        if (get(e, 2) != tag) continue;
        const std::uint32_t type = get(e + 2, 2);
        // The value lies in the entry itself only when it is short enough; a longer array would
        // have an offset there. The first entry with the tag decides, and the file is left
        // untouched on failure.
        if (get(e + 4, 4) != 1 || (type != 3 && type != 4)) break;
        // A SHORT takes the first two of the four value bytes in either byte order, and keeps only
        // the low 16 bits of `value`.
        put(e + 8, type == 3 ? 2 : 4, value);
        save(path, b);
        return;
    }
    throw std::runtime_error("no one-value field " + std::to_string(tag) + " in " + path.string());
}

}  // namespace k58::test
