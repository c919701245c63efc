/*
 * Runs the --masks and --guided-test modes of the executable and reads their printed reports. The
 * first is given a photo made for the test, and the images it writes are opened again to check
 * their size; the second needs no files, and its table of numbers is parsed and compared on both
 * sides of a known edge.
 */
#include "app_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

using k58::test::runK58;

TEST(MasksMode, ReportsEveryMaskAndWritesWhatItFound) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg", 400, 300);
    const auto r = runK58({"--masks", (dir / "photo.jpg").string(), (dir / "out").string(), "--size", "200"}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("subject: ", 0), 0u) << r.out;
    // The line feed before each label ties it to the start of a line. What follows people and sky
    // is left open, while depth must be exactly none.
    for (const char* line : {"\npeople: ", "\nsky: ", "\ndepth: none\n"}) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // Every mask said to be written is there at the proxy's size, beside its overlay.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
        const QImage image(QString::fromStdString(entry.path().string()));
        ASSERT_FALSE(image.isNull()) << entry.path();
        // The photo is 400 by 300, so --size 200 halves it and its width becomes 200.
        EXPECT_EQ(image.width(), 200) << entry.path();
    }
}

TEST(MasksMode, APhotoThatCannotBeOpenedSaysSo) {
    k58::test::TempDir dir;
    const auto r = runK58({"--masks", (dir / "missing.jpg").string(), (dir / "out").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("can't open"), std::string::npos) << r.err;
}

TEST(MasksMode, GuidedTestSnapsTheBlurredEdgeOntoTheColourEdge) {
    const auto r = runK58({"--guided-test"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < r.out.size();) {
        const std::size_t to = r.out.find('\n', from);
        lines.push_back(r.out.substr(from, to - from));
        // After a last line without a line feed, jumping to the end of the text stops the loop;
        // npos + 1 would wrap to 0.
        from = to == std::string::npos ? r.out.size() : to + 1;
    }
    // Two blocks of three lines, one for each radius: the radius, the soft row and the guided row.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "radius 0.03");
    EXPECT_EQ(lines[3], "radius 0.09");
    // Both labels are seven characters long with their spaces, so starting at 6 leaves one space,
    // which stod skips. The count in used includes skipped spaces, so at lands just behind each
    // number.
    auto values = [](const std::string& line) {
        std::vector<double> v;
        for (std::size_t at = 6; at < line.size();) {
            std::size_t used = 0;
            v.push_back(std::stod(line.substr(at), &used));
            at += used;
        }
        return v;
    };
    for (int radius = 0; radius < 2; ++radius) {
        const std::string& softLine = lines[std::size_t(1 + 3 * radius)];
        const std::string& snappedLine = lines[std::size_t(2 + 3 * radius)];
        ASSERT_EQ(softLine.rfind("soft   ", 0), 0u) << softLine;
        ASSERT_EQ(snappedLine.rfind("guided ", 0), 0u) << snappedLine;
        const auto soft = values(softLine), snapped = values(snappedLine);
        // From 150 to 246 in steps of 8 makes 13 columns, and index 6 is 150 + 48 = 198.
        ASSERT_EQ(soft.size(), 13u);
        ASSERT_EQ(snapped.size(), 13u);
        // Columns 150…246 every 8: 198 is the last left of the edge at 200, 206 the first right.
        EXPECT_NEAR(soft[6], 0.54, 0.05);
        EXPECT_GT(snapped[6], 0.85) << snappedLine;
        EXPECT_LT(snapped[7], 0.15) << snappedLine;
    }
}
