#pragma once
// The few EXIF facts a library keeps of every photo (camera make and model, lens, ISO,
// capture time), read straight from the TIFF structure of a JPEG's EXIF block or of a
// TIFF-based file (TIFF, DNG and most camera raw formats) by a small reader of our own. It
// shares nothing, so many files can be read at once, where readMetadata serialises every
// read behind the XMP toolkit's lock. Other formats give none: ask readMetadata.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

struct ExifFacts {
    std::optional<std::string> make;     // TIFF Make (0x010F), up to its first NUL, as UTF-8
    std::optional<std::string> model;    // TIFF Model (0x0110)
    std::optional<std::string> lens;     // EXIF LensModel (0xA434)
    std::vector<std::int64_t> iso;       // EXIF ISOSpeedRatings (0x8827), every value
    std::optional<std::string> taken;    // EXIF DateTimeOriginal (0x9003), "yyyy:MM:dd HH:mm:ss"
    std::optional<std::string> takenSubSeconds;  // EXIF SubSecTimeOriginal (0x9291): "37" is .37 s
    std::optional<std::int64_t> colourSpace;  // EXIF ColorSpace (0xA001): 1 sRGB, 0xFFFF uncalibrated
    std::optional<std::string> interopIndex;  // InteroperabilityIndex (0x0001) of the interop IFD: "R98", "R03"
    friend bool operator==(const ExifFacts&, const ExifFacts&) = default;
};

// None when the file is not a JPEG or a TIFF-structured file, or cannot be read; a JPEG
// without EXIF, or a damaged structure, gives what could be read (possibly nothing).
std::optional<ExifFacts> readExifFacts(const std::filesystem::path& path);

// Whether a file without a colour profile was shot in Adobe RGB (1998), as cameras mark it
// and darktable reads it: ColorSpace 2, or uncalibrated with the interop index "R03".
bool saysAdobeRGB(const ExifFacts& facts);

// The same from a TIFF-structured block in memory (a JPEG's EXIF block after "Exif\0\0").
ExifFacts exifFactsOfTiff(const std::uint8_t* data, std::size_t size);

}  // namespace k58
