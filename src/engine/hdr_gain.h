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
#include "platform/heic_gain_map.h"
#include "platform/metadata.h"
#include "platform/ultra_hdr.h"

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
