// CMYK JPEGs and TIFFs as press and stock files come: plain inks, Adobe's inverted inks with
// its marker, and inks with an embedded CMYK profile. Each decodes to the colours its inks print.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lcms2.h>
#include <tiffio.h>

#include "platform/codec.h"
#include "platform/icc.h"
#include "platform/icc_internal.h"
#include "support/jpeg_samples.h"
#include "support/temp_dir.h"

namespace k58 {
namespace cmyk_test {
namespace {

using Ink = std::array<std::uint8_t, 4>;

// Four inks side by side, 8 × 8 pixels each: paper, full cyan, full black, 40 % magenta.
const std::vector<Ink> kInks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 102, 0, 0}};

// A CMYK JPEG of kInks. With `adobe` the file has Adobe's marker and the inks are stored
// inverted, as Photoshop writes them; without, the marker is left out and the inks are plain.
void writeCmykJpeg(const std::filesystem::path& path, bool adobe, const std::vector<std::uint8_t>& icc = {}) {
    std::vector<std::uint8_t> row(8 * kInks.size() * 4);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::uint8_t ink = kInks[i / 32][i % 4];
        row[i] = adobe ? std::uint8_t(255 - ink) : ink;
    }
    test::writeJpegSamples(path, int(8 * kInks.size()), 8, test::JpegSamples::cmyk, row, icc, adobe);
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


struct TiffCoding {
    const char* name;
    int bits;
    bool tiled;
    bool alpha;
    bool profile;
};

// A CMYK TIFF of kInks (plain inks, as TIFF stores them), 8 or 16 bits, in strips or tiles,
// with an unassociated alpha of 60 % and the press profile when asked.
void writeCmykTiff(const std::filesystem::path& path, const TiffCoding& coding, const std::vector<std::uint8_t>& icc) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const std::uint32_t w = std::uint32_t(8 * kInks.size()), h = 16;
    const int spp = coding.alpha ? 5 : 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(coding.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(spp));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (coding.alpha) {
        const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (coding.profile) TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    const std::size_t bytes = std::size_t(coding.bits / 8);
    const auto sample = [&](std::uint32_t x, int k, std::uint8_t* at) {
        const unsigned v = k < 4 ? kInks[x / 8][std::size_t(k)] : 153;
        if (bytes == 1) {
            *at = std::uint8_t(v);
        } else {
            const std::uint16_t wide = std::uint16_t(v * 257);
            std::memcpy(at, &wide, 2);
        }
    };
    if (coding.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        std::vector<std::uint8_t> tile(16 * 16 * std::size_t(spp) * bytes);
        for (std::uint32_t tx = 0; tx < w; tx += 16) {
            for (std::uint32_t y = 0; y < 16; ++y)
                for (std::uint32_t x = 0; x < 16; ++x)
                    for (int k = 0; k < spp; ++k) sample(tx + x, k, tile.data() + ((y * 16 + x) * std::size_t(spp) + std::size_t(k)) * bytes);
            ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, 0, 0, 0), 0);
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
        std::vector<std::uint8_t> row(w * std::size_t(spp) * bytes);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < spp; ++k) sample(x, k, row.data() + (x * std::size_t(spp) + std::size_t(k)) * bytes);
        for (std::uint32_t y = 0; y < h; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    TIFFClose(tif);
}

// A CMYK TIFF's inks go through its embedded profile as a CMYK JPEG's do (libtiff's own RGBA
// reader ignores the profile: its press black came out as pure black), and without one they
// print as the plain complement.
TEST(CmykTiff, InksPrintThroughTheirProfileAtEveryCoding) {
    const std::filesystem::path press = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    const bool havePress = std::filesystem::exists(press);
    const std::vector<std::uint8_t> icc = havePress ? fileBytes(press) : std::vector<std::uint8_t>();
    const TiffCoding codings[] = {
        {"8-bit strips", 8, false, false, true},   {"16-bit strips", 16, false, false, true},
        {"8-bit tiles", 8, true, false, true},     {"16-bit tiles with alpha", 16, true, true, true},
        {"8-bit, no profile", 8, false, false, false}, {"16-bit with alpha, no profile", 16, false, true, false},
    };
    std::vector<std::array<int, 3>> printed;
    if (havePress) {
        cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
        cmsHPROFILE to = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_CMYK_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
        ASSERT_NE(t, nullptr);
        for (const Ink& ink : kInks) {
            std::uint8_t rgb[3];
            cmsDoTransform(t, ink.data(), rgb, 1);
            printed.push_back({rgb[0], rgb[1], rgb[2]});
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(to);
        cmsCloseProfile(from);
    }
    const std::vector<std::array<int, 3>> complement = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 153, 255}};
    test::TempDir dir;
    int skipped = 0;
    for (const TiffCoding& coding : codings) {
        SCOPED_TRACE(coding.name);
        if (coding.profile && !havePress) {
            ++skipped;
            continue;
        }
        const auto path = dir / "press.tif";
        writeCmykTiff(path, coding, icc);
        const Image image = readImage(path);
        ASSERT_EQ(image.extent(), (Extent{32, 16}));
        // The image is premultiplied: the colours are compared as they print, on full alpha.
        const float alpha = coding.alpha ? 0.6f : 1.0f;
        EXPECT_NEAR(image.pixel(4, 4)[3], alpha, 0.003f);
        Image opaque = image;
        float* px = opaque.mutableData();
        for (std::size_t i = 0; i < opaque.extent().pixelCount(); ++i)
            for (int c = 0; c < 4; ++c) px[i * 4 + std::size_t(c)] = c == 3 ? 1.0f : px[i * 4 + std::size_t(c)] / alpha;
        const auto got = srgbCentres(opaque);
        const auto& want = coding.profile ? printed : complement;
        for (std::size_t k = 0; k < want.size(); ++k)
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[k][std::size_t(ch)], want[k][std::size_t(ch)], 4) << k << " " << ch;
    }
    if (skipped) GTEST_SKIP() << press << " is not installed (Debian's libgs-common): " << skipped << " profiled codings skipped";
}

}  // namespace
}  // namespace cmyk_test
}  // namespace k58
