// Neighbour prefetch on a hand-driven scheduler: which photos it takes and in what order,
// nothing before 120 ms, one preview per photo and edit, stale results dropped; and the
// stand-in a photo shows while its own proxy decodes.
#include "model_fixture.h"

#include "edit/edit_store.h"
#include "library/library_filter.h"
#include "library/offline_store.h"
#include "platform/codec.h"
#include "model/looks_calls.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/snapshots_calls.h"
#include "model/library_model_calls.h"
#include "platform/files.h"

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;

namespace {

class PrefetchTest : public ModelTest {
protected:
    PrefetchTest() { makeModel(); }
    // Photos named p0.jpg … (written as files when `files`), the open one at `current`.
    void list(int n, bool files = false) {
        std::vector<PhotoItem> items;
        for (int i = 0; i < n; ++i) {
            std::string name = "p" + std::to_string(i) + ".jpg";
            if (files) writeImage(greyImage({32, 24}, 0.1f * float(i + 1)), dir / name, {});
            items.push_back({photoURL(name)});
        }
        model->setPhotos(items);
    }
    QUrl p(int i) const { return photoURL("p" + std::to_string(i) + ".jpg"); }
};

}  // namespace

TEST_F(PrefetchTest, TheNextInTheStepsDirectionThenTheOneAfterThenTheOneBehind) {
    list(10);
    model->setCurrentIndex(5);
    model->setLastStep(1);
    EXPECT_EQ(model->photosModel().prefetchCandidates(), (std::vector<QUrl>{p(6), p(7), p(4)}));
    model->setLastStep(-1);
    EXPECT_EQ(model->photosModel().prefetchCandidates(), (std::vector<QUrl>{p(4), p(3), p(6)}));
    model->setCurrentIndex(9);
    model->setLastStep(1);
    EXPECT_EQ(model->photosModel().prefetchCandidates(), (std::vector<QUrl>{p(8)}));
    model->setCurrentIndex(std::nullopt);
    EXPECT_TRUE(model->photosModel().prefetchCandidates().empty());
    list(1);
    model->setCurrentIndex(0);
    EXPECT_TRUE(model->photosModel().prefetchCandidates().empty());
    // Videos and photos shown from offline copies are left out; a missing photo without a
    // copy stays (its decode simply fails).
    std::vector<PhotoItem> mixed{{photoURL("a.jpg")}, {photoURL("clip.mov")}, {photoURL("gone.jpg")}, {photoURL("b.jpg")}};
    model->setPhotos(mixed);
    writeFileAtomically(OfflineStore::picture(photoURL("gone.jpg")), "x");
    model->setCurrentIndex(0);
    EXPECT_EQ(model->photosModel().prefetchCandidates(), (std::vector<QUrl>{}));
    model->setCurrentIndex(3);
    model->setLastStep(-1);
    EXPECT_EQ(model->photosModel().prefetchCandidates(), (std::vector<QUrl>{}));
    std::filesystem::remove(OfflineStore::picture(photoURL("gone.jpg")));
    EXPECT_EQ(model->photosModel().prefetchCandidates(), (std::vector<QUrl>{photoURL("gone.jpg")}));
    // A filter that hides the open photo: nothing.
    LibraryFilter f;
    f.kind = KindFilter::videos;
    library_model_calls::setLibraryFilter(*model, f);
    EXPECT_TRUE(model->photosModel().prefetchCandidates().empty());
}

TEST_F(PrefetchTest, PreviewsArriveAfterTheDelayAndAStaleRunIsDropped) {
    list(3, true);
    model->setCurrentIndex(1);
    model->photosModel().prefetchNeighbours();
    scheduler.advance(119ms, true);
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
    EXPECT_TRUE(model->previewCache().empty());
    scheduler.advance(1ms, true);
    scheduler.settle();
    ASSERT_EQ(model->previewCache().size(), 2u);
    EXPECT_EQ(model->previewCache()[0].url, p(0));  // newest first: the one behind came last
    EXPECT_EQ(model->proxyCache().size(), 2u);
    // The stand-in for a neighbour is its preview, for exactly its stored edit.
    EXPECT_EQ(model->photosModel().instantStandIn(p(2), EditSettings::defaults()), model->previewCache()[1].image);
    EditSettings other;
    other.exposure = 1;
    EXPECT_NE(model->photosModel().instantStandIn(p(2), other), model->previewCache()[1].image);
    // Nothing new to do once both previews are there; after an edit changes, it is redone.
    model->photosModel().prefetchNeighbours();
    EXPECT_EQ(scheduler.pendingDelays(), 0u);
    EditStore::save(other, p(2));
    model->photosModel().prefetchNeighbours();
    EXPECT_EQ(scheduler.pendingDelays(), 1u);
    // Another photo opened while the worker decodes: its result is dropped.
    scheduler.advance(120ms, false);
    ASSERT_EQ(scheduler.pendingWorkers(), 1u);
    model->setCurrentIndex(0);
    model->photosModel().prefetchNeighbours();
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    for (const auto& e : model->previewCache()) EXPECT_NE(e.editHash, PhotosModel::editHash(other));
}

