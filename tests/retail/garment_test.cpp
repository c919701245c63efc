#include "retail/colourway.h"
#include "retail/finished_image.h"
#include "retail/ghost.h"

#include "colour/color_space.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/product_scene.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QUrl>

#include <cmath>
#include <fstream>

namespace k58 {
namespace garment_test {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

QUrl url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

std::string fileText(const fs::path& p) {
    auto r = readFile(p);
    return r ? *r : std::string();
}

// ---- finished images ----

TEST(FinishedImages, FreeNamesFillTheFirstGap) {
    TempDir dir;
    EXPECT_EQ(uniqueFinishedPath(dir / "shirt-ghost.tif"), dir / "shirt-ghost.tif");
    test::writeFileBytes(dir / "shirt-ghost.tif", {1});
    EXPECT_EQ(uniqueFinishedPath(dir / "shirt-ghost.tif"), dir / "shirt-ghost-2.tif");
    test::writeFileBytes(dir / "shirt-ghost-3.tif", {1});
    EXPECT_EQ(uniqueFinishedPath(dir / "shirt-ghost.tif"), dir / "shirt-ghost-2.tif") << "the gap first";
    test::writeFileBytes(dir / "shirt-ghost-2.tif", {1});
    EXPECT_EQ(uniqueFinishedPath(dir / "shirt-ghost.tif"), dir / "shirt-ghost-4.tif");

    const std::vector<QUrl> five{url("/p/1.jpg"), url("/p/2.jpg"), url("/p/3.jpg"), url("/p/4.jpg"), url("/p/5.jpg")};
    EXPECT_EQ(finishedInsertIndex(five, url("/p/3.jpg")), 3u);
    EXPECT_EQ(finishedInsertIndex(five, url("/p/9.jpg")), 5u);
    EXPECT_EQ(finishedInsertIndex({}, url("/p/9.jpg")), 0u);
    EXPECT_EQ(cutUtf8("\u00e9\u00e9", 3), "\u00e9");
}

TEST(FinishedImages, WrittenWithCaptionKeywordsAndSoftware) {
    TempDir dir;
    const Image picture = Image::constant({64, 48}, 0.4f, 0.3f, 0.2f);
    struct Case {
        const char* name;
        const char* loader;
        const char* bits;
    } cases[] = {{"a-ghost.TIF", "tiffload", "16"}, {"b-ghost.tiff", "tiffload", "16"}, {"c_recolour.jpg", "jpegload", "8"},
                 {"d.jpeg", "jpegload", "8"}, {"e.png", "jpegload", "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = writeFinished(picture, dir / c.name, "Ghost mannequin composite of a.jpg and b.jpg",
                                            {"ghost mannequin", "composite"});
        EXPECT_EQ(file, dir / c.name);
        const auto header = test::vipsHeader(file);
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header.at("vips-loader"), c.loader);
        EXPECT_EQ(header.at("width"), "64");
        if (!test::haveExiftool()) continue;
        const auto tags = test::exiftoolTags(file);
        auto tag = [&](const std::string& key) {
            std::string all;
            const auto [from, to] = tags.equal_range(key);
            for (auto it = from; it != to; ++it) all += (all.empty() ? "" : "|") + it->second;
            return all;
        };
        // Any extension but a TIFF one means JPEG data, which exiftool then says of a ".png".
        if (std::string(c.name) != "e.png") { EXPECT_EQ(test::warningsOf(tags), ""); }
        EXPECT_EQ(tag("IPTC:Caption-Abstract"), "Ghost mannequin composite of a.jpg and b.jpg");
        EXPECT_EQ(tag("IPTC:Keywords"), "ghost mannequin, composite");
        EXPECT_EQ(tag("IFD0:ImageDescription"), "Ghost mannequin composite of a.jpg and b.jpg");
        EXPECT_EQ(tag("IFD0:Software"), "K-58");
        EXPECT_EQ(tag(std::string(c.loader) == "tiffload" ? "IFD0:BitsPerSample" : "File:BitsPerSample").substr(0, 2),
                  std::string(c.bits).substr(0, 2));
        EXPECT_NE(tag("ICC_Profile:ProfileDescription").find("sRGB"), std::string::npos);
    }
    // Written again: never over the first.
    EXPECT_EQ(writeFinished(picture, dir / "c_recolour.jpg", "x", {}), dir / "c_recolour-2.jpg");
    EXPECT_THROW(writeFinished(Image(), dir / "f.jpg", "x", {}), QuillfernError);
    try {
        writeFinished(picture, dir / "missing" / "g.jpg", "x", {});
        ADD_FAILURE();
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Can't write g.jpg.");
    }
}

// ---- colourways ----

TEST(Colourways, SwatchesParseStrictly) {
    struct Case {
        const char* hex;
        bool valid;
    } cases[] = {{"#1f2a44", true}, {"1F2A44", true}, {" #1F2A44\t", true}, {"#1F2A4", false},
                 {"##1F2A44", false}, {"#1F2A4G", false}, {"", false},       {"+1F2A4", false},
                 {"0x1F2A", false},   {"#1F2A44\n", false}};
    for (const auto& c : cases) {
        const Colourway cw{Uuid::random(), "x", c.hex};
        ASSERT_EQ(cw.srgb().has_value(), c.valid) << c.hex;
        EXPECT_EQ(cw.oklab().has_value(), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ((*cw.srgb())[0], 31 / 255.0);
            EXPECT_DOUBLE_EQ((*cw.srgb())[1], 42 / 255.0);
            EXPECT_DOUBLE_EQ((*cw.srgb())[2], 68 / 255.0);
        }
    }
    const auto white = Colourway{Uuid::random(), "w", "#FFFFFF"}.oklab();
    EXPECT_NEAR((*white)[0], 1, 1e-6);
    EXPECT_NEAR((*white)[1], 0, 1e-6);
    EXPECT_NEAR((*white)[2], 0, 1e-6);
    EXPECT_EQ(*Colourway({Uuid::random(), "b", "#000000"}).oklab(), (OkLab{0, 0, 0}));
    const auto b = Colourway::builtIns();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].name + b[0].hex + b[1].name + b[1].hex + b[2].name + b[2].hex, "Navy#1F2A44Forest#2F4F3ARust#A4492A");
    EXPECT_NE(b[0].id, Colourway::builtIns()[0].id) << "new ids each time";
}

