// The window models of looks leaving the program: Lightroom import, export and hand-off with
// their progress and stop, save back, look versions and the pack samples.
#include "model_fixture.h"

#include "colour/lut_builder.h"
#include "edit/look_recipe.h"
#include "edit/presets.h"
#include "looks/lightroom_cloud.h"
#include "looks/lightroom_install.h"
#include "looks/lightroom_xmp.h"
#include "looks/look_library.h"
#include "model/export_model.h"
#include "model/lightroom_model.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_current_url.h"
#include "model/packs_model.h"
#include "model/looks_model.h"
#include "platform/zip_folder.h"

#include <fstream>

namespace k58::test {
namespace {

namespace fs = std::filesystem;

// Raises red by a tenth, clamped at 1, and lowers blue by a tenth. The grid size 9 isn't stored in
// the returned values, so callers must pass the same 9 along with them.
std::vector<float> warmCube() {
    return LUTBuilder::bake(9, [](const Vec3& c) { return Vec3{std::min(1.0, c[0] * 1.1), c[1], c[2] * 0.9}; });
}

// Saves to the look library only. The model doesn't learn of the look until the caller appends the
// result to its list and calls setLooks.
Look saveMine(const std::string& name) {
    const auto cube = warmCube();
    return LookLibrary::save(name, "", cube, 9, std::nullopt, std::nullopt, ColourCube(9, cube), LookRecipe(), std::nullopt,
                             "Updated", std::nullopt);
}

// A minimal preset: one exposure setting and a name, with no colour table, so the import counts it
// as a preset and not as a look. The name "Bright" comes from the crs:Name element, not from the
// file name.
const char* presetText =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" crs:PresetType=\"Normal\" "
    "crs:Exposure2012=\"+0.50\"><crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Bright</rdf:li></rdf:Alt></crs:Name>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

// Each test starts with a model and no photo, and opens one itself if it needs it. Dialogs are
// replaced through the model's function members (chooseImports, chooseFolder, confirmSaveBack,
// revealFiles), so a test can play the user's answer. Imports and the hand-off of all looks run on
// the scheduler: lookWork is set while they run and cleared when they end or are stopped. Results
// are read from the looks model and from the toast.
class LooksOutTest : public ModelTest {
protected:
    LooksOutTest() { makeModel(); }
    LightroomModel& lr() { return core_calls::lightroomModel(*model); }
    // No toast reads as an empty string here, so text comparisons never dereference an empty
    // optional. Tests that need to know there was none ask core_calls::toast directly.
    std::string toast() { return core_calls::toast(*model).value_or(""); }
};

TEST_F(LooksOutTest, ImportingAFolderMakesLooksAndPresetsWithProgressAndEndsTheWork) {
    const fs::path folder = dir / "presets";
    fs::create_directories(folder / "sub");
    const auto cube = warmCube();
    const Lightroom::Package p = Lightroom::package("Imported Warm", "Test", cube, 9, false, std::nullopt);
    // The upper-case suffix and the subfolder below check that the import ignores case and
    // searches folders in depth; notes.txt must be passed over without being reported as
    // unreadable.
    std::ofstream(folder / "Warm.XMP", std::ios::binary) << p.profile;
    std::ofstream(folder / "sub" / "Bright.xmp", std::ios::binary) << presetText;
    std::ofstream(folder / "notes.txt") << "not a preset";
    // Counts are taken before the import because the model may already hold looks and presets; the
    // checks below look for exactly one more of each.
    const std::size_t looks = core_calls::looksModel(*model).looks().size(), presets = core_calls::presets(*model).size();
    lr().importLightroom({folder});
    ASSERT_TRUE(core_calls::looksModel(*model).lookWork());
    EXPECT_EQ(core_calls::looksModel(*model).lookWork()->title, "Importing Lightroom presets and profiles");
    EXPECT_TRUE(lr().working());
    // If this call ran as well, the counts after settle() would grow by more than one.
    lr().importLightroom({folder});  // refused while one runs
    scheduler.settle();
    EXPECT_FALSE(lr().working());
    EXPECT_FALSE(core_calls::looksModel(*model).lookWork());
    ASSERT_EQ(core_calls::looksModel(*model).looks().size(), looks + 1);
    EXPECT_EQ(core_calls::looksModel(*model).looks().back().name, "Imported Warm");
    EXPECT_TRUE(core_calls::looksModel(*model).looks().back().isMine);
    ASSERT_EQ(core_calls::presets(*model).size(), presets + 1);
    EXPECT_EQ(core_calls::presets(*model).back().name, "Bright");
    EXPECT_EQ(toast(), "Imported 1 look and 1 preset");
    // The presets reached their store.
    const auto stored = PresetStore::load();
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const EditPreset& e) { return e.name == "Bright"; }));
}

