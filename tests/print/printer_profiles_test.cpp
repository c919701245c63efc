#include "print/printer_profiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "print_fixtures.h"
#include "support/temp_dir.h"

using namespace k58;
using namespace k58::SoftProof;
using k58::test::TempDir;

TEST(PrinterProfiles, HeaderNeedsItsFirst24Bytes) {
    TempDir dir;
    test::writeFileBytes(dir / "short.icc", std::vector<std::uint8_t>(23, 'a'));
    EXPECT_FALSE(header(dir / "short.icc"));
    EXPECT_FALSE(header(dir / "missing.icc"));
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    EXPECT_EQ(header(dir / "paper.icc"), (Header{"prtr", "RGB "}));
}

// A FIFO, a device or a folder in a profile's place is never opened so as to wait on it: the
// header, the description and the list pass over it.
TEST(PrinterProfiles, OnlyRegularFilesAreRead) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.icc").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder.icc");
    for (const std::filesystem::path& p : {dir / "pipe.icc", dir / "folder.icc", std::filesystem::path("/dev/zero")}) {
        EXPECT_FALSE(header(p)) << p;
        EXPECT_FALSE(describe(p)) << p;
        EXPECT_FALSE(check(p).profile) << p;
        EXPECT_NE(check(p).problem.find("can't be read"), std::string::npos) << p;
    }
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    const auto listed = profiles({(dir / "pipe.icc").string(), "/dev/zero", (dir / "paper.icc").string()}, {dir.path()});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Paper");
    const ProfileCheck paper = check(dir / "paper.icc");
    ASSERT_TRUE(paper.profile);
    EXPECT_EQ(paper.profile->name, "Paper");
    EXPECT_TRUE(paper.problem.empty());
}

TEST(PrinterProfiles, OnlyOutputRgbAndCmykProfilesArePrinterProfiles) {
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "paper.icc", "Baryta Gloss");
    test::writeDisplayProfile(dir / "screen.icc", "My screen");
    test::writeRgbPrinterProfile(dir / "nameless.icc", "");
    const auto paper = describe(dir / "paper.icc");
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->name, "Baryta Gloss");
    EXPECT_EQ(paper->channels, 3);
    EXPECT_FALSE(describe(dir / "screen.icc")) << "a display profile";
    EXPECT_FALSE(describe("/usr/share/color/icc/ghostscript/default_gray.icc")) << "grey";
    ASSERT_TRUE(describe(dir / "nameless.icc"));
    EXPECT_EQ(describe(dir / "nameless.icc")->name, "nameless") << "no description: the file name";
    if (test::pressProfile().empty()) GTEST_SKIP() << "libgs-common's press profile is not installed";
    const auto press = describe(test::pressProfile());
    ASSERT_TRUE(press);
    EXPECT_EQ(press->channels, 4);
}

TEST(PrinterProfiles, TheListKeepsTheFirstOfEachNameAndSortsNumbersByValue) {
    TempDir dir;
    const auto user = dir / "user", system = dir / "system";
    test::writeRgbPrinterProfile(dir / "mine.xyz", "Rag 300");
    test::writeRgbPrinterProfile(user / "rag.icc", "Rag 300");           // loses to the added one
    test::writeRgbPrinterProfile(user / "deep/paper9.ICM", "Paper 9");  // any depth, any case
    test::writeRgbPrinterProfile(system / "paper10.icc", "Paper 10");
    test::writeRgbPrinterProfile(system / "again.icc", "Paper 9");      // a later folder loses
    test::writeRgbPrinterProfile(system / ".hidden.icc", "Hidden");
    test::writeRgbPrinterProfile(system / ".cache/in-hidden.icc", "Hidden folder");
    test::writeRgbPrinterProfile(system / "paper.xyz", "Wrong extension");
    test::writeDisplayProfile(system / "screen.icc", "A screen");
    test::writeRgbPrinterProfile(system / "lower.icc", "canvas");
    test::writeFileBytes(system / "short.icc", std::vector<std::uint8_t>(23, 'a'));

    const auto list = profiles({(dir / "mine.xyz").string(), (dir / "gone.icc").string()}, {user, system, dir / "none"});
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"canvas", "Paper 9", "Paper 10", "Rag 300"}));
    for (const auto& p : list) {
        if (p.name == "Rag 300") {
            EXPECT_EQ(p.url, dir / "mine.xyz") << "the added file wins";
        }
        if (p.name == "Paper 9") {
            EXPECT_EQ(p.url, user / "deep/paper9.ICM") << "the earlier folder wins";
        }
    }
}

TEST(PrinterProfiles, NameOrder) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"Paper 9", "Paper 10", true},   {"Paper 10", "Paper 9", false}, {"apple", "Banana", true},
        {"Banana", "apple", false},      {"Paper 09", "Paper 10", true}, {"Rag", "Rag 2", true},
        {"same", "same", false},
    };
    for (const auto& [a, b, less] : cases) EXPECT_EQ(nameOrder(a, b), less) << a << " before " << b;
}

TEST(PrinterProfiles, FoldersFollowTheDesktopsDataFolders) {
    setenv("XDG_DATA_DIRS", "/opt/share:/usr/share", 1);
    const auto folders = profileFolders();
    unsetenv("XDG_DATA_DIRS");
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(home && data);
    EXPECT_EQ(folders, (std::vector<std::filesystem::path>{std::filesystem::path(data) / "icc",
                                                           std::filesystem::path(home) / ".color/icc",
                                                           "/opt/share/color/icc", "/usr/share/color/icc",
                                                           "/var/lib/colord/icc"}));
}

TEST(PrinterProfiles, WhatTheProofBarAndPrintSheetShow) {
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "paper.icc", "Lustre");
    const Profile paper{dir / "paper.icc", "Lustre", 3}, press{"/p/press.icc", "Coated press", 4};
    EXPECT_EQ(menuTitle(paper), "Lustre");
    EXPECT_EQ(menuTitle(press), "Coated press  (CMYK)");
    EXPECT_EQ(menuLabel({paper, press}, (dir / "paper.icc").string()), "Lustre");
    EXPECT_EQ(menuLabel({paper, press}, "/p/elsewhere.icc"), "Choose a profile") << "a profile no longer listed";
    EXPECT_EQ(menuLabel({}, std::nullopt), "Choose a profile");
    EXPECT_EQ(rgbProfileName((dir / "paper.icc").string()), "Lustre");
    EXPECT_FALSE(rgbProfileName((dir / "gone.icc").string()));
    EXPECT_FALSE(rgbProfileName(std::nullopt));
    if (!test::pressProfile().empty()) {
        EXPECT_FALSE(rgbProfileName(test::pressProfile().string())) << "CMYK";
    }
}

TEST(PrinterProfiles, SoftProofingTurnsOnWithAProfileThatIsThere) {
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "b.icc", "B paper");
    test::writeRgbPrinterProfile(dir / "a.icc", "A paper");
    // The folders of this test run are its own and empty: the added files are all there is.
    setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    const std::vector<std::string> added = {(dir / "b.icc").string(), (dir / "a.icc").string()};
    EXPECT_EQ(profileToProofWith((dir / "b.icc").string(), added), (dir / "b.icc").string());
    EXPECT_EQ(profileToProofWith((dir / "deleted.icc").string(), added), (dir / "a.icc").string())
        << "a remembered profile whose file went: the first by name";
    EXPECT_FALSE(profileToProofWith(std::nullopt, {}));
    unsetenv("XDG_DATA_DIRS");
}
