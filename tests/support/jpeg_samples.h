#pragma once
// JPEGs as other programs write them, straight from samples through libjpeg.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace k58::test {

enum class JpegSamples { grey, cmyk };

// A width × height JPEG at quality 100 whose every row is `row` (width × 1 or 4 samples),
// with the ICC profile when given and Adobe's APP14 marker when asked (the samples are
// written as given: a caller with Adobe's inverted inks inverts them first).
void writeJpegSamples(const std::filesystem::path& path, int width, int height, JpegSamples kind,
                      const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& icc = {},
                      bool adobeMarker = false);

}  // namespace k58::test
