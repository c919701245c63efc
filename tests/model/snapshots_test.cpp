// Snapshots of the open photo: kept before big changes, going back whole or in parts, pinned
// history steps, carrying one to other photos, and the history as named steps.
#include "model_fixture.h"

#include "edit/edit_store.h"
#include "model/app_model_state.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/core_calls.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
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

// Everything here goes through the core_calls functions against the fixture's model, and the
// helpers cover the three things nearly every test needs: a committed edit, the open photo's
// address and the list of snapshot names.
class SnapshotsTest : public ModelTest {
protected:
    // Edits a copy of the settings, puts it back and commits, so each call leaves one undo step. A
    // test that calls setSettings itself leaves its edit uncommitted, and some tests rely on that
    // difference.
    void change(const std::function<void(EditSettings&)>& f) {
        EditSettings s = core_calls::settings(*model);
        f(s);
        core_calls::setSettings(*model, s);
        core_calls::editModel(*model).commit();
    }
    // Dereferences without a check, so a photo must be open before this is called.
    QUrl url() const { return *core_calls::currentURL(*model); }
    // Names come in list order, oldest first, which is why the tests can index into the result and
    // use back() for the newest.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : core_calls::snapshotsModel(*model).snapshots()) out.push_back(s.name);
        return out;
    }
};

}  // namespace

// Each row runs actions on a freshly opened photo and lists the names that must be left, in order.
// The rows differ in whether the edit about to be replaced is already held by a snapshot.
TEST_F(SnapshotsTest, AutomaticSnapshotsFollowTheirRules) {
    struct Case {
        const char* what;
        std::function<void(ModelState&)> run;
        std::vector<std::string> kept;
    };
    // Does not commit, unlike change(), so the action that follows meets an edit that is not yet
    // in the undo stack.
    auto exposure = [](ModelState& m, double e) {
        EditSettings s = core_calls::settings(m);
        s.exposure = e;
        core_calls::setSettings(m, s);
    };
    const std::vector<Case> cases{
        {"an unedited photo keeps nothing", [](ModelState& m) { core_calls::editModel(m).autoLight(); }, {}},
        {"a run of looks keeps the edit from before the first",
         [&](ModelState& m) {
             // The edit with exposure 1 is kept when the first look goes on. Moving on to the
             // second look and then to none changes nothing but the look, so neither adds a
             // snapshot and one name is left.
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
             // Exposure 2 was set after "Before Warm" was kept, so no snapshot holds it and the
             // second look has to keep one of its own.
             exposure(m, 2);
             looks_calls::selectLook(m, "cool");
         },
         {"Before Warm", "Before Cool"}},
        {"an edit held already, crop aside, is not kept again",
         [&](ModelState& m) {
             exposure(m, 1);
             core_calls::snapshotsModel(m).takeSnapshot();
             // The edit now differs from "Snapshot 1" by the crop angle alone. The comparison
             // leaves the crop out, so the reset finds its edit already held and adds nothing.
             EditSettings s = core_calls::settings(m);
             s.crop.angle = 4;
             core_calls::setSettings(m, s);
             core_calls::editModel(m).resetAll();
         },
         {"Snapshot 1"}},
        {"two different actions keep two",
         [&](ModelState& m) {
             // The first reset keeps exposure 1 and the second keeps exposure 2, under the same
             // name, so names need not be unique. The third starts from an edit that is already
             // reset and keeps nothing, hence two entries and not three.
             exposure(m, 1);
             core_calls::editModel(m).resetAll();
             exposure(m, 2);
             core_calls::editModel(m).resetAll();
             core_calls::editModel(m).resetAll();
         },
         {"Before Reset", "Before Reset"}},
    };
    for (const auto& c : cases) {
        makeModel();
        openFakePhoto();
        c.run(*model);
        EXPECT_EQ(names(), c.kept) << c.what;
        // The stored list is read back with no save call in between: taking a snapshot must write
        // it at once.
        EXPECT_EQ(SnapshotStore::load(url()).size(), c.kept.size()) << c.what;
        // Removes the stored list so that the count on disk in the next round belongs to that case
        // alone.
        fs::remove(SnapshotStore::file(url()));
    }
}

