#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace k58::test {

// The header fields libvips reads of a file ("width", "height", "vips-loader",
// "icc-profile-data", "orientation", "exif-ifd0-Model", ...), under a time limit; empty
// when it cannot read the file.
std::map<std::string, std::string> vipsHeader(const std::filesystem::path& file);

// One property as ImageMagick reads it ("icc:description", "tiff:model"), empty when missing.
std::string identifyProperty(const std::filesystem::path& file, const std::string& property);

// Whether exiftool is installed.
bool haveExiftool();

// What `exiftool ARGS FILE` prints (standard output and error), under a time limit.
std::string exiftool(const std::vector<std::string>& args, const std::filesystem::path& file);

// Every tag exiftool reads of the file, with its complaints (`-validate -warning -a`), as
// "Group:Tag" (family 1 groups: "IFD0", "ExifIFD", "XMP-dc", "ExifTool") to values printed
// as numbers where they are numbers; one call of the tool.
std::multimap<std::string, std::string> exiftoolTags(const std::filesystem::path& file);

// The "ExifTool:Warning" lines of exiftoolTags, one a line; empty when it finds nothing wrong.
std::string warningsOf(const std::multimap<std::string, std::string>& tags);

// exiftool's complaints about the file (`-validate -warning -a`): one "Warning: ..." line
// each, empty when it finds nothing wrong.
std::string exiftoolWarnings(const std::filesystem::path& file);

// Whether darktable-cli is installed.
bool haveDarktable();

// What darktable makes of a photo when it imports it: the tags it gives the photo (as its
// export writes them into dc:subject: each tag's levels, "Alps" and "Places" of
// "Places|Alps") and its rating. darktable-cli imports a copy of `image`, with `sidecar`
// beside it as its own "NAME.EXT.xmp" when one is given, into a library in memory with
// configuration and cache folders of its own, under a time limit, and exports it. `ok` is
// false, with darktable's output in `log`, when that fails.
struct DarktableView {
    bool ok = false;
    std::vector<std::string> tags;
    int rating = -2;  // -2 when the export carries none
    std::string log;
};
DarktableView darktableImport(const std::filesystem::path& image, const std::filesystem::path& sidecar = {});

// Has darktable-cli export `image` as `out` (its format by the extension, darktable's own
// settings), with folders of its own, under a time limit; false when it fails.
bool darktableExport(const std::filesystem::path& image, const std::filesystem::path& out);

// Has darktable import `image` where it lies, as a user's darktable does, and write its own
// sidecar beside it ("NAME.EXT.xmp"); returns that file, or nothing when darktable made none.
std::optional<std::filesystem::path> darktableSidecarFor(const std::filesystem::path& image);

}  // namespace k58::test
