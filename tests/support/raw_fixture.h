#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace k58::test {

// Writes a tiny 8×8 RGB TIFF at `path` (any name, e.g. one with a raw extension), carrying
// `xmpPacket` as its embedded XMP when it is not empty. Throws when the file can't be made.
void writeTinyTiff(const std::filesystem::path& path, const std::string& xmpPacket = {});
// The same without XMP, carrying marks as programs that know no XMP write them: `stars` in
// the EXIF rating tag (when 1 or more) and `keywords` as IPTC keywords.
void writeTinyTiffWithOldMarks(const std::filesystem::path& path, int stars, const std::vector<std::string>& keywords);

}  // namespace k58::test
