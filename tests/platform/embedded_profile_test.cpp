// The profile embedded in a written file as outside readers take it: Little CMS opens it
// and finds a version 2 profile of the right space, and Argyll's iccdump reads it cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <lcms2.h>

#include "platform/codec.h"
#include "support/temp_dir.h"

namespace k58 {
namespace embedded_profile_test {
namespace {

// Runs the command through the shell and returns what it prints, with the error stream folded in
// by `2>&1` so that warnings land in the same text. The exit status is dropped and a failed
// `popen` gives an empty string, so callers can judge only by the text.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool haveTool(const char* name) {
    std::string command = "command -v ";  // appended: GCC 12 takes literal + name for a read past the end
    command += name;
    // `command -v` prints the path of a tool it finds, which contains the name, and prints nothing
    // for one it doesn't, so a search of the text stands in for the exit status.
    return run(command).find(name) != std::string::npos;
}

struct Written {
    ImageFormat format;
    const char* extension;
};

TEST(EmbeddedProfile, EveryExportCarriesAVersionTwoProfileOfItsSpace) {
    test::TempDir dir;
    const Image image = Image::constant({8, 6}, 0.3f, 0.5f, 0.2f);
    const bool argyll = haveTool("iccdump");
    for (const Written w : {Written{ImageFormat::jpeg, ".jpg"}, Written{ImageFormat::png, ".png"},
                            Written{ImageFormat::tiff, ".tif"}, Written{ImageFormat::heic, ".heic"}}) {
        for (ColourSpace space : {ColourSpace::sRGB, ColourSpace::displayP3, ColourSpace::adobeRGB}) {
            const std::string what = formatName(w.format) + " in " + iccDescription(iccProfile(space));
            // The number of the space keeps the three files of one extension apart in the shared
            // folder.
            const auto path = dir / ("out" + std::to_string(int(space)) + w.extension);
            WriteOptions options;
            options.format = w.format;
            options.colourSpace = space;
            writeImage(image, path, options);
            const auto info = readImageInfo(path);
            // These two stop the test on failure, because `info` is dereferenced and its bytes are
            // handed to Little CMS below.
            ASSERT_TRUE(info) << what;
            ASSERT_FALSE(info->icc.empty()) << what;
            EXPECT_EQ(info->icc, iccProfile(space)) << what;

            cmsHPROFILE profile = cmsOpenProfileFromMem(info->icc.data(), cmsUInt32Number(info->icc.size()));
            ASSERT_NE(profile, nullptr) << what;
            const double version = cmsGetProfileVersion(profile);
            EXPECT_GE(version, 2.0) << what;
            EXPECT_LT(version, 3.0) << what;
            EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData) << what;
            EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass) << what;
            cmsCloseProfile(profile);

            if (argyll) {
                const auto icc = dir / "embedded.icc";
                // The stream is a temporary that closes at the end of this statement, so the bytes
                // are in the file before iccdump opens it. Each round overwrites the same file.
                std::ofstream(icc, std::ios::binary)
                    .write(reinterpret_cast<const char*>(info->icc.data()), std::streamsize(info->icc.size()));
                const std::string dump = run("iccdump -v 3 '" + icc.string() + "'");
                EXPECT_NE(dump.find("Version      = 2.1"), std::string::npos) << what << "\n" << dump.substr(0, 800);
                // Without its first letter the word matches both "Error" and "error".
                EXPECT_EQ(dump.find("rror"), std::string::npos) << what << "\n" << dump.substr(0, 800);
            }
        }
    }
    if (!argyll) std::printf("Argyll's iccdump is not installed: checked with Little CMS only\n");
}

}  // namespace
}  // namespace embedded_profile_test
}  // namespace k58
