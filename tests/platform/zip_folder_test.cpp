/*
 * Zips folders and in-memory files, then lets the unzip program list, test and extract the
 * archives, so they are judged by an independent reader. The checks cover the compression method
 * chosen for each file, the permissions that come out and the contents. The tests need unzip to be
 * available to run.
 */
#include "platform/zip_folder.h"

#include "platform/files.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace k58;

TEST(ZipFolder, PicturesAreStoredAsTheyAreAndTextsDeflated) {
    test::TempDir dir;
    // Twenty thousand equal letters deflate very well, so an entry listed as Stored was left
    // uncompressed because of its file type, not because compression gained nothing.
    const std::string text(20000, 'a');
    writeFileAtomically(dir / "Pack" / "Read me.txt", text);
    writeFileAtomically(dir / "Pack" / "Previews" / "Dusk \u2013 1.jpg", text);  // compressible all the same
    writeFileAtomically(dir / "Pack" / "slider.MP4", text);
    const fs::path zip = zipFolder(dir / "Pack");
    const auto listed = test::runProgram("unzip", {"-v", zip.string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::map<std::string, std::string> method;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string length, how;
        // In the verbose listing the first column is the length and the second the method.
        words >> length >> how;
        // Names contain blanks, so the name is cut from "Pack/" to the end of the line instead of
        // being read as a word. Header and total lines have no such part and are skipped.
        const std::size_t at = line.find("Pack/");
        if (at != std::string::npos) method[line.substr(at)] = how;
    }
    // unzip adds a letter for the deflate level after a colon, so only the first four characters
    // are compared.
    EXPECT_EQ(method["Pack/Read me.txt"].substr(0, 4), "Defl");
    EXPECT_EQ(method["Pack/Previews/Dusk \u2013 1.jpg"], "Stored");
    EXPECT_EQ(method["Pack/slider.MP4"], "Stored");
    EXPECT_EQ(test::runProgram("unzip", {"-tq", zip.string()}).status, 0);
}

// Unzipped by Info-ZIP, the folders come out with the modes they had, never writable by anyone.
TEST(ZipFolder, FoldersUnzipWithTheirOwnModes) {
    test::TempDir dir;
    writeFileAtomically(dir / "Pack" / "LUTs" / "Dusk.cube", "LUT_3D_SIZE 2\n");
    writeFileAtomically(dir / "Pack" / "Shared" / "Read me.txt", "hello");
    // Modes are set outright because those of newly made folders depend on the umask. Shared gets
    // 0750, so giving every folder 0755 would fail.
    fs::permissions(dir / "Pack", fs::perms(0755));
    fs::permissions(dir / "Pack" / "LUTs", fs::perms(0755));
    fs::permissions(dir / "Pack" / "Shared", fs::perms(0750));
    const fs::path zip = zipFolder(dir / "Pack");
    fs::create_directories(dir / "out");
    const auto unzipped = test::runProgram("unzip", {"-q", zip.string(), "-d", (dir / "out").string()});
    ASSERT_EQ(unzipped.status, 0) << unzipped.err;
    const std::pair<const char*, int> table[] = {{"Pack", 0755}, {"Pack/LUTs", 0755}, {"Pack/Shared", 0750}};
    for (const auto& [folder, mode] : table)
        EXPECT_EQ(int(fs::status(dir / "out" / folder).permissions() & fs::perms::mask), mode) << folder;
    EXPECT_EQ(*readFile(dir / "out" / "Pack" / "LUTs" / "Dusk.cube"), "LUT_3D_SIZE 2\n");
}

TEST(ZipFiles, FilesUnzipReadableButWritableOnlyByTheirOwner) {
    test::TempDir dir;
    // These entries come from strings and have no file whose mode could be copied, so the mode
    // expected below is the fixed 0644.
    ASSERT_TRUE(zipFiles({{"Dusk \u2013 profile.xmp", "<x:xmpmeta/>"}, {"Dusk \u2013 preset.xmp", "<x/>"}}, dir / "Looks.zip"));
    fs::create_directories(dir / "out");
    const auto unzipped = test::runProgram("unzip", {"-q", (dir / "Looks.zip").string(), "-d", (dir / "out").string()});
    ASSERT_EQ(unzipped.status, 0) << unzipped.err;
    for (const char* name : {"Dusk \u2013 profile.xmp", "Dusk \u2013 preset.xmp"})
        EXPECT_EQ(int(fs::status(dir / "out" / name).permissions() & fs::perms::mask), 0644) << name;
    EXPECT_EQ(*readFile(dir / "out" / "Dusk \u2013 profile.xmp"), "<x:xmpmeta/>");
}
