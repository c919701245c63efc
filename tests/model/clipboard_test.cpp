// Copy, paste, sync and auto-sync by edit group, and presets, on one photo and on a
// selection; the other photos' edits are read back from the edit store.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_requests.h"
#include "model/photos_model.h"

#include "edit/edit_store.h"
#include "edit/presets.h"
#include "platform/files.h"
#include "model/model_requests.h"

#include <nlohmann/json.hpp>

using namespace k58;
using namespace k58::test;

namespace {

// Moves parts of an edit between photos by copy, paste, sync, auto-sync and presets. The open
// photo's edit lives in the model and changes through undo steps, while the other photos' edits
// are written to the edit store and are read back from there. Each test calls makeModel() and then
// openFour(), as the photos are opened in that model. The selection decides which stored edits an
// action reaches.
class ClipboardTest : public ModelTest {
protected:
    // The open photo and three more in the strip.
    void openFour() {
        // The other three addresses are made first because opening takes the whole strip; a is
        // known only once the photo is open.
        b = photoURL("b.jpg");
        c = photoURL("c.jpg");
        d = photoURL("d.jpg");
        openFakePhoto({6000, 4000}, false, {b, c, d});
        a = *core_calls::currentURL(*model);
    }
    void select(std::initializer_list<QUrl> urls) { core_calls::setSelection(*model, UrlSet(urls)); }
    static EditSettings stored(const QUrl& u) { return PhotosModel::storedEdit(u); }

    QUrl a, b, c, d;
};

// The same edit on every call (its spot keeps one id).
EditSettings graded() {
    // Settings are compared as a whole further down, and a fresh id on each call would make two
    // otherwise equal edits differ.
    static const Uuid spot = Uuid::random();
    EditSettings s;
    s.exposure = 0.7;
    s.temp = 12;
    s.lookID = "warm";
    s.strength = 60;
    // Crop and spot are set so that a paste leaving them out can be told from one that had nothing
    // to carry.
    s.crop.rect = {{0.1, 0.1}, {0.8, 0.8}};
    s.spots.push_back(RetouchSpot{});
    s.spots.back().id = spot;
    return s;
}

}  // namespace

TEST_F(ClipboardTest, CopyTellsHowMuchWasCopied) {
    makeModel();
    openFour();
    struct Case {
        GroupSet groups;
        const char* toast;
    };
    // The full set is built from the enum's cases, so a group added later is still covered by the
    // "whole edit" toast.
    constexpr auto every = allCases<EditGroup>();
    GroupSet all(every.begin(), every.end());
    const std::vector<Case> cases{{all, "Copied the whole edit"},
                                  {everythingButCrop(), "Copied 12 parts of the edit"},
                                  {{EditGroup::light}, "Copied 1 part of the edit"}};
    for (const auto& c : cases) {
        core_calls::editModel(*model).copyEdit(c.groups);
        EXPECT_EQ(core_calls::toast(*model), c.toast);
        EXPECT_EQ(core_calls::clipboardGroups(*model), c.groups);
    }
}

TEST_F(ClipboardTest, PasteOnOnePhotoIsOneUndoStepAndKeepsCropAndRetouch) {
    makeModel();
    openFour();
    core_calls::editModel(*model).pasteEdit();
    EXPECT_FALSE(core_calls::toast(*model)) << "nothing copied: nothing happens";
    core_calls::setSettings(*model, graded());
    core_calls::editModel(*model).copyEdit(everythingButCrop());
    // Puts the open photo back to the defaults, so the paste has something to change. The step
    // count is taken after it, so that the reset is not counted as the paste's step.
    core_calls::editModel(*model).resetAll();
    std::size_t steps = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).pasteEdit();
    EXPECT_EQ(core_calls::toast(*model), "Edit pasted");
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.7);
    EXPECT_EQ(core_calls::settings(*model).lookID, "warm");
    EXPECT_EQ(core_calls::settings(*model).crop, CropSettings()) << "the crop is not among the default groups";
    EXPECT_TRUE(core_calls::settings(*model).spots.empty()) << "nor is retouching";
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1);
    EXPECT_EQ(core_calls::requests(*model).lastAutoSnapshot, "Before pasting");
    // A paste that changes nothing adds no undo step, but it still asks for one display refresh
    // and says why nothing moved.
    int refreshes = core_calls::requests(*model).refreshDisplay;
    core_calls::editModel(*model).pasteEdit();
    EXPECT_EQ(core_calls::toast(*model), "This photo already has that edit");
    EXPECT_EQ(core_calls::requests(*model).refreshDisplay, refreshes + 1);
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1);
    // One undo leads back to the state after the reset, which is the default edit and not the
    // graded one.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model), EditSettings());
}

