// A folder with offline copies whose drive goes away: the library lists its photos from the
// copies and a photo opens from its copy, marked as such, with its edit.
#include "model_fixture.h"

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
    model->open({QUrl::fromLocalFile(QString::fromStdString(card.string()))});
    scheduler.settle();
    OfflineCopy::make(urls[0], engine);
    EditSettings edit;
    edit.exposure = 0.5;
    EditStore::save(edit, urls[0]);

    fs::rename(card, dir / "unplugged");
    model->openSource(LibrarySource::folder(card.string()));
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
