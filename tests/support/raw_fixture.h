#pragma once
#include <filesystem>
#include <string>

namespace k58::test {

// Writes a tiny 8×8 RGB TIFF at `path` (any name, e.g. one with a raw extension), carrying
// `xmpPacket` as its embedded XMP when it is not empty. Throws when the file can't be made.
void writeTinyTiff(const std::filesystem::path& path, const std::string& xmpPacket = {});

}  // namespace k58::test
