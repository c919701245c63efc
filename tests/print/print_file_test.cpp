#include "print/print_file.h"

#include <gtest/gtest.h>

#include <memory>

#include <lcms2.h>
#include <tiffio.h>

#include "colour/color_space.h"
#include "platform/error.h"
#include "platform/icc.h"
#include "print_fixtures.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

using namespace k58;
using k58::test::TempDir;

namespace {

struct TiffFacts {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, extra = 0;
    std::string software;
    std::vector<std::uint8_t> icc;
    float xres = 0;
    std::vector<std::uint16_t> first;  // the first pixel's samples
};

std::optional<TiffFacts> readTiff(const std::filesystem::path& file) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> t(TIFFOpen(file.c_str(), "r"), [](TIFF* x) { TIFFClose(x); });
    if (!t) return std::nullopt;
    TiffFacts f;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetField(t.get(), TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &f.photometric);
    std::uint16_t extras = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &extras, &kinds)) f.extra = extras;
    char* software = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_SOFTWARE, &software) && software) f.software = software;
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc))
        f.icc.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);
    TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &f.xres);
    std::vector<std::uint16_t> row(std::size_t(f.width) * f.samples);
    if (TIFFReadScanline(t.get(), row.data(), 0, 0) < 0) return std::nullopt;
    f.first.assign(row.begin(), row.begin() + f.samples);
    return f;
}

// What lcms2 makes of an encoded Display P3 colour in the profile, as 16-bit samples.
std::vector<std::uint16_t> expected(const std::filesystem::path& profile, std::array<float, 3> p3, int intent,
                                    bool cmyk) {
    const auto& bytes = iccProfile(ColourSpace::displayP3);
    cmsHPROFILE in = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE out = cmsOpenProfileFromFile(profile.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_FLT, out, cmyk ? TYPE_CMYK_16 : TYPE_RGB_16, intent, 0);
    std::vector<std::uint16_t> samples(cmyk ? 4 : 3);
    cmsDoTransform(t, p3.data(), samples.data(), 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return samples;
}

}  // namespace

TEST(PrintFile, ConvertsIntoTheProfileAs16BitSamplesWithTheProfileEmbedded) {
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "paper.icc", "Baryta");
    struct Case {
        const char* what;
        std::filesystem::path profile;
        ProofSettings::Intent intent;
        int samples;
        std::uint16_t photometric;
    };
    std::vector<Case> cases = {
        {"an RGB paper, relative", dir / "paper.icc", ProofSettings::Intent::relative, 3, PHOTOMETRIC_RGB},
    };
    if (!test::pressProfile().empty())
        cases.push_back({"a CMYK press, perceptual", test::pressProfile(), ProofSettings::Intent::perceptual, 4,
                         PHOTOMETRIC_SEPARATED});
    // A working-space colour, and the Display P3 it is.
    const Image photo = Image::constant({30, 20}, 0.2f, 0.5f, 0.1f);
    const Vec3 encoded = CS::toEncoded(CS::srgbToP3 * Vec3{0.2, 0.5, 0.1});
    const std::array<float, 3> p3{float(encoded[0]), float(encoded[1]), float(encoded[2])};
    for (const Case& c : cases) {
        const auto out = dir / "print.tif";
        ASSERT_TRUE(SoftProof::exportForPrint(photo, c.profile, c.intent, out)) << c.what;
        const auto facts = readTiff(out);
        ASSERT_TRUE(facts) << c.what;
        EXPECT_EQ(facts->width, 30u);
        EXPECT_EQ(facts->height, 20u);
        EXPECT_EQ(facts->bits, 16);
        EXPECT_EQ(facts->samples, c.samples) << c.what;
        EXPECT_EQ(facts->extra, 0) << "no alpha";
        EXPECT_EQ(facts->photometric, c.photometric);
        EXPECT_EQ(facts->software, "K-58");
        EXPECT_EQ(facts->icc, test::fileBytes(c.profile)) << "the profile itself is embedded";
        EXPECT_FLOAT_EQ(facts->xres, 300);
        const int intent = c.intent == ProofSettings::Intent::relative ? INTENT_RELATIVE_COLORIMETRIC : INTENT_PERCEPTUAL;
        const auto want = expected(c.profile, p3, intent, c.samples == 4);
        for (int k = 0; k < c.samples; ++k)
            EXPECT_NEAR(facts->first[std::size_t(k)], want[std::size_t(k)], 160) << c.what << ": sample " << k;
    }
}

