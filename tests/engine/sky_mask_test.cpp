#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/sky_mask.h"
#include "platform/codec.h"
#include "support/selftest_fixtures.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>

#include <QUrl>

using namespace k58;

namespace sky_mask_test {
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

namespace {

// A repeatable value in [−0.5, 0.5) for a pixel and a stream.
float grain(int x, int y, unsigned stream) {
    std::uint32_t k = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ stream * 83492791u;
    k = (k ^ (k >> 13)) * 0x5bd1e995u;
    k ^= k >> 15;
    return float(k & 0xffff) / 65536.0f - 0.5f;
}

// A picture of `w` × `h` whose sRGB encoding at (u, v) (fractions from the top left) is `at`.
Image painted(int w, int h, const std::function<std::array<float, 3>(float, float, int, int)>& at) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = at((x + 0.5f) / float(w), (y + 0.5f) / float(h), x, y);
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) p[i] = linear(std::clamp(c[std::size_t(i)], 0.0f, 1.0f));
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// The self-test's rooms, as the camera developed them.
Image room(int variant) {
    std::vector<float> px(std::size_t(720) * 480 * 4);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) {
            const auto c = test::roomScene((x + 0.5) / 720, (y + 0.5) / 480, variant);
            float* p = &px[(std::size_t(y) * 720 + std::size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) p[i] = float(c[std::size_t(i)]);
            p[3] = 1;
        }
    return Image::fromPixels({720, 480}, std::move(px));
}

// A light grey studio backdrop, brightest behind the sitter, with the sitter in dark clothes.
std::array<float, 3> studio(float u, float v, int x, int y) {
    const float du = (u - 0.5f) * 1.5f, dv = v - 0.45f;
    if (du * du + dv * dv < 0.05f || (v > 0.55f && std::fabs(u - 0.5f) < 0.22f)) return {0.2f, 0.18f, 0.17f};
    const float light = 0.86f - 0.35f * (du * du + dv * dv) + 0.006f * grain(x, y, 1);
    return {light, light, light * 0.99f};
}

// A white seamless backdrop lit evenly from both sides, a model in a red dress in front.
std::array<float, 3> seamless(float u, float v, int x, int y) {
    if (std::fabs(u - 0.5f) < 0.12f && v > 0.2f) return {0.7f, 0.1f, 0.12f};
    const float light = 0.93f - 0.08f * std::fabs(u - 0.5f) + 0.005f * grain(x, y, 2);
    return {light, light, light};
}

// A building of pale panels between dark window bands, under a blue sky in the upper fifth.
std::array<float, 3> panels(float u, float v, int x, int y) {
    if (v < 0.2f) return {0.30f + 0.4f * v, 0.52f + 0.3f * v, 0.88f + 0.1f * v};
    if (v > 0.9f) return {0.25f + 0.05f * grain(x, y, 3), 0.35f, 0.15f};
    const bool band = std::fmod(v * 10, 1.0f) > 0.62f || std::fmod(u * 8, 1.0f) < 0.08f;
    if (band) return {0.12f, 0.14f, 0.17f};
    const float n = 0.01f * grain(x, y, 4);
    return {0.86f + n, 0.86f + n, 0.85f + n};
}

// A street under an overcast sky: bright grey that brightens towards the zenith above
// darker houses.
std::array<float, 3> overcast(float u, float v, int x, int y) {
    const float roof = 0.4f + 0.08f * std::sin(u * 20);
    if (v > roof) return {0.35f + 0.1f * grain(x / 3, y / 3, 5), 0.25f, 0.2f};
    const float light = 0.95f - 0.25f * v / roof + 0.004f * grain(x, y, 6);
    return {light * 0.97f, light * 0.98f, light};
}

// White clouds drifting in a blue sky above a green field.
std::array<float, 3> clouds(float u, float v, int x, int y) {
    if (v > 0.6f) return {0.2f + 0.1f * grain(x, y, 7), 0.45f + 0.1f * grain(x, y, 8), 0.1f};
    const float c1 = (u - 0.3f) * (u - 0.3f) * 8 + (v - 0.25f) * (v - 0.25f) * 40;
    const float c2 = (u - 0.72f) * (u - 0.72f) * 6 + (v - 0.35f) * (v - 0.35f) * 50;
    if (c1 < 1 || c2 < 1) {
        const float w = 0.93f - 0.04f * std::min(c1, c2) + 0.004f * grain(x, y, 9);
        return {w, w, w};
    }
    return {0.28f + 0.35f * v, 0.5f + 0.25f * v, 0.9f + 0.05f * v};
}

// A sitter, head and shoulders rising from the bottom edge of the frame.
bool sitter(float u, float v) {
    const float du = (u - 0.5f) * 1.5f, dv = v - 0.38f;
    return du * du + dv * dv < 0.03f || (v > 0.62f && std::fabs(u - 0.5f) < 0.32f);
}

// A blue studio backdrop, smooth and lit a little brighter behind the sitter in dark clothes.
std::array<float, 3> blueBackdrop(float u, float v, int x, int y) {
    if (sitter(u, v)) return {0.12f + 0.05f * grain(x, y, 10), 0.1f, 0.1f};
    const float d = (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f);
    return {0.22f - 0.1f * d, 0.42f - 0.15f * d, 0.82f - 0.2f * d};
}

// The same sitter outdoors: a blue sky that lightens towards a field across the frame.
std::array<float, 3> sitterOutdoors(float u, float v, int x, int y) {
    if (sitter(u, v)) return {0.12f + 0.05f * grain(x, y, 11), 0.1f, 0.1f};
    if (v > 0.72f) return {0.22f + 0.1f * grain(x, y, 12), 0.4f + 0.1f * grain(x, y, 13), 0.1f};
    return {0.28f + 0.3f * v, 0.5f + 0.2f * v, 0.9f + 0.05f * v};
}

// Blue cloth hanging down from the top of the frame beside a brown chair: a fine weave.
std::array<float, 3> blueCloth(float u, float, int x, int y) {
    if (u < 0.45f) return {0.35f + 0.05f * grain(x, y, 14), 0.22f, 0.12f};
    const float weave = 0.05f * grain(x, y, 15);
    return {0.2f + weave, 0.35f + weave, 0.75f + weave};
}

// The people a finder reports: the sitter at the photo's size, or nobody.
std::optional<Image> theSitter(const Image& photo) {
    return painted(photo.width(), photo.height(), [](float u, float v, int, int) -> std::array<float, 3> {
        return sitter(u, v) ? std::array<float, 3>{1, 1, 1} : std::array<float, 3>{0, 0, 0};
    });
}
std::optional<Image> nobody(const Image&) { return std::nullopt; }

// The mean of the mask over the pixels of the read-back where `where(u, v)` holds.
double meanWhere(const Image& m, const std::function<bool(float, float)>& where) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (where((x + 0.5f) / float(m.width()), (y + 0.5f) / float(m.height()))) {
                sum += m.pixel(x, y)[0];
                ++n;
            }
    return n ? sum / n : 0;
}

}  // namespace