// autoSnapshot has two conditions under which it must do nothing at all, and both are checked for
// the list and for the undo stack, since keeping a snapshot could otherwise commit a pending edit
// on the way.
TEST_F(SnapshotsTest, NoPhotoOrARunningMixTakesNoSnapshotAndCommitsNothing) {
    makeModel();
    EditSettings s;
    s.exposure = 1;
    // Gives the model a pending edit with no photo open, so a stray commit would show as an entry
    // in the undo stack.
    core_calls::setSettings(*model, s);
    core_calls::snapshotsModel(*model).autoSnapshot("Auto Light");
    EXPECT_TRUE(core_calls::snapshotsModel(*model).snapshots().empty());
    EXPECT_TRUE(core_calls::undoStack(*model).empty());

    openFakePhoto();
    change([](auto& e) { e.exposure = 1; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    core_calls::snapshotsModel(*model).startMix(core_calls::snapshotsModel(*model).snapshots()[0]);
    change([](auto& e) { e.exposure = 2; });
    // Leaves an uncommitted change while the mix runs. Without it a commit inside autoSnapshot
    // might have nothing to record and the step count would prove little.
    core_calls::setSettings(*model, EditSettings());
    // Counted after the pending change, so the comparison below measures autoSnapshot alone.
    const auto steps = core_calls::undoStack(*model).size();
    core_calls::snapshotsModel(*model).autoSnapshot("Auto Light");
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), 1u);
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps) << "no commit while mixing";
}

// Ten automatic snapshots are kept beside however many were taken by hand. Here 3 + 10 = 13, and
// an eleventh automatic one pushes out the oldest automatic one while the three taken by hand
// stay.
TEST_F(SnapshotsTest, TheOldestAutomaticSnapshotGoesWithItsThumbnail) {
    openFakePhoto();
    for (int i = 0; i < 3; ++i) {
        change([i](auto& e) { e.contrast = 50 + i; });
        core_calls::snapshotsModel(*model).takeSnapshot();
    }
    for (int i = 1; i <= 10; ++i) {
        // The exposure differs on every round because autoSnapshot skips an edit that is already
        // held; with equal values the list would not fill up.
        change([i](auto& e) { e.exposure = i; });
        core_calls::snapshotsModel(*model).autoSnapshot("step " + std::to_string(i));
    }
    ASSERT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), 13u);
    // Indexes 0 to 2 are the ones taken by hand, so index 3 is "Before step 1", the next to go.
    const Uuid oldest = core_calls::snapshotsModel(*model).snapshots()[3].id;
    // Only the snapshot about to be dropped gets a picture, and the scheduler is not run in this
    // test, so an empty map at the end means the picture left together with its snapshot.
    core_calls::snapshotsModel(*model).setSnapshotThumbs({{oldest, QImage(4, 4, QImage::Format_RGB32)}});
    change([](auto& e) { e.exposure = 11; });
    core_calls::snapshotsModel(*model).autoSnapshot("step 11");
    // One came in and one went out: "step 2" moves up to index 3 and "step 11" takes index 12.
    ASSERT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), 13u);
    EXPECT_EQ(names()[0], "Snapshot 1");
    EXPECT_EQ(names()[2], "Snapshot 3");
    EXPECT_EQ(names()[3], "Before step 2");
    EXPECT_EQ(names()[12], "Before step 11");
    EXPECT_TRUE(core_calls::snapshotsModel(*model).snapshotThumbs().empty());
}

// A list that cannot be parsed reads as empty, but the next snapshot writes the file again. The
// old text must be moved away before that, or whatever could still be rescued from it would be
// lost.
TEST_F(SnapshotsTest, ADamagedSnapshotsFileIsSetAsideNotOverwritten) {
    openFakePhoto();
    // std::ofstream does not create missing folders, so the folder has to be there before the
    // broken file is written.
    fs::create_directories(SnapshotStore::file(url()).parent_path());
    { std::ofstream(SnapshotStore::file(url())) << "[{\"name\": \"mine\", trunc"; }
    // Loads the photo again because the first opening came before the broken file was there.
    core_calls::photosModel(*model).load(url(), EditSettings());
    EXPECT_TRUE(core_calls::snapshotsModel(*model).snapshots().empty());
    change([](auto& e) { e.exposure = 1; });
    // This is the write that would replace the damaged text if it were still at the normal path.
    core_calls::snapshotsModel(*model).takeSnapshot();
    int setAside = 0;
    for (const auto& entry : fs::directory_iterator(SnapshotStore::file(url()).parent_path()))
        if (entry.path().filename().string().find("damaged") != std::string::npos) {
            ++setAside;
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            // The copy must still hold the original text; a renamed but emptied file would not do.
            EXPECT_NE(text.find("mine"), std::string::npos);
        }
    EXPECT_EQ(setAside, 1);
    // The normal path now holds a readable list with just the new snapshot.
    EXPECT_EQ(SnapshotStore::load(url()).size(), 1u);
}

TEST_F(SnapshotsTest, AFailedWriteSaysSo) {
    openFakePhoto();
    // A folder where the file should be: nothing can be written there.
    fs::create_directories(SnapshotStore::file(url()));
    change([](auto& e) { e.exposure = 1; });
    // Taking the snapshot adds it to the list even though the write fails, so the list in memory
    // and the one on disk differ from here on and the toast is the only sign of it.
    core_calls::snapshotsModel(*model).takeSnapshot();
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), 1u) << "the list in memory keeps it";
    // An assertion and not an expectation, because the next line dereferences the toast.
    ASSERT_TRUE(core_calls::toast(*model));
    EXPECT_NE(core_calls::toast(*model)->find("Couldn't save the snapshots"), std::string::npos);
}

