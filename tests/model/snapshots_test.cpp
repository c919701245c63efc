// Snapshots of the open photo: kept before big changes, going back whole or in parts, pinned
// history steps, carrying one to other photos, and the history as named steps.
#include "model_fixture.h"

#include "edit/edit_store.h"
#include "model/app_model_state.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/snapshots_model.h"
#include "model/colour_model.h"
#include "model/library_model_calls.h"
#include "model/masks_model.h"
#include "tools/snapshot_rules.h"

#include <filesystem>
#include <fstream>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace {

class SnapshotsTest : public ModelTest {
protected:
    void change(const std::function<void(EditSettings&)>& f) {
        EditSettings s = model->settings();
        f(s);
        model->setSettings(s);
        model->editModel().commit();
    }
    QUrl url() const { return *model->currentURL(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : model->snapshotsModel().snapshots()) out.push_back(s.name);
        return out;
    }
};

}  // namespace

TEST_F(SnapshotsTest, AutomaticSnapshotsFollowTheirRules) {
    struct Case {
        const char* what;
        std::function<void(ModelState&)> run;
        std::vector<std::string> kept;
    };
    auto exposure = [](ModelState& m, double e) {
        EditSettings s = m.settings();
        s.exposure = e;
        m.setSettings(s);
    };
    const std::vector<Case> cases{
        {"an unedited photo keeps nothing", [](ModelState& m) { m.editModel().autoLight(); }, {}},
        {"a run of looks keeps the edit from before the first",
         [&](ModelState& m) {
             exposure(m, 1);
             looks_calls::selectLook(m, "warm");
             looks_calls::selectLook(m, "cool");
             looks_calls::selectLook(m, std::nullopt);
         },
         {"Before Warm"}},
        {"a change between looks keeps another",
         [&](ModelState& m) {
             exposure(m, 1);
             looks_calls::selectLook(m, "warm");
             exposure(m, 2);
             looks_calls::selectLook(m, "cool");
         },
         {"Before Warm", "Before Cool"}},
        {"an edit held already, crop aside, is not kept again",
         [&](ModelState& m) {
             exposure(m, 1);
             m.snapshotsModel().takeSnapshot();
             EditSettings s = m.settings();
             s.crop.angle = 4;
             m.setSettings(s);
             m.editModel().resetAll();
         },
         {"Snapshot 1"}},
        {"two different actions keep two",
         [&](ModelState& m) {
             exposure(m, 1);
             m.editModel().resetAll();
             exposure(m, 2);
             m.editModel().resetAll();
             m.editModel().resetAll();
         },
         {"Before Reset", "Before Reset"}},
    };
    for (const auto& c : cases) {
        makeModel();
        openFakePhoto();
        c.run(*model);
        EXPECT_EQ(names(), c.kept) << c.what;
        EXPECT_EQ(SnapshotStore::load(url()).size(), c.kept.size()) << c.what;
        fs::remove(SnapshotStore::file(url()));
    }
}

TEST_F(SnapshotsTest, NoPhotoOrARunningMixTakesNoSnapshotAndCommitsNothing) {
    makeModel();
    EditSettings s;
    s.exposure = 1;
    model->setSettings(s);
    model->snapshotsModel().autoSnapshot("Auto Light");
    EXPECT_TRUE(model->snapshotsModel().snapshots().empty());
    EXPECT_TRUE(model->undoStack().empty());

    openFakePhoto();
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    model->snapshotsModel().startMix(model->snapshotsModel().snapshots()[0]);
    change([](auto& e) { e.exposure = 2; });
    model->setSettings(EditSettings());
    const auto steps = model->undoStack().size();
    model->snapshotsModel().autoSnapshot("Auto Light");
    EXPECT_EQ(model->snapshotsModel().snapshots().size(), 1u);
    EXPECT_EQ(model->undoStack().size(), steps) << "no commit while mixing";
}