TEST_F(ClipboardTest, PasteOntoASelectionChangesEveryTarget) {
    makeModel();
    openFour();
    core_calls::setSettings(*model, graded());
    core_calls::editModel(*model).copyEdit(everythingButCrop());
    core_calls::editModel(*model).resetAll();
    // The current photo among four selected photos.
    select({a, b, c, d});
    core_calls::editModel(*model).pasteEdit();
    EXPECT_EQ(core_calls::toast(*model), "Pasted onto 4 photos");
    for (const auto& u : {b, c, d}) {
        EXPECT_EQ(stored(u).exposure, 0.7) << "never-edited photos get the groups over the defaults";
        EXPECT_EQ(stored(u).crop, CropSettings());
        EXPECT_TRUE(core_calls::editedURLs(*model).count(u));
    }
    // Two selected photos without the current one: all three change.
    core_calls::editModel(*model).resetAll();
    // The reset touches only the open photo, so b and c are put back to the defaults by hand;
    // otherwise the values of the first paste would satisfy the checks below.
    for (const auto& u : {b, c}) EditStore::save(EditSettings(), u);
    select({b, c});
    core_calls::editModel(*model).pasteEdit();
    EXPECT_EQ(core_calls::toast(*model), "Pasted onto 2 photos");
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.7);
    EXPECT_EQ(stored(b).exposure, 0.7);
    EXPECT_EQ(stored(c).lookID, "warm");
}

TEST_F(ClipboardTest, SyncCarriesTheChosenGroupsToTheOtherSelectedPhotos) {
    makeModel();
    openFour();
    EditSettings mine;
    mine.contrast = 40;
    EditStore::save(mine, b);
    core_calls::setSettings(*model, graded());
    // With only the open photo selected there is no target: the user gets a hint and b's stored
    // edit stays as it was.
    select({a});
    core_calls::editModel(*model).sync({EditGroup::look});
    EXPECT_EQ(core_calls::toast(*model), "Ctrl-click other photos in the strip to choose where to sync.");
    EXPECT_EQ(stored(b), mine);
    select({a, b});
    core_calls::editModel(*model).sync({EditGroup::look});
    EXPECT_EQ(core_calls::toast(*model), "Synced to 1 photo");
    EditSettings synced = stored(b);
    // Sync writes whole groups over the stored edit: b takes look and strength 60 from the open
    // photo, while its contrast of 40 lies in another group and stays.
    EXPECT_EQ(synced.lookID, "warm");
    EXPECT_EQ(synced.strength, 60) << "the look carries its strength";
    EXPECT_EQ(synced.exposure, 0) << "and nothing outside its group";
    EXPECT_EQ(synced.contrast, 40) << "the photo's own edit stays";
    select({a, b, c, d});
    core_calls::editModel(*model).sync({EditGroup::light});
    EXPECT_EQ(core_calls::toast(*model), "Synced to 3 photos");
    // setSettings() leaves a pending change without an undo step. Sync commits it, and the later
    // syncs add none to the open photo, so the count is 1 after all three calls.
    EXPECT_EQ(core_calls::undoStack(*model).size(), 1u) << "the pending change was committed first";
}