// goBack takes the grade from the snapshot and the crop from the present edit, keeps the replaced
// edit as an automatic snapshot, and records it all as a single undo step.
TEST_F(SnapshotsTest, GoingBackKeepsTheCropAndIsOneUndo) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 1; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    change([](auto& e) {
        e.exposure = 2;
        e.crop.angle = 7;
    });
    // Any id will do, since the check below is only that no pin is selected once the edit has been
    // replaced.
    core_calls::colourModel(*model).setSelectedPinID(Uuid::random());
    const EditSettings before = core_calls::settings(*model);
    core_calls::snapshotsModel(*model).goBack(core_calls::snapshotsModel(*model).snapshots()[0]);
    // Exposure comes back from the snapshot as 1, while the angle stays at the present 7 and not
    // the snapshot's 0.
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
    EXPECT_EQ(core_calls::settings(*model).crop.angle, 7);
    EXPECT_FALSE(core_calls::colourModel(*model).selectedPinID());
    EXPECT_EQ(core_calls::toast(*model), "Back to \u201CSnapshot 1\u201D (Ctrl+Z undoes it)");
    // The edit with exposure 2 is kept before it is replaced, so it can be reached from the list
    // as well as by undo.
    EXPECT_EQ(names(), (std::vector<std::string>{"Snapshot 1", "Before going back"}));
    ASSERT_TRUE(core_calls::afterAutoAction(*model));
    EXPECT_EQ(core_calls::afterAutoAction(*model)->kind, "going back");
    // One undo must restore both the grade and the crop; comparing the whole settings also catches
    // a field that was changed and not recorded.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model), before);
}

// Parts are whole groups of settings. Restoring a group copies all of its fields from the
// snapshot, also those the snapshot has at their default, and leaves the other groups as they are.
TEST_F(SnapshotsTest, BringingBackPartsTakesOnlyThoseParts) {
    openFakePhoto();
    MaskLayer old;
    old.name = "Old";
    change([&](auto& e) {
        e.exposure = 1;
        e.masks = {old};
    });
    core_calls::snapshotsModel(*model).takeSnapshot();
    MaskLayer now;
    now.name = "Now";
    change([&](auto& e) {
        // Exposure and contrast belong to light and vibrance to presence, so with the masks three
        // groups differ, and light is listed once although two of its fields changed.
        e.exposure = 2;
        e.contrast = 30;
        e.vibrance = 10;
        e.masks = {now};
    });
    const GradeSnapshot snap = core_calls::snapshotsModel(*model).snapshots()[0];
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshotDifferences(snap),
              (std::vector<EditGroup>{EditGroup::light, EditGroup::presence, EditGroup::masks}));
    const EditSettings before = core_calls::settings(*model);
    // An empty set must leave the edit alone and add no undo step; the two undos at the end depend
    // on that.
    core_calls::snapshotsModel(*model).restore({}, snap);
    EXPECT_EQ(core_calls::settings(*model), before) << "no parts, no change";

    core_calls::snapshotsModel(*model).restore({EditGroup::light}, snap);
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
    // Contrast falls from 30 to 0 because it shares the light group with exposure, although the
    // snapshot never set it.
    EXPECT_EQ(core_calls::settings(*model).contrast, 0);
    EXPECT_EQ(core_calls::settings(*model).vibrance, 10);
    EXPECT_EQ(core_calls::toast(*model), "Brought back light from \u201CSnapshot 1\u201D");
    EXPECT_EQ(names().back(), "Before bringing back light");

    // Two groups in one call make one undo step, and the toast gives a count where a single part
    // is named.
    core_calls::snapshotsModel(*model).restore({EditGroup::masks, EditGroup::presence}, snap);
    ASSERT_EQ(core_calls::settings(*model).masks.size(), 1u);
    EXPECT_EQ(core_calls::settings(*model).masks[0].name, "Old") << "replaced, not added";
    EXPECT_EQ(core_calls::toast(*model), "Brought back 2 parts from \u201CSnapshot 1\u201D");
    // Two restores changed something, so two undos lead back to the edit from before both.
    core_calls::editModel(*model).undo();
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model), before);
}

