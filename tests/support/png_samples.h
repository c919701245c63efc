#pragma once
// PNGs as other programs write them, straight from samples through libpng.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace k58::test {

// What a PNG says of its colours beside its samples.
struct PngColourChunks {
    std::optional<double> gamma;                   // gAMA: the encoding exponent
    std::optional<std::array<double, 8>> primaries;  // cHRM: white, red, green, blue as x, y
    bool srgb = false;                             // an sRGB chunk
    std::vector<std::uint8_t> icc;                 // iCCP, when not empty
};

// A width × height grey or RGB PNG of 8 or 16 bits from `samples` (width × height × 1 or 3
// codes, rows top to bottom), with the chunks asked for.
void writePngSamples(const std::filesystem::path& path, int width, int height, int bits, bool grey,
                     const std::vector<std::uint16_t>& samples, const PngColourChunks& chunks = {});

}  // namespace k58::test