TEST_F(SnapshotsTest, TheOldestAutomaticSnapshotGoesWithItsThumbnail) {
    openFakePhoto();
    for (int i = 0; i < 3; ++i) {
        change([i](auto& e) { e.contrast = 50 + i; });
        model->snapshotsModel().takeSnapshot();
    }
    for (int i = 1; i <= 10; ++i) {
        change([i](auto& e) { e.exposure = i; });
        model->snapshotsModel().autoSnapshot("step " + std::to_string(i));
    }
    ASSERT_EQ(model->snapshotsModel().snapshots().size(), 13u);
    const Uuid oldest = model->snapshotsModel().snapshots()[3].id;
    model->snapshotsModel().setSnapshotThumbs({{oldest, QImage(4, 4, QImage::Format_RGB32)}});
    change([](auto& e) { e.exposure = 11; });
    model->snapshotsModel().autoSnapshot("step 11");
    ASSERT_EQ(model->snapshotsModel().snapshots().size(), 13u);
    EXPECT_EQ(names()[0], "Snapshot 1");
    EXPECT_EQ(names()[2], "Snapshot 3");
    EXPECT_EQ(names()[3], "Before step 2");
    EXPECT_EQ(names()[12], "Before step 11");
    EXPECT_TRUE(model->snapshotsModel().snapshotThumbs().empty());
}

TEST_F(SnapshotsTest, ADamagedSnapshotsFileIsSetAsideNotOverwritten) {
    openFakePhoto();
    fs::create_directories(SnapshotStore::file(url()).parent_path());
    { std::ofstream(SnapshotStore::file(url())) << "[{\"name\": \"mine\", trunc"; }
    model->photosModel().load(url(), EditSettings());
    EXPECT_TRUE(model->snapshotsModel().snapshots().empty());
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    int setAside = 0;
    for (const auto& entry : fs::directory_iterator(SnapshotStore::file(url()).parent_path()))
        if (entry.path().filename().string().find("damaged") != std::string::npos) {
            ++setAside;
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_NE(text.find("mine"), std::string::npos);
        }
    EXPECT_EQ(setAside, 1);
    EXPECT_EQ(SnapshotStore::load(url()).size(), 1u);
}

TEST_F(SnapshotsTest, AFailedWriteSaysSo) {
    openFakePhoto();
    // A folder where the file should be: nothing can be written there.
    fs::create_directories(SnapshotStore::file(url()));
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    EXPECT_EQ(model->snapshotsModel().snapshots().size(), 1u) << "the list in memory keeps it";
    ASSERT_TRUE(model->toast());
    EXPECT_NE(model->toast()->find("Couldn't save the snapshots"), std::string::npos);
}

TEST_F(SnapshotsTest, GoingBackKeepsTheCropAndIsOneUndo) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    change([](auto& e) {
        e.exposure = 2;
        e.crop.angle = 7;
    });
    model->colourModel().setSelectedPinID(Uuid::random());
    const EditSettings before = model->settings();
    model->snapshotsModel().goBack(model->snapshotsModel().snapshots()[0]);
    EXPECT_EQ(model->settings().exposure, 1);
    EXPECT_EQ(model->settings().crop.angle, 7);
    EXPECT_FALSE(model->colourModel().selectedPinID());
    EXPECT_EQ(model->toast(), "Back to \u201CSnapshot 1\u201D (Ctrl+Z undoes it)");
    EXPECT_EQ(names(), (std::vector<std::string>{"Snapshot 1", "Before going back"}));
    ASSERT_TRUE(model->afterAutoAction());
    EXPECT_EQ(model->afterAutoAction()->kind, "going back");
    model->editModel().undo();
    EXPECT_EQ(model->settings(), before);
}

