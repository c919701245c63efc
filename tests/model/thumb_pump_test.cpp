// The strip's thumbnail pump on a hand-driven scheduler: how wishes are kept, trimmed and
// served, what is published and evicted, and what a reset does to work still running.
#include "model_fixture.h"

#include "edit/edit_store.h"
#include "platform/codec.h"
#include "model/looks_calls.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "platform/files.h"

#include <QImage>

using namespace k58;
using namespace k58::test;

namespace {

class ThumbPumpTest : public ModelTest {
protected:
    ThumbPumpTest() { makeModel(); }
    QUrl missing(int i) const { return photoURL("gone-" + std::to_string(i) + ".jpg"); }
    static QImage tiny(QColor colour) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    // Runs one worker job and the main-thread work it posted.
    void finishOne() {
        ASSERT_TRUE(scheduler.runNextWorker());
        scheduler.runPosted();
    }
};

}  // namespace

TEST_F(ThumbPumpTest, WishesAreKeptOnceAndTrimmedToTheNewest400) {
    QUrl shown = missing(0);
    model->photosModel().storeThumb(shown, tiny(Qt::red));
    model->photosModel().wantThumb(shown);  // already has one: nothing starts
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
    EXPECT_TRUE(model->photosModel().thumbWanted().empty());

    for (int i = 1; i <= 3; ++i) model->photosModel().wantThumb(missing(i));  // three workers start
    model->photosModel().wantThumb(missing(3));
    EXPECT_EQ(scheduler.pendingWorkers(), 3u);
    EXPECT_EQ(model->photosModel().thumbWorkers(), 3);
    for (int i = 4; i <= 403; ++i) model->photosModel().wantThumb(missing(i));
    model->photosModel().wantThumb(missing(403));
    EXPECT_EQ(model->photosModel().thumbQueue().size(), 400u);
    EXPECT_EQ(model->photosModel().thumbQueue().front(), missing(4));
    // The 401st queued wish drops the oldest from the queue and the wished set.
    model->photosModel().wantThumb(missing(404));
    EXPECT_EQ(model->photosModel().thumbQueue().size(), 400u);
    EXPECT_EQ(model->photosModel().thumbQueue().front(), missing(5));
    EXPECT_FALSE(model->photosModel().thumbWanted().count(missing(4)));
    model->photosModel().wantThumb(missing(4));
    EXPECT_EQ(model->photosModel().thumbQueue().back(), missing(4));
    EXPECT_EQ(scheduler.pendingWorkers(), 3u);  // still only three at once
}

TEST_F(ThumbPumpTest, TheFirstThreeStartAtOnceThenTheNewestWishComesFirst) {
    std::vector<QUrl> urls;
    for (int i = 1; i <= 40; ++i) urls.push_back(missing(i));
    model->photosModel().loadStripThumbnails(urls);
    EXPECT_EQ(model->photosModel().thumbWorkers(), 3);
    EXPECT_EQ(model->photosModel().thumbQueue().size(), 37u);
    std::vector<QUrl> served;
    for (int round = 0; round < 3; ++round) {
        QUrl next = model->photosModel().thumbQueue().back();
        finishOne();  // a slot frees; the newest queued wish takes it
        served.push_back(next);
    }
    EXPECT_EQ(served, (std::vector<QUrl>{missing(40), missing(39), missing(38)}));
    // A photo whose file cannot be read gets no thumbnail and keeps no wish.
    scheduler.settle();
    EXPECT_TRUE(model->stripThumbs().empty());
    EXPECT_TRUE(model->photosModel().thumbWanted().empty());
    EXPECT_EQ(model->photosModel().thumbWorkers(), 0);
}

TEST_F(ThumbPumpTest, StoringKeeps900AndNeverEvictsTheOpenPhoto) {
    std::vector<PhotoItem> items;
    for (int i = 0; i < 902; ++i) items.push_back({missing(i)});
    model->setPhotos(items);
    model->setCurrentIndex(0);
    std::vector<QUrl> announced;
    QObject::connect(model.get(), &ModelState::thumbnailChanged, [&](const QUrl& u) { announced.push_back(u); });
    for (int i = 0; i < 900; ++i) model->photosModel().storeThumb(missing(i), tiny(Qt::gray));
    // Storing again replaces the image and makes it the newest; the order does not grow.
    model->photosModel().storeThumb(missing(5), tiny(Qt::white));
    EXPECT_EQ(model->photosModel().thumbOrder().size(), 900u);
    EXPECT_EQ(model->photosModel().thumbOrder().back(), missing(5));
    EXPECT_EQ(model->stripThumbs().at(missing(5)).pixelColor(0, 0), QColor(Qt::white));
    // The 901st evicts the oldest that is not the open photo's, and says so.
    announced.clear();
    model->photosModel().storeThumb(missing(900), tiny(Qt::gray));
    EXPECT_EQ(model->photosModel().thumbOrder().size(), 900u);
    EXPECT_TRUE(model->stripThumbs().count(missing(0)));
    EXPECT_FALSE(model->stripThumbs().count(missing(1)));
    EXPECT_EQ(model->photosModel().thumbOrder().front(), missing(0));
    EXPECT_EQ(announced, (std::vector<QUrl>{missing(900), missing(1)}));
}

