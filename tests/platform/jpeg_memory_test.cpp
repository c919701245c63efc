/*
 * Encodes small images to JPEG bytes in memory, writes the bytes to a temporary file and reads
 * them back through the ordinary file readers, so the checks rest on what a decoder sees. Input
 * that gives no picture, such as an empty image, must yield no data.
 */
#include "platform/jpeg_memory.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/codec.h"
#include "support/temp_dir.h"

using namespace k58;

namespace {
// The file name is fixed, so a second call with the same directory overwrites the first file. The
// stream closes as the function returns, before the caller opens the path.
std::filesystem::path saved(const test::TempDir& dir, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir / "memory.jpg";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}
}  // namespace

TEST(JpegMemory, ColourJpegCarriesProfileAndMetadata) {
    test::TempDir dir;
    Metadata meta;
    ASSERT_TRUE(meta.setText("Iptc.Application2.Caption", "A test caption"));
    // Orientation 6 asks for a quarter turn: copied into the file, it would make a reader that
    // honours it give 10 × 20.
    ASSERT_TRUE(meta.setText("Exif.Image.Orientation", "6"));
    const auto jpeg = jpegData(Image::constant({20, 10}, 0.2f, 0.5f, 0.8f), ColourSpace::displayP3, 0.95, meta);
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 4u);
    // FF D8 is the marker that starts a JPEG.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto path = saved(dir, *jpeg);
    const Image back = readImage(path);
    EXPECT_EQ(back.extent(), (Extent{20, 10}));  // orientation written as 1: not turned
    // The Display P3 profile was embedded and honoured, so the colour comes back.
    EXPECT_NEAR(back.pixel(10, 5)[1], 0.5f, 0.02);
    const Metadata read = readMetadata(path);
    EXPECT_EQ(read.text("Iptc.Application2.Caption"), "A test caption");
    EXPECT_EQ(read.orientation(), 1);
}

TEST(JpegMemory, GreyJpegIsOneChannelOfTheGivenSize) {
    test::TempDir dir;
    std::vector<std::uint8_t> grey(6 * 3);
    // The first nine of 18 samples are black, row 0 and half of row 1, so pixel (0, 0) is black
    // and (5, 2), sample 17, is white.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = std::uint8_t(i < 9 ? 0 : 255);
    const auto jpeg = greyJpegData(grey, {6, 3}, 1.0);
    ASSERT_TRUE(jpeg);
    const Image back = readImage(saved(dir, *jpeg));
    EXPECT_EQ(back.extent(), (Extent{6, 3}));
    EXPECT_NEAR(back.pixel(0, 0)[0], 0.0f, 0.01);
    EXPECT_NEAR(back.pixel(5, 2)[0], 1.0f, 0.01);

    // 5 × 3 needs 15 samples and 18 are given: a surplus is refused too.
    EXPECT_FALSE(greyJpegData(grey, {5, 3}, 0.9));
    EXPECT_FALSE(greyJpegData({}, {0, 0}, 0.9));
    EXPECT_FALSE(jpegData(Image{}, ColourSpace::sRGB, 0.9));
}
