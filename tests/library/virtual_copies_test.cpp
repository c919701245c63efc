/*
 * Makes and removes virtual copies against a catalogue in a temporary folder, then checks three
 * things that must agree: the copy's number, the photo's counter in the catalogue, and the list
 * built from both. Each copy's edit is read back through EditStore by the copy's own URL, apart
 * from the catalogue. The last test needs no store and only works out positions in a list.
 */
#include "library/catalogue_store.h"
#include "library/virtual_copies.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;

namespace virtual_copies_test {
namespace {

EditSettings edited(double exposure) {
    EditSettings e;
    e.exposure = exposure;
    return e;
}

// Member order matters: the store, photo and key are built from dir, so it comes first, and it is
// destroyed last, after the store. No image is written at the photo's path.
struct Copies {
    TempDir dir;
    CatalogueStore store{dir / "Library.json", std::chrono::hours(1)};
    QUrl photo = QUrl::fromLocalFile(QString::fromStdString((dir / "IMG_0042.CR3").string()));
    std::string key = LibraryStore::key(photo);

    // Starts from the photo alone, so every copy in the result was added by withVirtualCopies from
    // the catalogue data.
    std::vector<QUrl> listed() {
        std::vector<QUrl> urls;
        for (const PhotoItem& item : store.read([&](const LibraryData& d) { return withVirtualCopies({PhotoItem{photo}}, d); }))
            urls.push_back(item.url);
        return urls;
    }
    // Gives 0 for a missing entry as well as a stored zero; a test that must tell them apart looks
    // at the map itself.
    std::int64_t counter() {
        return store.read([&](const LibraryData& d) { return d.copies.count(key) ? d.copies.at(key) : 0; });
    }
};

}  // namespace

TEST(VirtualCopies, ComeNumberedAfterTheirPhoto) {
    Copies c;
    NewCopy first = makeVirtualCopy(c.store, c.photo, edited(0.5));
    NewCopy second = makeVirtualCopy(c.store, first.url, edited(0.7));  // made while copy 1 is open
    EXPECT_EQ(first.url.fragment(), "copy-1");
    EXPECT_EQ(second.url.fragment(), "copy-2");
    EXPECT_EQ(LibraryStore::key(second.url), c.key + "#copy-2");
    // The message counts the photo as the first, so copy-1 is announced as 2.
    EXPECT_EQ(first.message, "Virtual copy 2 of IMG_0042.CR3");
    EXPECT_EQ(second.message, "Virtual copy 3 of IMG_0042.CR3");
    EXPECT_EQ(c.counter(), 2);
    EXPECT_EQ(c.listed(), (std::vector<QUrl>{c.photo, first.url, second.url}));
    EXPECT_EQ(EditStore::load(second.url)->exposure, 0.7);

    // A copy of an unedited photo has no edit file, so it is not listed again.
    NewCopy plain = makeVirtualCopy(c.store, c.photo, EditSettings::defaults());
    EXPECT_EQ(plain.number, 3);
    // The photo and copies 1 and 2; number 3 was given out but is not listed.
    EXPECT_EQ(c.listed().size(), 3u);
}

TEST(VirtualCopies, RemovingOneKeepsTheCounterAtTheHighestCopyLeft) {
    Copies c;
    NewCopy first = makeVirtualCopy(c.store, c.photo, edited(0.5));
    NewCopy second = makeVirtualCopy(c.store, c.photo, edited(0.7));
    // A rating-like record is set on copy 1 so that the check for an empty PhotoMeta after removal
    // proves something.
    c.store.commit([&](CatalogueEdit& e) { e.setMeta(LibraryStore::key(first.url), PhotoMeta{3, 0, {}, "", ""}); });

    EXPECT_FALSE(removeVirtualCopy(c.store, c.photo)) << "the photo itself is not a copy";
    // Copy 2 counts though it is not among the photos shown.
    ASSERT_TRUE(removeVirtualCopy(c.store, first.url));
    // The highest number left, not how many are left, which would be 1.
    EXPECT_EQ(c.counter(), 2);
    EXPECT_EQ(c.listed(), (std::vector<QUrl>{c.photo, second.url}));
    EXPECT_EQ(c.store.meta(LibraryStore::key(first.url)), PhotoMeta{});

    ASSERT_TRUE(removeVirtualCopy(c.store, second.url));
    // The entry itself must be gone, which counter() could not show.
    EXPECT_EQ(c.store.read([&](const LibraryData& d) { return d.copies.count(c.key); }), 0u);
    EXPECT_EQ(makeVirtualCopy(c.store, c.photo, edited(0.1)).number, 1);
}

TEST(VirtualCopies, ANewCopyNeverTakesTheNumberOfOneThatExists) {
    Copies c;
    makeVirtualCopy(c.store, c.photo, edited(0.5));
    NewCopy second = makeVirtualCopy(c.store, c.photo, edited(0.7));
    // A counter lowered below copy 2, as removing copies by the photos shown used to leave it.
    c.store.commit([&](CatalogueEdit& e) { e.copies()[c.key] = 1; });
    // Counting on from 1 would give 2, which is taken, so the number moves on to 3.
    NewCopy next = makeVirtualCopy(c.store, c.photo, edited(0.9));
    EXPECT_EQ(next.number, 3);
    EXPECT_EQ(EditStore::load(second.url)->exposure, 0.7) << "copy 2 keeps its edit";
    EXPECT_EQ(c.counter(), 3);
}

TEST(VirtualCopies, GoAfterThePhotosLastListedCopy) {
    QUrl a = QUrl::fromLocalFile("/p/a.ARW"), b = QUrl::fromLocalFile("/p/b.ARW");
    std::vector<PhotoItem> photos{{a}, {withCopy(a, 1)}, {withCopy(a, 3)}, {b}};
    // The last copy of a sits at index 2, so the new one goes in at 3; the gap in numbering has no
    // effect.
    EXPECT_EQ(copyInsertionIndex(photos, 0), 3u);
    EXPECT_EQ(copyInsertionIndex(photos, 1), 3u);
    // With no copies, b at index 3 gives 4, the end of the list.
    EXPECT_EQ(copyInsertionIndex(photos, 3), 4u);
}
}  // namespace virtual_copies_test
