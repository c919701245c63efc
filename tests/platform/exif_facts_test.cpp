#include "platform/exif_facts.h"

#include "platform/codec.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

namespace fs = std::filesystem;
using namespace k58;

namespace {

Metadata cameraTags() {
    Metadata m;
    m.setText("Exif.Image.Make", "ACME");
    m.setText("Exif.Image.Model", "ACME X1 with a long model name");
    m.setText("Exif.Photo.LensModel", "35mm F1.4");
    m.setText("Exif.Photo.ISOSpeedRatings", "400 800");
    m.setText("Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:05");
    return m;
}

// What Exiv2 reads of the same file, for comparison.
ExifFacts throughExiv2(const fs::path& path) {
    const Metadata m = readMetadata(path);
    ExifFacts f;
    f.make = m.text("Exif.Image.Make");
    f.model = m.text("Exif.Image.Model");
    f.lens = m.text("Exif.Photo.LensModel");
    for (long v : m.integers("Exif.Photo.ISOSpeedRatings")) f.iso.push_back(v);
    f.taken = m.text("Exif.Photo.DateTimeOriginal");
    if (const auto c = m.integers("Exif.Photo.ColorSpace"); c.size() == 1) f.colourSpace = c[0];
    f.interopIndex = m.text("Exif.Iop.InteroperabilityIndex");
    return f;
}

// A big-endian TIFF block: IFD0 with Make and an EXIF pointer, the EXIF IFD with one ISO.
std::vector<std::uint8_t> bigEndianBlock() {
    std::vector<std::uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8,
                                   0, 2,                                       // two entries
                                   0x01, 0x0F, 0, 2, 0, 0, 0, 6, 0, 0, 0, 38,  // Make, ASCII × 6 at 38
                                   0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 44,  // EXIF IFD at 44
                                   0, 0, 0, 0,                                 // no next IFD
                                   'N', 'I', 'K', 'O', 'N', 0,                 // 38
                                   0, 1,                                       // 44: one entry
                                   0x88, 0x27, 0, 3, 0, 0, 0, 1, 0x0C, 0x80, 0, 0,  // ISO 3200
                                   0, 0, 0, 0};
    return b;
}

}  // namespace

TEST(ExifFacts, ReadsWhatExiv2ReadsOfJpegAndTiff) {
    test::TempDir dir;
    WriteOptions jpeg;
    jpeg.metadata = cameraTags();
    writeImage(Image::constant({8, 8}, 0.5f, 0.5f, 0.5f), dir / "a.jpg", jpeg);
    WriteOptions tiff = jpeg;
    tiff.format = ImageFormat::tiff;
    writeImage(Image::constant({8, 8}, 0.5f, 0.5f, 0.5f), dir / "a.tif", tiff);
    for (const char* name : {"a.jpg", "a.tif"}) {
        auto facts = readExifFacts(dir / name);
        ASSERT_TRUE(facts) << name;
        EXPECT_EQ(*facts, throughExiv2(dir / name)) << name;
        EXPECT_EQ(facts->iso, (std::vector<std::int64_t>{400, 800})) << name;
        EXPECT_EQ(facts->taken, "2021:07:04 18:30:05") << name;
    }
    writeImage(Image::constant({8, 8}, 0.5f, 0.5f, 0.5f), dir / "plain.jpg", {});
    // No camera facts; only the colour-space marks every written file states.
    EXPECT_EQ(readExifFacts(dir / "plain.jpg"), (ExifFacts{.colourSpace = 1, .interopIndex = "R98"}))
        << "a JPEG without a camera";
    writeImage(Image::constant({8, 8}, 0.5f, 0.5f, 0.5f), dir / "a.png", WriteOptions{.format = ImageFormat::png, .metadata = {}});
    EXPECT_EQ(readExifFacts(dir / "a.png"), std::nullopt) << "not this reader's";
    EXPECT_EQ(readExifFacts(dir / "missing.jpg"), std::nullopt);
}

TEST(ExifFacts, BigEndianBlocks) {
    const auto b = bigEndianBlock();
    const ExifFacts f = exifFactsOfTiff(b.data(), b.size());
    EXPECT_EQ(f.make, "NIKON");
    EXPECT_EQ(f.model, std::nullopt);
    EXPECT_EQ(f.iso, std::vector<std::int64_t>{3200});
}

// TIFF/EP keeps the capture time and ISO in the first directory: they count where the EXIF
// directory has none.
TEST(ExifFacts, TheFirstDirectorysCaptureTimeAndIsoCountWhereTheExifDirectoryHasNone) {
    const std::vector<std::uint8_t> first = {
        'I', 'I', 42, 0, 8, 0, 0, 0,
        2, 0,                                                  // two entries
        0x03, 0x90, 2, 0, 20, 0, 0, 0, 38, 0, 0, 0,            // DateTimeOriginal, ASCII × 20 at 38
        0x27, 0x88, 3, 0, 1, 0, 0, 0, 0x90, 0x01, 0, 0,        // ISO 400
        0, 0, 0, 0,                                            // no next IFD
        '2', '0', '2', '1', ':', '0', '7', ':', '0', '4', ' ', '1', '8', ':', '3', '0', ':', '0', '5', 0};
    const ExifFacts f = exifFactsOfTiff(first.data(), first.size());
    EXPECT_EQ(f.taken, "2021:07:04 18:30:05");
    EXPECT_EQ(f.iso, std::vector<std::int64_t>{400});
    const auto b = bigEndianBlock();  // ISO 3200 in its EXIF directory only
    EXPECT_EQ(exifFactsOfTiff(b.data(), b.size()).iso, std::vector<std::int64_t>{3200});
}

TEST(ExifFacts, DamagedBlocksReadWhatIsThereAndNoMore) {
    const auto good = bigEndianBlock();
    for (std::size_t n = 0; n < good.size(); ++n) {
        const ExifFacts f = exifFactsOfTiff(good.data(), n);  // cut short anywhere
        if (f.make) { EXPECT_EQ(f.make, "NIKON") << n; }
    }
    std::mt19937 random(58);
    for (int round = 0; round < 4000; ++round) {
        auto b = good;
        for (int k = 0; k < 3; ++k) b[random() % b.size()] = std::uint8_t(random());
        const ExifFacts f = exifFactsOfTiff(b.data(), b.size());
        EXPECT_LE(f.iso.size(), 16u);
        if (f.make) { EXPECT_LE(f.make->size(), b.size()); }
    }
    // An EXIF pointer back at IFD0, and entry counts far beyond the data.
    auto loop = good;
    loop[30] = 0, loop[31] = 8;
    EXPECT_EQ(exifFactsOfTiff(loop.data(), loop.size()).make, "NIKON");
    auto huge = good;
    huge[8] = 0xFF, huge[9] = 0xFF;
    EXPECT_EQ(exifFactsOfTiff(huge.data(), huge.size()), ExifFacts{});
}