TEST(Colourways, StoreKeepsTheListAndADamagedFileAside) {
    EXPECT_EQ(ColourwayStore::load().size(), 3u) << "no file: the built-ins";
    EXPECT_FALSE(fs::exists(ColourwayStore::file())) << "nothing written on reading";
    std::vector<Colourway> list{{Uuid::random(), "Navy / Blue: 2", "#1F2A44"}, {Uuid::random(), "Odd", "not hex"}};
    ColourwayStore::save(list);
    EXPECT_EQ(ColourwayStore::load(), list);
    ColourwayStore::save({});
    EXPECT_TRUE(ColourwayStore::load().empty()) << "an empty list stays empty";

    nlohmann::json bad = nlohmann::json::array({toJson(list[0]), toJson(list[1])});
    bad[1].erase("hex");
    {
        std::ofstream(ColourwayStore::file()) << bad.dump();
    }
    const auto loaded = ColourwayStore::load();
    EXPECT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].name, "Navy");
    ColourwayStore::save({{Uuid::random(), "New", "#808080"}});
    const fs::path aside = supportDirectory() / "Colourways.json (damaged)";
    ASSERT_TRUE(fs::exists(aside)) << "the user's list is not replaced by a one-record list";
    EXPECT_EQ(fileText(aside), bad.dump());
    nlohmann::json badId = nlohmann::json::array({toJson(list[0])});
    badId[0]["id"] = "12";
    EXPECT_THROW(colourwayFromJson(badId[0]), std::exception);
}

