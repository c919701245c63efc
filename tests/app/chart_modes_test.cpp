// The chart developer modes end to end: the finder's two lines and the ringed photo, and
// the test chart written as a TIFF.
#include "platform/codec.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <regex>

// Four runs share one output name: no angle word, 0, 183, and a word that is no number. The last
// has to succeed as well, so such a word may not end the run.
TEST(ChartModes, TheChartTestFindsCalibratesAndRingsThePatches) {
    k58::test::TempDir dir;
    struct Case {
        std::vector<std::string> angle;
    } cases[] = {{{}}, {{"0"}}, {{"183"}}, {{"word"}}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"--chart-test", (dir / "out.png").string()};
        args.insert(args.end(), c.angle.begin(), c.angle.end());
        const auto r = k58::test::runProgram(K58_EXE, args, 60);
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        // The match has to cover the whole output, so a further line fails it. The captures are
        // the order error, then the calibration figure before and after the arrow.
        const std::regex lines(std::string(R"(found in \d+ ms; order error (\d\.\d{3})\ncalibration: (\d+\.\d) )") +
                               "\u2192" + R"( (\d+\.\d)\n)");
        ASSERT_TRUE(std::regex_match(r.out, m, lines)) << r.out;
        EXPECT_LT(std::stod(m[1]), 0.05);
        // The second figure must fall below 40% of the first: from 5.0, a result of 1.9 passes and
        // 2.0 does not.
        EXPECT_LT(std::stod(m[3]), 0.4 * std::stod(m[2]));
        QImage ringed(QString::fromStdString((dir / "out.png").string()));
        // An unreadable file gives a null image of another size, so this stops the test before a
        // pixel is sampled.
        ASSERT_EQ(ringed.size(), QSize(2400, 1600));
        // At 0° patch 0 is ringed red at (755, 533): its ring passes 14 px to the left.
        if (!c.angle.empty() && c.angle[0] == "0") {
            const QColor ring = ringed.pixelColor(741, 533);
            EXPECT_GT(ring.red(), 200);
            EXPECT_LT(ring.green(), 60);
        }
    }
}

TEST(ChartModes, TheTestChartIsWrittenAsATiff) {
    k58::test::TempDir dir;
    const auto r = k58::test::runProgram(K58_EXE, {"--write-chart", (dir / "chart.tif").string()}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto info = k58::readImageInfo(dir / "chart.tif");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, k58::ImageFormat::tiff);
    EXPECT_EQ(info->storedSize, (k58::Extent{3000, 2000}));
    // The parent folders were never made, so the chart cannot be created there.
    const auto bad = k58::test::runProgram(K58_EXE, {"--write-chart", (dir / "missing" / "x" / "c.tif").string()}, 60);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "error: chart\n");
}
