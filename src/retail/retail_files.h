#pragma once
// Naming and writing the files of a retail export. Names come from the preset's template and
// the photo's shot, both text from outside (a presets file, a shot list's CSV), so every
// name made here is one path component: never empty, ".", "..", a hidden name, or holding a
// slash or a control character.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/image.h"
#include "retail/retailer_spec.h"

namespace k58 {

// What a file name reads of the photo's shot in the open shot list.
struct ShotNames {
    std::string sku;
    std::string colourway;
    std::string angle;
    friend bool operator==(const ShotNames&, const ShotNames&) = default;
};

namespace Retail {

// The file name stem from the preset's template ("{name}" when empty): the tokens {name},
// {sku}, {colourway}, {angle}, {n} and {spec} replaced in that order (case-sensitive; a value
// is not protected from the later tokens), "__" collapsed, "_", "-" and spaces trimmed from
// both ends, then each of / : \ ? % * | " < > made "-". Without a shot {sku} is the photo's
// name and {angle} is n ("%02d"). May be empty.
std::string fileName(const RetailerSpec& spec, const std::filesystem::path& photo, const std::optional<ShotNames>& shot,
                     int n);

// `text` made one safe path component (safeFileComponent of platform/name_text.h).
std::string safeComponent(const std::string& text, const std::string& fallback);

// The preset's subfolder in the export folder: its name with "/" and ":" made "-", kept one
// safe component ("Retailer" when nothing is left).
std::string specFolderName(const RetailerSpec& spec);

// The format a preset's file is written in: PNG for a transparent preset in JPEG or HEIC.
ExportFormat writtenFormat(const RetailerSpec& spec);
// Its extension: "png" for a transparent preset that is not TIFF, else the format's own.
std::string fileExtension(const RetailerSpec& spec);

// The first of "STEM.EXT", "STEM-2.EXT", "STEM-3.EXT", ... in `folder` that names nothing
// (and is not in `taken`: names kept for files still being written).
std::filesystem::path freeName(const std::filesystem::path& folder, const std::string& stem, const std::string& ext,
                               const std::set<std::filesystem::path>* taken = nullptr);

// Renders the picture in the preset's format (16-bit RGBA for TIFF, 8-bit otherwise, alpha kept
// where the picture is transparent) and colour space, with orientation 1, the quality for
// JPEG and HEIC and no other metadata, at `to`, replacing what is there. Throws
// QuillfernError: "Rendering failed.", "Can't write NAME.", "Saving NAME failed.".
void write(const Image& image, const RetailerSpec& spec, const std::filesystem::path& to);

// write() at `preferred` (by default the first free name of `stem` and the preset's extension
// in `folder`), never over a file already there, even one that appears while this one is
// written: the file is written aside and only then linked under its name, the next free
// name when that one was taken meanwhile. Returns the path written.
std::filesystem::path writeNew(const Image& image, const RetailerSpec& spec, const std::filesystem::path& folder,
                               const std::string& stem,
                               const std::optional<std::filesystem::path>& preferred = std::nullopt);

}  // namespace Retail

}  // namespace k58
