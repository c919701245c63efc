// CMYK JPEGs as press and stock files come: plain inks, Adobe's inverted inks with its
// marker, and inks with an embedded CMYK profile. Each decodes to the colours its inks print.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

#include "platform/codec.h"
#include "platform/icc.h"
#include "platform/icc_internal.h"
#include "support/temp_dir.h"

namespace k58 {
namespace cmyk_jpeg_test {
namespace {

using Ink = std::array<std::uint8_t, 4>;

// Four inks side by side, 8 × 8 pixels each: paper, full cyan, full black, 40 % magenta.
const std::vector<Ink> kInks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 102, 0, 0}};

// A CMYK JPEG of kInks. With `adobe` the file has Adobe's marker and the inks are stored
// inverted, as Photoshop writes them; without, the marker is left out and the inks are plain.
void writeCmykJpeg(const std::filesystem::path& path, bool adobe, const std::vector<std::uint8_t>& icc = {}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(8 * kInks.size());
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_CMYK);
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    if (!icc.empty()) jpeg_write_icc_profile(&info, icc.data(), unsigned(icc.size()));
    std::vector<std::uint8_t> row(info.image_width * 4);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::uint8_t ink = kInks[i / 32][i % 4];
        row[i] = adobe ? std::uint8_t(255 - ink) : ink;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// The centre of each ink's block, as sRGB codes.
std::vector<std::array<int, 3>> srgbCentres(const Image& image) {
    const detail::OutputConversion conversion(ColourSpace::sRGB, detail::SampleDepth::eight);
    std::vector<std::array<int, 3>> out;
    for (std::size_t k = 0; k < kInks.size(); ++k) {
        std::uint8_t rgba[4];
        conversion.convertRow(image.data() + (4 * image.width() + 8 * k + 4) * 4, rgba, 1);
        out.push_back({rgba[0], rgba[1], rgba[2]});
    }
    return out;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CmykJpeg, PlainAndInvertedInksDecodeToWhatTheyPrint) {
    test::TempDir dir;
    for (const bool adobe : {false, true}) {
        SCOPED_TRACE(adobe ? "Adobe's inverted inks" : "plain inks");
        const auto path = dir / "cmyk.jpg";
        writeCmykJpeg(path, adobe);
        const Image image = readImage(path);
        ASSERT_EQ(image.extent(), (Extent{32, 8}));
        const auto c = srgbCentres(image);
        // Paper is white, cyan lacks only red, black is black, 40 % magenta is a pale pink.
        const std::vector<std::array<int, 3>> want = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 153, 255}};
        for (std::size_t k = 0; k < want.size(); ++k)
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(c[k][std::size_t(ch)], want[k][std::size_t(ch)], 3) << k << " " << ch;
    }
}

// With a press profile embedded, the inks go through it: paper is the profile's paper, the
// black its ink black, as lcms2 makes them of the same profile.
TEST(CmykJpeg, AnEmbeddedPressProfileGivesItsOwnColours) {
    const std::filesystem::path press = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (!std::filesystem::exists(press)) GTEST_SKIP() << press << " is not installed (Debian's libgs-common)";
    const std::vector<std::uint8_t> icc = fileBytes(press);
    test::TempDir dir;
    const auto path = dir / "press.jpg";
    writeCmykJpeg(path, true, icc);
    const auto got = srgbCentres(readImage(path));

    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_CMYK_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(t, nullptr);
    for (std::size_t k = 0; k < kInks.size(); ++k) {
        std::uint8_t rgb[3];
        cmsDoTransform(t, kInks[k].data(), rgb, 1);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[k][std::size_t(ch)], rgb[ch], 4) << k << " " << ch;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(to);
    cmsCloseProfile(from);
    // Black ink alone prints a dark grey on a press, not the plain complement's pure black.
    EXPECT_GT(got[2][0] + got[2][1] + got[2][2], 30) << got[2][0] << " " << got[2][1] << " " << got[2][2];
}

}  // namespace
}  // namespace cmyk_jpeg_test
}  // namespace k58
