#pragma once
// The XMP and MPF segments of a JPEG's header, read from its bytes: the standard XMP packets,
// the extended XMP a large packet spills into (joined by its GUID), and the MPF header.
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
};

// The APP1 and APP2 segments of the JPEG that starts at `at` in `data`, up to its image data.
// Nothing when it is no JPEG; an extended packet declared longer than the data (or 512 MB) is
// left out.
JpegSegments jpegSegments(std::string_view data, std::size_t at = 0);

}  // namespace k58
