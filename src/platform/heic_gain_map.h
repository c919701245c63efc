#pragma once
// The HEIC container of an HDR photo: the SDR picture as the primary image with Apple's
// maker note, and an 8-bit gain map as its auxiliary image of Apple's gain-map type.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/icc.h"
#include "platform/image.h"
#include "platform/metadata.h"

namespace k58::HDRGain {

// One 8-bit grey value per pixel, rows of exactly `width` bytes.
struct GainBytes {
    std::vector<std::uint8_t> data;
    int width = 0;
    int height = 0;
};

// The whole HEIC file in memory: `sdr` encoded from the working space in `space` at
// `quality` (0…1) with the caller's metadata and a maker note of `makerValues` (by tag
// number), and `map` carrying the HDRGainMap XMP of `stops`. Should libheif not read the
// rewritten boxes back, the map stays a second image. False on any failure; Exiv2's
// exceptions pass through.
bool encodeAppleHEIC(const Image& sdr, ColourSpace space, const GainBytes& map, double stops,
                     const std::map<std::string, double>& makerValues, const Metadata& properties, double quality,
                     std::vector<std::uint8_t>& file);

}  // namespace k58::HDRGain