TEST_F(LooksOutTest, AnImportedProfileTakesAFreeNameAndAFileNotImportedIsNamed) {
    const fs::path folder = dir / "named";
    fs::create_directories(folder);
    auto list = core_calls::looksModel(*model).looks();
    // This look occupies the name the profile below carries, which forces the import to add "
    // (Lightroom)".
    list.push_back(saveMine("Night Cine"));
    core_calls::looksModel(*model).setLooks(list);
    std::ofstream(folder / "Night Cine.xmp", std::ios::binary)
        << Lightroom::package("Night Cine", "Test", warmCube(), 9, false, std::nullopt).profile;
    std::ofstream(folder / "Odd.xmp", std::ios::binary) << "not XMP at all";
    lr().importLightroom({folder});
    scheduler.settle();
    EXPECT_EQ(core_calls::looksModel(*model).looks().back().name, "Night Cine (Lightroom)");
    // One unreadable file doesn't stop the others: the toast counts what was made, then names the
    // file with its reason. The plural is used for 0.
    EXPECT_EQ(toast(), "Imported 1 look and 0 presets; couldn't read 1: Odd.xmp (it isn't well-formed XMP)");
}

TEST_F(LooksOutTest, AStoppedImportKeepsWhatWasMadeAndLowersItsProgress) {
    const fs::path folder = dir / "many";
    fs::create_directories(folder);
    // Five files with the same preset text make enough work for a stop to cut short.
    for (int i = 0; i < 5; ++i) std::ofstream(folder / ("p" + std::to_string(i) + ".xmp"), std::ios::binary) << presetText;
    lr().importLightroom({folder});
    lr().stopWork();
    // The progress must go down at once on the stop. working() is checked only after settle(),
    // when the queued work has wound up.
    EXPECT_FALSE(core_calls::looksModel(*model).lookWork());
    scheduler.settle();
    EXPECT_FALSE(lr().working());
    EXPECT_FALSE(core_calls::looksModel(*model).lookWork()) << "a late progress report must not raise the sheet again";
    // rfind with position 0 tests for a prefix. The number imported is left open, since it depends
    // on how far the work got before the stop.
    EXPECT_EQ(toast().rfind("Imported ", 0), 0u) << toast();
}

TEST_F(LooksOutTest, NothingChosenImportsNothing) {
    // An empty list is what a cancelled file dialog gives; it must start no work and show no
    // message.
    lr().chooseImports = [](const std::string&) { return std::vector<fs::path>{}; };
    lr().importLightroomFiles();
    EXPECT_FALSE(lr().working());
    EXPECT_FALSE(core_calls::toast(*model));
}

TEST_F(LooksOutTest, AllMyLooksHandsOffEveryOwnLookInOneZip) {
    lr().addAllMyLooksToLightroom();  // no own looks: nothing at all
    EXPECT_FALSE(core_calls::looksModel(*model).lookWork());
    auto list = core_calls::looksModel(*model).looks();
    list.push_back(saveMine("Dusk"));
    // The two names differ only in case and would land on the same file where file names ignore
    // case, so the second is expected as "dusk 2".
    list.push_back(saveMine("dusk"));
    core_calls::looksModel(*model).setLooks(list);
    lr().addAllMyLooksToLightroom();
    ASSERT_TRUE(core_calls::looksModel(*model).lookWork());
    EXPECT_EQ(core_calls::looksModel(*model).lookWork()->title, "Adding your looks to Lightroom");
    scheduler.settle();
    EXPECT_FALSE(core_calls::looksModel(*model).lookWork());
    ASSERT_TRUE(core_calls::looksModel(*model).lightroomHandoff());
    // A copy, so the checks below don't depend on the model keeping its hand-off.
    const LightroomHandoff h = *core_calls::looksModel(*model).lightroomHandoff();
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(h.title, "My Looks");
    EXPECT_EQ(h.zip.filename().string(), "My Looks \u2013 K-58 for Lightroom.zip");
    const auto files = topLevelFiles(h.zip);
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : *files) names.push_back(name);
    // The order inside the zip isn't part of the check. Sorting by bytes puts the capital "Dusk"
    // before "dusk".
    std::sort(names.begin(), names.end());
    // Two looks with a preset and a profile each give four entries, all at the top level of the
    // zip.
    EXPECT_EQ(names, (std::vector<std::string>{"Dusk \u2013 preset.xmp", "Dusk \u2013 profile.xmp", "dusk 2 \u2013 preset.xmp",
                                               "dusk 2 \u2013 profile.xmp"}));
}

TEST_F(LooksOutTest, AddToLightroomInstallsTheGradeAndOffersTheHandoff) {
    lr().addToLightroom();
    // Unlike the hand-off of all looks, this one is ready when the call returns, without settle().
    // The toast is printed on failure because it would carry the reason.
    ASSERT_TRUE(core_calls::looksModel(*model).lightroomHandoff()) << toast();
    EXPECT_EQ(core_calls::looksModel(*model).lightroomHandoff()->count, 1);
    EXPECT_EQ(core_calls::looksModel(*model).lightroomHandoff()->title, "K-58 (custom)");
    EXPECT_EQ(core_calls::looksModel(*model).lightroomHandoff()->group, "K-58 \u2013 My Looks");
    EXPECT_TRUE(fs::exists(core_calls::looksModel(*model).lightroomHandoff()->zip));
    // The hand-off's group name is also the folder the profile is installed in, below the Camera
    // Raw settings.
    const fs::path profiles = Lightroom::cameraRawSettings() / "Lightroom Profiles" / "K-58 \u2013 My Looks";
    EXPECT_TRUE(fs::exists(profiles / "K-58 (custom).xmp"));
}

