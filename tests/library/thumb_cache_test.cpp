#include "library/thumb_cache.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/offline_store.h"
#include "platform/cache_folder.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <QImage>

#include <set>
#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace thumb_cache_test {
namespace {

using k58::test::urlOf;

QUrl copyOf(const QUrl& url, int n) { return withCopy(url, n); }

// A small photo of one colour, written by Qt.
QUrl writePhoto(const fs::path& path, QColor colour, int w = 64, int h = 48) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "jpeg", 95));
    return urlOf(path);
}

void setTimes(const fs::path& p, time_t access, time_t modified) {
    struct utimbuf t{access, modified};
    ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

QColor middle(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

}  // namespace

TEST(ThumbCache, PlainNameTextIsTheShortestRoundTripTime) {
    struct Case {
        double modified;
        const char* text;
    } cases[] = {{1709821501.25, "/a.jpg|12|1709821501.25"},
                 {1709821501.0, "/a.jpg|12|1709821501.0"},
                 {0.0, "/a.jpg|12|0.0"},
                 {1709821501.123456789, "/a.jpg|12|1709821501.1234567"}};
    for (const auto& c : cases) EXPECT_EQ(ThumbCache::plainText("/a.jpg", 12, c.modified), c.text) << c.text;
}

TEST(ThumbCache, NamesFollowTheFileAndTheEdit) {
    test::TempDir dir;
    QUrl photo = writePhoto(dir / "a.jpg", Qt::red);
    EditSettings edit;
    edit.exposure = 1;
    EditSettings same = edit, other = edit;
    other.fade = 0.5;  // any field, even one that hardly shows
    EXPECT_EQ(ThumbCache::file(photo, edit), ThumbCache::file(photo, same));
    EXPECT_NE(ThumbCache::file(photo, edit), ThumbCache::file(photo, other));
    EXPECT_EQ(ThumbCache::file(photo, edit).filename().string().size(), 28u + 4);
    // A virtual copy shares the file's plain thumbnail, not its edited ones.
    EXPECT_NE(ThumbCache::file(photo, edit), ThumbCache::file(copyOf(photo, 1), edit));
    auto plain = ThumbCache::plainFile(photo);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->filename().string().substr(0, 1), "p");
    EXPECT_EQ(plain->filename().string().size(), 1u + 28 + 4);
    EXPECT_EQ(ThumbCache::plainFile(copyOf(photo, 2)), plain);
    EXPECT_EQ(ThumbCache::plainFile(photo), plain);  // stable while the file is unchanged
    // A new modification time, or a new size, is a new name.
    setTimes(dir / "a.jpg", 1'600'000'000, 1'600'000'000);
    auto touched = ThumbCache::plainFile(photo);
    ASSERT_TRUE(touched);
    EXPECT_NE(touched, plain);
    writePhoto(dir / "a.jpg", Qt::red, 80, 48);
    setTimes(dir / "a.jpg", 1'600'000'000, 1'600'000'000);
    EXPECT_NE(ThumbCache::plainFile(photo), touched);
    EXPECT_FALSE(ThumbCache::plainFile(urlOf(dir / "gone.jpg")));
}

TEST(ThumbLoader, PlainThumbnailsAreMadeOnceAndThenRead) {
    test::TempDir dir;
    QUrl photo = writePhoto(dir / "a.jpg", Qt::blue, 960, 480);
    auto first = ThumbLoader::plain(photo);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::max(first->width(), first->height()), 240);
    auto name = ThumbCache::plainFile(photo);
    ASSERT_TRUE(name && fs::exists(*name));
    // What is cached is what is served: paint the cached file green and read it back.
    QImage green(120, 60, QImage::Format_RGB32);
    green.fill(Qt::green);
    ThumbCache::write(green, *name);
    auto again = ThumbLoader::plain(photo);
    ASSERT_TRUE(again);
    EXPECT_GT(middle(*again).green(), 200);
    // A cache file that does not decode counts as missing and is made again.
    writeFileAtomically(*name, "not a jpeg");
    auto remade = ThumbLoader::plain(photo);
    ASSERT_TRUE(remade);
    EXPECT_GT(middle(*remade).blue(), 150);
    EXPECT_TRUE(ThumbCache::read(*name));
}

