/*
 * Covers the engine's one-call route from a file to a finished picture: choosing a decode size,
 * decoding, grading and cropping. A small gradient PNG is written to a temporary folder and
 * rendered through Engine::processed, whose result is checked by size, or by its sRGB pixels
 * against a second render. The palette test rebuilds the route by hand from decode, palette
 * analysis, cubes and process, so it has to follow the same order of steps. The last tests cover a
 * stopped render, which returns nothing, and an unreadable file, which throws.
 */
#include "colour/palette.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <stop_token>

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace processed_test {
namespace {

// A smooth gradient photo written as PNG.
std::filesystem::path writePhoto(const TempDir& dir, int w, int h) {
    // The values stay between 0.1 and 0.7, so nothing is clipped when the picture is stored as
    // PNG. The file name is fixed, so use one photo per folder.
    std::vector<float> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = 0.1f + 0.6f * float(x) / float(w), p[1] = 0.2f + 0.5f * float(y) / float(h), p[2] = 0.35f, p[3] = 1;
        }
    WriteOptions o;
    o.format = ImageFormat::png;
    const auto path = dir / "photo.png";
    writeImage(Image::fromPixels({w, h}, std::move(px)), path, o);
    return path;
}

// The rectangle starts at the top left corner, and w and h are fractions of the picture, not
// pixels.
CropSettings cropOf(double w, double h, std::int64_t turns = 0) {
    CropSettings c;
    c.rect = Rect{{0, 0}, {w, h}};
    c.quarterTurns = turns;
    return c;
}

}  // namespace

TEST(Processed, DecodesOnlyAsLargeAsTheCroppedOutputNeeds) {
    struct Case {
        const char* what;
        CropSettings crop;
        double longEdge;
        double decoded;
    };
    // The crop's long side must reach the requested length, and the decode scales up to match.
    // Half as wide, 6000 x 4000 leaves 3000 x 4000, so the scale is 1000 / 4000 and the decode
    // 6000 x 0.25 = 1500. After a quarter turn the sides are 4000 x 6000, the crop is 2000 x 6000,
    // and 1000 is enough. Halved both ways it is 3000 x 2000, which gives 2000. A request for 9000
    // stops at the source's own 6000.
    const Case cases[] = {
        {"uncropped at 1000", cropOf(1, 1), 1000, 1000},
        {"half as wide", cropOf(0.5, 1), 1000, 1500},
        {"never enlarged", cropOf(1, 1), 9000, 6000},
        {"a quarter turn swaps the sides the crop is measured on", cropOf(0.5, 1, 1), 1000, 1000},
        {"half as wide and half as high", cropOf(0.5, 0.5), 1000, 2000},
    };
    SourceInfo info;
    info.pixelSize = {6000, 4000};
    for (const Case& c : cases)
        EXPECT_NEAR(Decoding::decodeLongEdge(info, c.crop, c.longEdge), c.decoded, 1e-6) << c.what;
}

TEST(Processed, RendersTheCroppedPictureAtAboutTheLongEdge) {
    TempDir dir;
    const QUrl url = urlOf(writePhoto(dir, 600, 400));
    struct Case {
        const char* what;
        CropSettings crop;
        std::optional<double> longEdge;
        Extent size;
    };
    // In the third case the crop of 600 x 400 is 300 x 400, so a long edge of 100 needs a scale of
    // 0.25. The photo is decoded at 150 x 100 and half its width leaves 75 x 100.
    const Case cases[] = {
        {"full size", cropOf(1, 1), std::nullopt, {600, 400}},
        {"scaled down", cropOf(1, 1), 150, {150, 100}},
        {"half as wide: decoded at 150, then cropped", cropOf(0.5, 1), 100, {75, 100}},
        {"never enlarged", cropOf(1, 1), 900, {600, 400}},
    };
    Engine engine;
    for (const Case& c : cases) {
        EditSettings s;
        s.crop = c.crop;
        auto image = engine.processed(url, s, nullptr, c.longEdge);
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->extent(), c.size) << c.what;
    }
}