TEST(Colourways, SourceColourIsATrimmedMeanOfTheGarment) {
    auto picture = [](const std::vector<std::array<float, 3>>& colours) {
        std::vector<float> px;
        for (const auto& c : colours) px.insert(px.end(), {c[0], c[1], c[2], 1});
        return Image::fromPixels({int(colours.size()), 1}, std::move(px));
    };
    auto mask = [](const std::vector<float>& values) {
        std::vector<float> px;
        for (float v : values) px.insert(px.end(), {v, v, v, 1});
        return Image::fromPixels({int(values.size()), 1}, std::move(px));
    };
    const Image five = picture({{0.5f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.3f}, {0.9f, 0.9f, 0.9f}, {0.2f, 0.6f, 0.2f}});
    EXPECT_EQ(Recolour::sourceColour(five, mask({0.7f, 0.7f, 0.7f, 0.7f, 0.7f})), (OkLab{0.6, 0, 0}));
    const OkLab one = Recolour::sourceColour(five, mask({0, 0, 0, 0, 1}));
    const Vec3 green = CS::toOKLab({0.2, 0.6, 0.2});
    EXPECT_NEAR(one[0], green[0], 1e-6);
    const OkLab two = Recolour::sourceColour(five, mask({0, 1, 0, 1, 0}));
    EXPECT_NEAR(two[0], CS::toOKLab({0.1, 0.1, 0.1})[0], 1e-6) << "the darker of two";
    const OkLab all = Recolour::sourceColour(five, mask({1, 1, 1, 1, 1}));
    std::vector<Vec3> labs;
    for (auto c : {Vec3{0.5, 0.1, 0.1}, Vec3{0.1, 0.1, 0.1}, Vec3{0.3, 0.3, 0.3}, Vec3{0.9, 0.9, 0.9}, Vec3{0.2, 0.6, 0.2}})
        labs.push_back(CS::toOKLab(c));
    std::sort(labs.begin(), labs.end(), [](auto& a, auto& b) { return a[0] < b[0]; });
    EXPECT_NEAR(all[0], (labs[1][0] + labs[2][0] + labs[3][0]) / 3, 1e-6) << "the 2nd to 4th darkest";
    // A mask of another aspect ratio is not measured.
    EXPECT_EQ(Recolour::sourceColour(five, mask({1, 1, 1})), (OkLab{0.6, 0, 0}));
}

TEST(Colourways, RecolourRules) {
    const OkLab source = CS::toOKLab({0.5, 0.1, 0.08}), target = *Colourway({Uuid::random(), "t", "#2040C0"}).oklab();
    float at[3] = {0.5f, 0.1f, 0.08f};
    Recolour::recolourPixel(at, 1, source, target, 0.15, 0.8);
    const Vec3 wanted = CS::fromOKLab(target);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at[c], wanted[std::size_t(c)], 1e-5) << "the source becomes the target";
    float outside[3] = {0.5f, 0.1f, 0.08f};
    Recolour::recolourPixel(outside, 0, source, target, 0.15, 0.8);
    EXPECT_EQ(outside[0], 0.5f);
    // Tolerance 0 is a width of √0.00001, not a division by zero.
    const Vec3 near = CS::fromOKLab({source[0], source[1] + 0.003, source[2]});
    const float nearRGB[3] = {float(near[0]), float(near[1]), float(near[2])};
    EXPECT_NEAR(Recolour::weight(nearRGB, 1, source, 0), std::exp(-0.009 / 0.01), 0.02);
    // A near-neutral source tells lightness apart; a coloured one does not.
    for (auto [chroma, lower] : {std::pair{0.03, true}, {0.05, false}}) {
        const OkLab s{0.5, chroma, 0};
        const Vec3 other = CS::fromOKLab({0.6, chroma, 0});
        const float rgb[3] = {float(other[0]), float(other[1]), float(other[2])};
        EXPECT_EQ(Recolour::weight(rgb, 1, s, 0.1) < 0.99f, lower) << chroma;
    }
}