TEST_F(ClipboardTest, AutoSyncForwardsOnlyTheGroupsEachCommitChanged) {
    makeModel();
    openFour();
    EditSettings theirs;
    theirs.temp = 33;
    for (const auto& u : {b, c}) EditStore::save(theirs, u);
    select({a, b, c});
    // This commit comes before auto-sync is turned on and is not sent later; the next one is
    // compared with it, so only its own change travels.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 1; });
    EXPECT_EQ(stored(b).exposure, 0) << "auto sync is off";
    core_calls::setAutoSync(*model, true);
    // Only exposure changed, so only its group is sent. If the whole edit went out, the others'
    // temp of 33 would be replaced by the open photo's.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 1.2; });
    EXPECT_EQ(stored(b).exposure, 1.2);
    EXPECT_EQ(stored(c).exposure, 1.2);
    EXPECT_EQ(stored(b).temp, 33) << "their other groups keep their own values";
    core_calls::editModel(*model).apply([](EditSettings& s) { s.crop.angle = 4; });
    EXPECT_EQ(stored(b).crop.angle, 0) << "the crop never travels";
    // Unlike the default groups of a paste, auto-sync does carry retouching; of the two, only the
    // crop stays behind.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.spots.push_back(RetouchSpot{}); });
    EXPECT_EQ(stored(b).spots.size(), 1u) << "retouching does";
    select({a});
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 2; });
    EXPECT_EQ(stored(b).exposure, 1.2) << "a single selection syncs nothing";
}

TEST_F(ClipboardTest, APresetIsOneStepOnTheOpenPhotoAndReachesTheOthers) {
    makeModel();
    openFour();
    auto presetNamed = [&](const std::string& name) {
        for (const auto& p : core_calls::presets(*model))
            if (p.name == name) return p;
        // Throwing ends the test with the missing name; a lambda that returns a preset has no
        // empty value to give back.
        throw std::runtime_error("no preset " + name);
    };
    core_calls::setSettings(*model, [] {
        EditSettings s;
        // Set so that the preset has a match to clear: applying a group also replaces the fields
        // the preset leaves at their defaults.
        s.cameraMatch = "Some Camera";
        s.exposure = 0.4;
        return s;
    }());
    select({a});
    core_calls::editModel(*model).applyPreset(presetNamed("Warm light"));
    EXPECT_EQ(core_calls::toast(*model), "\u201CWarm light\u201D");
    EXPECT_EQ(core_calls::settings(*model).temp, 18);
    EXPECT_EQ(core_calls::settings(*model).tint, 3);
    EXPECT_FALSE(core_calls::settings(*model).cameraMatch) << "the camera match is in the white-balance group";
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.4);
    // The settings put in above were still pending. Applying the preset commits them as the first
    // step and adds its own as the second.
    EXPECT_EQ(core_calls::undoStack(*model).size(), 2u) << "the pending edit, then the preset";
    EXPECT_EQ(core_calls::afterAutoAction(*model)->kind, "Warm light");
    EXPECT_EQ(core_calls::requests(*model).lastAutoSnapshot, "Before Warm light");

    select({b, c});  // the open photo not selected
    core_calls::editModel(*model).applyPreset(presetNamed("Brighten the subject"));
    core_calls::editModel(*model).applyPreset(presetNamed("Darken the sky"));
    // The open photo takes the preset even when it is not selected, so b, c and the open one make
    // 3.
    EXPECT_EQ(core_calls::toast(*model), "\u201CDarken the sky\u201D on 3 photos");
    ASSERT_EQ(core_calls::settings(*model).masks.size(), 2u) << "mask presets stack";
    EXPECT_EQ(core_calls::settings(*model).masks[0].name, "Subject");
    EXPECT_EQ(core_calls::settings(*model).masks[1].name, "Sky");
    ASSERT_EQ(stored(b).masks.size(), 2u);
    EXPECT_NE(stored(b).masks[0].id, stored(c).masks[0].id) << "each photo's layers have ids of their own";
    EXPECT_TRUE(core_calls::editedURLs(*model).count(c));
    // Undo belongs to the open photo: it drops from two masks to one, while the stored edits of b
    // and c keep both.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).masks.size(), 1u);
    EXPECT_EQ(stored(b).masks.size(), 2u) << "the other photos keep the preset";
}

