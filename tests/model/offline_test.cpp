// A folder with offline copies whose drive goes away: the library lists its photos from the
// copies and a photo opens from its copy, marked as such, with its edit.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/model_row_type.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/photos_model.h"
#include "model/library_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "engine/engine.h"
#include "library/offline_copy.h"
#include "platform/codec.h"

using namespace k58;
using namespace k58::test;

namespace fs = std::filesystem;

// Two photos are opened from a folder and one of them gets an offline copy. The folder then
// disappears, and opening it again has to work from that copy alone.
TEST_F(ModelTest, AFolderThatIsGoneShowsItsOfflineCopies) {
    makeModel();
    fs::path card = dir / "Card";
    fs::create_directories(card);
    Engine engine;
    std::vector<QUrl> urls;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        writeImage(greyImage({48, 32}, 0.4f), card / name, {});
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString((card / name).string())));
    }
    core_calls::photosModel(*model).open({QUrl::fromLocalFile(QString::fromStdString(card.string()))});
    scheduler.settle();
    // Made for a.jpg and not for b.jpg, so the list below can tell photos with a copy from those
    // without.
    OfflineCopy::make(urls[0], engine);
    EditSettings edit;
    edit.exposure = 0.5;
    // Stored under the address of the original. The edit is found again later because the offline
    // photo keeps that address.
    EditStore::save(edit, urls[0]);

    // Renaming the folder stands in for unplugging the drive: the old path no longer exists, so
    // nothing can be read from the originals.
    fs::rename(card, dir / "unplugged");
    core_calls::catalogueModel(*model).openSource(LibrarySource::folder(card.string()));
    scheduler.settle();
    ASSERT_EQ(core_calls::photos(*model).size(), 1u);
    EXPECT_EQ(core_calls::photos(*model)[0].url, urls[0]);
    EXPECT_TRUE(core_calls::isOfflineCopy(*model));
    ASSERT_TRUE(core_calls::proxy(*model));
    // The copy keeps the original's 48 pixels, so both the picture and its facts must show that
    // width.
    EXPECT_EQ(core_calls::proxy(*model)->width(), 48);
    ASSERT_TRUE(core_calls::info(*model));
    EXPECT_EQ(core_calls::info(*model)->pixelSize.width, 48);
    EXPECT_DOUBLE_EQ(core_calls::settings(*model).exposure, 0.5);
}

