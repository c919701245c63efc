// "--color-cloud": the photo's colour volume as a PNG, its timings, palette and probes.
#include <gtest/gtest.h>

#include <QImage>

#include "app_fixtures.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace {

// The picture has 60 × 40 = 2400 pixels, which is the sample count expected in the output whatever
// options are given.
TEST(ColorCloudMode, DrawsTheVolumeAndReportsProbes) {
    TempDir dir;
    const auto photo = dir / "photo.jpg";
    writeTestJPEG(photo, 60, 40);
    struct Case {
        std::vector<std::string> options;
        int side;
        int probes;
    };
    // A size that is no number falls back to 900. In the last case three probes are given and one
    // is reported: "0.5" has a single number and "a,b" has none, while ",0.5,,0.5" still holds two
    // once its empty pieces are left out.
    const Case cases[] = {{{}, 900, 0},
                          {{"--size", "x"}, 900, 0},
                          {{"--size", "120", "--probe", "0,0", "--probe", "1,1"}, 120, 2},
                          {{"--size", "120", "--probe", "0.5", "--probe", "a,b", "--probe", ",0.5,,0.5"}, 120, 1}};
    for (const Case& c : cases) {
        const auto out = (dir / "cloud.png").string();
        std::vector<std::string> args{"--color-cloud", photo.string(), out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = runK58(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(c.side, c.side)) << joined(args);
        EXPECT_NE(run.out.find("colour table "), std::string::npos);
        EXPECT_NE(run.out.find("cloud 2400 samples, rendered in "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("palette: "), std::string::npos);
        int probes = 0;
        // Counts the probe lines by their leading word; each search starts one character past the
        // last hit, or it would find the same one forever.
        for (std::size_t at = run.out.find("probe "); at != std::string::npos; at = run.out.find("probe ", at + 1))
            ++probes;
        EXPECT_EQ(probes, c.probes) << run.out;
    }
    const auto missing = runK58({"--color-cloud", (dir / "missing.jpg").string(), (dir / "x.png").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("error: can't open "), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace k58::test
