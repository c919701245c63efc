/*
 * Runs the k58 executable in its modes that export looks as styles or LUTs, compare them, measure
 * photos and learn a style, and judges each run by its exit status, its two output streams and the
 * files it leaves. Each test first writes the photos it needs into a temporary folder of its own
 * and then passes their paths as operands. Printed lists are cut into lines by the helper below,
 * so that a test can check their number before it looks at their text.
 */
#include "app_fixtures.h"

#include "looks/cube_file.h"
#include "platform/files.h"

#include <QImage>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using namespace k58;

namespace look_export_modes_test {
namespace {

// Cuts text at line feeds and adds no empty piece after the last one: "a", line feed, "b" gives
// two lines with or without a closing line feed, and empty text gives none. A blank line in the
// middle is kept as an empty string, so a stray one raises the count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        // Here end is npos and substr has already taken the rest. Going on would wrap start round
        // to 0 and cut the same text again without end.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

TEST(LookExportModes, BadOperandsEndWithOneErrorLine) {
    test::TempDir dir;
    test::writeTestJPEG(dir / "a.jpg");
    const std::string a = (dir / "a.jpg").string(), out = (dir / "out").string();
    // The folder must exist before the runs, because is_empty at the end throws on a missing path.
    fs::create_directories(out);
    // In the second row a.jpg stands where a folder is needed, so the style can't be written
    // although its look exists. LUT sizes are refused at both ends, 1 as too small and 9999 as too
    // large.
    const std::vector<std::vector<std::string>> cases{
        {"--c1-style", "no-such-look", out + "/x.costyle"},
        {"--c1-style", "golden-hour-400", (dir / "a.jpg" / "x.costyle").string()},
        {"--c1-compare", "no-such-look", a, a, a},
        {"--c1-compare", "golden-hour-400", a, (dir / "missing.jpg").string(), a},
        {"--video-lut", out, "--input", "SLog3"},
        {"--video-lut", out, "--input", "log"},
        {"--video-lut", out, "--lut-size", "1"},
        {"--video-lut", out, "--lut-size", "9999"},
        {"--video-lut", (dir / "a.jpg").string(), "--input", "none"},
        {"--learn-style", (dir / "missing.jpg").string(), a, out + "/s.jpg"},
    };
    for (const auto& args : cases) {
        const auto r = test::runK58(args);
        EXPECT_EQ(r.status, 1) << test::joined(args);
        const auto said = lines(r.err);
        // ASSERT rather than EXPECT, since said[0] below must not be read from an empty vector
        // when a run printed nothing.
        ASSERT_EQ(said.size(), 1u) << test::joined(args) << r.err;
        // With position 0, rfind can match at the very start alone, which makes this a test for a
        // prefix.
        EXPECT_EQ(said[0].rfind("error: ", 0), 0u) << test::joined(args) << r.err;
        EXPECT_TRUE(r.out.empty()) << test::joined(args) << r.out;
    }
    EXPECT_EQ(test::runK58({"--c1-style", "no-such-look", out + "/x.costyle"}).err, "error: no look no-such-look\n");
    EXPECT_EQ(test::runK58({"--c1-compare", "no-such-look", a, a, a}).err, "error: no look\n");
    EXPECT_EQ(test::runK58({"--video-lut", out, "--input", "SLog3"}).err, "error: unknown input SLog3\n");
    EXPECT_EQ(test::runK58({"--learn-style", (dir / "missing.jpg").string(), a, out + "/s.jpg"}).err,
              "error: couldn't read the photos\n");
    // Checked once after all the runs: none of them may leave a file behind, not even an empty or
    // partial one.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(LookExportModes, VideoLUTsOfTheRunsEdit) {
    test::TempDir dir;
    // Without --input one run writes eight cubes and prints their names in a fixed order.
    auto all = test::runK58({"--video-lut", dir.path().string()});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "K-58 \u2013 Rec709.cube\nK-58 \u2013 SLog3.cube\nK-58 \u2013 AppleLog.cube\nK-58 \u2013 VLog.cube\n"
                       "K-58 \u2013 CLog3.cube\nK-58 \u2013 FLog.cube\nK-58 \u2013 FLog2.cube\nK-58 \u2013 NLog.cube\n");
    // A cube has 33 points a side when --lut-size isn't given.
    EXPECT_EQ(LookLibrary::parseCube(dir / "K-58 \u2013 NLog.cube").size, 33);
    // The input is spelled slog3 here, while SLog3 is refused in the test above. The size x is no
    // number and doesn't stop the run, unlike the numbers 1 and 9999.
    auto one = test::runK58({"--video-lut", dir.path().string(), "--input", "slog3", "--lut-format", "both",
                             "--look", "golden-hour-400", "--lut-size", "x"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "Golden Hour 400 \u2013 SLog3.cube\nGolden_Hour_400_SLog3.dctl\n");
    EXPECT_EQ(*LookLibrary::cubeTitle(dir / "Golden Hour 400 \u2013 SLog3.cube"), "Golden Hour 400 (Sony S-Log3 to Rec.709)");
    // The input none gives the file name its Rec709 ending, and the size 9 must show up in the
    // text of the DCTL.
    auto small = test::runK58({"--video-lut", dir.path().string(), "--input", "none", "--lut-size", "9", "--lut-format", "dctl"});
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_NE(readFile(dir / "K-58_Rec709.dctl")->find("#define QF_N 9\n"), std::string::npos);
}

TEST(LookExportModes, CaptureOneStyleAndComparison) {
    test::TempDir dir;
    auto r = test::runK58({"--c1-style", "golden-hour-400", (dir / "g.costyle").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("fit: ", 0), 0u);
    EXPECT_NE(r.out.find(" \u0394E average, saturation "), std::string::npos) << r.out;
    QXmlStreamReader xml(QString::fromStdString(*readFile(dir / "g.costyle")));
    std::string name;
    // Reading on to the end, instead of stopping at the name, lets hasError below speak for the
    // whole document. atEnd also turns true on an error, so broken XML can't hang the loop.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().value("K") == QLatin1String("Name"))
            name = xml.attributes().value("V").toString().toStdString();
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(name, "Golden Hour 400");
    // A third operand replaces the look's own name as the name of the style.
    ASSERT_EQ(test::runK58({"--c1-style", "golden-hour-400", (dir / "n.costyle").string(), "Sunny"}).status, 0);
    EXPECT_NE(readFile(dir / "n.costyle")->find("V=\"Sunny\""), std::string::npos);

    test::writeTestJPEG(dir / "p.jpg", 64, 48);
    test::writeTestJPEG(dir / "wide.jpg", 96, 48);
    const std::string p = (dir / "p.jpg").string();
    // The first and last photos are the same file, and the first line of the report must show zero
    // differences. The middle one is 96 by 48 instead of 64 by 48, and the run must cope with the
    // other shape.
    auto same = test::runK58({"--c1-compare", "golden-hour-400", p, (dir / "wide.jpg").string(), p});
    ASSERT_EQ(same.status, 0) << same.err;
    const auto said = lines(same.out);
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0], "Capture One without the style vs the file itself: mean 0.0, median 0.0, 90% 0.0");
    EXPECT_EQ(said[1].rfind("Capture One without the style vs the look:        mean ", 0), 0u) << said[1];
    EXPECT_EQ(said[2].rfind("Capture One with the style vs the look:           mean ", 0), 0u) << said[2];
}

TEST(LookExportModes, AutoBaselineAndLearnedStyle) {
    test::TempDir dir;
    test::writeTestJPEG(dir / "one.jpg", 64, 48);
    test::writeTestJPEG(dir / "two.jpg", 48, 64);
    // Four operands give two lines: the unknown option and the missing photo are passed over
    // without failing the run, and the rest keep their order.
    auto r = test::runK58({"--auto-baseline", (dir / "one.jpg").string(), "--anything", (dir / "missing.jpg").string(),
                           (dir / "two.jpg").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto said = lines(r.out);
    ASSERT_EQ(said.size(), 2u) << r.out;
    EXPECT_EQ(said[0].rfind("one.jpg  exposure ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("  temp "), std::string::npos);
    EXPECT_EQ(said[1].rfind("two.jpg  exposure ", 0), 0u) << said[1];
    EXPECT_EQ(test::runK58({"--auto-baseline"}).status, 2) << "nothing to measure is a usage error";

    // The two bars leave an empty piece between the paths. It counts neither as a photo nor as an
    // unreadable one.
    const std::string refs = (dir / "one.jpg").string() + "||" + (dir / "two.jpg").string();
    auto learned = test::runK58({"--learn-style", refs, (dir / "one.jpg").string(), (dir / "styled.jpg").string()});
    ASSERT_EQ(learned.status, 0) << learned.err;
    EXPECT_EQ(learned.out, "learned a style from 2 photos\n");
    EXPECT_TRUE(fs::exists(dir / "styled.jpg"));
    // A reference that can't be read is passed over, and not counted.
    std::ofstream(dir / "cut.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0";
    // The pieces are one.jpg, an empty one, two.jpg, cut.jpg and missing.jpg. The empty one drops
    // out, which leaves the 4 of the message, and cut.jpg, only four bytes long, and missing.jpg
    // are the 2 that couldn't be read.
    learned = test::runK58({"--learn-style", refs + "|" + (dir / "cut.jpg").string() + "|" + (dir / "missing.jpg").string(),
                            (dir / "one.jpg").string(), (dir / "styled2.jpg").string()});
    ASSERT_EQ(learned.status, 0) << learned.err;
    EXPECT_EQ(learned.out, "learned a style from 2 photos (2 of the 4 couldn't be read)\n");
    // A reference with no opaque pixel gives no colours: it is not counted, and alone it is no style.
    QImage clear(32, 24, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before it is clear everywhere.
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(QString::fromStdString((dir / "clear.png").string())));
    learned = test::runK58({"--learn-style", refs + "|" + (dir / "clear.png").string(), (dir / "one.jpg").string(),
                            (dir / "styled3.jpg").string()});
    ASSERT_EQ(learned.status, 0) << learned.err;
    EXPECT_EQ(learned.out, "learned a style from 2 photos (1 of the 3 couldn't be read)\n");
    // With the clear picture as the only reference nothing is left to learn from, so the run fails
    // and writes no photo.
    learned = test::runK58({"--learn-style", (dir / "clear.png").string(), (dir / "one.jpg").string(),
                            (dir / "styled4.jpg").string()});
    EXPECT_EQ(learned.status, 1) << learned.out;
    EXPECT_FALSE(fs::exists(dir / "styled4.jpg"));
}
}  // namespace look_export_modes_test
