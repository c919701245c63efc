#pragma once
// Damaged and hostile image files for the decoders' hardening tests, made on the fly:
// each is small on disk, however large the image it claims.
#include <cstdint>
#include <filesystem>

namespace k58::test {

// A sound 1-bit grey PNG of all-black rows; 20000 × 20000 takes about 48 KB.
void writeBilevelPng(const std::filesystem::path& path, int width, int height);

// A PNG header claiming the size, then a few bytes of pixel data and the end.
void writeTruncatedPng(const std::filesystem::path& path, int width, int height);

// A sound 8 × 8 PNG with a text chunk that states `length` bytes and holds four.
void writePngWithLongChunk(const std::filesystem::path& path, std::uint32_t length);

// A small sound JPEG whose frame header was rewritten to claim the size.
void writeJpegClaiming(const std::filesystem::path& path, int width, int height);

// An 8-bit grey tiled TIFF whose tiles all point at the same 16 bytes of data.
void writeTiledTiff(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                    std::uint32_t tileWidth, std::uint32_t tileHeight);

// Rewrites a one-value SHORT or LONG field of a TIFF's first directory in place; throws
// std::runtime_error when the file has no such field.
void setTiffField(const std::filesystem::path& path, std::uint16_t tag, std::uint32_t value);

}  // namespace k58::test
