// The test chart: its geometry at the size the program uses, and the file it is kept in.
#include <gtest/gtest.h>

#include <fstream>

#include "selftest/test_chart.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

TEST(TestChart, PatchesSkinAndRampsWhereTheMeasuresPutThem) {
    // A width of zero gives no chart.
    EXPECT_FALSE(TestChart::draw(0, 2000));
    auto chart = TestChart::draw(3000, 2000);
    ASSERT_TRUE(chart);
    struct Case {
        int x, y;  // from the top left
        int r, g, b;
        const char* what;
    };
    // These positions hold only for a chart of 3000 x 2000. The grey ramp is read at columns 0 and
    // 2999, the first and the last, so it has to span the full width.
    const Case cases[] = {
        {135, 135, 115, 82, 68, "patch 0"},
        {382, 200, 41, 41, 41, "the ground between patches 0 and 1"},
        {1600, 1000, 52, 52, 52, "the darkest grey step, bottom right of the grid"},
        {2400, 170, 247, 219, 196, "the lightest skin tone"},
        {2400, 1040, 62, 40, 30, "the darkest skin tone"},
        {0, 1300, 0, 0, 0, "the grey ramp starts black"},
        {2999, 1300, 255, 255, 255, "and ends white"},
        {0, 1550, 242, 0, 0, "the saturated hue ramp starts red"},
    };
    for (const Case& c : cases) {
        QRgb p = chart->pixel(c.x, c.y);
        // Each channel may be one level off, which leaves room for rounding.
        EXPECT_NEAR(qRed(p), c.r, 1) << c.what;
        EXPECT_NEAR(qGreen(p), c.g, 1) << c.what;
        EXPECT_NEAR(qBlue(p), c.b, 1) << c.what;
    }
}

TEST(TestChart, TheFileIsMadeOnceAndAnExistingOneIsKept) {
    test::TempDir dir;
    auto made = TestChart::url(dir.path());
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, dir / "chart.png");
    // Reading the file back shows that a whole picture was written, not just that a path came
    // back.
    QImage read(QString::fromStdString(made->string()));
    EXPECT_EQ(read.size(), QSize(3000, 2000));
    { std::ofstream(dir / "chart.png", std::ios::trunc) << "not a picture"; }
    // Plain text now stands in the chart's place, and the call still has to return the same path.
    EXPECT_EQ(TestChart::url(dir.path()), dir / "chart.png");
    // A folder that does not exist gives an empty result.
    EXPECT_FALSE(TestChart::url(dir / "no such folder"));
}

}  // namespace
}  // namespace k58
