// Cameras set to Adobe RGB write no profile into their JPEGs, only EXIF marks: ColorSpace
// "uncalibrated" with the interop index "R03" (or ColorSpace 2). Such files read as Adobe
// RGB (1998), as darktable reads them; the sRGB marks, or none, read as sRGB.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/codec.h"
#include "platform/exif_facts.h"
#include "platform/metadata_internal.h"
#include "support/delta_e.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// The file without its APP2 ICC_PROFILE segments, as a camera writes it.
void dropProfile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::string out = bytes.substr(0, 2);
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at + 1]) != 0xDA) {
        const std::size_t length = std::size_t(static_cast<unsigned char>(bytes[at + 2])) << 8 |
                                   static_cast<unsigned char>(bytes[at + 3]);
        const bool profile = static_cast<unsigned char>(bytes[at + 1]) == 0xE2 && bytes.compare(at + 4, 11, "ICC_PROFILE") == 0;
        if (!profile) out += bytes.substr(at, 2 + length);
        at += 2 + length;
    }
    out += bytes.substr(at);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

struct Marks {
    const char* what;
    std::optional<int> colourSpace;
    std::optional<std::string> interop;
    bool adobe;
};

TEST(CameraColourSpace, ExifMarksOfAdobeRgbReadAsAdobeRgb) {
    test::TempDir dir;
    // A saturated green, where Adobe RGB and sRGB part most.
    const test::Rgb green{0.05, 0.6, 0.08};
    const Image image = Image::constant({16, 16}, float(green[0]), float(green[1]), float(green[2]));
    for (const Marks& m : {Marks{"uncalibrated R03", 0xFFFF, "R03", true}, Marks{"ColorSpace 2", 2, std::nullopt, true},
                           Marks{"sRGB R98", 1, "R98", false}, Marks{"uncalibrated R98", 0xFFFF, "R98", false},
                           Marks{"no marks", std::nullopt, std::nullopt, false}}) {
        const auto path = dir / "camera.jpg";
        WriteOptions options;
        options.colourSpace = ColourSpace::adobeRGB;
        options.quality = 1;
        writeImage(image, path, options);
        // The camera's marks as they stand, not as an export of ours would set them.
        Metadata marks;
        marks.setText("Exif.Image.Make", "K58");
        if (m.colourSpace) marks.setText("Exif.Photo.ColorSpace", std::to_string(*m.colourSpace));
        if (m.interop) marks.setText("Exif.Iop.InteroperabilityIndex", *m.interop);
        detail::embedMetadata(path, marks);
        dropProfile(path);

        const auto facts = readExifFacts(path);
        ASSERT_TRUE(facts) << m.what;
        EXPECT_EQ(saysAdobeRGB(*facts), m.adobe) << m.what;
        const auto info = readImageInfo(path);
        ASSERT_TRUE(info) << m.what;
        EXPECT_EQ(info->icc.empty(), !m.adobe) << m.what;

        const auto px = readImage(path).pixel(8, 8);
        const double difference = test::deltaE00({px[0], px[1], px[2]}, green);
        if (m.adobe) EXPECT_LT(difference, 1.0) << m.what;
        else EXPECT_GT(difference, 5.0) << m.what;  // the Adobe RGB numbers taken as sRGB
    }
}

}  // namespace
}  // namespace k58
