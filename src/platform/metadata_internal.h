#pragma once
// Shared by the metadata and codec sources only: brings in Exiv2.
#include <filesystem>
#include <mutex>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "platform/codec.h"
#include "platform/image.h"
#include "platform/metadata.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // Exiv2 0.27 hands out auto_ptr

namespace k58 {

struct Metadata::Data {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

namespace detail {

// Starts Exiv2 once per process (the shared XMP toolkit start, HEIC support).
void initialiseExiv2();

// Held around every use of Exiv2: starts it, and holds the XMP toolkit's lock, since
// Exiv2 parses XMP inside image files and the toolkit's registry is not thread-safe.
struct ExivGuard {
    ExivGuard();
    std::lock_guard<std::recursive_mutex> lock;
};

// Writes the metadata into an image file that Exiv2 can update in place (JPEG, PNG,
// TIFF). Throws what Exiv2 throws.
void embedMetadata(const std::filesystem::path& path, const Metadata& metadata);

// Replaces the EXIF, IPTC and XMP of an opened image with ours and has Exiv2 write them
// into its data. Throws what Exiv2 throws.
void replaceMetadata(Exiv2::Image& image, const Metadata& metadata);

// The EXIF as a TIFF-structured block (little-endian) and the XMP as a packet; empty
// when there is none.
std::string exifBlob(const Metadata& metadata);
std::string xmpPacket(const Metadata& metadata);

// Reads the EXIF and XMP blocks of a HEIF file through libheif (Exiv2 does not find
// those the encoder writes). False when the file is not HEIF.
// Whether the file starts like an ISO media file (HEIF, AVIF).
bool isHeif(const std::filesystem::path& path);
bool readHeifMetadata(const std::filesystem::path& path, Metadata& out);

// The source's metadata made true of a newly written upright image of `size` in `format`
// and `space`: orientation 1, new pixel dimensions, no stale thumbnail; the colour-space
// marks of the output space; none of a raw file's own tags (its sensor layout, colour
// matrices, levels, sub-images) or of the tags the format has no place for; and, when
// there is EXIF, the tags readers require of the format, the resolution included.
Metadata forWriting(const Metadata& source, Extent size, ImageFormat format, ColourSpace space);

// The resolution a written file states (EXIF, JFIF and TIFF alike): the source's when it
// gives a sane one, else 72 pixels an inch.
struct Resolution {
    int unit = 2;  // 2 inches, 3 centimetres (EXIF's ResolutionUnit)
    double x = 72, y = 72;
};
Resolution resolutionOf(const Metadata& metadata);

}  // namespace detail
}  // namespace k58
