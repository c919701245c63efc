// Photos whose file names are not UTF-8 (Latin-1 from an old camera card, a Windows share or
// an archive) in the library's listing and its catalogue, beside a UTF-8 name with accents.
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "engine/save_back.h"
#include "library/catalogue_store.h"
#include "library/edited_index.h"
#include "library/known_photo.h"
#include "library/library_data.h"
#include "library/library_session.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "library/photo_library.h"
#include "library/relink.h"
#include "library/source_list.h"
#include "platform/codec.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/name_text.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;

namespace latin1_names_test {
namespace {

// Given to each CatalogueStore here. An hour outlasts a test, so the tests that look at the file
// call flush() first instead of waiting.
constexpr std::chrono::milliseconds never = std::chrono::hours(1);

// A folder with two Latin-1 names that differ only in their accented byte, and a UTF-8 name.
struct Card {
    // Declared before the paths, which are built from it in order of declaration.
    TempDir dir;
    // A lone E9 or E8 byte is a letter in Latin-1 but no valid UTF-8; C3 A9 is the UTF-8 form of
    // the letter E9 stands for. Decoding with U+FFFD would make the first two names one and the
    // same.
    fs::path acute = dir / "caf\xE9.jpg", grave = dir / "caf\xE8.jpg", utf8 = dir / "caf\xC3\xA9.jpg";
    Card() {
        // The dates are a day apart, so a listing by date has one right order: utf8, grave, acute.
        test::writeDatedJPEG(acute, "2026:05:01 10:00:00", 40, 30);
        test::writeDatedJPEG(grave, "2026:05:02 10:00:00", 44, 30);
        test::writeDatedJPEG(utf8, "2026:05:03 10:00:00", 48, 30);
    }
};

// Compares paths, not URLs, so a photo is found when its URL leads back to the very bytes of the
// file name. An empty URL means that no listed photo does.
QUrl listed(const std::vector<PhotoItem>& photos, const fs::path& file) {
    for (const PhotoItem& p : photos)
        if (pathOfUrl(p.url) == file) return p.url;
    return {};
}

}  // namespace

TEST(Latin1Names, TheListingNamesEachFileItsReadersOpen) {
    Card card;
    const std::vector<PhotoItem> photos = PhotoLibrary::photos(card.dir.path());
    ASSERT_EQ(photos.size(), 3u);
    for (const fs::path& file : {card.acute, card.grave, card.utf8}) {
        const QUrl url = listed(photos, file);
        ASSERT_FALSE(url.isEmpty()) << "listed under a URL that names the file: " << file;
        EXPECT_TRUE(PhotoLibrary::isPhoto(url));
        // Its facts are read from the file itself: its size on disk, its capture date.
        const KnownPhoto facts = KnownPhoto::read(url);
        EXPECT_EQ(facts.size, std::int64_t(fs::file_size(file))) << file;
        EXPECT_TRUE(facts.taken) << file;
    }
    // A UTF-8 name is listed under the URL it always had.
    EXPECT_EQ(listed(photos, card.utf8), QUrl::fromLocalFile(QString::fromStdString(card.utf8.string())));
    // The name shown may carry U+FFFD for the byte that is no UTF-8.
    EXPECT_EQ(PhotoItem{listed(photos, card.acute)}.name(), "caf\xEF\xBF\xBD.jpg");
}

TEST(Latin1Names, TheCatalogueKeepsEachPhotoApartAndReadsItBackToTheSameFile) {
    Card card;
    const std::vector<PhotoItem> photos = PhotoLibrary::photos(card.dir.path());
    const QUrl acute = listed(photos, card.acute), grave = listed(photos, card.grave), utf8 = listed(photos, card.utf8);
    // Had either byte been replaced on the way to the key, the two keys would be equal and the
    // photos would share one rating.
    const std::string acuteKey = LibraryStore::key(acute), graveKey = LibraryStore::key(grave);
    EXPECT_NE(acuteKey, graveKey) << "two files, two photos";
    // A path that is no UTF-8 gets a percent-encoded file URL as its key, the E9 byte as %E9. The
    // folder part is encoded by Qt here, so the check holds wherever the temporary folder lies.
    EXPECT_EQ(acuteKey, "file://" + QUrl::fromLocalFile(QString::fromStdString(card.dir.path().string())).path(QUrl::FullyEncoded).toStdString() + "/caf%E9.jpg");
    EXPECT_EQ(LibraryStore::key(utf8), card.utf8.string()) << "a UTF-8 name's key is its path, as ever";
    // A key names its photo again, a virtual copy's too.
    EXPECT_EQ(LibraryStore::url(acuteKey), acute);
    // The copy's suffix goes into the URL as its fragment, so the path still names the one file
    // both share, while the key made from that URL has the suffix again.
    EXPECT_EQ(pathOfUrl(LibraryStore::url(acuteKey + "#copy-2")), card.acute);
    EXPECT_EQ(LibraryStore::key(LibraryStore::url(acuteKey + "#copy-2")), acuteKey + "#copy-2");
    EXPECT_NE(EditStore::file(acute), EditStore::file(grave));

    const fs::path file = card.dir / "Library.json";
    {
        // The scope ends this store before the file is opened by another, so what is checked later
        // comes from disk.
        CatalogueStore store(file, never);
        store.commit([&](CatalogueEdit& e) {
            for (const auto& [key, rating] : {std::pair{acuteKey, 2}, {graveKey, 4}, {LibraryStore::key(utf8), 5}}) {
                // The entry is fetched, changed and put back, so its other fields stay as they
                // were.
                PhotoMeta m = e.meta(key);
                m.rating = rating;
                e.setMeta(key, m);
                e.known()[key] = KnownPhoto::read(LibraryStore::url(key));
            }
        });
        store.flush();
    }
    const auto text = readFile(file);
    ASSERT_TRUE(text);
    // JSON text has to be UTF-8, and a raw E9 byte would break the whole file; the escaped key
    // keeps it valid without losing the byte.
    EXPECT_TRUE(isValidUtf8(*text));
    EXPECT_NE(text->find("\"file://"), std::string::npos);
    EXPECT_NE(text->find("caf%E9.jpg\""), std::string::npos);
    EXPECT_NE(text->find("\"" + card.utf8.string() + "\""), std::string::npos);
    EXPECT_EQ(text->find("\xEF\xBF\xBD"), std::string::npos) << "no byte was given up for U+FFFD";

    const CatalogueStore again(file, never);
    EXPECT_EQ(again.meta(LibraryStore::key(acute)).rating, 2);
    EXPECT_EQ(again.meta(LibraryStore::key(grave)).rating, 4);
    EXPECT_EQ(again.meta(LibraryStore::key(utf8)).rating, 5);
    // The catalogue's views list the photos under URLs that name their files.
    const auto all = again.read([](const LibraryData& d) { return sourcePhotos(LibrarySource::all(), d, EditedIndex::snapshot()); });
    ASSERT_TRUE(all);
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < all->photos.size(); ++i) files.push_back(pathOfUrl(all->photos[i].url));
    // Newest first: 3 May, 2 May, 1 May.
    EXPECT_EQ(files, (std::vector<fs::path>{card.utf8, card.grave, card.acute}));
}

