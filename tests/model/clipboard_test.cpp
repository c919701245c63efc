// Copy, paste, sync and auto-sync by edit group, and presets, on one photo and on a
// selection; the other photos' edits are read back from the edit store.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"

#include "edit/edit_store.h"
#include "edit/presets.h"
#include "platform/files.h"

#include <nlohmann/json.hpp>

using namespace k58;
using namespace k58::test;

namespace {

class ClipboardTest : public ModelTest {
protected:
    // The open photo and three more in the strip.
    void openFour() {
        b = photoURL("b.jpg");
        c = photoURL("c.jpg");
        d = photoURL("d.jpg");
        openFakePhoto({6000, 4000}, false, {b, c, d});
        a = *model->currentURL();
    }
    void select(std::initializer_list<QUrl> urls) { model->setSelection(UrlSet(urls)); }
    static EditSettings stored(const QUrl& u) { return PhotosModel::storedEdit(u); }

    QUrl a, b, c, d;
};

// The same edit on every call (its spot keeps one id).
EditSettings graded() {
    static const Uuid spot = Uuid::random();
    EditSettings s;
    s.exposure = 0.7;
    s.temp = 12;
    s.lookID = "warm";
    s.strength = 60;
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
    constexpr auto every = allCases<EditGroup>();
    GroupSet all(every.begin(), every.end());
    const std::vector<Case> cases{{all, "Copied the whole edit"},
                                  {everythingButCrop(), "Copied 12 parts of the edit"},
                                  {{EditGroup::light}, "Copied 1 part of the edit"}};
    for (const auto& c : cases) {
        model->editModel().copyEdit(c.groups);
        EXPECT_EQ(model->toast(), c.toast);
        EXPECT_EQ(model->clipboardGroups(), c.groups);
    }
}

TEST_F(ClipboardTest, PasteOnOnePhotoIsOneUndoStepAndKeepsCropAndRetouch) {
    makeModel();
    openFour();
    model->editModel().pasteEdit();
    EXPECT_FALSE(model->toast()) << "nothing copied: nothing happens";
    model->setSettings(graded());
    model->editModel().copyEdit(everythingButCrop());
    model->editModel().resetAll();
    std::size_t steps = model->undoStack().size();
    model->editModel().pasteEdit();
    EXPECT_EQ(model->toast(), "Edit pasted");
    EXPECT_EQ(model->settings().exposure, 0.7);
    EXPECT_EQ(model->settings().lookID, "warm");
    EXPECT_EQ(model->settings().crop, CropSettings()) << "the crop is not among the default groups";
    EXPECT_TRUE(model->settings().spots.empty()) << "nor is retouching";
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    EXPECT_EQ(model->requests().lastAutoSnapshot, "Before pasting");
    int refreshes = model->requests().refreshDisplay;
    model->editModel().pasteEdit();
    EXPECT_EQ(model->toast(), "This photo already has that edit");
    EXPECT_EQ(model->requests().refreshDisplay, refreshes + 1);
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    model->editModel().undo();
    EXPECT_EQ(model->settings(), EditSettings());
}

TEST_F(ClipboardTest, PasteOntoASelectionChangesEveryTarget) {
    makeModel();
    openFour();
    model->setSettings(graded());
    model->editModel().copyEdit(everythingButCrop());
    model->editModel().resetAll();
    // The current photo among four selected photos.
    select({a, b, c, d});
    model->editModel().pasteEdit();
    EXPECT_EQ(model->toast(), "Pasted onto 4 photos");
    for (const auto& u : {b, c, d}) {
        EXPECT_EQ(stored(u).exposure, 0.7) << "never-edited photos get the groups over the defaults";
        EXPECT_EQ(stored(u).crop, CropSettings());
        EXPECT_TRUE(model->editedURLs().count(u));
    }
    // Two selected photos without the current one: all three change.
    model->editModel().resetAll();
    for (const auto& u : {b, c}) EditStore::save(EditSettings(), u);
    select({b, c});
    model->editModel().pasteEdit();
    EXPECT_EQ(model->toast(), "Pasted onto 2 photos");
    EXPECT_EQ(model->settings().exposure, 0.7);
    EXPECT_EQ(stored(b).exposure, 0.7);
    EXPECT_EQ(stored(c).lookID, "warm");
}

TEST_F(ClipboardTest, SyncCarriesTheChosenGroupsToTheOtherSelectedPhotos) {
    makeModel();
    openFour();
    EditSettings mine;
    mine.contrast = 40;
    EditStore::save(mine, b);
    model->setSettings(graded());
    select({a});
    model->editModel().sync({EditGroup::look});
    EXPECT_EQ(model->toast(), "Ctrl-click other photos in the strip to choose where to sync.");
    EXPECT_EQ(stored(b), mine);
    select({a, b});
    model->editModel().sync({EditGroup::look});
    EXPECT_EQ(model->toast(), "Synced to 1 photo");
    EditSettings synced = stored(b);
    EXPECT_EQ(synced.lookID, "warm");
    EXPECT_EQ(synced.strength, 60) << "the look carries its strength";
    EXPECT_EQ(synced.exposure, 0) << "and nothing outside its group";
    EXPECT_EQ(synced.contrast, 40) << "the photo's own edit stays";
    select({a, b, c, d});
    model->editModel().sync({EditGroup::light});
    EXPECT_EQ(model->toast(), "Synced to 3 photos");
    EXPECT_EQ(model->undoStack().size(), 1u) << "the pending change was committed first";
}

TEST_F(ClipboardTest, AutoSyncForwardsOnlyTheGroupsEachCommitChanged) {
    makeModel();
    openFour();
    EditSettings theirs;
    theirs.temp = 33;
    for (const auto& u : {b, c}) EditStore::save(theirs, u);
    select({a, b, c});
    model->editModel().apply([](EditSettings& s) { s.exposure = 1; });
    EXPECT_EQ(stored(b).exposure, 0) << "auto sync is off";
    model->setAutoSync(true);
    model->editModel().apply([](EditSettings& s) { s.exposure = 1.2; });
    EXPECT_EQ(stored(b).exposure, 1.2);
    EXPECT_EQ(stored(c).exposure, 1.2);
    EXPECT_EQ(stored(b).temp, 33) << "their other groups keep their own values";
    model->editModel().apply([](EditSettings& s) { s.crop.angle = 4; });
    EXPECT_EQ(stored(b).crop.angle, 0) << "the crop never travels";
    model->editModel().apply([](EditSettings& s) { s.spots.push_back(RetouchSpot{}); });
    EXPECT_EQ(stored(b).spots.size(), 1u) << "retouching does";
    select({a});
    model->editModel().apply([](EditSettings& s) { s.exposure = 2; });
    EXPECT_EQ(stored(b).exposure, 1.2) << "a single selection syncs nothing";
}

TEST_F(ClipboardTest, APresetIsOneStepOnTheOpenPhotoAndReachesTheOthers) {
    makeModel();
    openFour();
    auto presetNamed = [&](const std::string& name) {
        for (const auto& p : model->presets())
            if (p.name == name) return p;
        throw std::runtime_error("no preset " + name);
    };
    model->setSettings([] {
        EditSettings s;
        s.cameraMatch = "Some Camera";
        s.exposure = 0.4;
        return s;
    }());
    select({a});
    model->editModel().applyPreset(presetNamed("Warm light"));
    EXPECT_EQ(model->toast(), "\u201CWarm light\u201D");
    EXPECT_EQ(model->settings().temp, 18);
    EXPECT_EQ(model->settings().tint, 3);
    EXPECT_FALSE(model->settings().cameraMatch) << "the camera match is in the white-balance group";
    EXPECT_EQ(model->settings().exposure, 0.4);
    EXPECT_EQ(model->undoStack().size(), 2u) << "the pending edit, then the preset";
    EXPECT_EQ(model->afterAutoAction()->kind, "Warm light");
    EXPECT_EQ(model->requests().lastAutoSnapshot, "Before Warm light");

    select({b, c});  // the open photo not selected
    model->editModel().applyPreset(presetNamed("Brighten the subject"));
    model->editModel().applyPreset(presetNamed("Darken the sky"));
    EXPECT_EQ(model->toast(), "\u201CDarken the sky\u201D on 3 photos");
    ASSERT_EQ(model->settings().masks.size(), 2u) << "mask presets stack";
    EXPECT_EQ(model->settings().masks[0].name, "Subject");
    EXPECT_EQ(model->settings().masks[1].name, "Sky");
    ASSERT_EQ(stored(b).masks.size(), 2u);
    EXPECT_NE(stored(b).masks[0].id, stored(c).masks[0].id) << "each photo's layers have ids of their own";
    EXPECT_TRUE(model->editedURLs().count(c));
    model->editModel().undo();
    EXPECT_EQ(model->settings().masks.size(), 1u);
    EXPECT_EQ(stored(b).masks.size(), 2u) << "the other photos keep the preset";
}

TEST_F(ClipboardTest, SavedPresetsKeepTheWholeEditAndSurviveTheNextStart) {
    makeModel();
    openFour();
    model->setSettings(graded());
    std::size_t builtIns = model->presets().size();
    model->editModel().savePreset("   ", {EditGroup::light});
    model->editModel().savePreset("Name", {});
    EXPECT_EQ(model->presets().size(), builtIns);
    EXPECT_FALSE(model->toast());
    EXPECT_TRUE(model->undoStack().empty()) << "a refused save commits nothing";
    model->editModel().savePreset("  Portrait\t ", {EditGroup::light});
    ASSERT_EQ(model->presets().size(), builtIns + 1);
    const EditPreset saved = model->presets().back();
    EXPECT_EQ(saved.name, "Portrait");
    EXPECT_EQ(saved.settings(), graded()) << "the whole edit, not just the chosen groups";
    EXPECT_EQ(model->toast(), "Saved preset \u201CPortrait\u201D");
    model->editModel().savePreset("Portrait", {EditGroup::look});
    ModelState& next = makeModel();
    ASSERT_EQ(next.presets().size(), builtIns + 2);
    next.editModel().deletePreset(saved);
    EXPECT_EQ(next.presets().size(), builtIns + 1);
    EXPECT_EQ(next.presets().back().groups, GroupSet{EditGroup::look}) << "the other one of that name stays";
    next.editModel().deletePreset(next.presets().front());
    EXPECT_EQ(makeModel().presets().size(), builtIns + 1) << "a deleted built-in is back at the next start";
}

// One undecodable preset must not cost the user the others, and the next save must not
// write over the file that still holds it.
TEST_F(ClipboardTest, ADamagedPresetsFileLosesOnlyItsBadEntryAndIsKeptAside) {
    EditPreset good;
    good.name = "Good";
    good.groups = {EditGroup::light};
    good.settingsJSON = EditSettings().json(true);
    nlohmann::json list = nlohmann::json::array({toJson(good), {{"name", "Broken"}}});
    writeFileAtomically(PresetStore::file(), list.dump());
    makeModel();
    ASSERT_EQ(model->presets().size(), EditPreset::builtIns().size() + 1);
    EXPECT_EQ(model->presets().back().name, "Good");
    EXPECT_EQ(readFile(PresetStore::file()), list.dump()) << "starting writes nothing";
    openFour();
    model->editModel().savePreset("New", {EditGroup::look});
    EXPECT_EQ(readFile(supportDirectory() / "Presets.json (damaged)"), list.dump());
    ASSERT_EQ(PresetStore::load().size(), 2u);
    EXPECT_EQ(PresetStore::load()[0].name, "Good");
    std::filesystem::remove(supportDirectory() / "Presets.json (damaged)");
}
