#include "support/png_samples.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <png.h>

namespace k58::test {

void writePngSamples(const std::filesystem::path& path, int width, int height, int bits, bool grey,
                     const std::vector<std::uint16_t>& samples, const PngColourChunks& chunks) {
    const std::size_t rowSamples = std::size_t(width) * (grey ? 1 : 3);
    ASSERT_EQ(samples.size(), rowSamples * std::size_t(height));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (chunks.gamma) png_set_gAMA(png, info, *chunks.gamma);
    if (const auto& p = chunks.primaries) png_set_cHRM(png, info, (*p)[0], (*p)[1], (*p)[2], (*p)[3], (*p)[4], (*p)[5], (*p)[6], (*p)[7]);
    if (chunks.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!chunks.icc.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, chunks.icc.data(), png_uint_32(chunks.icc.size()));
    png_write_info(png, info);
    std::vector<std::uint8_t> row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (std::size_t i = 0; i < rowSamples; ++i) {
            const std::uint16_t s = samples[std::size_t(y) * rowSamples + i];
            if (bits == 16) row.push_back(std::uint8_t(s >> 8));  // PNG is big-endian
            row.push_back(std::uint8_t(s & 0xFF));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace k58::test