TEST(ThumbLoader, AMissingFileServesItsOfflineThumbnailOrNothing) {
    test::TempDir dir;
    QUrl gone = urlOf(dir / "gone.jpg");
    auto count = [] { return std::distance(fs::directory_iterator(ThumbCache::directory()), fs::directory_iterator()); };
    const auto before = count();
    EXPECT_FALSE(ThumbLoader::plain(gone));
    QImage kept(48, 32, QImage::Format_RGB32);
    kept.fill(Qt::yellow);
    ThumbCache::write(kept, OfflineStore::thumbnailFile(gone));
    auto offline = ThumbLoader::plain(copyOf(gone, 1));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->size(), kept.size());
    EXPECT_EQ(count(), before);  // it has no plain name, so nothing is cached for it
}

TEST(ThumbLoader, FirstServesTheCachedEditOrThePlainOneWithTheEditPending) {
    test::TempDir dir;
    QUrl photo = writePhoto(dir / "a.jpg", Qt::red);
    struct Case {
        const char* what;
        std::optional<EditSettings> stored;
        bool pending;
    };
    EditSettings edited;
    edited.exposure = 1.5;
    const Case cases[] = {{"no edit file", std::nullopt, false},
                          {"the default edit", EditSettings::defaults(), false},
                          {"an edit not rendered yet", edited, true}};
    for (const auto& c : cases) {
        fs::remove(EditStore::file(photo));
        if (c.stored) {
            // A default edit deletes the file; write it by hand to have one on disk.
            writeFileAtomically(EditStore::file(photo), c.stored->json(true));
        }
        auto got = ThumbLoader::first(photo);
        ASSERT_TRUE(got.image) << c.what;
        EXPECT_GT(middle(*got.image).red(), 200) << c.what;
        EXPECT_EQ(bool(got.pending), c.pending) << c.what;
        if (c.pending) {
            EXPECT_EQ(*got.pending, *c.stored);
        }
    }
    // Once the render is stored, first() finds it and nothing is pending.
    QImage render(64, 48, QImage::Format_RGB32);
    render.fill(Qt::white);
    ThumbCache::store(render, photo, edited);
    auto got = ThumbLoader::first(photo);
    ASSERT_TRUE(got.image);
    EXPECT_GT(middle(*got.image).blue(), 200);
    EXPECT_FALSE(got.pending);
    // A virtual copy with the same edit has its own edited thumbnail.
    QUrl copy = copyOf(photo, 1);
    writeFileAtomically(EditStore::file(copy), edited.json(true));
    EXPECT_TRUE(ThumbLoader::first(copy).pending);
}

TEST(ThumbCache, PruneRemovesTheLeastRecentlyUsedDownToTheTarget) {
    // Sizes in units of 100 bytes stand for the real budget's 100 MB.
    fs::path folder = ThumbCache::directory();
    auto fill = [&](const std::vector<std::pair<std::string, time_t>>& files) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        for (const auto& [name, atime] : files) {
            writeFileAtomically(folder / name, std::string(100, 'x'));
            setTimes(folder / name, atime, 1000);
        }
    };
    auto left = [&] {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
        return out;
    };
    // 700 bytes: under the limit, nothing goes.
    fill({{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}, {"e", 50}, {"f", 60}, {"g", 70}});
    ThumbCache::prune(800, 600);
    EXPECT_EQ(left().size(), 7u);
    // 900 bytes: the three least recently used go, whatever the listing's order.
    fill({{"i", 90}, {"h", 15}, {"g", 70}, {"f", 60}, {"e", 5}, {"d", 40}, {"c", 30}, {"b", 20}, {"a", 80}});
    ThumbCache::prune(800, 600);
    EXPECT_EQ(left(), (std::set<std::string>{"a", "c", "d", "f", "g", "i"}));
}

TEST(ThumbCache, ThumbnailsLiveInTheCacheFolder) {
    EXPECT_EQ(k58::ThumbCache::directory(), k58::cacheDirectory() / "Thumbnails");
    EXPECT_FALSE(std::filesystem::exists(k58::supportDirectory() / "Thumbnails"));
}
}  // namespace thumb_cache_test
