#pragma once
// JPEG encoding into memory, for files assembled from several JPEG streams.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/icc.h"
#include "platform/image.h"
#include "platform/metadata.h"

namespace k58 {

// The image converted from the working space to `space` and encoded at `quality`
// (0…1) with the space's ICC profile and `metadata` (made true of an upright image
// of this size: orientation 1, new pixel dimensions). None when encoding fails or
// the image is empty.
std::optional<std::vector<std::uint8_t>> jpegData(const Image& image, ColourSpace space, double quality,
                                                  const Metadata& metadata = {});

// One 8-bit grey sample per pixel, rows of exactly `size.width` bytes, encoded as a
// single-channel JPEG without a colour profile or metadata. None when the byte count
// does not match the size or encoding fails.
std::optional<std::vector<std::uint8_t>> greyJpegData(const std::vector<std::uint8_t>& grey, Extent size,
                                                      double quality);

// One grey byte a pixel, rows of exactly `width` bytes.
struct GreyPixels {
    std::vector<std::uint8_t> data;
    int width = 0;
    int height = 0;
};

// The JPEG at [data, data + size) decoded to grey (a colour JPEG gives its luma). None when
// it does not decode, is cut short, claims more blocks than its bytes can hold or more
// pixels than the memory budget allows, or is larger than `limit` either way.
std::optional<GreyPixels> greyJpegPixels(const std::uint8_t* data, std::size_t size, Extent limit);

}  // namespace k58
