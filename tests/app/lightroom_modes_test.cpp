// The Lightroom command-line modes: the table check of a folder of XMP files, a look written
// for Lightroom, and the plug-in installed, as a photographer runs them.
#include "app/lightroom_modes.h"
#include "app_fixtures.h"

#include "looks/lightroom_import.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "looks/look_library.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

using namespace k58;
using k58::test::TempDir;

namespace lightroom_modes_test {
namespace {

namespace fs = std::filesystem;

// Builds a table that maps each colour to itself, red running fastest and blue slowest, with four
// floats an entry, the last always 1. For n = 5 that is 125 entries or 500 floats, and index 2
// gives 0.5. n must be at least 2, as n - 1 is the divisor.
std::vector<float> identityCube(int n) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) v.insert(v.end(), {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1), 1.0f});
    return v;
}

// Searching goes on after the inserted text, so a `to` that contains `from` is not replaced again.
// `from` must not be empty, as an empty text is found everywhere.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(LightroomModes, DecodeTestCountsTablesByWhatTheyHold) {
    TempDir dir;
    const fs::path root = dir / "presets";
    const auto package = Lightroom::package("Dusk", "Film", identityCube(5), 5, false, std::nullopt);
    // The profile names its table in this attribute, and the table's own attribute is "crs:Table_"
    // followed by that name.
    const std::string name = *LightroomImport::attribute("RGBTable", package.profile);
    writeFileAtomically(root / "profile.xmp", package.profile);
    writeFileAtomically(root / "preset.xmp", package.preset);
    writeFileAtomically(root / "notes.txt", "not xmp");
    // The profile is the one match, the preset is counted as having no table, and the text file is
    // not counted at all.
    EXPECT_EQ(cli::lrDecodeReport(root),
              "decoded 1 tables matching their fingerprints, 0 not, 1 without a table; spaces (primaries/gamma): [\"1/3\": 1]");

    // Lower-case names match; a table whose text decodes to other bytes does not; nested
    // folders are read, capitals in the extension and text that is not UTF-8 are not.
    std::string lower = name;
    // The cast matters: tolower is undefined for a negative char.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    writeFileAtomically(root / "a" / "b" / "lower.xmp", replaced(package.profile, name, lower));
    // A well-formed table of 2 × 2 × 2 = 8 equal greys, so it decodes, but to bytes that do not
    // fit the name it is put under.
    const auto other = Lightroom::encodeTable(Lightroom::packTable(std::vector<Vec3>(8, Vec3{0.5, 0.5, 0.5}), 2));
    // The 12 is the length of "crs:Table_" (10) and of the equals sign and quote (2), so this is
    // the first character of the table's text.
    const std::size_t textStart = package.profile.find("crs:Table_" + name + "=\"") + name.size() + 12;
    const std::size_t textEnd = package.profile.find('"', textStart);
    writeFileAtomically(root / "altered.xmp", package.profile.substr(0, textStart) + other.text + package.profile.substr(textEnd));
    writeFileAtomically(root / "CAPS.XMP", package.profile);
    writeFileAtomically(root / "latin.xmp", package.profile + "\xE9\n");
    writeFileAtomically(root / ".hidden.xmp", package.profile);
    // The three matches are profile.xmp, lower.xmp and .hidden.xmp, so hidden files are read too.
    // altered.xmp is the one mismatch, and its space is not listed.
    EXPECT_EQ(cli::lrDecodeReport(root),
              "decoded 3 tables matching their fingerprints, 1 not, 1 without a table; spaces (primaries/gamma): [\"1/3\": 3]");
    // A folder that is not there reports zeros instead of failing, and the empty list of spaces
    // prints as [:].
    EXPECT_EQ(cli::lrDecodeReport(dir / "missing"),
              "decoded 0 tables matching their fingerprints, 0 not, 0 without a table; spaces (primaries/gamma): [:]");
}

TEST(LightroomModes, LookWrittenForLightroom) {
    TempDir dir;
    FilmPreset film;
    film.grain = 40;
    film.grainSize = 50;
    film.vignette = 30;
    const Look mine = LookLibrary::save("Warm/Cool: 2", "", identityCube(9), 9, film, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, "", std::nullopt);
    // The second run writes over the first's output: the same path is printed, with no number
    // added to the folder name.
    for (int run = 0; run < 2; ++run) {
        const auto r = test::runK58({"--lightroom", mine.id, (dir / "out").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // The slash and the colon of the look's name each become a hyphen in the folder and file
        // names.
        EXPECT_EQ(r.out, "wrote " + (dir / "out" / "Warm-Cool- 2").string() + "\n");
    }
    EXPECT_EQ(test::folderNames(dir / "out" / "Warm-Cool- 2"),
              (std::vector<std::string>{"Warm-Cool- 2 \u2013 Lightroom preset.xmp", "Warm-Cool- 2 \u2013 Lightroom profile.xmp",
                                        "Warm-Cool- 2.cube"}));
    // The preset carries the look's own grain and vignette (as the hand-off writes them).
    const auto preset = readFile(dir / "out" / "Warm-Cool- 2" / "Warm-Cool- 2 \u2013 Lightroom preset.xmp");
    ASSERT_TRUE(preset);
    for (const auto& [key, value] : Lightroom::filmSettings(film))
        EXPECT_NE(preset->find("crs:" + key + "=\"" + value + "\""), std::string::npos) << key;
    // Fixed numbers beside the loop above, which takes its expectation from filmSettings and would
    // follow any change there: grain 40 becomes 52 and vignette 30 becomes -18.
    EXPECT_NE(preset->find("crs:GrainAmount=\"52\""), std::string::npos);
    EXPECT_NE(preset->find("crs:PostCropVignetteAmount=\"-18\""), std::string::npos);
    // A look without film settings: no grain or vignette at all.
    const Look plain = LookLibrary::save("Plain", "", identityCube(9), 9, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, "", std::nullopt);
    ASSERT_EQ(test::runK58({"--lightroom", plain.id, (dir / "out").string()}).status, 0);
    const auto plainPreset = readFile(dir / "out" / "Plain" / "Plain \u2013 Lightroom preset.xmp");
    ASSERT_TRUE(plainPreset);
    EXPECT_EQ(plainPreset->find("crs:Grain"), std::string::npos);
    EXPECT_EQ(plainPreset->find("crs:PostCropVignette"), std::string::npos);

    // Looks are found by id only, so even the exact name of an existing look is turned down.
    for (const std::string& id : {std::string("Warm/Cool: 2"), std::string("nothing-like-it")}) {
        const auto r = test::runK58({"--lightroom", id, (dir / "out").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: no such look\n");
    }
    // A file stands where the output folder should be, so the folder for the look cannot be made.
    // The run must end with a single error line.
    writeFileAtomically(dir / "plain", "x");
    const auto blocked = test::runK58({"--lightroom", mine.id, (dir / "plain").string()});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err.rfind("error: ", 0), 0u) << blocked.err;
    EXPECT_EQ(std::count(blocked.err.begin(), blocked.err.end(), '\n'), 1) << blocked.err;
}

TEST(LightroomModes, PluginInstalled) {
    TempDir dir;
    setenv("QUILLFERN_LRMODULES", (dir / "Modules").c_str(), 1);
    const auto r = test::runK58({"--install-lightroom-plugin"});
    // Unset before the ASSERT, which leaves the test on failure and would otherwise pass the
    // setting on to later tests.
    unsetenv("QUILLFERN_LRMODULES");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "installed " + (dir / "Modules" / "K-58.lrplugin").string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "Modules" / "K-58.lrplugin" / "Info.lua"));
}
}  // namespace lightroom_modes_test