TEST(SkyMask, WallsBackdropsAndRoomsAreNotSky) {
    const struct {
        const char* name;
        Image picture;
    } cases[] = {
        {"the self-test's room", room(0)},
        {"the self-test's second room", room(1)},
        {"a grey studio backdrop lit behind the sitter", painted(900, 600, studio)},
        {"a white seamless backdrop", painted(900, 600, seamless)},
    };
    for (const auto& c : cases) {
        // The pixel analysis alone takes each for sky: the check of its regions turns it away.
        EXPECT_TRUE(findSky(c.picture)) << c.name;
        EXPECT_FALSE(skyMask(c.picture)) << c.name;
    }
}

TEST(SkyMask, OutdoorSkiesAreFoundWithoutWhatIsNotSky) {
    const struct {
        const char* name;
        Image picture;
        std::function<bool(float, float)> sky, notSky;
    } cases[] = {
        {"pale panels of a building under a blue sky", painted(900, 600, panels), [](float, float v) { return v < 0.17f; },
         [](float u, float v) { return v > 0.25f && v < 0.85f && std::fmod(v * 10, 1.0f) < 0.55f && std::fmod(u * 8, 1.0f) > 0.15f; }},
        {"an overcast sky over a street", painted(900, 600, overcast), [](float, float v) { return v < 0.28f; },
         [](float, float v) { return v > 0.55f; }},
        {"clouds in a blue sky", painted(900, 600, clouds),
         [](float u, float v) { return v < 0.55f && ((u - 0.3f) * (u - 0.3f) * 8 + (v - 0.25f) * (v - 0.25f) * 40 < 0.7f || v < 0.1f); },
         [](float, float v) { return v > 0.65f; }},
        {"a blue sky over ground", skyOverGround(960, 600, 0.45), [](float, float v) { return v < 0.4f; },
         [](float, float v) { return v > 0.5f; }},
    };
    for (const auto& c : cases) {
        const auto mask = skyMask(c.picture);
        ASSERT_TRUE(mask) << c.name;
        EXPECT_GT(meanWhere(*mask, c.sky), 0.9) << c.name;
        EXPECT_LT(meanWhere(*mask, c.notSky), 0.05) << c.name;
    }
}

// A smooth blue backdrop reaches the top of the frame like clear sky; what gives it away is
// the person in front of it, whose outline is the whole of its lower edge. The same sitter
// under a sky that meets a field beside them keeps the sky.
TEST(SkyMask, ABlueBackdropBehindAPersonIsNotSkyButSkyBehindAPersonIs) {
    const Image backdrop = painted(900, 600, blueBackdrop);
    EXPECT_FALSE(skyMask(backdrop, nullptr, theSitter)) << "the sitter's outline is its whole lower edge";
    EXPECT_TRUE(skyMask(backdrop, nullptr, nobody)) << "with nobody found it looks like clear sky";
    const auto outdoors = skyMask(painted(900, 600, sitterOutdoors), nullptr, theSitter);
    ASSERT_TRUE(outdoors);
    EXPECT_GT(meanWhere(*outdoors, [](float u, float v) { return v < 0.65f && !sitter(u, v) && (u < 0.15f || u > 0.85f); }), 0.9);
    EXPECT_LT(meanWhere(*outdoors, [](float, float v) { return v > 0.78f; }), 0.05);
}

TEST(SkyMask, WovenBlueClothFromTheTopIsNotSky) {
    const Image cloth = painted(320, 240, blueCloth);
    EXPECT_TRUE(findSky(cloth)) << "the pixel analysis alone takes it for sky";
    EXPECT_FALSE(skyMask(cloth, nullptr, nobody));
}

}  // namespace sky_mask_test