// The self-test's garment: a red shirt with shading on white, made blue.
TEST(Colourways, ARedGarmentBecomesTheTargetsHueAndKeepsItsShading) {
    const int w = 240, h = 200;
    std::vector<float> px(std::size_t(w) * h * 4), mk(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            float* m = &mk[(std::size_t(y) * w + x) * 4];
            const bool garment = x >= 50 && x < 190 && y >= 30 && y < 180;
            const float shade = 0.45f + 0.9f * float(x - 50) / 140;  // folds from dark to light
            const float c[3] = {garment ? 0.55f * shade : 0.92f, garment ? 0.06f * shade : 0.92f, garment ? 0.05f * shade : 0.92f};
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 1;
            m[0] = m[1] = m[2] = garment ? 1.0f : 0.0f, m[3] = 1;
        }
    const Image photo = Image::fromPixels({w, h}, std::move(px)), mask = Image::fromPixels({w, h}, std::move(mk));
    const Colourway blue{Uuid::random(), "Blue", "#2040C0"};
    const OkLab source = Recolour::sourceColour(photo, mask), target = *blue.oklab();
    const Image out = Recolour::apply(photo, mask, source, target, 0.15, 0.8).flattened();
    const double targetHue = std::atan2(target[2], target[1]) * 180 / M_PI;
    std::vector<double> before, after;
    for (int y = 40; y < 170; y += 5)
        for (int x = 55; x < 185; x += 5) {
            const auto p = out.pixel(x, y), q = photo.pixel(x, y);
            const Vec3 lab = CS::toOKLab({p[0], p[1], p[2]});
            double dh = std::atan2(lab[2], lab[1]) * 180 / M_PI - targetHue;
            dh = std::fmod(dh + 540, 360) - 180;
            EXPECT_LT(std::abs(dh), 20) << x << "," << y;
            after.push_back(lab[0]);
            before.push_back(CS::toOKLab({q[0], q[1], q[2]})[0]);
        }
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() * 9 / 10] - v[v.size() / 10];
    };
    EXPECT_GT(spread(after), 0.6 * spread(before));
    EXPECT_EQ(out.pixel(10, 10), photo.pixel(10, 10)) << "the background stays white";
    EXPECT_EQ(variantFileName("/p/shirt.jpg", {Uuid::random(), "Navy / Blue: 2", "#1F2A44"}), "shirt_Navy---Blue--2_recolour.jpg");
    EXPECT_EQ(variantFileName("/p/shirt.jpg", {Uuid::random(), "", "#1F2A44"}), "shirt__recolour.jpg");
    EXPECT_EQ(variantFileName("/p/shirt.jpg", {Uuid::random(), "a\nb", "#1F2A44"}), "shirt_a-b_recolour.jpg");
    EXPECT_EQ(variantCaption(Colourway::builtIns()[0], "Red"),
              "Recoloured to Navy (#1F2A44) from Red by K-58. Not a photograph of this colourway.");
    EXPECT_EQ(variantCaption(blue, ""), "Recoloured to Blue (#2040C0) from the original colourway by K-58. Not a photograph of this colourway.");
    EXPECT_EQ(variantKeywords(blue), (std::vector<std::string>{"recolour", "Blue"}));
    EXPECT_EQ(makeVariantsTitle({blue}), "Make 1 Variants");
    EXPECT_EQ(makeVariantsTitle({blue, {Uuid::random(), "x", "nope"}}), "Make 1 Variants");
    EXPECT_EQ(madeVariantsMessage(1), "Made 1 recoloured variant");
    EXPECT_EQ(madeVariantsMessage(2), "Made 2 recoloured variants");
}

// ---- ghost mannequin ----

// A shirt on white, its collar darker: the front shot; and the inside of the neck, smaller.
Image shirt(int w, int h, double x, double y, double sw, double sh, std::array<float, 3> colour) {
    test::ProductScene s;
    s.width = w, s.height = h, s.x = x, s.y = y, s.w = sw, s.h = sh;
    s.paperTop = s.paperBottom = {0.93f, 0.93f, 0.93f};
    s.product = colour;
    s.shadowDepth = 0;
    s.noise = 0.005f;
    return test::productPhoto(s);
}