TEST_F(ThumbPumpTest, AfterAResetOldWorkersPublishNothingButFreeTheirSlots) {
    // A real photo, so the old worker has something it would publish.
    Image image = greyImage({32, 24}, 0.5f);
    writeImage(image, dir / "real.jpg", {});
    QUrl real = photoURL("real.jpg");
    model->photosModel().wantThumb(real);
    model->photosModel().wantThumb(missing(1));
    model->photosModel().wantThumb(missing(2));
    model->photosModel().resetThumbs();
    model->photosModel().wantThumb(missing(3));  // queued: the three slots are still taken
    EXPECT_EQ(model->photosModel().thumbWorkers(), 3);
    EXPECT_EQ(model->photosModel().thumbQueue(), (std::vector<QUrl>{missing(3)}));
    finishOne();  // the real photo's worker, from before the reset
    EXPECT_TRUE(model->stripThumbs().empty());
    EXPECT_TRUE(model->photosModel().thumbWanted().count(missing(3)));  // the new wish is left alone
    EXPECT_TRUE(model->photosModel().thumbQueue().empty());            // and took the freed slot
    EXPECT_EQ(model->photosModel().thumbWorkers(), 3);
}

TEST_F(ThumbPumpTest, AnEditedPhotoShowsItsPlainThumbnailFirstThenItsEdit) {
    Image image = greyImage({64, 48}, 0.18f);
    writeImage(image, dir / "edited.jpg", {});
    QUrl url = photoURL("edited.jpg");
    EditSettings edit;
    edit.exposure = 2;
    EditStore::save(edit, url);
    std::vector<int> brightness;
    QObject::connect(model.get(), &ModelState::thumbnailChanged, [&](const QUrl& u) {
        if (u == url) brightness.push_back(model->stripThumbs().at(u).pixelColor(32, 24).red());
    });
    model->photosModel().wantThumb(url);
    scheduler.settle();
    ASSERT_EQ(brightness.size(), 2u);
    EXPECT_GT(brightness[1], brightness[0] + 40);
    EXPECT_TRUE(model->photosModel().thumbWanted().empty());
    // The render was cached: a new run of the pump finds it at once, one publication.
    model->photosModel().resetThumbs();
    brightness.clear();
    model->photosModel().wantThumb(url);
    scheduler.settle();
    ASSERT_EQ(brightness.size(), 1u);
    EXPECT_GT(brightness[0], 100);
}

TEST_F(ThumbPumpTest, AnEditStoredWhileItsThumbnailIsMadeEndsShownNotTheOlderOne) {
    Image image = greyImage({64, 48}, 0.18f);
    writeImage(image, dir / "busy.jpg", {});
    QUrl url = photoURL("busy.jpg");
    model->photosModel().wantThumb(url);
    scheduler.settle();
    const int plain = model->stripThumbs().at(url).pixelColor(32, 24).red();
    // A refresh starts a worker with the edit stored then; a brighter edit is stored while it runs.
    EditSettings edit;
    edit.exposure = 1;
    EditStore::save(edit, url);
    model->photosModel().refreshStripThumbs({url});
    ASSERT_EQ(model->photosModel().thumbWorkers(), 1);
    ASSERT_TRUE(model->photosModel().thumbQueue().empty());
    edit.exposure = 2.5;
    EditStore::save(edit, url);
    model->photosModel().refreshStripThumbs({url});
    finishOne();  // the older edit's picture is dropped; the photo is asked for again
    EXPECT_EQ(model->stripThumbs().at(url).pixelColor(32, 24).red(), plain);
    EXPECT_EQ(model->photosModel().thumbWorkers(), 1);
    scheduler.settle();
    EXPECT_GT(model->stripThumbs().at(url).pixelColor(32, 24).red(), plain + 60);
    EXPECT_TRUE(model->photosModel().thumbWanted().empty());
}

// A held slider: no worker starts, neither for a new wish nor for a slot a finished one
// freed; the queue is served once the release has rested.
TEST_F(ThumbPumpTest, AHeldSliderHoldsNewWorkersBackUntilItsRelease) {
    model->photosModel().wantThumb(missing(1));
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    model->setSliderHeld(true);
    for (int i = 2; i <= 5; ++i) model->photosModel().wantThumb(missing(i));
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    finishOne();
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
    model->setSliderHeld(false);
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
    scheduler.advance(ModelState::backgroundRest);
    EXPECT_EQ(scheduler.pendingWorkers(), 3u);
    EXPECT_EQ(model->photosModel().thumbWorkers(), 3);
}
