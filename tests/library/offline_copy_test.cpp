/*
 * Covers the reduced copies that stand in for photos whose originals are away. OfflineCopy::make
 * writes a proxy picture, a facts file and a thumbnail; proxy and sourceInfo read them back, and
 * remove deletes them. All of these go by the photo's file, so a virtual copy shares its file's
 * offline copy. Further tests check the picture and facts formats by themselves, and how a run
 * over many photos chooses, counts and reports.
 */
#include "library/offline_copy.h"

#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "library/offline_store.h"
#include "library/thumb_cache.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;
using namespace k58;

namespace {

using k58::test::urlOf;

// A gradient reaching 1.8 (most of a stop over white) in red, written as a 16-bit TIFF.
QUrl writeBright(const fs::path& path, int w, int h) {
    // Red runs from 0 at the left edge to 1.8 at the right. w must be at least 2, as w - 1 is the
    // divisor.
    std::vector<float> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.insert(px.end(), {1.8f * float(x) / float(w - 1), 0.25f, 0.05f, 1});
    WriteOptions o;
    o.format = ImageFormat::tiff;
    writeImage(Image::fromPixels({w, h}, px), path, o);
    return urlOf(path);
}

}  // namespace

TEST(OfflineCopy, MakingAndReadingBackACopy) {
    test::TempDir dir;
    Engine engine;
    // Wider than the 2560 pixels expected of the proxy below, so the copy has to be reduced.
    QUrl photo = writeBright(dir / "IMG_0001.tif", 3000, 200);
    OfflineCopy::make(withCopy(photo, 2), engine);  // a virtual copy makes its file's copy
    ASSERT_TRUE(OfflineStore::has(photo));
    const auto bytes = fs::file_size(OfflineCopy::proxyFile(photo));
    // The lower bound rules out an empty or stub file, the upper one a copy stored at nearly full
    // weight.
    EXPECT_GT(bytes, 1000u);
    EXPECT_LT(bytes, 4'000'000u);
    EXPECT_TRUE(OfflineStore::thumbnail(photo));
    EXPECT_LE(std::max(OfflineStore::thumbnail(photo)->width(), OfflineStore::thumbnail(photo)->height()), 480);

    Image proxy = OfflineCopy::proxy(photo);
    EXPECT_EQ(proxy.width(), 2560);
    auto px = Offscreen::pixels(proxy, 2560, PixelSpace::linear);
    ASSERT_TRUE(px);
    // The decoded photo comes back: red rises to white at the right edge.
    const float right = px->rgba[std::size_t(100 * px->width + px->width - 1) * 4];
    // Row 100 is inside the proxy, which is about 171 rows high (200 × 2560 / 3000). The sample is
    // the red of that row's last pixel.
    EXPECT_NEAR(right, 1.0f, 0.05f);
    auto info = OfflineCopy::sourceInfo(withCopy(photo, 1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pixelSize.width, 3000);  // the original's size, not the copy's
    EXPECT_EQ(info->pixelSize.height, 200);
    // Asked through a virtual copy, the facts still name the plain file, without the fragment.
    EXPECT_EQ(info->url, photo);

    // Offline only once the original is gone.
    EXPECT_FALSE(OfflineStore::isOffline(photo));
    // A rename leaves the path empty just as an unplugged disk would, while the offline copy stays
    // in place.
    fs::rename(dir / "IMG_0001.tif", dir / "elsewhere.tif");
    EXPECT_TRUE(OfflineStore::isOffline(withCopy(photo, 1)));
    EXPECT_TRUE(ThumbLoader::plain(photo));  // the copy's thumbnail stands in

    // Removing through a virtual copy removes the shared copy.
    OfflineCopy::remove(withCopy(photo, 3));
    EXPECT_FALSE(OfflineStore::has(photo));
    EXPECT_FALSE(fs::exists(OfflineCopy::infoFile(photo)));
    // Reading a missing copy throws an error naming the photo, and does not return an empty image.
    try {
        OfflineCopy::proxy(photo);
        ADD_FAILURE() << "no copy read";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "The offline copy of \u201cIMG_0001.tif\u201d can't be read.");
    }
    // A clip makes nothing.
    writeFileAtomically(dir / "clip.mov", "");
    // Must neither throw nor leave a copy behind.
    OfflineCopy::make(urlOf(dir / "clip.mov"), engine);
    EXPECT_FALSE(OfflineStore::has(urlOf(dir / "clip.mov")));
}

TEST(OfflineCopy, ValuesOverWhiteSurviveTheHalvedFile) {
    test::TempDir dir;
    std::vector<float> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) px.insert(px.end(), {2.0f * float(x) / 63.0f, 0.5f, 0.1f, 1});
    OfflineCopy::writeProxyFile(Image::fromPixels({64, 8}, px), dir / "p.heic");
    auto back = Offscreen::pixels(OfflineCopy::readProxyFile(dir / "p.heic"), 64, PixelSpace::linear);
    ASSERT_TRUE(back);
    // Row 4, red channel. The expected values are 0, about 0.51, 1.27 and 2.0, so the samples lie
    // on both sides of white; clipping at 1 would fail the last two.
    for (int x : {0, 16, 40, 63}) EXPECT_NEAR(back->rgba[std::size_t(4 * 64 + x) * 4], 2.0f * float(x) / 63.0f, 0.08f) << x;
}