// A held slider: the prefetch waits for its release, whether held before the first
// neighbour starts or while one decodes, and goes on once the release has rested.
TEST_F(PrefetchTest, AHeldSliderHoldsTheNextNeighbourBackUntilItsRelease) {
    struct Case {
        bool heldBeforeTheFirst;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.heldBeforeTheFirst);
        list(4, true);
        model->setCurrentIndex(1);
        model->setLastStep(1);
        model->photosModel().prefetchNeighbours();
        std::size_t before = 0;
        if (c.heldBeforeTheFirst) {
            model->setSliderHeld(true);
            scheduler.advance(500ms, true);
        } else {
            scheduler.advance(120ms, false);
            ASSERT_EQ(scheduler.pendingWorkers(), 1u);
            model->setSliderHeld(true);
            scheduler.settle();  // the one under way finishes
            before = 1;
            scheduler.advance(500ms, true);
        }
        EXPECT_EQ(scheduler.pendingWorkers(), 0u);
        EXPECT_EQ(model->previewCache().size(), before);
        model->setSliderHeld(false);
        scheduler.advance(ModelState::backgroundRest, true);
        scheduler.settle();
        EXPECT_EQ(model->previewCache().size(), 3u);
        model->setPreviewCache({});
    }
}

TEST_F(PrefetchTest, StandInsAndRememberedProxies) {
    list(6);
    QImage thumb(8, 6, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    model->photosModel().storeThumb(p(0), thumb);
    ImageRef standIn = model->photosModel().instantStandIn(p(0), EditSettings::defaults());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->width(), 8);
    const QUrl clip = photoURL("clip.mov");
    model->photosModel().storeThumb(clip, thumb);
    EXPECT_FALSE(model->photosModel().instantStandIn(clip, EditSettings::defaults()));
    // One proxy per photo, at most four, newest first.
    auto img = std::make_shared<const Image>(greyImage({4, 4}, 0.5f));
    DecodeKey a, b;
    b.exposure = 1;
    for (int i = 0; i < 4; ++i) model->photosModel().remember(img, p(i), a);
    model->photosModel().remember(img, p(2), b);
    EXPECT_EQ(model->proxyCache().size(), 4u);
    EXPECT_EQ(model->proxyCache().front().url, p(2));
    EXPECT_EQ(model->proxyCache().front().key, b);
    model->photosModel().remember(img, p(4), a);
    EXPECT_EQ(model->proxyCache().size(), 4u);
    EXPECT_EQ(model->proxyCache().back().url, p(1));
}

// A reference or survey photo the prefetch already holds is shown from what it holds, without
// reading the file again: here the file is changed after the prefetch, and the old grey shows.
TEST_F(PrefetchTest, AReferenceOrSurveyPhotoComesFromThePrefetch) {
    list(3, true);
    model->setCurrentIndex(1);
    model->photosModel().prefetchNeighbours();
    scheduler.advance(120ms, true);
    scheduler.settle();
    ASSERT_EQ(model->previewCache().size(), 2u);
    writeImage(greyImage({32, 24}, 1.0f), dir / "p2.jpg", {});
    const auto greyOf = [](const QImage& image) { return qGreen(image.pixel(image.width() / 2, image.height() / 2)); };

    snapshots_calls::setReference(*model, p(2));
    scheduler.settle();
    ASSERT_FALSE(model->referenceImage().isNull());
    EXPECT_LT(greyOf(model->referenceImage()), 200);

    model->setSelection({p(0), p(2)});
    snapshots_calls::startSurvey(*model);
    scheduler.settle();
    ASSERT_EQ(model->surveyImages().count(p(2)), 1u);
    EXPECT_LT(greyOf(model->surveyImages().at(p(2))), 200);
    // A photo the prefetch does not hold is read from its file.
    snapshots_calls::setReference(*model, std::nullopt);
    model->setPreviewCache({});
    model->setProxyCache({});
    snapshots_calls::setReference(*model, p(2));
    scheduler.settle();
    ASSERT_FALSE(model->referenceImage().isNull());
    EXPECT_GT(greyOf(model->referenceImage()), 240);
}
