#include "app_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using k58::test::runK58;

namespace {

struct BenchOutput {
    std::vector<std::string> figures;  // every line but the notes that begin with "#"
    std::vector<std::string> notes;
};

BenchOutput split(const std::string& out) {
    BenchOutput b;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) (line.rfind("# ", 0) == 0 ? b.notes : b.figures).push_back(line);
    return b;
}

size_t characters(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

TEST(BenchLive, PrintsThePreviewAndOneAlignedFigurePerCase) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg", 48, 32);
    const auto r = runK58({"--bench-live", (dir / "photo.jpg").string(), "--long", "24"}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto b = split(r.out);
    ASSERT_EQ(b.figures.size(), 26u) << r.out;
    EXPECT_EQ(b.figures[0], "preview 24\u00d716");
    EXPECT_FALSE(b.notes.empty()) << "the figures are explained";
    // The plain copy comes first, so the rows' ratios can be read from the run's own output.
    const std::string firsts[] = {"plain copy of the preview's pixels (median of 5 rounds)",
                                  "defaults (grain, halation, vignette, sharpening)",
                                  "LIVE defaults, one-off change (not dragging)", "LIVE film on", "colour table",
                                  "histogram of the finished picture (renders it again)"};
    EXPECT_EQ(b.figures[1].rfind(firsts[0], 0), 0u);
    EXPECT_EQ(b.figures[2].rfind(firsts[1], 0), 0u);
    EXPECT_EQ(b.figures[14].rfind(firsts[2], 0), 0u);
    EXPECT_EQ(b.figures[20].rfind(firsts[3], 0), 0u);
    EXPECT_EQ(b.figures[24].rfind(firsts[4], 0), 0u);
    EXPECT_EQ(b.figures[25].rfind(firsts[5], 0), 0u);
    for (size_t i = 1; i < b.figures.size(); ++i) {
        const std::string& line = b.figures[i];
        // Label padded to 58 characters, a space, six characters of figure, " ms".
        EXPECT_EQ(characters(line), 58u + 1 + 6 + 3) << line;
        ASSERT_GE(line.size(), 10u);
        EXPECT_EQ(line.substr(line.size() - 3), " ms") << line;
        EXPECT_NO_THROW((void)std::stod(line.substr(line.size() - 9, 6))) << line;
    }
}

TEST(BenchLive, PreviewSizeFollowsTheLongOption) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "small.jpg", 40, 30);
    k58::test::writeTestJPEG(dir / "wide.jpg", 2500, 20);
    struct Case { std::string photo; std::vector<std::string> options; std::string preview; };
    const Case cases[] = {
        {"small.jpg", {}, "preview 40\u00d730"},                    // 2000 by default, never enlarged
        {"small.jpg", {"--long", "abc"}, "preview 40\u00d730"},
        {"small.jpg", {"--long", "20.0"}, "preview 20\u00d715"},
        {"wide.jpg", {"--long", "3000"}, "preview 2400\u00d719"},  // no more than the proxy
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--bench-live", (dir / c.photo).string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = runK58(args, 300);
        ASSERT_EQ(r.status, 0) << c.photo << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.preview) << c.photo;
    }
}

TEST(BenchLive, UnreadablePhotoOrSizeEndsWithAnError) {
    k58::test::TempDir dir;
    std::ofstream(dir / "junk.jpg") << "junk";
    k58::test::writeTestJPEG(dir / "photo.jpg");
    auto r = runK58({"--bench-live", (dir / "junk.jpg").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: K-58 can't open “junk.jpg”.\n");
    r = runK58({"--bench-live", (dir / "photo.jpg").string(), "--long", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: --long needs a long edge of at least 1 pixel.\n");
}

TEST(Bench, SaysItTimesTheCPUEngineThenPrintsTheSubjectAndTheSummaryLines) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg", 48, 32);
    const auto r = runK58({"--bench", (dir / "photo.jpg").string()}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].rfind("CPU engine: ", 0), 0u);
    const std::regex subject(R"(subject mask \d+ ms \((found|none)\); with subject edits \d+\.\d ms per preview)");
    EXPECT_TRUE(std::regex_match(lines[2], subject)) << lines[2];
    const std::regex summary(
        "open\\+proxy \\d+ ms; edit\u2192preview \\d+\\.\\d ms \\(colour table \\d+\\.\\d ms\\) at 48\u00d732; (\\d+) look "
        "tiles \\d+ ms");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[3], m, summary)) << lines[3];
    EXPECT_GT(std::stoi(m[1]), 3) << "the plain tile and one per built-in look";
}

TEST(Bench, AnUnreadablePhotoEndsWithTheDecodersSentence) {
    k58::test::TempDir dir;
    std::ofstream(dir / "junk.jpg") << "junk";
    const auto r = runK58({"--bench", (dir / "junk.jpg").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: K-58 can't open “junk.jpg”.\n");
}