TEST(OfflineCopy, FactsNeedEveryKey) {
    // Each field differs from a default value, except the last flag, so a field lost on the way
    // shows up.
    OfflineCopy::Info info{6000, 4000, true, 5200, 3, "ACME X1", false};
    EXPECT_EQ(OfflineCopy::decode(OfflineCopy::encode(info)), info);
    auto j = OfflineCopy::encode(info);
    EXPECT_EQ(j.find('\n'), std::string::npos);  // compact
    for (const char* key : {"width", "height", "isRAW", "asShotKelvin", "asShotTint", "camera", "isHDR"}) {
        std::string cut = j;
        auto at = cut.find(std::string("\"") + key + "\"");
        ASSERT_NE(at, std::string::npos);
        // Renames one key, "width" to "widthX" for example, so the text stays valid JSON and only
        // that key is missing. at + 1 steps over the opening quote.
        cut.replace(at + 1, std::strlen(key), std::string(key) + "X");
        EXPECT_FALSE(OfflineCopy::decode(cut)) << key;
    }
    // A number given as text is refused and not converted.
    EXPECT_FALSE(OfflineCopy::decode(R"({"width":"6000","height":1,"isRAW":true,"asShotKelvin":1,"asShotTint":1,"camera":"","isHDR":false})"));
    EXPECT_FALSE(OfflineCopy::decode("[]"));
}

TEST(OfflineCopy, WhichPhotosARunTakesAndWhatItSays) {
    test::TempDir dir;
    // The files exist but hold no picture, so the choice below cannot depend on decoding them.
    for (const char* f : {"a.jpg", "b.jpg", "c.mov", "d.jpg", "e.jpg"}) writeFileAtomically(dir / f, "x");
    QUrl a = urlOf(dir / "a.jpg"), b = urlOf(dir / "b.jpg"), clip = urlOf(dir / "c.mov"), gone = urlOf(dir / "gone.jpg");
    QUrl copy2 = withCopy(a, 2), copy0 = a, other = a;
    // Fragments that look like a virtual copy's but have no valid copy number.
    copy0.setFragment("copy-0");
    other.setFragment("copy-x");
    // The clip, the virtual copy and the missing file drop out; the rest keep the order they were
    // given in.
    EXPECT_EQ(OfflineCopy::candidates(std::vector<QUrl>{clip, copy2, gone, a, b}, {}, {}), (std::vector<QUrl>{a, b}));
    // These two are not virtual copies, so they stay in the run.
    EXPECT_EQ(OfflineCopy::candidates(std::vector<QUrl>{copy0, other}, {}, {}), (std::vector<QUrl>{copy0, other}));
    std::vector<QUrl> all{a, b, urlOf(dir / "d.jpg"), urlOf(dir / "e.jpg")};
    EXPECT_EQ(OfflineCopy::candidates(std::nullopt, {b}, all), all);  // one selected: every photo
    // Two or more selected photos are taken as they are, in the order of selection.
    EXPECT_EQ(OfflineCopy::candidates(std::nullopt, {b, a}, all), (std::vector<QUrl>{b, a}));
    // An explicit list left with no usable photo gives an empty run; it does not fall back to the
    // selection or to every photo.
    EXPECT_TRUE(OfflineCopy::candidates(std::vector<QUrl>{clip}, {}, {}).empty());

    // Sizes are in decimal megabytes: 12,400,000 bytes read as 12.4 MB. Only a count of exactly 1
    // takes the singular.
    EXPECT_EQ(OfflineCopy::keptMessage(3, 12'400'000), "Kept offline copies of 3 photos (12.4 MB in all)");
    EXPECT_EQ(OfflineCopy::keptMessage(1, 12'400'000), "Kept offline copies of 1 photo (12.4 MB in all)");
    EXPECT_EQ(OfflineCopy::removedMessage(0), "Removed the offline copies of 0 photos");
    EXPECT_EQ(OfflineCopy::removedMessage(1), "Removed the offline copies of 1 photo");

    // A photo that does not decode is not counted, and progress still reaches 1.
    Engine engine;
    writeImage(Image::constant({40, 30}, 0.5f, 0.5f, 0.5f), dir / "good.jpg", {});
    std::vector<double> progress;
    // b.jpg holds just "x" and cannot be decoded, and good.jpg is listed twice and counted each
    // time. That makes 2 of 3, while progress is reported three times.
    int made = OfflineCopy::makeAll({urlOf(dir / "good.jpg"), b, urlOf(dir / "good.jpg")}, engine,
                                    [&](double p) { progress.push_back(p); });
    EXPECT_EQ(made, 2);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(progress.size(), 3u);
}
