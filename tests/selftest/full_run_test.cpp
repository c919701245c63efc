// The whole self-test, as CI runs it: the executable offscreen on the fixture folder, with
// the test run's private support folder and a time limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/run_exe.h"
#include "support/selftest_fixtures.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The whole self-test on the fixture folder, every group run: given a reference photo and a
// test clip as well, the groups of consistency, shared projects, finding similar photos, the
// clip and the trimmed export run too. Given a reference photo, matching it makes a look that
// is applied, reopens for editing and saves a new recipe; given a scan, calibrating from it
// makes a film look that is applied. A check left out for want of something on this machine
// says what is missing.
TEST(SelfTestRun, PassesOnTheFixtureFolderWithAReferenceAScanAndAClip) {
    test::TempDir dir;
    test::makeSelfTestFolder(dir / "photos");
    // The second photo of the folder, so the match is made of another picture's grade.
    const auto match = dir / "photos" / "3-kitchen.jpg";
    ASSERT_TRUE(std::filesystem::exists(match));
    // The open photo itself stands in for a scan of the same scene.
    const auto scan = dir / "photos" / "1-room.jpg";
    // A photo of a scene of its own, beside the folder. The clip has a folder of its own too:
    // opening it lists its folder, and the reference listed there would be found as the
    // nearest copy of itself.
    std::filesystem::create_directories(dir / "reference");
    std::filesystem::create_directories(dir / "clip");
    const auto reference = dir / "reference" / "reference.jpg";
    test::writeSelfTestReference(reference);
    // A support folder of its own: what an earlier run imported would count as already seen.
    const std::string saved = std::getenv("QUILLFERN_SUPPORT");
    setenv("QUILLFERN_SUPPORT", (dir / "support").c_str(), 1);
    // The clip as a user makes one: long enough to seek to 1 s and to trim 0.5 s to 1.5 s.
    const auto clip = dir / "clip" / "clip.mov";
    auto made = test::runProgram(K58_EXE, {"--make-test-clip", scan.string(), clip.string(), "--log", "slog3", "--seconds", "2"}, 120);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    auto started = std::chrono::steady_clock::now();
    auto r = test::runProgram(K58_EXE,
                              {"--open", (dir / "photos").string(), "--selftest", "--out", (dir / "out").string(), "--ref",
                               match.string(), "--scan", scan.string(), "--reference", reference.string(), "--video",
                               clip.string()},
                              K58_SELFTEST_SECONDS - 30);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    setenv("QUILLFERN_SUPPORT", saved.c_str(), 1);
    std::printf("%s(the self-test took %.1f s: %d passed, %d skipped, %d failed)\n", r.out.c_str(), seconds,
                countOf(r.out, "\nPASS  "), countOf(r.out, "\nSKIP  "), countOf(r.out, "\nFAIL  "));
    for (const char* line : {"\nPASS  Match a photo makes a look\n", "\nPASS  matched look applied\n",
                             "\nPASS  Edit look reopens it\n", "\nPASS  Update look saves the new recipe\n",
                             "\nPASS  calibrating from a film scan makes a look\n", "\nPASS  calibrated look applied\n",
                             "\nPASS  a Lightroom preset's settings carry over (light, presence, mixer, grading, curve, grain, "
                             "vignette)\n",
                             "\nPASS  importing a folder of .xmp files makes looks and presets\n",
                             "\nPASS  a clip opens in the editor\n", "\nPASS  shared project: replies are kept in my own comments file\n",
                             "\nPASS  matching a reference finishes\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    for (const char* start : {"\nPASS  consistency: matching brings it in line (", "\nPASS  a trimmed clip's export is that long (",
                              "\nPASS  search: Find Similar puts the near-copy first ("})
        EXPECT_NE(r.out.find(start), std::string::npos) << start;
    // What a run leaves out is for want of something the machine lacks, and says so.
    for (auto at = r.out.find("\nSKIP  "); at != std::string::npos; at = r.out.find("\nSKIP  ", at + 1)) {
        const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        EXPECT_TRUE(line.find("missing") != std::string::npos || line.find("not installed") != std::string::npos) << line;
    }
    EXPECT_EQ(countOf(r.out, "FAIL  "), 0) << r.err;
    EXPECT_NE(r.out.find("\nALL PASSED\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// The Lab's group on its own, as --builder-only runs it: every step up to the last one runs
// and passes on the fixture folder.
TEST(SelfTestRun, TheLabGroupAlonePassesOnTheFixtureFolder) {
    test::TempDir dir;
    test::makeSelfTestFolder(dir / "photos");
    auto r = test::runProgram(K58_EXE,
                              {"--open", (dir / "photos").string(), "--selftest", "--selftest-new", "--builder-only",
                               "--out", (dir / "out").string()},
                              K58_SELFTEST_SECONDS - 30);
    for (const char* line : {"\nPASS  every ingredient does something (19)\n",
                             "\nPASS  saving again makes version 1.1 of the same look (1.1)\n",
                             "\nPASS  \u2026and back into the main window\n", "\nPASS  \u2026Z again: the whole photo\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find("\nPASS  Show Clipping on the photo marks what the look newly clips ("), std::string::npos);
    EXPECT_EQ(countOf(r.out, "FAIL  "), 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nALL PASSED\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// Without a support folder of its own the self-test would change the user's edits, looks and
// catalogue: it refuses to start.
TEST(SelfTestRun, RefusesTheUsersOwnSupportFolder) {
    test::TempDir dir;
    std::string saved = std::getenv("QUILLFERN_SUPPORT");
    unsetenv("QUILLFERN_SUPPORT");
    auto r = test::runProgram(K58_EXE, {"--open", dir.path().string(), "--selftest"}, 60);
    setenv("QUILLFERN_SUPPORT", saved.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("QUILLFERN_SUPPORT"), std::string::npos) << r.err;
}

// A damaged fixture: the built-in looks cannot be read, so the checks that need them fail,
// the run still reaches its summary, and the status says so.
TEST(SelfTestRun, ADamagedFixtureFailsItsChecksAndExitsOne) {
    test::TempDir dir;
    test::makeSelfTestFolder(dir / "photos");
    std::filesystem::create_directories(dir / "looks");
    { std::ofstream(dir / "looks" / "looks.json") << "{\"looks\": [{\"id\": "; }
    std::optional<std::string> saved;
    if (const char* v = std::getenv("QUILLFERN_LOOKS")) saved = v;
    setenv("QUILLFERN_LOOKS", (dir / "looks").c_str(), 1);
    auto r = test::runProgram(K58_EXE, {"--open", (dir / "photos").string(), "--selftest", "--out", (dir / "out").string()},
                              K58_SELFTEST_SECONDS - 30);
    if (saved) setenv("QUILLFERN_LOOKS", saved->c_str(), 1);
    else unsetenv("QUILLFERN_LOOKS");
    EXPECT_NE(r.out.find("\nFAIL  Tungsten 800 is film without an anti-halation backing\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ALL PASSED"), std::string::npos);
    auto last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last, std::to_string(countOf(r.out, "\nFAIL  ")) + " FAILED\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace k58
