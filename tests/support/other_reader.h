#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace k58::test {

// The header fields libvips reads of a file ("width", "height", "vips-loader",
// "icc-profile-data", "orientation", "exif-ifd0-Model", ...), under a time limit; empty
// when it cannot read the file.
std::map<std::string, std::string> vipsHeader(const std::filesystem::path& file);

// One property as ImageMagick reads it ("icc:description", "tiff:model"), empty when missing.
std::string identifyProperty(const std::filesystem::path& file, const std::string& property);

}  // namespace k58::test