TEST_F(ModelTest, KeepingOfflineCopiesTakesOnlyOriginalsThatAreThere) {
    makeModel();
    fs::path shoot = dir / "Shoot";
    fs::create_directories(shoot);
    auto urlOf = [&](const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString((shoot / name).string())); };
    for (const char* name : {"a.jpg", "b.jpg"}) writeImage(greyImage({40, 30}, 0.5f), shoot / name, {});
    writeImage(greyImage({40, 30}, 0.5f), shoot / "broken.jpg", {});
    // Cutting the file to 20 bytes leaves something that exists, so it counts as an original to
    // copy, but making its copy fails.
    fs::resize_file(shoot / "broken.jpg", 20);  // there, but cannot be decoded
    // "copy-2" marks a virtual copy, which is skipped. "copy-x" below has no number after the
    // dash, so that address is treated as the plain photo b.jpg.
    QUrl copy = urlOf("a.jpg");
    copy.setFragment("copy-2");
    QUrl notACopy = urlOf("b.jpg");
    notACopy.setFragment("copy-x");

    std::vector<double> progress;
    bool cleared = false;
    // Each notice is read at once, because the value is gone after the run. An empty value marks
    // the end, and recording it separately keeps it out of the list of steps.
    QObject::connect(&core_calls::libraryModel(*model), &LibraryModel::changed, [&](LibraryProp p) {
        if (p != library_model_calls::offlineProgressRow()) return;
        if (library_model_calls::offlineProgress(*model)) progress.push_back(*library_model_calls::offlineProgress(*model));
        else cleared = true;
    });
    // Of the six addresses, the clip, the virtual copy and the missing gone.jpg fall out. That
    // leaves a.jpg, b.jpg and broken.jpg.
    core_calls::catalogueModel(*model).makeOfflineCopies(std::vector<QUrl>{urlOf("clip.mov"), copy, urlOf("gone.jpg"), urlOf("a.jpg"), notACopy,
                                               urlOf("broken.jpg")});
    // Progress is set by the call itself, before the scheduler runs, and this is what lets the
    // next call see that a run is going.
    ASSERT_TRUE(library_model_calls::offlineProgress(*model));
    // A second run while one is going does nothing, not even a message.
    core_calls::catalogueModel(*model).makeOfflineCopies(std::vector<QUrl>{urlOf("b.jpg")});
    EXPECT_FALSE(core_calls::toast(*model));
    scheduler.settle();
    // a.jpg, b.jpg (its fragment is no copy number) and the broken one were taken; two made.
    EXPECT_EQ(progress, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(library_model_calls::offlineProgress(*model));
    ASSERT_TRUE(core_calls::toast(*model));
    EXPECT_TRUE(core_calls::toast(*model)->starts_with("Kept offline copies of 2 photos (")) << *core_calls::toast(*model);
    EXPECT_TRUE(fs::exists(OfflineCopy::proxyFile(urlOf("a.jpg"))));
    EXPECT_TRUE(fs::exists(OfflineCopy::proxyFile(urlOf("b.jpg"))));
    EXPECT_FALSE(fs::exists(OfflineCopy::infoFile(urlOf("broken.jpg"))));

    // A list where nothing is left starts nothing and says nothing.
    core_calls::setToast(*model, std::nullopt);
    progress.clear();
    core_calls::catalogueModel(*model).makeOfflineCopies(std::vector<QUrl>{urlOf("clip.mov"), copy});
    scheduler.settle();
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(core_calls::toast(*model));

    // Removing counts the whole list, whether or not each had a copy.
    core_calls::catalogueModel(*model).removeOfflineCopies(std::vector<QUrl>{urlOf("a.jpg")});
    EXPECT_EQ(core_calls::toast(*model), "Removed the offline copies of 1 photo");
    EXPECT_FALSE(fs::exists(OfflineCopy::proxyFile(urlOf("a.jpg"))));
    // An empty list is taken literally and removes nothing, yet it is still answered with a
    // message.
    core_calls::catalogueModel(*model).removeOfflineCopies(std::vector<QUrl>{});
    EXPECT_EQ(core_calls::toast(*model), "Removed the offline copies of 0 photos");
}

// Called without a list, the copying chooses for itself: one selected photo means the whole strip,
// two or more mean just those.
TEST_F(ModelTest, KeepingOfflineCopiesWithoutAListTakesTheSelectionOfTwoOrMore) {
    makeModel();
    fs::path shoot = dir / "Shoot";
    fs::create_directories(shoot);
    std::vector<PhotoItem> items;
    for (int i = 0; i < 4; ++i) {
        fs::path file = shoot / ("p" + std::to_string(i) + ".jpg");
        writeImage(greyImage({32, 24}, 0.3f), file, {});
        items.push_back({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    }
    core_calls::setPhotos(*model, items);
    // Both lists hold positions in the strip: what is selected, and what must have a copy
    // afterwards.
    struct Case {
        std::vector<int> selected;
        std::vector<int> copied;
    } cases[] = {{{1}, {0, 1, 2, 3}}, {{1, 3}, {1, 3}}};
    for (const Case& c : cases) {
        // Clears the copies of the round before. The first case copies all four photos, and those
        // files would make the second case fail.
        for (const auto& p : items) OfflineCopy::remove(p.url);
        UrlSet selection;
        for (int i : c.selected) selection.insert(items[std::size_t(i)].url);
        core_calls::setSelection(*model, selection);
        core_calls::catalogueModel(*model).makeOfflineCopies();
        scheduler.settle();
        for (int i = 0; i < 4; ++i) {
            // Checked in both directions: a wanted photo must have its copy, and the others must
            // have none.
            const bool wanted = std::find(c.copied.begin(), c.copied.end(), i) != c.copied.end();
            EXPECT_EQ(fs::exists(OfflineCopy::proxyFile(items[std::size_t(i)].url)), wanted)
                << "photo " << i << " with " << c.selected.size() << " selected";
        }
    }
}
