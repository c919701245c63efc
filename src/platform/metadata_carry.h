#pragma once
// Carrying XMP properties of one file's metadata into another image file in place.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/metadata.h"

namespace k58 {

// Replaces the file's XMP properties under each of `prefixes` ("Xmp.xmpMM.") with those of
// `from` (structures and arrays whole), then sets each (key, text) of `texts`, and writes
// the XMP back into the file (JPEG, PNG or TIFF), leaving its EXIF and IPTC as they are.
// False, with the file as Exiv2 left it, when the file cannot be updated.
bool carryXmp(const std::filesystem::path& file, const Metadata& from, const std::vector<std::string>& prefixes,
              const std::vector<std::pair<std::string, std::string>>& texts = {});

}  // namespace k58
