// Culling from the model on a hand-driven scheduler: one run at a time over the still photos
// in view, progress as it goes, results merged at the end and kept across filter changes,
// and the pick action as one library step that undo takes back whole.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/model_row_type.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_list_set.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/library_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "platform/codec.h"
#include "platform/files.h"

using namespace k58;
using namespace k58::test;

namespace {

class CullingTest : public ModelTest {
protected:
    CullingTest() { makeModel(); }
    void photosIn(const std::vector<std::string>& names) {
        std::vector<PhotoItem> items;
        for (const auto& name : names) {
            if (name.ends_with(".mov")) writeFileAtomically(dir / name, "");
            else writeImage(greyImage({24, 16}, 0.3f), dir / name, {});
            items.push_back({photoURL(name)});
        }
        core_calls::setPhotos(*model, items);
    }
    std::string toast() const { return core_calls::toast(*model).value_or(""); }
};

CullResult result(bool best, std::int64_t stackSize, bool blurry = false, bool closed = false) {
    CullResult r;
    r.best = best;
    r.stackSize = stackSize;
    r.blurry = blurry;
    r.eyesClosed = closed;
    return r;
}

}  // namespace

TEST_F(CullingTest, OneRunOverTheStillPhotosInViewWithProgress) {
    photosIn({"a.jpg", "b.jpg", "c.mov", "d.jpg"});
    std::vector<double> progress;
    QObject::connect(&core_calls::libraryModel(*model), &LibraryModel::changed, [&](LibraryProp p) {
        if (p == library_model_calls::cullProgressRow()) progress.push_back(library_model_calls::cullProgress(*model));
    });
    core_calls::searchModel(*model).analyseForCulling();
    core_calls::searchModel(*model).analyseForCulling();  // a second call while the first runs does nothing
    EXPECT_TRUE(library_model_calls::culling(*model));
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    scheduler.settle();
    EXPECT_FALSE(library_model_calls::culling(*model));
    EXPECT_EQ(progress, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    EXPECT_EQ(library_model_calls::cull(*model).size(), 3u);
    EXPECT_FALSE(library_model_calls::cull(*model).count(photoURL("c.mov")));
    // Flat grey frames a second apart (no dates: files written now) make one group.
    EXPECT_EQ(toast().substr(toast().find(" \u00b7 ")), " \u00b7 0 blurry \u00b7 0 with eyes closed");

    // A filter that shows fewer photos keeps the earlier results; analysing merges.
    LibraryFilter f;
    f.kind = KindFilter::videos;
    library_model_calls::setLibraryFilter(*model, f);
    core_calls::searchModel(*model).analyseForCulling();  // only a video in view: nothing starts
    EXPECT_FALSE(library_model_calls::culling(*model));
    EXPECT_EQ(library_model_calls::cull(*model).size(), 3u);
    // Presenting another set of photos empties them.
    core_calls::photosModel(*model).present({PhotoItem{photoURL("a.jpg")}}, std::nullopt, LibrarySource::all());
    EXPECT_TRUE(library_model_calls::cull(*model).empty());
}

TEST_F(CullingTest, PickingTheBestIsOneStepThatUndoTakesBackWhole) {
    photosIn({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    const QUrl a = photoURL("a.jpg"), b = photoURL("b.jpg"), c = photoURL("c.jpg"), d = photoURL("d.jpg");
    library_model_calls::setCull(*model, {{a, result(true, 2)}, {b, result(false, 2)}, {c, result(true, 1)}, {d, result(false, 1, true)}});
    struct Case {
        bool rejectRest;
        std::vector<int> flags;  // a, b, c, d
        const char* message;
    } cases[] = {{false, {1, 0, 1, 0}, "Picked 2"}, {true, {1, -1, 1, -1}, "Picked 2, rejected the rest of each group"}};
    for (const auto& cs : cases) {
        core_calls::searchModel(*model).pickBestOfStacks(cs.rejectRest);
        EXPECT_EQ(toast(), cs.message);
        std::vector<int> flags;
        for (const QUrl& u : {a, b, c, d}) flags.push_back(int(core_calls::catalogueModel(*model).meta(u).flag));
        EXPECT_EQ(flags, cs.flags) << cs.message;
        core_calls::catalogueModel(*model).catalogue().read([&](const LibraryData& data) {
            EXPECT_EQ(data.meta.count(LibraryStore::key(b)), 1u);  // every analysed photo has a record
            return 0;
        });
        core_calls::editModel(*model).undo();
        core_calls::catalogueModel(*model).catalogue().read([&](const LibraryData& data) {
            EXPECT_TRUE(data.meta.empty()) << cs.message;
            return 0;
        });
    }
    // A best frame with closed eyes is picked, not rejected; with nothing analysed: "Picked 0".
    library_model_calls::setCull(*model, {{a, result(true, 2, false, true)}});
    core_calls::searchModel(*model).pickBestOfStacks(true);
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(a).flag, 1);
    library_model_calls::setCull(*model, {});
    core_calls::searchModel(*model).pickBestOfStacks(true);
    EXPECT_EQ(toast(), "Picked 0, rejected the rest of each group");
}