// History steps count from 0, the photo as opened. With two changes, step 1 holds exposure 0.5 and
// step 2 is the present edit.
TEST_F(SnapshotsTest, PinningHistorySteps) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 0.5; });
    change([](auto& e) { e.contrast = -12; });
    EXPECT_TRUE(core_calls::snapshotsModel(*model).pinnedHistorySteps().empty());
    // The snapshot takes the step's own label as its name, with the sign and two decimals.
    core_calls::snapshotsModel(*model).pinHistory(1);
    EXPECT_EQ(core_calls::toast(*model), "Pinned \u201CExposure +0.50\u201D to the snapshots");
    core_calls::snapshotsModel(*model).pinHistory(0);
    // Snapshots stand in the order they were pinned, not in the order of the history.
    EXPECT_EQ(names(), (std::vector<std::string>{"Exposure +0.50", "As opened"}));
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshots()[1].kind, SnapshotKind::history);
    // A step that is already held is not added again; the toast names the snapshot that holds it.
    core_calls::snapshotsModel(*model).pinHistory(1);
    EXPECT_EQ(core_calls::toast(*model), "\u201CExposure +0.50\u201D already holds that step");
    // Only steps 0 to 2 exist, so an index past the end is ignored.
    core_calls::snapshotsModel(*model).pinHistory(7);
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), 2u);
    EXPECT_EQ(core_calls::snapshotsModel(*model).pinnedHistorySteps(), (std::set<int>{0, 1}));
    // A pinned step survives the history moving on.
    core_calls::editModel(*model).undo();
    // Back at step 0, the next change drops the undone steps and becomes the new step 1. The
    // exposure snapshot stays in the list but matches no step any more, so only step 0 still
    // counts as pinned.
    core_calls::editModel(*model).undo();
    change([](auto& e) { e.shadows = 5; });
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), 2u);
    EXPECT_EQ(core_calls::snapshotsModel(*model).pinnedHistorySteps(), (std::set<int>{0}));
}

// The history lists undone steps after the current one, and a jump moves across them in either
// direction without touching what belongs to the library.
TEST_F(SnapshotsTest, JumpingThroughTheHistoryMovesTheEditOnly) {
    openFakePhoto();
    // Three changes give four steps with the opened state; two undos then leave step 1 current and
    // steps 2 and 3 undone.
    for (int i = 1; i <= 3; ++i) change([i](auto& e) { e.exposure = i; });
    core_calls::editModel(*model).undo();
    core_calls::editModel(*model).undo();
    auto steps = core_calls::snapshotsModel(*model).historySteps();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_TRUE(steps[1].isCurrent);
    EXPECT_TRUE(steps[2].isUndone && steps[3].isUndone);
    // The label gives the change and not the value: going from exposure 1 to 2 reads +1.00.
    EXPECT_EQ(steps[2].label, "Exposure +1.00");
    // A rating in between is the library's step; the jump does not touch it.
    core_calls::catalogueModel(*model).setRating(4);
    // Jumping to the last step must use up the whole redo stack, so the rating set just before
    // must not have cleared it.
    core_calls::snapshotsModel(*model).jumpToHistory(3);
    EXPECT_EQ(core_calls::settings(*model).exposure, 3);
    EXPECT_TRUE(core_calls::redoStack(*model).empty());
    core_calls::snapshotsModel(*model).jumpToHistory(0);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0);
    // The jump to step 0 went back past the moment of the rating, which still stands.
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(url()).rating, 4);
}

// Comparing works as a switch for each snapshot: a new one turns it on or takes over, and the same
// one a second time turns it off and returns the mode to the original.
TEST_F(SnapshotsTest, ComparingWithASnapshotToggles) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 1; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    change([](auto& e) { e.exposure = 2; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    // Both are copies, so they stay valid whatever happens to the model's list.
    const auto a = core_calls::snapshotsModel(*model).snapshots()[0], b = core_calls::snapshotsModel(*model).snapshots()[1];
    core_calls::snapshotsModel(*model).compare(a);
    EXPECT_TRUE(core_calls::compare(*model));
    EXPECT_EQ(core_calls::compareMode(*model), CompareMode::snapshot);
    // Another snapshot while comparing is on changes the target and does not turn comparing off.
    core_calls::snapshotsModel(*model).compare(b);
    EXPECT_EQ(core_calls::compareSnapshotID(*model), b.id);
    core_calls::snapshotsModel(*model).compare(b);
    EXPECT_FALSE(core_calls::compare(*model));
    EXPECT_EQ(core_calls::compareMode(*model), CompareMode::original);
    EXPECT_FALSE(core_calls::compareSnapshotID(*model));
    // With no snapshot given, comparing is switched on against the original.
    core_calls::snapshotsModel(*model).setCompareSnapshot(std::nullopt);
    EXPECT_TRUE(core_calls::compare(*model));
    EXPECT_EQ(core_calls::compareMode(*model), CompareMode::original);
}

// A mix blends from the edit at startMix toward the snapshot. cancelMix puts that starting edit
// back, and endMix leaves the blended one in place.
TEST_F(SnapshotsTest, MixingAndCancelling) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 2; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    change([](auto& e) { e.exposure = 0; e.contrast = 20; });
    const EditSettings before = core_calls::settings(*model);
    core_calls::snapshotsModel(*model).startMix(core_calls::snapshotsModel(*model).snapshots()[0]);
    // Halfway between the present exposure 0 and the snapshot's 2 is 1.
    core_calls::snapshotsModel(*model).setMix(50);
    EXPECT_DOUBLE_EQ(core_calls::settings(*model).exposure, 1);
    // Light is no longer among the parts, so exposure goes back to its starting 0 even with the
    // amount at 100.
    core_calls::snapshotsModel(*model).setMixGroups(GroupSet{EditGroup::presence});
    core_calls::snapshotsModel(*model).setMix(100);
    EXPECT_DOUBLE_EQ(core_calls::settings(*model).exposure, 0) << "only the chosen parts move";
    core_calls::snapshotsModel(*model).cancelMix();
    EXPECT_FALSE(core_calls::snapshotsModel(*model).mixing());
    EXPECT_EQ(core_calls::settings(*model), before);

    // Exposure reaches 2 this time, so the choice of parts from the cancelled mix must not carry
    // over into a new one.
    core_calls::snapshotsModel(*model).startMix(core_calls::snapshotsModel(*model).snapshots()[0]);
    core_calls::snapshotsModel(*model).setMix(100);
    core_calls::snapshotsModel(*model).endMix();
    EXPECT_FALSE(core_calls::snapshotsModel(*model).mixing());
    EXPECT_EQ(core_calls::settings(*model).exposure, 2);
}

