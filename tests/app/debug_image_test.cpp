/*
 * Writes small pictures with writePNG and reads them back to compare pixels, so both the blending
 * and the file are tested. Transparent pictures are laid over a dark ground, opaque ones must come
 * back unchanged, and a path that cannot be written ends the process.
 */
#include "app/debug_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>

using k58::cli::writePNG;

TEST(DebugImage, TransparentPartsShowTheDarkGround) {
    k58::test::TempDir dir;
    QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // The image format stores premultiplied colour, so the pixel must be converted first.
    picture.setPixel(1, 0, qPremultiply(qRgba(0, 0, 255, 128)));
    const std::string path = (dir / "flat.png").string();
    writePNG(picture, path);
    QImage read(QString::fromStdString(path));
    ASSERT_FALSE(read.isNull());
    EXPECT_FALSE(read.hasAlphaChannel());
    EXPECT_EQ(read.size(), picture.size());
    EXPECT_EQ(read.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(read.pixel(3, 1), qRgb(26, 26, 26));  // grey 0.1
    // Half-covered: halfway between the ground and the colour.
    EXPECT_NEAR(qBlue(read.pixel(1, 0)), 26 / 2 + 128, 2);
    // The colour has no red, so this is ground alone: 26 × 127/255 is about 13.
    EXPECT_NEAR(qRed(read.pixel(1, 0)), 13, 2);
}

TEST(DebugImage, OpaquePicturesAreWrittenAsRendered) {
    k58::test::TempDir dir;
    QImage picture(3, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) picture.setPixel(x, y, qRgb(x * 90, y * 90, 7));
    const std::string path = (dir / "1-dusty.png").string();
    writePNG(picture, path);
    QImage read(QString::fromStdString(path));
    ASSERT_FALSE(read.isNull());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(read.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

TEST(DebugImage, AFileThatCannotBeMadeEndsTheRun) {
    k58::test::TempDir dir;
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const std::string path = (dir / "no-folder" / "x.png").string();
    // Runs in a child process, so the exit does not end the test program.
    EXPECT_EXIT(writePNG(picture, path), testing::ExitedWithCode(1), "^error: can't write " + path + "\n$");
}