TEST_F(SnapshotsTest, BringingBackPartsTakesOnlyThoseParts) {
    openFakePhoto();
    MaskLayer old;
    old.name = "Old";
    change([&](auto& e) {
        e.exposure = 1;
        e.masks = {old};
    });
    model->snapshotsModel().takeSnapshot();
    MaskLayer now;
    now.name = "Now";
    change([&](auto& e) {
        e.exposure = 2;
        e.contrast = 30;
        e.vibrance = 10;
        e.masks = {now};
    });
    const GradeSnapshot snap = model->snapshotsModel().snapshots()[0];
    EXPECT_EQ(model->snapshotsModel().snapshotDifferences(snap),
              (std::vector<EditGroup>{EditGroup::light, EditGroup::presence, EditGroup::masks}));
    const EditSettings before = model->settings();
    model->snapshotsModel().restore({}, snap);
    EXPECT_EQ(model->settings(), before) << "no parts, no change";

    model->snapshotsModel().restore({EditGroup::light}, snap);
    EXPECT_EQ(model->settings().exposure, 1);
    EXPECT_EQ(model->settings().contrast, 0);
    EXPECT_EQ(model->settings().vibrance, 10);
    EXPECT_EQ(model->toast(), "Brought back light from \u201CSnapshot 1\u201D");
    EXPECT_EQ(names().back(), "Before bringing back light");

    model->snapshotsModel().restore({EditGroup::masks, EditGroup::presence}, snap);
    ASSERT_EQ(model->settings().masks.size(), 1u);
    EXPECT_EQ(model->settings().masks[0].name, "Old") << "replaced, not added";
    EXPECT_EQ(model->toast(), "Brought back 2 parts from \u201CSnapshot 1\u201D");
    model->editModel().undo();
    model->editModel().undo();
    EXPECT_EQ(model->settings(), before);
}

TEST_F(SnapshotsTest, PinningHistorySteps) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 0.5; });
    change([](auto& e) { e.contrast = -12; });
    EXPECT_TRUE(model->snapshotsModel().pinnedHistorySteps().empty());
    model->snapshotsModel().pinHistory(1);
    EXPECT_EQ(model->toast(), "Pinned \u201CExposure +0.50\u201D to the snapshots");
    model->snapshotsModel().pinHistory(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Exposure +0.50", "As opened"}));
    EXPECT_EQ(model->snapshotsModel().snapshots()[1].kind, SnapshotKind::history);
    model->snapshotsModel().pinHistory(1);
    EXPECT_EQ(model->toast(), "\u201CExposure +0.50\u201D already holds that step");
    model->snapshotsModel().pinHistory(7);
    EXPECT_EQ(model->snapshotsModel().snapshots().size(), 2u);
    EXPECT_EQ(model->snapshotsModel().pinnedHistorySteps(), (std::set<int>{0, 1}));
    // A pinned step survives the history moving on.
    model->editModel().undo();
    model->editModel().undo();
    change([](auto& e) { e.shadows = 5; });
    EXPECT_EQ(model->snapshotsModel().snapshots().size(), 2u);
    EXPECT_EQ(model->snapshotsModel().pinnedHistorySteps(), (std::set<int>{0}));
}

TEST_F(SnapshotsTest, JumpingThroughTheHistoryMovesTheEditOnly) {
    openFakePhoto();
    for (int i = 1; i <= 3; ++i) change([i](auto& e) { e.exposure = i; });
    model->editModel().undo();
    model->editModel().undo();
    auto steps = model->snapshotsModel().historySteps();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_TRUE(steps[1].isCurrent);
    EXPECT_TRUE(steps[2].isUndone && steps[3].isUndone);
    EXPECT_EQ(steps[2].label, "Exposure +1.00");
    // A rating in between is the library's step; the jump does not touch it.
    model->catalogueModel().setRating(4);
    model->snapshotsModel().jumpToHistory(3);
    EXPECT_EQ(model->settings().exposure, 3);
    EXPECT_TRUE(model->redoStack().empty());
    model->snapshotsModel().jumpToHistory(0);
    EXPECT_EQ(model->settings().exposure, 0);
    EXPECT_EQ(model->catalogueModel().meta(url()).rating, 4);
}

