/*
 * Checks how photos new to the catalogue are found and their facts read, and how photos with edits
 * are recognised. newPhotos filters a list by key, and readFacts hands the facts over in batches,
 * looking at its stop token between them. EditedIndex takes one listing of the edit files and
 * answers from it.
 */
#include "library/edited_index.h"
#include "library/photo_facts.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;
using namespace k58;

namespace {
using k58::test::urlOf;
}  // namespace

TEST(PhotoFacts, OnlyPhotosTheCatalogueDoesNotKnowAreNew) {
    // The second path has a "." in it but must be looked up as /p/b.jpg; compared as spelt, it
    // would seem new.
    const std::vector<QUrl> urls = {QUrl::fromLocalFile("/p/a.jpg"), QUrl::fromLocalFile("/p/./b.jpg"),
                                    QUrl::fromLocalFile("/p/c.jpg")};
    const std::set<std::string> known = {"/p/b.jpg"};
    EXPECT_EQ(newPhotos(urls, [&](const std::string& k) { return known.count(k) > 0; }),
              (std::vector<QUrl>{urls[0], urls[2]}));
}

TEST(PhotoFacts, ReadInBatchesInTheListsOrder) {
    test::TempDir dir;
    std::vector<QUrl> urls;
    for (int i = 0; i < 23; ++i) {
        WriteOptions o;
        // A different ISO for each file ties every result to its photo, so a mix-up in the order
        // would show.
        o.metadata.setText("Exif.Photo.ISOSpeedRatings", std::to_string(100 + i));
        writeImage(Image::constant({4, 4}, 0.5f, 0.5f, 0.5f), dir / ("p" + std::to_string(i) + ".jpg"), o);
        urls.push_back(urlOf(dir / ("p" + std::to_string(i) + ".jpg")));
    }
    std::vector<std::size_t> sizes;
    std::vector<KnownPair> all;
    EXPECT_EQ(readFacts(urls, [&](std::vector<KnownPair>&& batch) {
                  sizes.push_back(batch.size());
                  for (auto& p : batch) all.push_back(std::move(p));
              }, {}, 10),
              23u);
    // 23 photos in batches of 10 leave a last one of 3, which must still be delivered.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 3}));
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(all[i].first, (dir / ("p" + std::to_string(i) + ".jpg")).string());
        EXPECT_EQ(all[i].second.iso, 100 + i);
    }

    std::stop_source stop;
    std::size_t batches = 0;
    // The stop comes while the first batch is being handed over. Those 10 still count in the
    // result, and no second batch follows.
    EXPECT_EQ(readFacts(urls, [&](std::vector<KnownPair>&&) { if (++batches == 1) stop.request_stop(); }, stop.get_token(), 10),
              10u)
        << "stops between batches";
}

TEST(EditedIndex, KnowsTheEditFilesOfOneListing) {
    const QUrl a = QUrl::fromLocalFile("/edited-index/a.ARW"), b = QUrl::fromLocalFile("/edited-index/b.ARW");
    EditSettings s;
    s.exposure = 1;
    EditStore::save(s, a);
    // Named after b's edit file with just the extension changed, so matching on the start of the
    // name would wrongly report an edit.
    writeFileAtomically(EditStore::file(b).replace_extension("history.json"), "[]");
    // Taken after both files are written, as the index answers from the listing made at this
    // moment.
    const EditedIndex index = EditedIndex::snapshot();
    EXPECT_TRUE(index.contains(a));
    EXPECT_TRUE(index.containsKey("/edited-index/a.ARW"));
    EXPECT_FALSE(index.contains(b)) << "a history file is no edit";
}
