#pragma once
// XMP inside a JPEG as Adobe's writers and ExifTool place it: a standard packet in an APP1
// segment after the SOI, and what does not fit in extended XMP segments named by a GUID.
#include <cstdint>
#include <string>
#include <vector>

namespace k58::test {

// One JPEG segment: 0xFF, the marker, the length and the body.
std::vector<std::uint8_t> jpegSegment(std::uint8_t marker, const std::string& body);

// `jpeg` with `standard` as its XMP packet and, when given, `extended` in extended XMP segments
// under `guid` (in two chunks, the second first; `standard` names the GUID itself, in
// xmpNote:HasExtendedXMP, when it should be found).
std::vector<std::uint8_t> jpegWithXmp(const std::vector<std::uint8_t>& jpeg, const std::string& standard,
                                      const std::string& extended = {},
                                      const std::string& guid = "0123456789ABCDEF0123456789ABCDEF");

}  // namespace k58::test