TEST_F(SnapshotsTest, ComparingWithASnapshotToggles) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    change([](auto& e) { e.exposure = 2; });
    model->snapshotsModel().takeSnapshot();
    const auto a = model->snapshotsModel().snapshots()[0], b = model->snapshotsModel().snapshots()[1];
    model->snapshotsModel().compare(a);
    EXPECT_TRUE(model->state().compare);
    EXPECT_EQ(model->compareMode(), CompareMode::snapshot);
    model->snapshotsModel().compare(b);
    EXPECT_EQ(model->compareSnapshotID(), b.id);
    model->snapshotsModel().compare(b);
    EXPECT_FALSE(model->state().compare);
    EXPECT_EQ(model->compareMode(), CompareMode::original);
    EXPECT_FALSE(model->compareSnapshotID());
    model->snapshotsModel().setCompareSnapshot(std::nullopt);
    EXPECT_TRUE(model->state().compare);
    EXPECT_EQ(model->compareMode(), CompareMode::original);
}

TEST_F(SnapshotsTest, MixingAndCancelling) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 2; });
    model->snapshotsModel().takeSnapshot();
    change([](auto& e) { e.exposure = 0; e.contrast = 20; });
    const EditSettings before = model->settings();
    model->snapshotsModel().startMix(model->snapshotsModel().snapshots()[0]);
    model->snapshotsModel().setMix(50);
    EXPECT_DOUBLE_EQ(model->settings().exposure, 1);
    model->snapshotsModel().setMixGroups(GroupSet{EditGroup::presence});
    model->snapshotsModel().setMix(100);
    EXPECT_DOUBLE_EQ(model->settings().exposure, 0) << "only the chosen parts move";
    model->snapshotsModel().cancelMix();
    EXPECT_FALSE(model->snapshotsModel().mixing());
    EXPECT_EQ(model->settings(), before);

    model->snapshotsModel().startMix(model->snapshotsModel().snapshots()[0]);
    model->snapshotsModel().setMix(100);
    model->snapshotsModel().endMix();
    EXPECT_FALSE(model->snapshotsModel().mixing());
    EXPECT_EQ(model->settings().exposure, 2);
}

TEST_F(SnapshotsTest, ApplyingASnapshotToTheOtherSelectedPhotos) {
    const QUrl plain = photoURL("plain.jpg"), edited = photoURL("edited.jpg");
    openFakePhoto({6000, 4000}, false, {plain, edited});
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    const GradeSnapshot snap = model->snapshotsModel().snapshots()[0];
    model->snapshotsModel().applySnapshotToSelection(snap);
    EXPECT_EQ(model->toast(), "Ctrl-click other photos in the strip first");

    EditSettings own;
    own.contrast = 40;
    own.crop.angle = 2;
    EditStore::save(own, edited);
    model->setSelection({url(), plain, edited});
    model->snapshotsModel().applySnapshotToSelection(snap);
    EXPECT_EQ(model->toast(), "\u201CSnapshot 1\u201D on 2 other photos");
    EXPECT_EQ(EditStore::load(plain)->exposure, 1);
    auto merged = *EditStore::load(edited);
    EXPECT_EQ(merged.exposure, 1);
    EXPECT_EQ(merged.contrast, 0);
    EXPECT_EQ(merged.crop.angle, 2) << "each keeps its own crop";
    EXPECT_TRUE(SnapshotStore::load(plain).empty());
    auto kept = SnapshotStore::load(edited);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "Before \u201CSnapshot 1\u201D from open.jpg");
    EXPECT_EQ(kept[0].settings().contrast, 40);

    model->setSelection({url(), plain});
    model->snapshotsModel().applySnapshotToSelection(snap);
    EXPECT_EQ(model->toast(), "\u201CSnapshot 1\u201D on 1 other photo");

    // A photo whose old edit cannot be kept as a snapshot keeps its edit, and the toast says so.
    const QUrl stuck = photoURL("stuck.jpg");
    EditStore::save(own, stuck);
    fs::create_directories(SnapshotStore::file(stuck));
    model->setSelection({url(), plain, stuck});
    model->snapshotsModel().applySnapshotToSelection(snap);
    EXPECT_EQ(model->toast(), "\u201CSnapshot 1\u201D on 1 other photo; 1 couldn't be changed");
    EXPECT_EQ(EditStore::load(stuck)->contrast, 40);
}

