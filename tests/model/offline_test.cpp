// A folder with offline copies whose drive goes away: the library lists its photos from the
// copies and a photo opens from its copy, marked as such, with its edit.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/model_row.h"
#include "model/model_state.h"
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
    model->photosModel().open({QUrl::fromLocalFile(QString::fromStdString(card.string()))});
    scheduler.settle();
    OfflineCopy::make(urls[0], engine);
    EditSettings edit;
    edit.exposure = 0.5;
    EditStore::save(edit, urls[0]);

    fs::rename(card, dir / "unplugged");
    model->catalogueModel().openSource(LibrarySource::folder(card.string()));
    scheduler.settle();
    ASSERT_EQ(model->photos().size(), 1u);
    EXPECT_EQ(model->photos()[0].url, urls[0]);
    EXPECT_TRUE(model->isOfflineCopy());
    ASSERT_TRUE(model->proxy());
    EXPECT_EQ(model->proxy()->width(), 48);
    ASSERT_TRUE(model->info());
    EXPECT_EQ(model->info()->pixelSize.width, 48);
    EXPECT_DOUBLE_EQ(model->settings().exposure, 0.5);
}

TEST_F(ModelTest, KeepingOfflineCopiesTakesOnlyOriginalsThatAreThere) {
    makeModel();
    fs::path shoot = dir / "Shoot";
    fs::create_directories(shoot);
    auto urlOf = [&](const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString((shoot / name).string())); };
    for (const char* name : {"a.jpg", "b.jpg"}) writeImage(greyImage({40, 30}, 0.5f), shoot / name, {});
    writeImage(greyImage({40, 30}, 0.5f), shoot / "broken.jpg", {});
    fs::resize_file(shoot / "broken.jpg", 20);  // there, but cannot be decoded
    QUrl copy = urlOf("a.jpg");
    copy.setFragment("copy-2");
    QUrl notACopy = urlOf("b.jpg");
    notACopy.setFragment("copy-x");

    std::vector<double> progress;
    bool cleared = false;
    QObject::connect(&model->libraryModel(), &LibraryModel::changed, [&](LibraryProp p) {
        if (p != library_model_calls::offlineProgressRow()) return;
        if (library_model_calls::offlineProgress(*model)) progress.push_back(*library_model_calls::offlineProgress(*model));
        else cleared = true;
    });
    model->catalogueModel().makeOfflineCopies(std::vector<QUrl>{urlOf("clip.mov"), copy, urlOf("gone.jpg"), urlOf("a.jpg"), notACopy,
                                               urlOf("broken.jpg")});
    ASSERT_TRUE(library_model_calls::offlineProgress(*model));
    // A second run while one is going does nothing, not even a message.
    model->catalogueModel().makeOfflineCopies(std::vector<QUrl>{urlOf("b.jpg")});
    EXPECT_FALSE(model->toast());
    scheduler.settle();
    // a.jpg, b.jpg (its fragment is no copy number) and the broken one were taken; two made.
    EXPECT_EQ(progress, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(library_model_calls::offlineProgress(*model));
    ASSERT_TRUE(model->toast());
    EXPECT_TRUE(model->toast()->starts_with("Kept offline copies of 2 photos (")) << *model->toast();
    EXPECT_TRUE(fs::exists(OfflineCopy::proxyFile(urlOf("a.jpg"))));
    EXPECT_TRUE(fs::exists(OfflineCopy::proxyFile(urlOf("b.jpg"))));
    EXPECT_FALSE(fs::exists(OfflineCopy::infoFile(urlOf("broken.jpg"))));

    // A list where nothing is left starts nothing and says nothing.
    model->setToast(std::nullopt);
    progress.clear();
    model->catalogueModel().makeOfflineCopies(std::vector<QUrl>{urlOf("clip.mov"), copy});
    scheduler.settle();
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(model->toast());

    // Removing counts the whole list, whether or not each had a copy.
    model->catalogueModel().removeOfflineCopies(std::vector<QUrl>{urlOf("a.jpg")});
    EXPECT_EQ(model->toast(), "Removed the offline copies of 1 photo");
    EXPECT_FALSE(fs::exists(OfflineCopy::proxyFile(urlOf("a.jpg"))));
    model->catalogueModel().removeOfflineCopies(std::vector<QUrl>{});
    EXPECT_EQ(model->toast(), "Removed the offline copies of 0 photos");
}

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
    model->setPhotos(items);
    struct Case {
        std::vector<int> selected;
        std::vector<int> copied;
    } cases[] = {{{1}, {0, 1, 2, 3}}, {{1, 3}, {1, 3}}};
    for (const Case& c : cases) {
        for (const auto& p : items) OfflineCopy::remove(p.url);
        UrlSet selection;
        for (int i : c.selected) selection.insert(items[std::size_t(i)].url);
        model->setSelection(selection);
        model->catalogueModel().makeOfflineCopies();
        scheduler.settle();
        for (int i = 0; i < 4; ++i) {
            const bool wanted = std::find(c.copied.begin(), c.copied.end(), i) != c.copied.end();
            EXPECT_EQ(fs::exists(OfflineCopy::proxyFile(items[std::size_t(i)].url)), wanted)
                << "photo " << i << " with " << c.selected.size() << " selected";
        }
    }
}