TEST(Latin1Names, AnEditIsStoredForTheFileItself) {
    Card card;
    // Made from the paths directly, without a listing, so the edit store is tested on its own.
    const QUrl acute = urlOfPath(card.acute), grave = urlOfPath(card.grave);
    EditSettings edit;
    edit.exposure = 0.7;
    ASSERT_TRUE(EditStore::save(edit, acute));
    ASSERT_TRUE(EditStore::load(acute));
    EXPECT_EQ(EditStore::load(acute)->exposure, 0.7);
    // Were the file for the edit derived from a name with U+FFFD in it, this load would find the
    // edit saved for the other photo.
    EXPECT_FALSE(EditStore::load(grave)) << "the other name has no edit";
}

TEST(Latin1Names, AFolderIsRememberedAndRestoredUnderItsOwnName) {
    Card card;
    // The same word in Latin-1 and in UTF-8: on disk two different folders.
    const fs::path latin1 = card.dir / "d\xE9p\xF4t", utf8 = card.dir / "d\xC3\xA9p\xC3\xB4t";
    const fs::path file = card.dir / "Library.json";
    {
        CatalogueStore store(file, never);
        for (const fs::path& folder : {latin1, utf8}) rememberFolder(store, folder.string());
        store.flush();
    }
    const auto text = readFile(file);
    ASSERT_TRUE(text);
    EXPECT_TRUE(isValidUtf8(*text));
    EXPECT_NE(text->find("/d%E9p%F4t\""), std::string::npos) << *text;
    EXPECT_NE(text->find("\"" + utf8.string() + "\""), std::string::npos) << "a UTF-8 folder is stored as ever";
    const CatalogueStore again(file, never);
    // The folder remembered last comes first. The Latin-1 one has its raw bytes again, although
    // the file holds it as %E9 and %F4.
    EXPECT_EQ(again.copy().recentFolders, (std::vector<std::string>{utf8.string(), latin1.string()}));

    // The window's last place: the folder shown, as the next launch restores it.
    for (const fs::path& folder : {latin1, utf8}) {
        // The session data is text too, so the same two rules apply: valid UTF-8 when written, the
        // same folder when read back.
        const std::string data = sessionSourceData(LibrarySource::folder(folder.string()));
        EXPECT_TRUE(isValidUtf8(data)) << data;
        EXPECT_EQ(sessionSource(data), LibrarySource::folder(folder.string())) << data;
    }
    // A UTF-8 folder is written as its plain path, without any escapes.
    EXPECT_EQ(sessionSourceData(LibrarySource::folder(utf8.string())), R"({"folder":{"_0":")" + utf8.string() + R"("}})");
}

