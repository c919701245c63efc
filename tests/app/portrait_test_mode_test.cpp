/*
 * Runs the --portrait-test mode on a photo with a face, where it must write a wide strip of
 * panels, and on one without, where it must fail and say so.
 */
#include "app_fixtures.h"
#include "platform/vision.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

using k58::test::runK58;

TEST(PortraitTestMode, WritesAStripRoundTheFirstFace) {
    // The first test needs the face model. GTEST_SKIP returns from the test, so a build without
    // the model reports it as skipped and not as failed.
    if (!k58::vision::modelAvailable(k58::vision::Model::faceDetector)) GTEST_SKIP() << "no face model in this build";
    k58::test::TempDir dir;
    const std::string out = (dir / "strip.png").string();
    const auto r = runK58({"--portrait-test", std::string(K58_SOURCE_DIR) + "/tests/fixtures/vision/astronaut.jpg", out}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("faces: ", 0), 0u) << r.out;
    const QImage strip(QString::fromStdString(out));
    ASSERT_FALSE(strip.isNull());
    EXPECT_GT(strip.width(), 4 * strip.height());  // at least four panels side by side
}

TEST(PortraitTestMode, APhotoWithoutAFaceSaysSo) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg", 300, 200);
    const auto r = runK58({"--portrait-test", (dir / "photo.jpg").string(), (dir / "strip.png").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no face"), std::string::npos) << r.err;
}