// Photos that are not open are changed through their stored edits. Each keeps its own crop, and an
// edit that would be replaced is first kept as a snapshot in that photo's own list.
TEST_F(SnapshotsTest, ApplyingASnapshotToTheOtherSelectedPhotos) {
    const QUrl plain = photoURL("plain.jpg"), edited = photoURL("edited.jpg");
    openFakePhoto({6000, 4000}, false, {plain, edited});
    change([](auto& e) { e.exposure = 1; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    const GradeSnapshot snap = core_calls::snapshotsModel(*model).snapshots()[0];
    // No other photo is selected yet, so the call only answers with a hint.
    core_calls::snapshotsModel(*model).applySnapshotToSelection(snap);
    EXPECT_EQ(core_calls::toast(*model), "Ctrl-click other photos in the strip first");

    EditSettings own;
    own.contrast = 40;
    own.crop.angle = 2;
    // Written straight to the store because this photo is not the open one.
    EditStore::save(own, edited);
    // The open photo is in the selection but not among the targets, so three selected photos give
    // "2 other photos".
    core_calls::setSelection(*model, {url(), plain, edited});
    core_calls::snapshotsModel(*model).applySnapshotToSelection(snap);
    EXPECT_EQ(core_calls::toast(*model), "\u201CSnapshot 1\u201D on 2 other photos");
    EXPECT_EQ(EditStore::load(plain)->exposure, 1);
    auto merged = *EditStore::load(edited);
    EXPECT_EQ(merged.exposure, 1);
    // The grade is replaced and not merged field by field: contrast 40 gives way to the snapshot's
    // 0, and only the crop angle stays.
    EXPECT_EQ(merged.contrast, 0);
    EXPECT_EQ(merged.crop.angle, 2) << "each keeps its own crop";
    // This photo had no edit of its own, so there was nothing to keep.
    EXPECT_TRUE(SnapshotStore::load(plain).empty());
    auto kept = SnapshotStore::load(edited);
    ASSERT_EQ(kept.size(), 1u);
    // The name tells which snapshot replaced the edit and which photo it came from.
    EXPECT_EQ(kept[0].name, "Before \u201CSnapshot 1\u201D from open.jpg");
    EXPECT_EQ(kept[0].settings().contrast, 40);

    core_calls::setSelection(*model, {url(), plain});
    core_calls::snapshotsModel(*model).applySnapshotToSelection(snap);
    EXPECT_EQ(core_calls::toast(*model), "\u201CSnapshot 1\u201D on 1 other photo");

    // A photo whose old edit cannot be kept as a snapshot keeps its edit, and the toast says so.
    const QUrl stuck = photoURL("stuck.jpg");
    EditStore::save(own, stuck);
    // A folder at the file's path makes the snapshot write fail for this photo alone, so the plain
    // one still succeeds and is counted separately.
    fs::create_directories(SnapshotStore::file(stuck));
    core_calls::setSelection(*model, {url(), plain, stuck});
    core_calls::snapshotsModel(*model).applySnapshotToSelection(snap);
    EXPECT_EQ(core_calls::toast(*model), "\u201CSnapshot 1\u201D on 1 other photo; 1 couldn't be changed");
    // Keeping the old edit comes before writing the new one; in the other order the failure would
    // have lost contrast 40.
    EXPECT_EQ(EditStore::load(stuck)->contrast, 40);
}

TEST_F(SnapshotsTest, TakingRenamingAndDeleting) {
    openFakePhoto();
    core_calls::snapshotsModel(*model).takeSnapshot();
    EXPECT_EQ(core_calls::toast(*model), "Saved \u201CSnapshot 1\u201D");
    const auto s = core_calls::snapshotsModel(*model).snapshots()[0];
    // A name of nothing but white space is ignored; otherwise the ends are trimmed and spaces
    // inside stay.
    core_calls::snapshotsModel(*model).renameSnapshot(s, "  \t ");
    EXPECT_EQ(names()[0], "Snapshot 1");
    core_calls::snapshotsModel(*model).renameSnapshot(s, "  Warm idea ");
    EXPECT_EQ(names()[0], "Warm idea");
    EXPECT_EQ(SnapshotStore::load(url())[0].name, "Warm idea");
    // This copy still carries the old name, so finding the snapshot to delete cannot depend on the
    // name.
    core_calls::snapshotsModel(*model).deleteSnapshot(s);
    EXPECT_TRUE(core_calls::snapshotsModel(*model).snapshots().empty());
    // Deleting the last snapshot removes the file instead of leaving an empty list behind.
    EXPECT_FALSE(fs::exists(SnapshotStore::file(url())));
}

TEST_F(SnapshotsTest, ASurveyNeedsTwoPhotosAndTakesSixAtMost) {
    std::vector<QUrl> more;
    for (int i = 0; i < 8; ++i) more.push_back(photoURL("p" + std::to_string(i) + ".jpg"));
    openFakePhoto({6000, 4000}, false, more);
    change([](auto& e) { e.exposure = 1; });
    // The second address is not among the photos that were opened, so only one of the two counts
    // and the survey does not start.
    core_calls::setSelection(*model, {url(), photoURL("elsewhere.jpg")});
    core_calls::snapshotsModel(*model).startSurvey();
    EXPECT_EQ(core_calls::toast(*model), "Ctrl-click two or more photos to survey them.");
    EXPECT_TRUE(core_calls::surveyURLs(*model).empty());

    // Nine photos are selected, three more than a survey takes.
    UrlSet all{url()};
    for (const auto& u : more) all.insert(u);
    core_calls::setSelection(*model, all);
    library_model_calls::setGridMode(*model, true);
    core_calls::snapshotsModel(*model).startSurvey();
    QImage thumb(8, 8, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    // Set between two starts, so the second one has a cached picture to show for exactly one photo
    // while the renders are still waiting.
    core_calls::setStripThumbs(*model, {{more[0], thumb}});
    core_calls::snapshotsModel(*model).startSurvey();
    EXPECT_EQ(core_calls::surveyImages(*model).size(), 1u) << "a cached thumbnail shows before the renders arrive";
    // The open photo comes first and then the first five of the others in the order they were
    // given, 1 + 5 = 6.
    std::vector<QUrl> expected{url()};
    expected.insert(expected.end(), more.begin(), more.begin() + 5);
    EXPECT_EQ(core_calls::surveyURLs(*model), expected);
    EXPECT_FALSE(library_model_calls::gridMode(*model));
    core_calls::snapshotsModel(*model).endSurvey();
    // Runs the renders that were still waiting when the survey ended; their pictures must not fill
    // it again.
    scheduler.settle();
    EXPECT_TRUE(core_calls::surveyImages(*model).empty());
}

TEST_F(SnapshotsTest, AMixBlendsTheGradeButKeepsThisPhotosCrop) {
    openFakePhoto();
    change([](auto& e) {
        e.exposure = 0.5;
        e.crop.rect = {{0.1, 0.1}, {0.6, 0.6}};
    });
    core_calls::snapshotsModel(*model).takeSnapshot();
    change([](auto& e) {
        e.exposure = 0;
        e.crop.rect = EditSettings().crop.rect;
    });
    core_calls::snapshotsModel(*model).startMix(core_calls::snapshotsModel(*model).snapshots()[0]);
    core_calls::snapshotsModel(*model).setMix(80);
    // From 0 toward 0.5 at 80 percent: 0.8 x 0.5 = 0.4, compared with a tolerance because it is a
    // computed blend.
    EXPECT_NEAR(core_calls::settings(*model).exposure, 0.4, 1e-6);
    EXPECT_EQ(core_calls::settings(*model).crop.rect, EditSettings().crop.rect);
    core_calls::snapshotsModel(*model).endMix();
    core_calls::snapshotsModel(*model).goBack(core_calls::snapshotsModel(*model).snapshots()[0]);
    // Going back copies the stored value instead of blending it, so an exact comparison holds, and
    // again the crop stays the present one.
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.5);
    EXPECT_EQ(core_calls::settings(*model).crop.rect, EditSettings().crop.rect);
}

TEST_F(SnapshotsTest, ThumbnailsMadeForAPhotoNoLongerOpenAreDropped) {
    openFakePhoto();
    core_calls::snapshotsModel(*model).takeSnapshot();  // asks for the thumbnails of this photo
    // Without a waiting job there would be no late result to refuse, and the test would pass
    // without testing anything.
    ASSERT_GT(scheduler.pendingWorkers(), 0u);
    const SourceInfo info = *core_calls::info(*model);
    const ImageRef proxy = core_calls::proxy(*model);
    core_calls::photosModel(*model).load(photoURL("other.jpg"), EditSettings{});
    // Gives the other photo the first one's info and proxy, so a late picture is refused because
    // the photo changed and not because these are absent.
    core_calls::setInfo(*model, info);
    core_calls::setProxy(*model, proxy);
    // Only the first photo's job runs: its pictures must not land on the other photo.
    ASSERT_TRUE(scheduler.runNextWorker());
    // Lets what the worker posted back reach the model; the checks below mean something only after
    // that.
    scheduler.runPosted();
    EXPECT_TRUE(core_calls::snapshotsModel(*model).snapshotThumbs().empty());
    EXPECT_TRUE(core_calls::snapshotsModel(*model).currentThumb().isNull());
    // Asked again for the photo open now, they arrive.
    core_calls::snapshotsModel(*model).setSnapshots({makeSnapshot("Here", core_calls::settings(*model), std::nullopt)});
    core_calls::snapshotsModel(*model).refreshSnapshotThumbs();
    scheduler.settle();
    EXPECT_FALSE(core_calls::snapshotsModel(*model).currentThumb().isNull());
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshotThumbs().size(), 1u);
}

// The tiles render with the window's subject and sky: an edit on either shows in them.
TEST_F(SnapshotsTest, ThumbnailsCarryAnEditOnTheSubjectOrTheSky) {
    struct Case {
        const char* name;
        void (*set)(EditSettings&);
        // Plain function pointers are enough, since the lambdas in the table capture nothing.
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
        // The first half of the pixels, rows 0 to 19 of 40, get 1 in the three colour channels and
        // the rest 0; the fourth channel keeps the 1.0 it was filled with.
        for (std::size_t i = 0; i < e.pixelCount(); ++i)
            px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = i < e.pixelCount() / 2 ? 1.0f : 0.0f;
        c.give(core_calls::masksModel(*model), std::make_shared<const Image>(Image::fromPixels(e, px)));
        EditSettings s = core_calls::settings(*model);
        c.set(s);
        core_calls::setSettings(*model, s);
        core_calls::snapshotsModel(*model).refreshSnapshotThumbs();
        scheduler.settle();
        const QImage thumb = core_calls::snapshotsModel(*model).currentThumb();
        ASSERT_FALSE(thumb.isNull());
        // Compares green near the top and near the bottom in the middle column; the margin of 10
        // levels keeps rounding from passing as darkening.
        EXPECT_LT(qGreen(thumb.pixel(thumb.width() / 2, 2)) + 10, qGreen(thumb.pixel(thumb.width() / 2, thumb.height() - 3)))
            << "the top half darkened";
    }
}

TEST_F(SnapshotsTest, MixAmountsAreKeptAsGivenAndBlendHeldToTheEnds) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 2; e.temp = 40; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    change([](auto& e) { e.exposure = 0; e.temp = 0; });
    // Without a mix, an amount is only kept.
    core_calls::snapshotsModel(*model).setMix(30);
    EXPECT_EQ(core_calls::snapshotsModel(*model).mixAmount(), 30);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0);

    core_calls::snapshotsModel(*model).startMix(core_calls::snapshotsModel(*model).snapshots()[0]);
    // Starting a mix sets the amount to 0, so the 30 given earlier does not jump the edit.
    EXPECT_EQ(core_calls::snapshotsModel(*model).mixAmount(), 0);
    // The blend runs from 0 to 2: an amount of 30 gives 0.3 x 2 = 0.6. Amounts of 150 and -10
    // blend as 100 and 0 but still read back as given.
    struct Case {
        double amount, exposure;
    } cases[] = {{0, 0}, {30, 0.6}, {50, 1}, {100, 2}, {150, 2}, {-10, 0}};
    for (const auto& c : cases) {
        core_calls::snapshotsModel(*model).setMix(c.amount);
        EXPECT_EQ(core_calls::snapshotsModel(*model).mixAmount(), c.amount);
        EXPECT_NEAR(core_calls::settings(*model).exposure, c.exposure, 1e-9) << c.amount;
    }
    core_calls::snapshotsModel(*model).setMixGroups(GroupSet{EditGroup::light});
    core_calls::snapshotsModel(*model).setMix(100);
    EXPECT_NEAR(core_calls::settings(*model).exposure, 2, 1e-9);
    EXPECT_EQ(core_calls::settings(*model).temp, 0) << "white balance is not among the mixed parts";
    core_calls::snapshotsModel(*model).endMix();
}

