#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/sky_mask.h"
#include "platform/codec.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

#include <QUrl>

using namespace k58;

namespace {

// A linear working value whose sRGB encoding is `e`.
float linear(float e) { return e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f); }

// Sky over ground: a blue sky lightening towards the horizon above `horizon` (a fraction of
// the height from the top), textured green and brown ground below it. With `groundOnTop`
// the two trade places.
Image skyOverGround(int w, int h, double horizon, bool groundOnTop = false) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.12f, 0.12f);
    const int line = int(horizon * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const bool sky = groundOnTop ? y >= h - line : y < line;
            if (sky) {
                const float t = groundOnTop ? float(y - (h - line)) / float(line) : float(y) / float(line);
                p[0] = linear(0.30f + 0.25f * t);
                p[1] = linear(0.50f + 0.20f * t);
                p[2] = linear(0.85f + 0.08f * t);
            } else {
                const float n = noise(random);
                p[0] = linear(0.30f + n);
                p[1] = linear(0.36f + n);
                p[2] = linear(0.12f + n * 0.5f);
            }
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// The mean of the mask over rows [y0, y1).
double rowsMean(const Image& m, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < m.width(); ++x) sum += m.pixel(x, y)[0];
    return sum / double((y1 - y0) * m.width());
}

}  // namespace

TEST(SkyMask, FindsTheSkyOfASkyOverGroundScene) {
    const Image scene = skyOverGround(960, 600, 0.45);
    EXPECT_TRUE(hasSky(scene));
    const auto mask = skyMask(scene);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->extent(), (Extent{320, 200}));  // the read-back size
    EXPECT_GT(rowsMean(*mask, 0, 80), 0.95);         // sky rows (the horizon at row 90)
    EXPECT_LT(rowsMean(*mask, 100, 200), 0.01);      // ground rows
}

TEST(SkyMask, FlatPicturesHaveNoSky) {
    for (float grey : {0.02f, 0.18f, 0.5f, 0.9f}) {
        const Image flat = Image::constant({600, 400}, grey, grey, grey, 1);
        EXPECT_FALSE(hasSky(flat)) << grey;
        EXPECT_FALSE(skyMask(flat)) << grey;
    }
    EXPECT_FALSE(skyMask(Image::constant({600, 400}, 0.02f, 0.08f, 0.8f, 1))) << "one flat blue";
    // Without that test, the pixel analysis alone takes a light flat grey for overcast sky.
    EXPECT_TRUE(findSky(Image::constant({600, 400}, 0.5f, 0.5f, 0.5f, 1)));
}

TEST(SkyMask, PureBlueAcceptedAsSkyIsAllSky) {
    // Sky score 1 and smooth everywhere: the top row seeds and the growth covers the frame.
    const auto mask = findSky(Image::constant({640, 480}, 0, 0, 1, 1));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->extent(), (Extent{320, 240}));
    for (auto [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}}) EXPECT_NEAR(mask->pixel(x, y)[0], 1, 1e-6);
}

TEST(SkyMask, SkyThatNeverReachesTheUpperRowsHasNoSeeds) {
    EXPECT_FALSE(skyMask(skyOverGround(960, 600, 0.3, true)));
}

TEST(SkyMask, TooSmallAReadBackGetsNoAnalysis) {
    EXPECT_TRUE(findSky(Image::constant({5, 320}, 0, 0, 1, 1)));
    EXPECT_FALSE(findSky(Image::constant({4, 320}, 0, 0, 1, 1)));
    EXPECT_FALSE(findSky(Image::constant({320, 4}, 0, 0, 1, 1)));
}

TEST(SkyMask, SubjectsAreCutOutOfTheSky) {
    // A subject square in the middle of an all-sky frame, given at another size.
    std::vector<float> px(std::size_t(100) * 75 * 4, 0.0f);
    for (int y = 25; y < 50; ++y)
        for (int x = 40; x < 60; ++x) px[(std::size_t(y) * 100 + std::size_t(x)) * 4] = 1;
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 1;
    const Image subjects = Image::fromPixels({100, 75}, std::move(px));
    const auto mask = findSky(Image::constant({640, 480}, 0, 0, 1, 1), &subjects);
    ASSERT_TRUE(mask);
    EXPECT_NEAR(mask->pixel(160, 120)[0], 0, 1e-6);
    EXPECT_NEAR(mask->pixel(20, 20)[0], 1, 1e-6);
}

TEST(SkyMask, TheDebugFolderReceivesTheMask) {
    test::TempDir dir;
    setenv("QUILLFERN_DEBUG_DIR", dir.path().c_str(), 1);
    const auto mask = skyMask(skyOverGround(480, 300, 0.45));
    unsetenv("QUILLFERN_DEBUG_DIR");
    ASSERT_TRUE(mask);
    const Image written = readImage(dir / "sky-mask.png");
    ASSERT_EQ(written.extent(), mask->extent());
    // Written as the mask's own values (grey levels), not re-encoded.
    EXPECT_NEAR(written.pixel(10, 10)[0], 1, 0.01);
}

TEST(SkyMask, AnExportWithSkyLightFindsTheSkyAndBrightensOnlyIt) {
    test::TempDir dir;
    WriteOptions png;
    png.format = ImageFormat::png;
    writeImage(skyOverGround(480, 300, 0.45), dir / "scene.png", png);
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString((dir / "scene.png").string()));
    const Engine engine;
    EditSettings s;
    s.sharpening = 0;
    ExportOptions o;
    o.format = ExportFormat::png;
    ASSERT_TRUE(engine.exportPhoto(source, s, nullptr, o, dir / "plain.png"));
    s.skyLight = 60;
    ASSERT_TRUE(engine.exportPhoto(source, s, nullptr, o, dir / "lit.png"));
    const Image plain = readImage(dir / "plain.png"), lit = readImage(dir / "lit.png");
    EXPECT_GT(lit.pixel(240, 40)[0], plain.pixel(240, 40)[0] * 1.5f);  // sky (blue is already full)
    EXPECT_NEAR(lit.pixel(240, 260)[1], plain.pixel(240, 260)[1], 0.01f);  // ground
}
