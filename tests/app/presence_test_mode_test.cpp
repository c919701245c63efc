#include "app_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

using k58::test::runK58;

namespace {

// The mean of red, green and blue over one panel of the strip.
double panelMean(const QImage& strip, int panel, int width) {
    const int x0 = panel * (width + 8);
    double sum = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = x0; x < x0 + width; ++x) {
            const QRgb p = strip.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    return sum / (3.0 * width * strip.height());
}

}  // namespace

TEST(PresenceTestMode, WritesAStripOfFivePanels) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg", 600, 400);
    const std::string out = (dir / "strip.png").string();
    const auto r = runK58({"--presence-test", (dir / "photo.jpg").string(), out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const QImage strip(QString::fromStdString(out));
    ASSERT_FALSE(strip.isNull());
    // Five panels of 520 × 346, 8 pixels apart on the dark ground.
    EXPECT_EQ(strip.size(), QSize(5 * 520 + 4 * 8, 346));
    EXPECT_EQ(strip.pixel(523, 100), qRgb(26, 26, 26));
    const double plain = panelMean(strip, 0, 520);
    EXPECT_GT(plain, 20);
    // Dehaze 60 darkens the hazy gradient; dehaze −60 lifts it towards a haze grey.
    EXPECT_LT(panelMean(strip, 3, 520), plain - 2);
    EXPECT_NE(panelMean(strip, 4, 520), plain);
}

TEST(PresenceTestMode, AnUnreadablePhotoFailsWithDecode) {
    k58::test::TempDir dir;
    const std::string out = (dir / "strip.png").string();
    const auto r = runK58({"--presence-test", (dir / "missing.jpg").string(), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: decode\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PresenceTestMode, OneArgumentIsNotEnoughForTheMode) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg");
    const auto r = runK58({"--snapshot", (dir / "w.png").string(), "--quit", "--wait", "0", "--presence-test",
                           (dir / "photo.jpg").string()});
    // The mode's usage, and no window that a script would wait on.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("error: --presence-test needs 2 operands.\nUsage: k58 --presence-test PHOTO OUT\n", 0), 0u)
        << r.err;
    EXPECT_EQ(r.out.find("snapshot "), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "w.png"));
}
