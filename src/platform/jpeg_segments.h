#pragma once
// The XMP, MPF and Photoshop segments of a JPEG's header, read from its bytes: the standard XMP
// packets, the extended XMP a large packet spills into (joined by its GUID), the MPF header and
// Photoshop's image resources (where IPTC lives).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k58 {

struct JpegSegments {
    std::vector<std::string> xmp;                                           // standard XMP packets
    std::map<std::string, std::pair<std::uint32_t, std::string>> extended;  // by GUID: length, bytes
    std::optional<std::size_t> mpfAt;  // the MPF header's TIFF start, from the file's start
    std::string mpf;                   // the MPF segment after "MPF\0"
    std::string photoshop;             // the "Photoshop 3.0" segments' resource blocks, joined
};

// The APP1, APP2 and APP13 segments of the JPEG that starts at `at` in `data`, up to its image data.
// Nothing when it is no JPEG; an extended packet declared longer than the data (or 512 MB) is
// left out.
JpegSegments jpegSegments(std::string_view data, std::size_t at = 0);

// The unsigned number in `count` (1 … 8) bytes at `at`, most significant first, as JPEG
// headers and Photoshop's resources keep them; the caller checks the bytes are there.
std::uint64_t bigEndianAt(std::string_view data, std::size_t at, int count);

}  // namespace k58