TEST_F(SnapshotsTest, TakingRenamingAndDeleting) {
    openFakePhoto();
    model->snapshotsModel().takeSnapshot();
    EXPECT_EQ(model->toast(), "Saved \u201CSnapshot 1\u201D");
    const auto s = model->snapshotsModel().snapshots()[0];
    model->snapshotsModel().renameSnapshot(s, "  \t ");
    EXPECT_EQ(names()[0], "Snapshot 1");
    model->snapshotsModel().renameSnapshot(s, "  Warm idea ");
    EXPECT_EQ(names()[0], "Warm idea");
    EXPECT_EQ(SnapshotStore::load(url())[0].name, "Warm idea");
    model->snapshotsModel().deleteSnapshot(s);
    EXPECT_TRUE(model->snapshotsModel().snapshots().empty());
    EXPECT_FALSE(fs::exists(SnapshotStore::file(url())));
}

TEST_F(SnapshotsTest, ASurveyNeedsTwoPhotosAndTakesSixAtMost) {
    std::vector<QUrl> more;
    for (int i = 0; i < 8; ++i) more.push_back(photoURL("p" + std::to_string(i) + ".jpg"));
    openFakePhoto({6000, 4000}, false, more);
    change([](auto& e) { e.exposure = 1; });
    model->setSelection({url(), photoURL("elsewhere.jpg")});
    model->snapshotsModel().startSurvey();
    EXPECT_EQ(model->toast(), "Ctrl-click two or more photos to survey them.");
    EXPECT_TRUE(model->surveyURLs().empty());

    UrlSet all{url()};
    for (const auto& u : more) all.insert(u);
    model->setSelection(all);
    library_model_calls::setGridMode(*model, true);
    model->snapshotsModel().startSurvey();
    QImage thumb(8, 8, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    model->setStripThumbs({{more[0], thumb}});
    model->snapshotsModel().startSurvey();
    EXPECT_EQ(model->surveyImages().size(), 1u) << "a cached thumbnail shows before the renders arrive";
    std::vector<QUrl> expected{url()};
    expected.insert(expected.end(), more.begin(), more.begin() + 5);
    EXPECT_EQ(model->surveyURLs(), expected);
    EXPECT_FALSE(library_model_calls::gridMode(*model));
    model->snapshotsModel().endSurvey();
    scheduler.settle();
    EXPECT_TRUE(model->surveyImages().empty());
}

TEST_F(SnapshotsTest, AMixBlendsTheGradeButKeepsThisPhotosCrop) {
    openFakePhoto();
    change([](auto& e) {
        e.exposure = 0.5;
        e.crop.rect = {{0.1, 0.1}, {0.6, 0.6}};
    });
    model->snapshotsModel().takeSnapshot();
    change([](auto& e) {
        e.exposure = 0;
        e.crop.rect = EditSettings().crop.rect;
    });
    model->snapshotsModel().startMix(model->snapshotsModel().snapshots()[0]);
    model->snapshotsModel().setMix(80);
    EXPECT_NEAR(model->settings().exposure, 0.4, 1e-6);
    EXPECT_EQ(model->settings().crop.rect, EditSettings().crop.rect);
    model->snapshotsModel().endMix();
    model->snapshotsModel().goBack(model->snapshotsModel().snapshots()[0]);
    EXPECT_EQ(model->settings().exposure, 0.5);
    EXPECT_EQ(model->settings().crop.rect, EditSettings().crop.rect);
}

TEST_F(SnapshotsTest, ThumbnailsMadeForAPhotoNoLongerOpenAreDropped) {
    openFakePhoto();
    model->snapshotsModel().takeSnapshot();  // asks for the thumbnails of this photo
    ASSERT_GT(scheduler.pendingWorkers(), 0u);
    const SourceInfo info = *model->info();
    const ImageRef proxy = model->proxy();
    model->photosModel().load(photoURL("other.jpg"), EditSettings{});
    model->setInfo(info);
    model->setProxy(proxy);
    // Only the first photo's job runs: its pictures must not land on the other photo.
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    EXPECT_TRUE(model->snapshotsModel().snapshotThumbs().empty());
    EXPECT_TRUE(model->snapshotsModel().currentThumb().isNull());
    // Asked again for the photo open now, they arrive.
    model->snapshotsModel().setSnapshots({makeSnapshot("Here", model->settings(), std::nullopt)});
    model->snapshotsModel().refreshSnapshotThumbs();
    scheduler.settle();
    EXPECT_FALSE(model->snapshotsModel().currentThumb().isNull());
    EXPECT_EQ(model->snapshotsModel().snapshotThumbs().size(), 1u);
}

// The tiles render with the window's subject and sky: an edit on either shows in them.
TEST_F(SnapshotsTest, ThumbnailsCarryAnEditOnTheSubjectOrTheSky) {
    struct Case {
        const char* name;
        void (*set)(EditSettings&);
        void (*give)(MasksModel&, ImageRef);
    };
    const Case cases[] = {
        {"subject light", [](EditSettings& s) { s.subjectLight = -80; }, [](MasksModel& m, ImageRef r) { m.setSubjectMask(r); }},
        {"sky light", [](EditSettings& s) { s.skyLight = -80; }, [](MasksModel& m, ImageRef r) { m.setSkyMask(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openFakePhoto({600, 400});
        // The top half found, at a finder's size of its own.
        const Extent e{60, 40};
        std::vector<float> px(e.pixelCount() * 4, 1.0f);
        for (std::size_t i = 0; i < e.pixelCount(); ++i)
            px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = i < e.pixelCount() / 2 ? 1.0f : 0.0f;
        c.give(model->masksModel(), std::make_shared<const Image>(Image::fromPixels(e, px)));
        EditSettings s = model->settings();
        c.set(s);
        model->setSettings(s);
        model->snapshotsModel().refreshSnapshotThumbs();
        scheduler.settle();
        const QImage thumb = model->snapshotsModel().currentThumb();
        ASSERT_FALSE(thumb.isNull());
        EXPECT_LT(qGreen(thumb.pixel(thumb.width() / 2, 2)) + 10, qGreen(thumb.pixel(thumb.width() / 2, thumb.height() - 3)))
            << "the top half darkened";
    }
}

TEST_F(SnapshotsTest, MixAmountsAreKeptAsGivenAndBlendHeldToTheEnds) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 2; e.temp = 40; });
    model->snapshotsModel().takeSnapshot();
    change([](auto& e) { e.exposure = 0; e.temp = 0; });
    // Without a mix, an amount is only kept.
    model->snapshotsModel().setMix(30);
    EXPECT_EQ(model->snapshotsModel().mixAmount(), 30);
    EXPECT_EQ(model->settings().exposure, 0);

    model->snapshotsModel().startMix(model->snapshotsModel().snapshots()[0]);
    EXPECT_EQ(model->snapshotsModel().mixAmount(), 0);
    struct Case {
        double amount, exposure;
    } cases[] = {{0, 0}, {30, 0.6}, {50, 1}, {100, 2}, {150, 2}, {-10, 0}};
    for (const auto& c : cases) {
        model->snapshotsModel().setMix(c.amount);
        EXPECT_EQ(model->snapshotsModel().mixAmount(), c.amount);
        EXPECT_NEAR(model->settings().exposure, c.exposure, 1e-9) << c.amount;
    }
    model->snapshotsModel().setMixGroups(GroupSet{EditGroup::light});
    model->snapshotsModel().setMix(100);
    EXPECT_NEAR(model->settings().exposure, 2, 1e-9);
    EXPECT_EQ(model->settings().temp, 0) << "white balance is not among the mixed parts";
    model->snapshotsModel().endMix();
}

TEST_F(SnapshotsTest, ASnapshotThatCannotBeReadMixesTowardTheStartingEditKeepingTheCrop) {
    openFakePhoto();
    change([](auto& e) {
        e.exposure = 1;
        e.crop.rect = {{0.2, 0.2}, {0.5, 0.5}};
    });
    GradeSnapshot damaged = makeSnapshot("Damaged", model->settings(), std::nullopt);
    damaged.settingsJSON = "{not json";
    model->snapshotsModel().setSnapshots({damaged});
    model->snapshotsModel().startMix(model->snapshotsModel().snapshots()[0]);
    model->snapshotsModel().setMix(100);
    EXPECT_EQ(model->settings().exposure, EditSettings().exposure);
    EXPECT_EQ(model->settings().crop.rect, (Rect{{0.2, 0.2}, {0.5, 0.5}}));
    model->snapshotsModel().cancelMix();
    EXPECT_EQ(model->settings().exposure, 1);
}

TEST_F(SnapshotsTest, ASnapshotsPictureIsMadeOnceAndTheCurrentOneEachTime) {
    openFakePhoto();
    model->snapshotsModel().takeSnapshot();
    scheduler.settle();
    const Uuid id = model->snapshotsModel().snapshots()[0].id;
    ASSERT_EQ(model->snapshotsModel().snapshotThumbs().count(id), 1u);
    const qint64 first = model->snapshotsModel().snapshotThumbs().at(id).cacheKey();
    const qint64 current = model->snapshotsModel().currentThumb().cacheKey();
    change([](auto& e) { e.exposure = 1; });
    model->snapshotsModel().takeSnapshot();
    scheduler.settle();
    ASSERT_EQ(model->snapshotsModel().snapshotThumbs().size(), 2u);
    EXPECT_EQ(model->snapshotsModel().snapshotThumbs().at(id).cacheKey(), first) << "the first snapshot's picture is kept";
    EXPECT_NE(model->snapshotsModel().currentThumb().cacheKey(), current);
}

TEST_F(SnapshotsTest, ApplyingASnapshotIsOneStepWithThePresentCrop) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 0.3; });
    model->snapshotsModel().takeSnapshot();
    change([](auto& e) {
        e.exposure = 1.3;
        e.crop.rect = {{0.1, 0.1}, {0.5, 0.5}};
    });
    model->colourModel().setSelectedPinID(Uuid::random());
    const std::size_t steps = model->undoStack().size(), snapshots = model->snapshotsModel().snapshots().size();
    model->snapshotsModel().applySnapshot(model->snapshotsModel().snapshots()[0]);
    EXPECT_EQ(model->settings().exposure, 0.3);
    EXPECT_EQ(model->settings().crop.rect, (Rect{{0.1, 0.1}, {0.5, 0.5}}));
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    EXPECT_EQ(model->snapshotsModel().snapshots().size(), snapshots) << "no automatic snapshot";
    EXPECT_FALSE(model->colourModel().selectedPinID());
    model->editModel().undo();
    EXPECT_EQ(model->settings().exposure, 1.3);
}

TEST_F(SnapshotsTest, PicturesAskedForDuringADragAreMadeAfterIt) {
    openFakePhoto();
    scheduler.settle();
    const QImage before = model->snapshotsModel().currentThumb();
    model->setSliderHeld(true);
    model->snapshotsModel().refreshSnapshotThumbs();
    EXPECT_EQ(scheduler.pendingWorkers(), 0u) << "nothing competes with the drag's previews";
    model->setSliderHeld(false);
    scheduler.advance(Millis(2000), true);
    EXPECT_FALSE(model->snapshotsModel().currentThumb().isNull());
    EXPECT_NE(model->snapshotsModel().currentThumb().cacheKey(), before.cacheKey());
}