TEST_F(ClipboardTest, SavedPresetsKeepTheWholeEditAndSurviveTheNextStart) {
    makeModel();
    openFour();
    core_calls::setSettings(*model, graded());
    std::size_t builtIns = core_calls::presets(*model).size();
    // Two refusals: a name with nothing left once the spaces are trimmed, and an empty set of
    // groups. Neither shows a toast or touches the pending edit.
    core_calls::editModel(*model).savePreset("   ", {EditGroup::light});
    core_calls::editModel(*model).savePreset("Name", {});
    EXPECT_EQ(core_calls::presets(*model).size(), builtIns);
    EXPECT_FALSE(core_calls::toast(*model));
    EXPECT_TRUE(core_calls::undoStack(*model).empty()) << "a refused save commits nothing";
    core_calls::editModel(*model).savePreset("  Portrait\t ", {EditGroup::light});
    ASSERT_EQ(core_calls::presets(*model).size(), builtIns + 1);
    // Copied out of the list, because it is used again after the next save and with the next
    // model.
    const EditPreset saved = core_calls::presets(*model).back();
    EXPECT_EQ(saved.name, "Portrait");
    EXPECT_EQ(saved.settings(), graded()) << "the whole edit, not just the chosen groups";
    EXPECT_EQ(core_calls::toast(*model), "Saved preset \u201CPortrait\u201D");
    // A second preset of the same name is added and does not replace the first, so the next start
    // has two more than the built-ins.
    core_calls::editModel(*model).savePreset("Portrait", {EditGroup::look});
    ModelState& next = makeModel();
    ASSERT_EQ(core_calls::presets(next).size(), builtIns + 2);
    // Deletion goes by the preset itself and not by its name, or both called "Portrait" would go.
    core_calls::editModel(next).deletePreset(saved);
    EXPECT_EQ(core_calls::presets(next).size(), builtIns + 1);
    EXPECT_EQ(core_calls::presets(next).back().groups, GroupSet{EditGroup::look}) << "the other one of that name stays";
    // Taking out a built-in lasts only for this run: the new model has all the built-ins again
    // plus the one saved preset that is left.
    core_calls::editModel(next).deletePreset(core_calls::presets(next).front());
    EXPECT_EQ(core_calls::presets(makeModel()).size(), builtIns + 1) << "a deleted built-in is back at the next start";
}

// One undecodable preset must not cost the user the others, and the next save must not
// write over the file that still holds it.
TEST_F(ClipboardTest, ADamagedPresetsFileLosesOnlyItsBadEntryAndIsKeptAside) {
    EditPreset good;
    good.name = "Good";
    good.groups = {EditGroup::light};
    good.settingsJSON = EditSettings().json(true);
    // The second entry has only a name, without groups or settings, so it fails to decode while
    // the file as a whole is still valid JSON.
    nlohmann::json list = nlohmann::json::array({toJson(good), {{"name", "Broken"}}});
    // Written before the model is made, as the presets are read when it starts.
    writeFileAtomically(PresetStore::file(), list.dump());
    makeModel();
    ASSERT_EQ(core_calls::presets(*model).size(), EditPreset::builtIns().size() + 1);
    EXPECT_EQ(core_calls::presets(*model).back().name, "Good");
    EXPECT_EQ(readFile(PresetStore::file()), list.dump()) << "starting writes nothing";
    openFour();
    core_calls::editModel(*model).savePreset("New", {EditGroup::look});
    // The first save moves the old content aside byte for byte, so the broken entry can still be
    // recovered from there. The new file holds just the readable ones, "Good" and then "New".
    EXPECT_EQ(readFile(supportDirectory() / "Presets.json (damaged)"), list.dump());
    ASSERT_EQ(PresetStore::load().size(), 2u);
    EXPECT_EQ(PresetStore::load()[0].name, "Good");
    // Removed so that a later test using the same support folder does not come upon it.
    std::filesystem::remove(supportDirectory() / "Presets.json (damaged)");
}
