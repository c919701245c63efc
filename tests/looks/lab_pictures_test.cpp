#include <gtest/gtest.h>

#include <QColorSpace>

#include "looks/lab_pictures.h"
#include "colour/lut_builder.h"

using namespace k58;

namespace lab_pictures_test {
namespace {

QImage floats(float r, float g, float b) {
    QImage img(2, 2, QImage::Format_RGBA32FPx4);
    for (int y = 0; y < 2; ++y) {
        float* row = reinterpret_cast<float*>(img.scanLine(y));
        for (int x = 0; x < 2; ++x) row[4 * x] = r, row[4 * x + 1] = g, row[4 * x + 2] = b, row[4 * x + 3] = 1;
    }
    return img;
}

bool near(QColor a, QColor b, int within) {
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

}  // namespace

TEST(LabPictures, DisplayP3OfSRGBEncodedColours) {
    struct Case {
        const char* name;
        float r, g, b;
        QColor p3;
    };
    const Case cases[] = {
        {"black", 0, 0, 0, QColor(0, 0, 0)},
        {"white", 1, 1, 1, QColor(255, 255, 255)},
        {"grey keeps its bytes", 128 / 255.f, 128 / 255.f, 128 / 255.f, QColor(128, 128, 128)},
        {"sRGB red", 1, 0, 0, QColor(234, 51, 35)},
        {"sRGB green", 0, 1, 0, QColor(117, 251, 76)},
        {"sRGB blue", 0, 0, 1, QColor(0, 0, 245)},
        // Beyond sRGB, as the engine's floats hold it: Display P3's own red is not clipped.
        {"Display P3 red", 1.0931f, -0.2267f, -0.1501f, QColor(255, 0, 0)},
        {"beyond Display P3 clips there", 1.6f, -0.6f, -0.4f, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        const QImage out = LabPictures::inDisplayP3(floats(c.r, c.g, c.b));
        EXPECT_EQ(out.colorSpace(), QColorSpace(QColorSpace::DisplayP3)) << c.name;
        EXPECT_EQ(out.size(), QSize(2, 2)) << c.name;
        EXPECT_PRED3(near, out.pixelColor(1, 1), c.p3, 1) << c.name;
    }
}

TEST(LabPictures, AnEightBitPictureReachesDisplayP3AsSRGB) {
    QImage bytes(3, 1, QImage::Format_RGBA8888);
    const QColor colours[] = {QColor(100, 110, 120), QColor(230, 60, 40), QColor(60, 180, 110)};
    for (int x = 0; x < 3; ++x) bytes.setPixelColor(x, 0, colours[x]);
    // Colours well inside sRGB: near its edge the 8-bit steps of either space are magnified.
    const QImage back = LabPictures::inDisplayP3(bytes).convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int x = 0; x < 3; ++x) EXPECT_PRED3(near, back.pixelColor(x, 0), colours[x], 1) << x;
}

TEST(LabPictures, ACubeOnFloatsMatchesTheEightBitPictureWithinRounding) {
    const int n = 17;
    const std::vector<float> cube =
        LUTBuilder::bake(n, [](const Vec3& c) { return Vec3{c[1] * 0.8 + 0.1, c[0] * c[0], 1 - c[2]}; });
    QImage bytes(16, 16, QImage::Format_RGBA8888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) bytes.setPixelColor(x, y, QColor(x * 17, y * 17, (x * y) % 256));
    const QImage fromBytes = LabPictures::applyCube(bytes, cube, n);
    const QImage fromFloats = LabPictures::applyCube(LabPictures::inFloatSRGB(bytes), cube, n);
    ASSERT_EQ(fromFloats.format(), QImage::Format_RGBA32FPx4);
    const QImage shown = fromFloats.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_PRED3(near, shown.pixelColor(x, y), fromBytes.pixelColor(x, y), 1) << x << "," << y;
    // A colour beyond sRGB is looked up at the cube's edge, as an 8-bit picture would clip it.
    const QImage wide = LabPictures::applyCube(floats(1.2f, -0.1f, 0.5f), cube, n);
    const QImage edge = LabPictures::applyCube(floats(1.0f, 0.0f, 0.5f), cube, n);
    EXPECT_EQ(wide.pixelColor(0, 0), edge.pixelColor(0, 0));
}

TEST(LabPictures, APictureInDisplayP3KeepsItsColoursBeyondSRGB) {
    QImage p3(2, 2, QImage::Format_RGBA8888);
    p3.fill(QColor(40, 160, 90));  // a green outside sRGB
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_PRED3(near, LabPictures::inDisplayP3(p3).pixelColor(0, 0), QColor(40, 160, 90), 1);
}

// The Lab's histogram view draws heights of 0…1 as the photo's own histogram gives them: the
// tallest bin of the three channels reaches the top. Shares of all pixels left a photo's
// histogram a few pixels high.
TEST(LabPictures, HistogramHeightsAreAgainstTheTallestBin) {
    QImage img(10, 10, QImage::Format_RGBA8888);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // 60 mid-grey pixels, 30 at red 254 (clipped high), 10 at (1, 1, 1) (clipped low).
            const int i = y * 10 + x;
            img.setPixelColor(x, y, i < 60 ? QColor(128, 128, 128) : i < 90 ? QColor(254, 20, 20) : QColor(1, 1, 1));
        }
    const LabHistogram h = LabPictures::histogram(img);
    struct Case {
        std::size_t channel, bin;
        double height;
    };
    const Case cases[] = {
        {0, 32, 1.0},  // grey, the tallest bin
        {1, 32, 1.0},      {2, 32, 1.0},      {0, 63, 30.0 / 60}, {1, 5, 30.0 / 60},
        {2, 5, 30.0 / 60}, {0, 0, 10.0 / 60}, {0, 31, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(h.bins[c.channel][c.bin], c.height, 1e-12) << "channel " << c.channel << " bin " << c.bin;
    EXPECT_NEAR(h.clipHigh, 0.30, 1e-12);
    EXPECT_NEAR(h.clipLow, 0.10, 1e-12);
    EXPECT_EQ(LabPictures::histogram(QImage()), LabHistogram{});
}
}  // namespace lab_pictures_test
