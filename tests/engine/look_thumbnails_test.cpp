#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/look_thumbnails.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "synthetic_image.h"
#include "support/temp_dir.h"

#include <QColorSpace>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stop_token>

using namespace k58;

namespace look_thumbnails_test {
namespace {

// A two-point look cube of f over its corners.
Look lookOf(const std::string& id, float (*f)(float)) {
    std::vector<float> values;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) values.insert(values.end(), {f(float(r)), f(float(g)), f(float(b)), 1});
    Look look;
    look.id = id;
    look.name = id;
    look.cube = ColourCube(2, std::move(values));
    return look;
}

float inverted(float v) { return 1 - v; }
float darker(float v) { return v * 0.5f; }

const Image& photo() {
    static const Image image = test::imageOf(64, 32, [](int x, int y) {
        return std::array<float, 3>{0.1f + 0.01f * float(x), 0.2f + 0.01f * float(y), 0.3f};
    });
    return image;
}

LookTiles tilesOf(const Engine& engine, const EditSettings& edit, const std::vector<Look>& looks,
                  std::stop_token stop = {}) {
    return engine.lookThumbnails(photo(), edit, looks, SourceInfo{}, std::nullopt, 16, stop);
}

QRgb centre(const QImage& tile) { return tile.pixel(tile.width() / 2, tile.height() / 2); }

}  // namespace

TEST(LookThumbnails, APlainTileAndOneTilePerLookGradedByTheLookAlone) {
    const Engine engine;
    EditSettings edit;
    edit.saturation = 80;  // graded through the cubes: not in any tile
    const LookTiles none = tilesOf(engine, edit, {});
    ASSERT_EQ(none.size(), 1u);
    ASSERT_TRUE(none.count(""));
    EXPECT_EQ(none.at("").width(), 16);
    EXPECT_EQ(none.at("").height(), 8);
    EXPECT_EQ(none.at("").colorSpace(), QColorSpace(QColorSpace::DisplayP3));

    const LookTiles tiles = tilesOf(engine, edit, {lookOf("inverse", inverted), lookOf("dark", darker)});
    ASSERT_EQ(tiles.size(), 3u);
    const QRgb plain = centre(tiles.at("")), inverse = centre(tiles.at("inverse")), dark = centre(tiles.at("dark"));
    EXPECT_EQ(plain, centre(tilesOf(engine, EditSettings{}, {}).at(""))) << "the edit's own grade stays out";
    // The inverting cube turns the order of the channels round.
    EXPECT_GT(qRed(plain), qBlue(plain));
    EXPECT_LT(qRed(inverse), qBlue(inverse));
    EXPECT_LT(qGreen(dark), qGreen(plain));
}

TEST(LookThumbnails, EdgeCasesOfTheRecipeAndTheList) {
    const Engine engine;
    // The edit's own look, its crop and its letterbox: the base is cropped, without bars
    // and without that look, so its tile shows the look once.
    EditSettings edit;
    edit.lookID = "inverse";
    edit.crop.rect = Rect{{0, 0}, {0.5, 1}};
    edit.crop.letterbox = true;
    const LookTiles tiles = tilesOf(engine, edit, {lookOf("inverse", inverted)});
    EXPECT_EQ(tiles.at("").width(), 16);
    EXPECT_EQ(tiles.at("").height(), 16) << "cropped square, no bars";
    EditSettings unlooked = edit;
    unlooked.lookID.reset();
    EXPECT_EQ(centre(tiles.at("")), centre(tilesOf(engine, unlooked, {}).at("")));
    // Inverted twice would give the plain tile back.
    EXPECT_GT(std::abs(qRed(centre(tiles.at("inverse"))) - qRed(centre(tiles.at("")))), 20);

    // Two looks with one id: the later one's tile stays.
    const LookTiles twice = tilesOf(engine, EditSettings{}, {lookOf("x", inverted), lookOf("x", darker)});
    EXPECT_EQ(twice.size(), 2u);
    EXPECT_LT(qGreen(centre(twice.at("x"))), qGreen(centre(twice.at(""))));

    // A stopped call gives nothing, not a partial set.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(tilesOf(engine, EditSettings{}, {lookOf("x", inverted)}, stop.get_token()).empty());
    // So does a picture that cannot be made.
    EXPECT_TRUE(engine.lookThumbnails(Image{}, EditSettings{}, {}, SourceInfo{}, std::nullopt, 16).empty());
}

TEST(LookThumbnails, TileCubesAreKeptPerLookAndItsCube) {
    LookTileCubeCache cache;
    const Look a = lookOf("a", inverted);
    EXPECT_EQ(cache.find(a), nullptr);
    auto cube = std::make_shared<const ColourCube>();
    cache.store(a, cube);
    EXPECT_EQ(cache.find(a), cube);
    EXPECT_EQ(cache.find(lookOf("a", inverted)), nullptr) << "the same id saved again is a new cube";
    cache.store(lookOf("a", darker), cube);
    EXPECT_EQ(cache.size(), 1u) << "one entry per id";
    for (int i = 0; i < int(LookTileCubeCache::capacity) + 5; ++i) cache.store(lookOf("l" + std::to_string(i), darker), cube);
    EXPECT_EQ(cache.size(), LookTileCubeCache::capacity);
}

TEST(Engine, ColourSpaceOfAFile) {
    const test::TempDir dir;
    const Image image = test::imageOf(4, 4, [](int, int) { return std::array<float, 3>{0.5f, 0.4f, 0.3f}; });
    WriteOptions p3;
    p3.format = ImageFormat::png;
    p3.colourSpace = ColourSpace::displayP3;
    writeImage(image, dir / "p3.png", p3);
    QUrl url = QUrl::fromLocalFile(QString::fromStdString((dir / "p3.png").string()));
    url.setFragment("frame");
    const auto space = Decoding::colorSpace(url);
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->primaries(), QColorSpace::Primaries::DciP3D65);

    EXPECT_FALSE(Decoding::colorSpace(QUrl::fromLocalFile(QString::fromStdString((dir / "missing.png").string()))));
}
}  // namespace look_thumbnails_test