// A Latin-1 name in a Latin-1 folder and in a UTF-8 one, and a UTF-8 name there; a lambda a
// row, so that a row that stops at an ASSERT leaves the others to run.
struct NamedPlace {
    // Both are raw bytes as the file system has them, not text in a known encoding.
    const char* folder;
    const char* name;
};
constexpr NamedPlace namedPlaces[] = {
    {"d\xE9p\xF4t", "caf\xE9.jpg"}, {"d\xC3\xA9p\xC3\xB4t", "caf\xE9.jpg"}, {"d\xC3\xA9p\xC3\xB4t", "caf\xC3\xA9.jpg"}};

TEST(Latin1Names, AFolderThatIsNotConnectedShowsTheOfflineCopiesOfItsPhotos) {
    // The lambda is called on the spot, once for each row.
    for (const NamedPlace& c : namedPlaces) [&] {
        const fs::path folder = fs::path("/mnt") / c.folder, photo = folder / c.name;
        LibraryData library;
        const QUrl url = urlOfPath(photo);
        // Empty facts will do, since the photo is looked up by its key.
        library.known[LibraryStore::key(url)] = KnownPhoto{};
        // What is shown depends on this copy being there; its content is no image and need not be
        // one.
        const fs::path copy = OfflineStore::picture(url);
        fs::create_directories(copy.parent_path());
        writeFileAtomically(copy, "copy");
        const std::vector<QUrl> shown = offlinePhotos(folder.string(), library);
        ASSERT_EQ(shown.size(), 1u) << photo;
        EXPECT_EQ(pathOfUrl(shown[0]), photo);
        EXPECT_EQ(shown[0], url);
        // The copy lies in the offline store's folder and not in a TempDir, so nothing else here
        // clears it away.
        fs::remove(copy);
    }();
}

TEST(Latin1Names, AFolderThatMovedIsFoundAgainWithItsPhotos) {
    for (const NamedPlace& c : namedPlaces) [&] {
        TempDir dir;
        // The folder that is gone is never created. The present one stays in place to show that
        // folders which exist are not reported.
        const fs::path gone = dir / c.folder, here = dir / "moved" / c.folder, present = dir / "here" / c.name;
        test::writeDatedJPEG(present, "2026:05:01 10:00:00", 40, 30);
        CatalogueStore store(dir / "Library.json", never);
        store.commit([&](CatalogueEdit& e) {
            // A missing photo can't be read, so both entries take their facts from the present
            // file.
            for (const fs::path& photo : {gone / c.name, present}) e.known()[LibraryStore::key(urlOfPath(photo))] = KnownPhoto::read(urlOfPath(present));
        });
        // Only the folder that is gone is missing, under its own name.
        const std::vector<Relink::MissingFolder> missing = Relink::missingFolders(store.copy());
        ASSERT_EQ(missing.size(), 1u) << (missing.empty() ? "" : missing.back().path);
        EXPECT_EQ(missing[0], (Relink::MissingFolder{gone.string(), 1, 0}));
        // Pointed to where it went, its photo is the one there.
        test::writeDatedJPEG(here / c.name, "2026:05:01 10:00:00", 40, 30);
        std::vector<KeyMove> moved;
        store.commit([&](CatalogueEdit& e) { moved = Relink::locatePairs(e, gone.string(), here.string()); });
        // The photo in the present folder lies outside the moved one and keeps its key, so one
        // move is all there is.
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].newKey, LibraryStore::key(urlOfPath(here / c.name)));
        EXPECT_EQ(pathOfUrl(LibraryStore::url(moved[0].newKey)), here / c.name);
    }();
}

TEST(Latin1Names, AnEditIsSavedBackIntoItsTiff) {
    for (const NamedPlace& c : namedPlaces) [&] {
        TempDir dir;
        // Taking the stem as a string keeps its bytes, so the TIFF has the row's name with another
        // extension: caf\xE9.jpg gives caf\xE9.tif.
        const fs::path tiff = dir / c.folder / (fs::path(c.name).stem().string() + ".tif");
        fs::create_directories(tiff.parent_path());
        WriteOptions o;
        o.format = ImageFormat::tiff;
        // A flat grey of 0.18, so a value above 0.3 read back below can come just from the edit.
        writeImage(Image::constant({24, 16}, 0.18f, 0.18f, 0.18f), tiff, o);
        EditSettings edit;
        edit.exposure = 1;
        ASSERT_TRUE(SaveBack::write(Engine(), urlOfPath(tiff), edit, nullptr));
        EXPECT_GT(readImage(tiff).readBack()[0], 0.3f) << "the file itself has the new pixels";
        // Counts the folder's entries. Writing under a changed name, or leaving a work file
        // behind, would make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(tiff.parent_path()), fs::directory_iterator()), 1) << "and nothing beside it";
    }();
}

}  // namespace latin1_names_test
