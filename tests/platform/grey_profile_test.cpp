// Grey photos with a grey profile of their own, as scanners and Photoshop's grayscale files
// carry them (linear, "Gray Gamma 1.8", dot gain curves): the samples mean what the profile
// says, not sRGB grey. A colour photo that carries a grey profile is read as sRGB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <lcms2.h>
#include <tiffio.h>

#include "platform/codec.h"
#include "platform/icc.h"
#include "support/jpeg_samples.h"
#include "support/png_samples.h"
#include "support/temp_dir.h"

namespace k58 {
namespace grey_profile_test {
namespace {

// A grey display profile with a pure power curve, saved as bytes.
std::vector<std::uint8_t> greyProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(curve);
    return bytes;
}

// What lcms makes of a stored grey value (0…1) through the profile: linear-light grey.
double linearGrey(const std::vector<std::uint8_t>& icc, double stored) {
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {one, one, one};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsHPROFILE out = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_GRAY_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double rgb[3] = {};
    cmsDoTransform(t, &stored, rgb, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(out);
    cmsCloseProfile(in);
    cmsFreeToneCurve(one);
    return rgb[1];
}

// The stored values of a 4 × 1 picture, left to right, as fractions of full scale.
const double kValues[] = {0.0, 0.25, 0.5, 1.0};

std::uint16_t code(double v, int bits) { return std::uint16_t(std::lround(v * (bits == 16 ? 65535 : 255))); }

void writeGreyPng(const std::filesystem::path& path, int bits, const std::vector<std::uint8_t>& icc, bool) {
    std::vector<std::uint16_t> samples;
    for (const double v : kValues) samples.push_back(code(v, bits));
    test::writePngSamples(path, 4, 1, bits, true, samples, {.icc = icc});
}

// libpng refuses a grey profile on colour pixels; libtiff writes what it is given.
void writeGreyTiff(const std::filesystem::path& path, int bits, const std::vector<std::uint8_t>& icc, bool colour) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const int channels = colour ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    std::vector<std::uint8_t> row;
    for (const double v : kValues)
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t s = code(v, bits);
            if (bits == 16) row.push_back(std::uint8_t(s & 0xFF));  // native order, as libtiff takes it
            row.push_back(std::uint8_t(bits == 16 ? s >> 8 : s));
        }
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), 0, 0), 1);
    TIFFClose(tif);
}

void writeGreyJpeg(const std::filesystem::path& path, int, const std::vector<std::uint8_t>& icc, bool) {
    // 8 columns of each value: whole blocks, so the values survive the coding.
    std::vector<std::uint8_t> row(32);
    for (int x = 0; x < 32; ++x) row[std::size_t(x)] = std::uint8_t(code(kValues[x / 8], 8));
    test::writeJpegSamples(path, 32, 8, test::JpegSamples::grey, row, icc);
}

struct Case {
    const char* name;
    void (*write)(const std::filesystem::path&, int, const std::vector<std::uint8_t>&, bool);
    const char* file;
    int bits;
    double gamma;
    bool colour;  // colour pixels carrying the grey profile
};

TEST(GreyProfile, GreySamplesMeanWhatTheirProfileSays) {
    const Case cases[] = {
        {"PNG 8, linear", writeGreyPng, "g.png", 8, 1.0, false},
        {"PNG 16, gamma 1.8", writeGreyPng, "g.png", 16, 1.8, false},
        {"TIFF 8, gamma 1.8", writeGreyTiff, "g.tif", 8, 1.8, false},
        {"TIFF 16, linear", writeGreyTiff, "g.tif", 16, 1.0, false},
        {"JPEG, linear", writeGreyJpeg, "g.jpg", 8, 1.0, false},
        {"colour TIFF with a grey profile", writeGreyTiff, "c.tif", 8, 1.0, true},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> icc = greyProfile(c.gamma);
        ASSERT_TRUE(isGreyProfile(icc));
        const auto path = dir / c.file;
        c.write(path, c.bits, icc, c.colour);
        const Image image = readImage(path);
        ASSERT_FALSE(image.empty());
        const int step = image.width() / 4;
        for (int i = 0; i < 4; ++i) {
            const double stored = double(code(kValues[i], c.bits)) / (c.bits == 16 ? 65535 : 255);
            // Colour pixels keep being read as sRGB.
            const double want = c.colour ? (stored <= 0.04045 ? stored / 12.92 : std::pow((stored + 0.055) / 1.055, 2.4))
                                         : linearGrey(icc, stored);
            const auto p = image.pixel(i * step + step / 2, image.height() / 2);
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[std::size_t(ch)], want, 0.002) << "value " << i << " channel " << ch;
        }
    }
}

}  // namespace
}  // namespace grey_profile_test
}  // namespace k58