TEST_F(LooksOutTest, AddToLightroomOffersTheHandoffInAUsersRunToo) {
    // Neither Lightroom nor Photoshop runs here, so there is nothing to restart: a user's run
    // (no private support folder) is shown the sheet that says where the files are.
    const std::string support = std::getenv("QUILLFERN_SUPPORT");
    unsetenv("QUILLFERN_SUPPORT");
    lr().addToLightroom();
    // Restored before the first assertion: a failing ASSERT leaves the test at once, and the
    // variable would otherwise stay unset for the tests that follow.
    setenv("QUILLFERN_SUPPORT", support.c_str(), 1);
    ASSERT_TRUE(core_calls::looksModel(*model).lightroomHandoff()) << toast();
    EXPECT_EQ(toast().find("Restart"), std::string::npos) << toast();
}

TEST_F(LooksOutTest, ExportLookWritesItsFolderOrNothingWhenCancelled) {
    std::vector<fs::path> revealed;
    core_calls::exportModel(*model).revealFiles = [&](const std::vector<fs::path>& f) { revealed = f; };
    // An empty optional stands for a cancelled folder dialog; nothing may be revealed and no
    // message shown.
    lr().chooseFolder = [](const std::string&, const std::string&) { return std::optional<fs::path>(); };
    lr().exportLook();
    EXPECT_TRUE(revealed.empty());
    EXPECT_FALSE(core_calls::toast(*model));
    std::string asked;
    lr().chooseFolder = [&](const std::string& message, const std::string& button) {
        // Joins the dialog's message and its button label so that one comparison covers both.
        asked = message + " | " + button;
        return std::optional<fs::path>(dir.path());
    };
    lr().exportLook();
    EXPECT_EQ(asked, "Choose where to save \u201CK-58 (custom)\u201D (.cube + Lightroom profile and preset) | Export Here");
    // The only path revealed is the look's own folder, not the three files, which is why the file
    // names below are appended to it.
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_TRUE(fs::exists(revealed[0] / "K-58 (custom).cube"));
    EXPECT_TRUE(fs::exists(revealed[0] / "K-58 (custom) \u2013 Lightroom profile.xmp"));
    EXPECT_TRUE(fs::exists(revealed[0] / "K-58 (custom) \u2013 Lightroom preset.xmp"));
}

TEST_F(LooksOutTest, SaveBackNeedsAnOpenTIFFAndAYes) {
    // Without a photo there is nothing to save back to.
    EXPECT_FALSE(lr().canSaveBack());
    openFakePhoto({600, 400}, false, {});
    EXPECT_FALSE(lr().canSaveBack()) << "a JPEG cannot take its edit back";
    int asked = 0;
    // Counts the questions and answers no. saveBack() must give up before it asks, so the count
    // stays at 0 for the JPEG.
    lr().confirmSaveBack = [&](const std::string&) {
        ++asked;
        return false;
    };
    lr().saveBack();
    EXPECT_EQ(asked, 0);
}

TEST_F(LooksOutTest, RestoringAVersionThatIsNotThereSaysSoAndKeepsTheList) {
    // The saved look goes last in the list, which is why back() finds it in the calls below.
    auto list = core_calls::looksModel(*model).looks();
    list.push_back(saveMine("Kept"));
    core_calls::looksModel(*model).setLooks(list);
    // A version with no archive fails with the archive's own reading error.
    core_calls::packsModel(*model).restoreLookVersion(core_calls::looksModel(*model).looks().back(), "7.3");
    EXPECT_EQ(toast(), "Couldn't read look.cube.");
    EXPECT_EQ(core_calls::looksModel(*model).looks().size(), list.size());
    // A version text that would climb out of the look's folder is never made a path.
    core_calls::packsModel(*model).restoreLookVersion(core_calls::looksModel(*model).looks().back(), "../..");
    EXPECT_EQ(toast(), "There's no version ../.. of Kept.");
    // Both failed restores must leave the look at the version it was saved with.
    EXPECT_EQ(core_calls::looksModel(*model).looks().back().version, "1.0");
}

TEST_F(LooksOutTest, OwnLooksAndSamples) {
    EXPECT_TRUE(core_calls::packsModel(*model).ownLooks().empty());
    // Without an open photo there are no samples to show a pack on.
    EXPECT_TRUE(core_calls::packsModel(*model).packSamples().empty());
    openFakePhoto({600, 400}, false, {photoURL("b.jpg")});
    EXPECT_FALSE(core_calls::packsModel(*model).packSamples().empty());
    // The open photo comes first among the samples, ahead of the second one added to the session.
    EXPECT_EQ(core_calls::packsModel(*model).packSamples().front(), *core_calls::currentURL(*model));
}

}  // namespace
}  // namespace k58::test