TEST(Processed, LeavesTheFilmEffectsOutWhileFilmIsOff) {
    TempDir dir;
    const QUrl url = urlOf(writePhoto(dir, 160, 120));
    Engine engine;
    EditSettings grainy;
    grainy.grain = 80;
    grainy.vignette = 60;
    grainy.filmOn = false;
    // Copied while filmOn is false, so the two recipes differ only in their film sections.
    EditSettings plain = grainy.bypassing(EditSettings::filmSections());
    const auto off = Offscreen::pixels(*engine.processed(url, grainy, nullptr, std::nullopt), 1000, PixelSpace::sRGB);
    const auto neutral = Offscreen::pixels(*engine.processed(url, plain, nullptr, std::nullopt), 1000, PixelSpace::sRGB);
    ASSERT_TRUE(off && neutral);
    EXPECT_EQ(off->rgba, neutral->rgba) << "film off renders as if its sections were neutral";
    // The control for the check above: the same grain and vignette do change the pixels once film
    // is on, so the earlier equality isn't down to settings without effect.
    grainy.filmOn = true;
    const auto on = Offscreen::pixels(*engine.processed(url, grainy, nullptr, std::nullopt), 1000, PixelSpace::sRGB);
    EXPECT_NE(on->rgba, off->rgba) << "film on shows the grain";
}

TEST(Processed, ColourUnityGradesWithThePhotosOwnPalette) {
    TempDir dir;
    const QUrl url = urlOf(writePhoto(dir, 160, 120));
    Engine engine;
    EditSettings s;
    s.filmOn = true;  // colour unity is a film control
    s.colorUnity = 90;
    const SourceInfo info = SourceInfo::read(url);
    const Image decoded = Decoding::decode(url, std::nullopt, s.decodeKey(false));
    ProcessOptions sampling;
    // The palette is sampled from a render limited to the crop stage, with the look removed and
    // empty cubes. It therefore describes the photo's own colours, before any grade that the
    // palette itself will steer.
    sampling.stage = RenderStage{RenderStage::crop};
    EditSettings lookFree = s;
    lookFree.lookID.reset();
    const Palette palette = Palette::analyse(Offscreen::labSamples(*engine.process(decoded, lookFree, {}, info, {}, sampling)));
    auto read = [](const std::optional<Image>& image) { return Offscreen::pixels(*image, 1000, PixelSpace::sRGB)->rgba; };
    const auto withPalette = read(engine.process(decoded, s, engine.cubes(s, nullptr, &palette), info, {}));
    const auto without = read(engine.process(decoded, s, engine.cubes(s, nullptr, nullptr), info, {}));
    // Without this guard the final comparison could pass even if processed ignored the palette,
    // since both grades would then be equal.
    ASSERT_NE(withPalette, without) << "the fixture's palette changes the grade";
    // No palette is passed in here, so processed has to work one out itself and arrive at exactly
    // the same pixels.
    EXPECT_EQ(read(engine.processed(url, s, nullptr, std::nullopt)), withPalette);
}

TEST(Processed, AStoppedRenderGivesNothing) {
    TempDir dir;
    const QUrl url = urlOf(writePhoto(dir, 160, 120));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(Engine().processed(url, EditSettings(), nullptr, 100, stop.get_token()));
}

TEST(Processed, AnUnreadableFileThrowsTheDecodersSentence) {
    TempDir dir;
    const auto path = dir / "broken.jpg";
    // Four bytes that form no image, under a .jpg name, so the decoder has to reject the content
    // rather than a missing file.
    test::writeFileBytes(path, {1, 2, 3, 4});
    try {
        Engine().processed(urlOf(path), EditSettings(), nullptr, 100);
        // Reached only if processed returns normally. An exception of another type isn't caught
        // below and fails the test as well.
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        // Only the file's name is required in the message, which leaves the rest of the wording
        // free to change.
        EXPECT_NE(std::string(e.what()).find("broken.jpg"), std::string::npos) << e.what();
    }
}
}  // namespace processed_test
