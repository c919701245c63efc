#pragma once
// zlib streams (RFC 1950) and raw DEFLATE (RFC 1951) through zlib.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace k58 {

// The Adler-32 checksum of the bytes (1 for none).
std::uint32_t adler32(std::string_view bytes);

// A zlib stream of the bytes: the header 0x78 0x9C, the raw DEFLATE data and the Adler-32 of
// the input, most significant byte first.
std::string zlibStream(std::string_view bytes);

// Inflates raw DEFLATE data into exactly `length` bytes: none when the stream is damaged or
// ends before `length` bytes came out. Output beyond `length` is cut off, and nothing larger
// than `length` is ever allocated, so a caller bounds the memory by bounding the length.
std::optional<std::string> inflateRaw(std::string_view deflated, std::size_t length);

// Inflates raw DEFLATE data into exactly `length` bytes handed to `sink` in order, in pieces
// of at most 64 KB, so that however much the stream declares only one piece is held at a
// time. `sink` answers false to stop. False when the stream is damaged, ends before `length`
// bytes came out, or was stopped; output beyond `length` is cut off.
bool inflateRawInPieces(std::string_view deflated, std::size_t length, const std::function<bool(std::string_view)>& sink);

}  // namespace k58
