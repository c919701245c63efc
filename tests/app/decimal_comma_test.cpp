// A desktop set to German, French or Russian writes numbers with a decimal comma; the window
// (whose toolkit takes the desktop's locale) must still read and write them with a point, as
// its typed values, the DCTL files it writes and a phone's depth XMP do through the C library.
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "app_fixtures.h"

namespace {

using k58::test::runProgram;
using k58::test::TempDir;

// The variables of a run under `locale`, set while it lives.
struct LocaleRun {
    LocaleRun(const std::filesystem::path& folder, const char* locale) {
        setenv("LOCPATH", folder.c_str(), 1);
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleRun() {
        unsetenv("LOCPATH");
        unsetenv("LC_ALL");
    }
    LocaleRun(const LocaleRun&) = delete;
    LocaleRun& operator=(const LocaleRun&) = delete;
};

TEST(DecimalComma, TheWindowWritesNumbersWithAPointUnderAGermanDesktop) {
    TempDir dir;
    const std::filesystem::path locales = dir / "locales";
    std::filesystem::create_directories(locales);
    const auto made = runProgram("/usr/bin/localedef",
                                 {"-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()}, 60);
    if (made.status != 0 || !std::filesystem::exists(locales / "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale can be made here (Debian's locales package): " << made.err;
    k58::test::writeTestJPEG(dir / "photo.jpg", 64, 48);
    const LocaleRun german(locales, "de_DE.UTF-8");
    // Its drag's figures are printed by the C library, as those numbers are.
    const auto r = k58::test::runK58({"--open", (dir / "photo.jpg").string(), "--bench-drag", "4", "--quit"}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t line = r.out.find("BENCH ");
    ASSERT_NE(line, std::string::npos) << r.out;
    const std::string bench = r.out.substr(line, r.out.find('\n', line) - line);
    EXPECT_TRUE(std::regex_search(bench, std::regex("median [0-9]+\\.[0-9] ms"))) << bench;
    EXPECT_FALSE(std::regex_search(bench, std::regex("[0-9],[0-9]"))) << bench;
}

}  // namespace