TEST(PrintFile, OtherToolsReadTheFile) {
    if (test::pressProfile().empty()) GTEST_SKIP() << "libgs-common's press profile is not installed";
    const std::string exiftool = test::toolPath("exiftool"), tiffinfo = test::toolPath("tiffinfo");
    TempDir dir;
    const auto out = dir / "print.tif";
    ASSERT_TRUE(SoftProof::exportForPrint(Image::constant({12, 8}, 0.4f, 0.4f, 0.4f), test::pressProfile(),
                                          ProofSettings::Intent::relative, out));
    if (!exiftool.empty()) {
        const auto run = test::runProgram(exiftool, {"-validate", "-warning", "-a", "-BitsPerSample", "-SamplesPerPixel",
                                                     "-PhotometricInterpretation", "-Software", "-ProfileClass",
                                                     "-ColorSpaceData", "-XResolution", out.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("16 16 16 16"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("CMYK"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Output Device Profile"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("K-58"), std::string::npos) << run.out;
        // CMYK is an extension of baseline TIFF, which exiftool's validation names (as it does
        // for every CMYK TIFF); nothing else may be wrong.
        EXPECT_NE(run.out.find("Validate                        : 1 Warning"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Invalid value for IFD0 tag 0x0106 PhotometricInterpretation"), std::string::npos)
            << run.out;
    }
    if (!exiftool.empty()) {
        test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
        ASSERT_TRUE(SoftProof::exportForPrint(Image::constant({12, 8}, 0.4f, 0.4f, 0.4f), dir / "paper.icc",
                                              ProofSettings::Intent::relative, dir / "rgb.tif"));
        const auto run = test::runProgram(exiftool, {"-validate", "-warning", "-a", (dir / "rgb.tif").string()});
        EXPECT_NE(run.out.find("Validate                        : OK"), std::string::npos) << run.out;
    }
    if (!tiffinfo.empty()) {
        const auto run = test::runProgram(tiffinfo, {out.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Bits/Sample: 16"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("separated"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("ICC Profile: <present>"), std::string::npos) << run.out;
    }
}

TEST(PrintFile, FailuresSayWhatWentWrongAndLeaveTheOldFile) {
    TempDir dir;
    const auto out = dir / "print.tif";
    test::writeFileBytes(out, {'o', 'l', 'd'});
    test::writeFileBytes(dir / "junk.icc", std::vector<std::uint8_t>(200, 7));
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    const Image photo = Image::constant({4, 4}, 0.5f, 0.5f, 0.5f);
    const std::vector<std::tuple<std::filesystem::path, std::filesystem::path, std::string>> cases = {
        {dir / "gone.icc", out, "Couldn't read that profile."},
        {dir / "junk.icc", out, "Couldn't read that profile."},
        {dir / "paper.icc", dir / "no folder" / "print.tif", "Couldn't write the print file."},
    };
    for (const auto& [profile, to, sentence] : cases) {
        try {
            SoftProof::exportForPrint(photo, profile, ProofSettings::Intent::perceptual, to);
            ADD_FAILURE() << "no error for " << profile;
        } catch (const QuillfernError& e) {
            EXPECT_EQ(e.message(), sentence) << profile;
        }
    }
    EXPECT_EQ(test::fileBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST(PrintFile, ProposedNames) {
    using SoftProof::printFileName;
    EXPECT_EQ(printFileName("IMG_0412.CR3", "Canson Rag: 310/Matte "), "IMG_0412 \u2013 Canson Rag- 310-Matte.tif");
    EXPECT_EQ(printFileName("photo.tiff", "print"), "photo \u2013 print.tif");
}

TEST(PrintFile, TheSavePanelsMessage) {
    EXPECT_EQ(SoftProof::exportPanelMessage("Canson Rag", ProofSettings::Intent::perceptual),
              "A 16-bit TIFF converted for \u201cCanson Rag\u201d (perceptual), with the profile embedded");
    EXPECT_EQ(SoftProof::exportPanelMessage("print", ProofSettings::Intent::relative),
              "A 16-bit TIFF converted for \u201cprint\u201d (relative), with the profile embedded");
}