TEST(GhostMannequin, GuessCompositeAndMessages) {
    const Image front = shirt(600, 700, 150, 100, 300, 500, {0.1f, 0.25f, 0.6f});
    const Image inside = shirt(400, 300, 100, 60, 200, 150, {0.6f, 0.2f, 0.1f});
    const Ghost::Prepared shots = Ghost::prepare(front, inside);
    EXPECT_NEAR(shots.insideBox.x, 100, 3);
    EXPECT_NEAR(shots.insideBox.width, 200, 4);
    const GhostParams g = Ghost::guess(shots);
    EXPECT_NEAR(g.cx, 0.5, 0.01);
    EXPECT_NEAR(g.rx * 600, 0.16 * 300, 2) << "32 % of the garment's width wide";
    EXPECT_NEAR(g.ry * 700, 0.45 * g.rx * 600, 1e-9);
    EXPECT_NEAR(g.cy * 700, 100 + 1.1 * g.ry * 700, 3);
    EXPECT_EQ(g.shade, 0.25);

    const Image out = Ghost::composite(shots, g).flattened();
    ASSERT_EQ(out.extent(), front.extent());
    // The inside garment shows through the opening, shaded; the front garment stays; white elsewhere.
    const auto centre = out.pixel(300, int(g.cy * 700));
    EXPECT_NEAR(centre[0], 0.6 * 0.75, 0.05);
    EXPECT_NEAR(centre[2], 0.1 * 0.75, 0.05);
    const auto body = out.pixel(300, 450);
    EXPECT_NEAR(body[2], front.pixel(300, 450)[2], 1e-4);
    EXPECT_GT(out.pixel(20, 20)[0], 0.99f);
    EXPECT_GT(out.pixel(580, 680)[1], 0.99f);
    GhostParams unshaded = g;
    unshaded.shade = 0;
    EXPECT_NEAR(Ghost::composite(shots, unshaded).pixel(300, int(g.cy * 700))[0], 0.6, 0.05);
    // A larger inside shot grows downwards, its top where it was.
    GhostParams bigger = g;
    bigger.scale = 1.5;
    const Image grown = Ghost::composite(shots, bigger).flattened();
    EXPECT_EQ(grown.extent(), front.extent());
    const Image guided = Ghost::withGuide(out, g).flattened();
    const auto ring = guided.pixel(300, int(std::lround(g.cy * 700 - g.ry * 700 - 1)));
    EXPECT_GT(ring[0], 0.9f);
    EXPECT_LT(ring[1], 0.5f) << "the red ring just outside the opening";
    EXPECT_EQ(out.pixel(20, 20), guided.pixel(20, 20));

    const Image blank = Image::constant({300, 300}, 0.93f, 0.93f, 0.93f);
    for (auto [a, b, message] : {std::tuple{&blank, &inside, "K-58 couldn't find the garment in the front shot."},
                                 {&front, &blank, "K-58 couldn't find the garment in the inside shot."},
                                 {&blank, &blank, "K-58 couldn't find the garment in the front shot."}}) {
        try {
            Ghost::prepare(*a, *b);
            ADD_FAILURE() << message;
        } catch (const QuillfernError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_NEAR(Ghost::ellipse(50.5, 50.5, 50.5, 50.5, 10, 5, 0.12), 1, 1e-6);
    EXPECT_NEAR(Ghost::ellipse(60.5, 50.5, 50.5, 50.5, 10, 5, 0.12), 0, 1e-6);
    EXPECT_NEAR(Ghost::ellipse(50.2, 50.2, 50, 50, 0.1, 0.1, 0.12), 1, 1e-6) << "radii under a pixel count as one";
}

TEST(GhostMannequin, FirstChoiceOfShotsAndNames) {
    const std::vector<QUrl> photos{url("/p/a.jpg"), url("/p/b.jpg"), url("/p/c.mov"), url("/p/d.jpg")};
    const std::vector<QUrl> candidates{url("/p/a.jpg"), url("/p/b.jpg"), url("/p/d.jpg")};
    auto two = Ghost::firstShots(photos, {url("/p/d.jpg"), url("/p/b.jpg")}, url("/p/a.jpg"), candidates);
    EXPECT_EQ(*two.front, url("/p/b.jpg"));
    EXPECT_EQ(*two.inside, url("/p/d.jpg"));
    auto one = Ghost::firstShots(photos, {url("/p/c.mov")}, std::nullopt, candidates);
    EXPECT_EQ(*one.front, url("/p/c.mov")) << "a selected clip may still be the front";
    EXPECT_EQ(*one.inside, url("/p/a.jpg"));
    auto none = Ghost::firstShots(photos, {}, url("/p/a.jpg"), candidates);
    EXPECT_EQ(*none.front, url("/p/a.jpg"));
    EXPECT_EQ(*none.inside, url("/p/b.jpg"));
    EXPECT_FALSE(Ghost::firstShots({}, {}, std::nullopt, {}).front);
    EXPECT_EQ(Ghost::ghostFileName(url("/p/shirt.jpg")), "shirt-ghost.tif");
    EXPECT_EQ(Ghost::ghostCaption(url("/p/shirt.jpg"), url("/p/neck.jpg")), "Ghost mannequin composite of shirt.jpg and neck.jpg");
    EXPECT_EQ(Ghost::ghostKeywords(), (std::vector<std::string>{"ghost mannequin", "composite"}));
}

}  // namespace
}  // namespace garment_test
}  // namespace k58
