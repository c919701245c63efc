#pragma once
// HDR gain maps: the gain image of a photo and the two file forms that carry it, an HEIC
// with an auxiliary gain-map image and an Ultra HDR JPEG (primary JPEG, gain-map JPEG,
// XMP container directory and an MPF index).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/icc.h"
#include "platform/image.h"
#include "platform/metadata.h"

namespace k58 {

struct EditSettings;

namespace Kernels {

// The linear ratio g between an HDR and an SDR rendition of the pixel's Rec. 709 luma,
// 1 ≤ g ≤ headroom, as (g, g, g, 1): both roll off exponentially above a shoulder at
// 0.85, the SDR one towards 1 and the HDR one towards the headroom.
ColourKernel hdrGain(float headroom);
// A gain g as the HEIC map stores it: (g − 1) / (headroom − 1) in 0…1, sRGB-encoded.
ColourKernel gainToApple(float headroom);
// A gain g as the Ultra HDR map stores it: log2 g / stops in 0…1.
ColourKernel gainToISO(float stops);

}  // namespace Kernels

namespace HDRGain {

// One 8-bit grey value per pixel, rows of exactly `width` bytes.
struct GainBytes {
    std::vector<std::uint8_t> data;
    int width = 0;
    int height = 0;
};

// The gain image of the finished picture of size `output`, from the decoded source put
// through the edit's geometry only (orient, keystone, straighten, crop), so the gain
// follows the source's own light rather than the grade; resized to the output, softened
// by a 1.5-pixel Gaussian blur.
Image gain(const Image& decoded, const EditSettings& settings, Extent output, double stops);

// The two maker-note values by tag number ("33" = 1, "48" from the clamped stops).
std::map<std::string, double> appleMaker(double stops);

// The image reduced by `scale` with a Lanczos filter (sizes rounded down, at least one
// pixel) and its red channel stored as 0…255 without colour management.
GainBytes bytes(const Image& image, double scale);

// The XMP packets of the gain-map JPEG and of the primary's container directory.
std::string gainMapPacket(double stops);
// The container's packet also carries the descriptions of `primaryXMP` (the SDR picture's
// own packet, which the file cannot keep beside it), so rights and contact details survive.
std::string containerPacket(std::size_t gainLength, const std::string& primaryXMP = {});

// The APP1 segment carrying an XMP packet. Throws std::length_error for a packet longer
// than one segment holds.
std::vector<std::uint8_t> app1XMP(const std::string& packet);
// The JPEG less its SOI and its XMP APP1 segments; anything that is not a JPEG is
// returned unchanged.
std::vector<std::uint8_t> withoutXMP(const std::vector<std::uint8_t>& jpeg);
// The 90-byte APP2 Multi-Picture Format index of a primary and one gain-map image;
// offsets count from the MP header, 8 bytes into the segment.
std::vector<std::uint8_t> app2MPF(std::int64_t primaryLength, std::int64_t gainLength, std::int64_t gainOffset);
// The Ultra HDR file: the primary (SOI, container XMP, MPF, the SDR JPEG's body) followed
// by the gain-map JPEG with its own XMP.
std::vector<std::uint8_t> ultraHDR(const std::vector<std::uint8_t>& sdrJPEG, const std::vector<std::uint8_t>& gainJPEG,
                                   double stops, const std::string& primaryXMP = {});

// The SDR picture is encoded from the working space in `space` with the caller's
// metadata at `quality` (0…1); `gain` is the image of gain().
//
// HEIC: the SDR picture as the primary image with the Apple maker-note values, and the
// gain map at half size as its auxiliary image of Apple's gain-map type carrying the
// HDRGainMap XMP (should that rewrite of libheif's boxes not read back, the map stays a
// second image). Written atomically. Throws QuillfernError "Can't write an HEIC file
// there." or "Saving the HDR HEIC failed."; errors of the file write pass through.
void writeAppleHEIC(const Image& sdr, ColourSpace space, const Image& gain, double stops, const Metadata& properties,
                    double quality, const std::filesystem::path& to);
// Ultra HDR JPEG, written atomically. Throws QuillfernError "Saving the JPEG failed." or
// "Saving the gain map failed."; errors of the file write pass through.
void writeUltraHDRJPEG(const Image& sdr, ColourSpace space, const Image& gain, double stops,
                       const Metadata& properties, double quality, const std::filesystem::path& to);

}  // namespace HDRGain
}  // namespace k58