TEST_F(SnapshotsTest, ASnapshotThatCannotBeReadMixesTowardTheStartingEditKeepingTheCrop) {
    openFakePhoto();
    change([](auto& e) {
        e.exposure = 1;
        e.crop.rect = {{0.2, 0.2}, {0.5, 0.5}};
    });
    GradeSnapshot damaged = makeSnapshot("Damaged", core_calls::settings(*model), std::nullopt);
    // Breaks only the stored settings, so the snapshot remains in the list and can be chosen, but
    // cannot be read.
    damaged.settingsJSON = "{not json";
    core_calls::snapshotsModel(*model).setSnapshots({damaged});
    core_calls::snapshotsModel(*model).startMix(core_calls::snapshotsModel(*model).snapshots()[0]);
    core_calls::snapshotsModel(*model).setMix(100);
    // The default edit takes the place of the unreadable one as the target, so at 100 the exposure
    // is the default, while the crop is still taken from the present edit.
    EXPECT_EQ(core_calls::settings(*model).exposure, EditSettings().exposure);
    EXPECT_EQ(core_calls::settings(*model).crop.rect, (Rect{{0.2, 0.2}, {0.5, 0.5}}));
    core_calls::snapshotsModel(*model).cancelMix();
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
}

TEST_F(SnapshotsTest, ASnapshotsPictureIsMadeOnceAndTheCurrentOneEachTime) {
    openFakePhoto();
    core_calls::snapshotsModel(*model).takeSnapshot();
    scheduler.settle();
    const Uuid id = core_calls::snapshotsModel(*model).snapshots()[0].id;
    ASSERT_EQ(core_calls::snapshotsModel(*model).snapshotThumbs().count(id), 1u);
    // QImage copies share a cacheKey while a newly made image gets another, so an equal key means
    // the picture was not rendered again.
    const qint64 first = core_calls::snapshotsModel(*model).snapshotThumbs().at(id).cacheKey();
    const qint64 current = core_calls::snapshotsModel(*model).currentThumb().cacheKey();
    change([](auto& e) { e.exposure = 1; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    scheduler.settle();
    ASSERT_EQ(core_calls::snapshotsModel(*model).snapshotThumbs().size(), 2u);
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshotThumbs().at(id).cacheKey(), first) << "the first snapshot's picture is kept";
    EXPECT_NE(core_calls::snapshotsModel(*model).currentThumb().cacheKey(), current);
}

// applySnapshot replaces the grade and keeps the crop like goBack, but adds no automatic snapshot;
// the one undo step is the way back.
TEST_F(SnapshotsTest, ApplyingASnapshotIsOneStepWithThePresentCrop) {
    openFakePhoto();
    change([](auto& e) { e.exposure = 0.3; });
    core_calls::snapshotsModel(*model).takeSnapshot();
    change([](auto& e) {
        e.exposure = 1.3;
        e.crop.rect = {{0.1, 0.1}, {0.5, 0.5}};
    });
    core_calls::colourModel(*model).setSelectedPinID(Uuid::random());
    const std::size_t steps = core_calls::undoStack(*model).size(), snapshots = core_calls::snapshotsModel(*model).snapshots().size();
    core_calls::snapshotsModel(*model).applySnapshot(core_calls::snapshotsModel(*model).snapshots()[0]);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.3);
    EXPECT_EQ(core_calls::settings(*model).crop.rect, (Rect{{0.1, 0.1}, {0.5, 0.5}}));
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1);
    EXPECT_EQ(core_calls::snapshotsModel(*model).snapshots().size(), snapshots) << "no automatic snapshot";
    EXPECT_FALSE(core_calls::colourModel(*model).selectedPinID());
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 1.3);
}

TEST_F(SnapshotsTest, PicturesAskedForDuringADragAreMadeAfterIt) {
    openFakePhoto();
    // Finishes any work left from opening, so the zero below speaks for the refresh alone.
    scheduler.settle();
    const QImage before = core_calls::snapshotsModel(*model).currentThumb();
    core_calls::setSliderHeld(*model, true);
    core_calls::snapshotsModel(*model).refreshSnapshotThumbs();
    EXPECT_EQ(scheduler.pendingWorkers(), 0u) << "nothing competes with the drag's previews";
    core_calls::setSliderHeld(*model, false);
    // Nothing asks for the pictures again after the drag: the request made while the slider was
    // held must be remembered and carried out once time moves on.
    scheduler.advance(Millis(2000), true);
    EXPECT_FALSE(core_calls::snapshotsModel(*model).currentThumb().isNull());
    EXPECT_NE(core_calls::snapshotsModel(*model).currentThumb().cacheKey(), before.cacheKey());
}
