// The sheets that sell looks and hand them to other software: their texts and choices as plain
// rules, each sheet against a model, and every one of them answered by the window so that its
// flag always comes down again.
#include "colour/lut_builder.h"
#include "edit/look_recipe.h"
#include "looks/lightroom_cloud.h"
#include "looks/lightroom_install.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_services.h"
#include "model/lightroom_model.h"
#include "model/looks_model.h"
#include "model/core_calls_open_photo_set.h"
#include "model/sheets_calls.h"
#include "model_fixture.h"
#include "model/export_calls.h"
#include "model/model_row_type.h"
#include "platform/defaults_store.h"
#include "ui/window/main_window.h"
#include "ui/sheets/camera_lut_sheet.h"
#include "ui/sheets/lightroom_handoff_sheet.h"
#include "ui/sheets/look_pack_sheet.h"
#include "ui/sheets/look_sheet_rules.h"
#include "ui/sheets/versions_sheet.h"
#include "ui/window/sheet_presenter.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace k58::test {
namespace selling_sheets_test {
namespace {

namespace fs = std::filesystem;

// Tests the sheets in three layers: the functions that make their texts and choices, then each
// sheet built on a test model, and last the window's presenter, which raises a sheet when a model
// row is set and must clear that row when it closes. The looks made here carry just an id, a name
// and whether they are the user's own, because that last flag decides what a sheet offers. The
// sheets on a model are not shown, so their tests read widget state and send by hand the signals
// that a user's typing or picking would cause.
Look look(const std::string& id, const std::string& name, bool mine) {
    Look l;
    l.id = id;
    l.name = name;
    l.isMine = mine;
    return l;
}

TEST(SellingSheetRules, CameraLUTChoiceIsRememberedAndStartsOnSonyAndTheMonitor) {
    TempDir dir;
    DefaultsStore store(dir / "d.json");
    // Nothing is stored yet, so the two starting targets come back. Below, a stored empty set must
    // come back empty and not fall back to them.
    EXPECT_EQ(storedCameraLUTTargets(store), (std::set<std::string>{"sony", "monitor709"}));
    storeCameraLUTTargets(store, {});
    EXPECT_TRUE(storedCameraLUTTargets(store).empty()) << "an empty stored choice is a choice";
    storeCameraLUTTargets(store, {"canon"});
    EXPECT_EQ(storedCameraLUTTargets(store), std::set<std::string>{"canon"});
    // rfind with position 0 can match at the very start and nowhere else, so this is a starts-with
    // test. Without a look's name, the text speaks of "This grade".
    EXPECT_EQ(cameraLUTDescription(std::nullopt).rfind("\u201CThis grade\u201D as a preview LUT", 0), 0u);
}

TEST(SellingSheetRules, PackTexts) {
    // The second number is how many photos are selected. One selected among 6 samples still reads
    // as taken from the folder, while 3 selected for 3 samples reads as the ones selected.
    const struct {
        std::size_t samples, selected;
        std::string line;
    } cases[] = {
        {0, 0, "Open some photos to show the looks on."},
        {1, 0, "Previews on 1 photo (picks and starred first, from this folder)."},
        {6, 1, "Previews on 6 photos (picks and starred first, from this folder)."},
        {3, 3, "Previews on 3 photos (the ones selected)."},
    };
    for (const auto& c : cases) EXPECT_EQ(packPreviewsLine(c.samples, c.selected), c.line);
    // Making a pack needs at least one look and a name that isn't blank: spaces and tabs alone
    // don't count, and spaces around a name do no harm.
    EXPECT_FALSE(packCanMake({"a"}, " \t "));
    EXPECT_TRUE(packCanMake({"a"}, "  Dusk  "));
    EXPECT_FALSE(packCanMake({}, "Dusk"));
    EXPECT_EQ(promoDescription(std::nullopt, 1).rfind("\u201CThis edit\u201D on 1 photo: 4:5 slides", 0), 0u);
    EXPECT_EQ(promoDescription(std::string("Dusk"), 3).rfind("\u201CDusk\u201D on 3 photos:", 0), 0u);
}

TEST(SellingSheetRules, PackPreselection) {
    const std::vector<Look> own{look("a", "A", true), look("b", "B", true)};
    using S = std::set<std::string>;
    // A preselected look wins over the photo's look if it is among the user's own, and then counts
    // as used. A choice already made also wins over the photo's look. With none of these to go by,
    // all the user's own looks are chosen.
    const struct {
        std::optional<std::string> preselect, photoLook;
        S chosen, expected;
        bool used;
    } cases[] = {
        {"b", "a", {}, {"b"}, true},                  // the Lab's look wins
        {"builtin", "a", {}, {"a"}, false},           // a built-in preselect is left waiting
        {std::nullopt, "builtin", {}, {"a", "b"}, false},
        {std::nullopt, std::nullopt, {}, {"a", "b"}, false},
        {std::nullopt, "a", {"b"}, {"b"}, false},     // a choice already made stays
    };
    for (const auto& c : cases) {
        const auto p = packPreselection(own, c.preselect, c.photoLook, c.chosen);
        EXPECT_EQ(p.chosen, c.expected);
        EXPECT_EQ(p.preselectUsed, c.used);
    }
    // With no looks of the user's own there is nothing to fall back on, so the choice is empty.
    EXPECT_TRUE(packPreselection({}, std::nullopt, std::nullopt, {}).chosen.empty());
}

TEST(SellingSheetRules, HandoffTexts) {
    // The last number is how many looks the zip holds. With 1 the texts use the look's name and
    // its group, "Film"; the file's name and its folder, Downloads, are taken from the path.
    LightroomHandoff one{Uuid::random(), "Dusk", "Film", "/home/me/Downloads/Dusk \u2013 K-58 for Lightroom.zip", 1};
    EXPECT_EQ(handoffTitle(one), "\u201CDusk\u201D is ready for Lightroom");
    const auto steps = handoffSteps(one);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].rfind("Choose \u201CDusk \u2013 K-58 for Lightroom.zip\u201D in Downloads, then click Import.", 0), 0u);
    EXPECT_EQ(steps[2], "Find it in the Edit panel under Presets \u203A Film, and the profile under Profile \u203A Browse.");
    LightroomHandoff five = one;
    // Changing the count alone switches the title from the look's name to a number, and the note
    // further down to its plural wording.
    five.count = 5;
    EXPECT_EQ(handoffTitle(five), "5 looks are ready for Lightroom");
    // Neither Lightroom Classic nor Photoshop runs here: where their copy is, not "restart".
    EXPECT_EQ(handoffClassicNote(one, "/s/Adobe/CameraRaw/Settings/K-58"),
              "Lightroom Classic and Photoshop (Camera Raw) don't run on Linux: the profile and preset for them are in "
              "\u201C/s/Adobe/CameraRaw/Settings/K-58\u201D. Copy that folder into Camera Raw's Settings folder on the "
              "computer that runs them, then restart them.");
    EXPECT_NE(handoffClassicNote(five, "/s").find("the profiles and presets for them are in"), std::string::npos);
}

// The reference m is bound to a member of t, so t has to be declared before it. The application is
// made before a test's body runs, as Qt needs one before the first widget is built.
class SellingSheetsTest : public ::testing::Test {
protected:
    SellingSheetsTest() { ensureApplication(); }
    TestModel t;
    ModelState& m = t.model;
};

TEST_F(SellingSheetsTest, CameraLUTSheetNeedsAPhotoAndATargetAndCancelKeepsTheStoredChoice) {
    CameraLUTSheet sheet(m);
    EXPECT_EQ(sheet.chosen(), (std::set<std::string>{"sony", "monitor709"}));
    EXPECT_FALSE(sheet.exportButton()->isEnabled()) << "no photo open";
    // The sheet is already open when the photo arrives, so the button has to follow the model and
    // not just its state at the start.
    core_calls::setHasPhoto(m, true);
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    for (QCheckBox* b : sheet.boxes()) b->setChecked(false);
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    sheet.reject();
    // An empty optional means that the key was not written at all, which differs from a stored
    // empty choice: the next sheet still starts on the usual targets.
    EXPECT_FALSE(core_calls::defaults(m).array(cameraLUTTargetsKey)) << "Cancel stores nothing";
    EXPECT_NE(sheet.description()->text().indexOf("\u201CThis grade\u201D"), -1);
}

TEST_F(SellingSheetsTest, PackSheetWithoutOwnLooksSaysSaveOneFirst) {
    LookPackSheet sheet(m);
    EXPECT_FALSE(sheet.hint()->isHidden());
    EXPECT_FALSE(sheet.makeButton()->isEnabled());
    // isVisibleTo answers as if the sheet itself were on screen; plain isVisible would be false
    // for a child of a sheet that isn't shown, and so would prove nothing.
    EXPECT_FALSE(sheet.progressBar()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.previewsLine()->text(), "Open some photos to show the looks on.");
    EXPECT_FALSE(sheet.cameraMatchedBox()->isEnabled()) << "no camera matches learnt";
}

TEST_F(SellingSheetsTest, PackSheetTakesTheLabsLookAndNeedsAName) {
    core_calls::looksModel(m).setLooks({look("built", "Built", false), look("a", "A", true), look("b", "B", true)});
    // This has to come before the sheet is built, because the sheet takes the look as it opens and
    // clears it from the model, as checked below.
    core_calls::looksModel(m).setPackPreselect(std::string("b"));
    LookPackSheet sheet(m);
    EXPECT_EQ(sheet.chosen(), std::set<std::string>{"b"});
    EXPECT_FALSE(core_calls::looksModel(m).packPreselect());
    EXPECT_TRUE(sheet.hint()->isHidden());
    // The button is enabled before anything is typed, so the sheet opens with a name already
    // filled in.
    EXPECT_TRUE(sheet.makeButton()->isEnabled());
    sheet.nameField()->setText("   ");
    EXPECT_FALSE(sheet.makeButton()->isEnabled());
    sheet.nameField()->setText(" Dusk ");
    EXPECT_TRUE(sheet.makeButton()->isEnabled());
    EXPECT_FALSE(sheet.licenceEditor()->isVisibleTo(&sheet));
    sheet.licencePicker()->setCurrentIndex(2);
    // Qt sends activated when a user picks an entry, not when code sets the index, so it is
    // emitted by hand.
    Q_EMIT sheet.licencePicker()->activated(2);
    EXPECT_TRUE(sheet.licenceEditor()->isVisibleTo(&sheet));
}

TEST_F(SellingSheetsTest, VersionsOfABuiltInLookListNothing) {
    VersionsSheet sheet(m, look("built", "Built", false));
    EXPECT_TRUE(sheet.versions().empty());
    EXPECT_TRUE(sheet.noteFields().empty());
}

TEST_F(SellingSheetsTest, VersionsOfANewLookAndANoteSavedWithReturn) {
    // A cube that returns the colour it is given: the test is about versions and notes, so the
    // look needn't change anything.
    const auto cube = LUTBuilder::bake(5, [](const Vec3& c) { return c; });
    const Look saved = LookLibrary::save("Fresh", "", cube, 5, std::nullopt, std::nullopt, ColourCube(5, cube), LookRecipe(),
                                         std::nullopt, "Updated", std::nullopt);
    // Passing the saved look makes this the next version of it, 1.0 becoming 1.1, and not a second
    // look of the same name.
    const Look again = LookLibrary::save("Fresh", "", cube, 5, std::nullopt, std::nullopt, ColourCube(5, cube), LookRecipe(), saved,
                                         "Brighter", std::nullopt);
    VersionsSheet sheet(m, again);
    ASSERT_EQ(sheet.versions().size(), 2u);
    EXPECT_EQ(sheet.versions()[0].version, "1.1");
    EXPECT_EQ(sheet.restoreButton("1.1"), nullptr) << "the current version has no Restore";
    ASSERT_NE(sheet.restoreButton("1.0"), nullptr);
    // The sheet lists the newest first, so index 1 is version 1.0. The size was asserted to be 2
    // above, for the versions that these fields belong to.
    QLineEdit* older = sheet.noteFields()[1];
    older->setText("The first one");
    // setText doesn't send textEdited, which Qt keeps for changes made by typing, so the test
    // sends it, and then Return, which saves the note.
    Q_EMIT older->textEdited(older->text());
    Q_EMIT older->returnPressed();
    const auto log = LookLibrary::changelog(again);
    ASSERT_FALSE(log.empty());
    // The log runs the other way from the sheet, oldest first, so the note written at index 1 is
    // found at its front.
    EXPECT_EQ(log.front().note, "The first one");
}

TEST_F(SellingSheetsTest, HandoffSheetOffersAllMyLooksOnlyForOneLookAndSeveralOwn) {
    LightroomHandoff one{Uuid::random(), "Dusk", "Film", "/x/Downloads/Dusk \u2013 K-58 for Lightroom.zip", 1};
    {
        LightroomHandoffSheet sheet(m, one);
        EXPECT_EQ(sheet.title()->text(), "\u201CDusk\u201D is ready for Lightroom");
        // No looks have been set in the model yet, so there are no others to offer and the button
        // isn't made at all.
        EXPECT_EQ(sheet.allButton(), nullptr);
        EXPECT_EQ(sheet.steps().size(), 3u);
    }
    core_calls::looksModel(m).setLooks({look("a", "A", true), look("b", "B", true), look("c", "C", true)});
    {
        LightroomHandoffSheet sheet(m, one);
        ASSERT_NE(sheet.allButton(), nullptr);
        // The number counts the user's own looks, three here, not the one look in this handoff.
        EXPECT_EQ(sheet.allButton()->text(), "All My Looks (3)");
    }
    LightroomHandoff five = one;
    five.count = 5;
    // Three looks of the user's own are still in the model, so it is the handoff's count of 5 that
    // leaves the button out.
    LightroomHandoffSheet sheet(m, five);
    EXPECT_EQ(sheet.allButton(), nullptr);
}

TEST_F(SellingSheetsTest, HandoffSheetSaysWhereTheFilesAreAndOpensNothingInAPrivateRun) {
    LightroomHandoff one{Uuid::random(), "Dusk", "Film", "/x/Downloads/Dusk \u2013 K-58 for Lightroom.zip", 1};
    std::vector<fs::path> opened, revealed;
    // Both actions are replaced by ones that note down the paths, so the test sees what would be
    // opened or shown without opening it.
    core_calls::lightroomModel(m).openFolder = [&](const fs::path& f) { opened.push_back(f); };
    export_calls::revealFiles(m) = [&](const std::vector<fs::path>& f) { revealed.insert(revealed.end(), f.begin(), f.end()); };
    LightroomHandoffSheet sheet(m, one);
    EXPECT_EQ(sheet.classicNote()->text().toStdString(), handoffClassicNote(one, Lightroom::cameraRawSettings()));
    EXPECT_EQ(sheet.classicNote()->text().indexOf("have it already"), -1);
    ASSERT_NE(sheet.openFolderButton(), nullptr);
    EXPECT_EQ(sheet.openFolderButton()->text(), "Open Folder");
    // A private run (the support folder set, as every test's) opens nothing outside.
    sheet.openFolderButton()->click();
    sheet.showButton()->click();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(revealed.empty());
    // A user's run opens the Camera Raw folder and shows the zip.
    const std::string support = std::getenv("QUILLFERN_SUPPORT");
    unsetenv("QUILLFERN_SUPPORT");
    sheet.openFolderButton()->click();
    sheet.showButton()->click();
    // Asked for while the variable is still unset, so that it is the path the click used if the
    // setting has a say in it.
    const fs::path settings = Lightroom::cameraRawSettings();
    // Put back before the checks, so a failed one can't leave later tests running without it.
    setenv("QUILLFERN_SUPPORT", support.c_str(), 1);
    // Comparing with a list of one shows that the click in the private run added nothing and that
    // this one opened the folder once. The folder also has to exist afterwards.
    EXPECT_EQ(opened, std::vector<fs::path>{settings});
    EXPECT_TRUE(fs::is_directory(settings));
    EXPECT_EQ(revealed, std::vector<fs::path>{one.zip});
}

TEST_F(SellingSheetsTest, EverySheetOfTheseLooksIsAnsweredAndItsFlagComesDownWhenItCloses) {
    // One look is needed because the versions case below takes the first in the list.
    core_calls::looksModel(m).setLooks({look("a", "A", true)});
    MainWindow window(m);
    SheetPresenter* sheets = window.sheets();
    // Each case names the model's row, how to raise it and how to tell that it is up. Some rows
    // are plain flags; others hold a value, and count as up while there is one.
    const struct {
        ModelRow prop;
        std::function<void()> raise;
        std::function<bool()> up;
    } cases[] = {
        {LooksProp::exportingLUTs, [&] { core_calls::looksModel(m).setExportingLUTs(true); }, [&] { return core_calls::looksModel(m).exportingLUTs(); }},
        {sheets_calls::row("showingCameraLUTs"), [&] { sheets_calls::setFlag(m, "showingCameraLUTs", true); }, [&] { return sheets_calls::flag(m, "showingCameraLUTs"); }},
        {sheets_calls::row("showingPackSheet"), [&] { sheets_calls::setFlag(m, "showingPackSheet", true); }, [&] { return sheets_calls::flag(m, "showingPackSheet"); }},
        {sheets_calls::row("showingPromoSheet"), [&] { sheets_calls::setFlag(m, "showingPromoSheet", true); }, [&] { return sheets_calls::flag(m, "showingPromoSheet"); }},
        {LooksProp::versionsLook, [&] { core_calls::looksModel(m).setVersionsLook(core_calls::looksModel(m).looks().front()); }, [&] { return core_calls::looksModel(m).versionsLook().has_value(); }},
        {LooksProp::lightroomHandoff, [&] { core_calls::looksModel(m).setLightroomHandoff(LightroomHandoff{Uuid::random(), "A", "K-58", "/x/a.zip", 1}); },
         [&] { return core_calls::looksModel(m).lightroomHandoff().has_value(); }},
        {LooksProp::lookWork, [&] { core_calls::looksModel(m).setLookWork(LookWork{"Work", 0.5, "1 of 2"}); }, [&] { return core_calls::looksModel(m).lookWork().has_value(); }},
    };
    // The cases share one window, so each has to end with no sheet open, or the next would meet
    // the one left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(core_calls::nameOf(c.prop)));
        ASSERT_TRUE(sheets->hasSheet(c.prop));
        c.raise();
        // This stops the test before the null sheet would be used; the check after it makes sure
        // that the sheet belongs to this row and not to another.
        ASSERT_TRUE(sheets->current());
        EXPECT_EQ(sheets->currentProp(), c.prop);
        sheets->current()->reject();  // Escape
        // Closing has to clear the model's row as well as the sheet. It is reject that is tested,
        // the way out that asks for nothing to be done.
        EXPECT_FALSE(c.up());
        EXPECT_FALSE(sheets->current());
    }
}

}  // namespace
}  // namespace selling_sheets_test
}  // namespace k58::test
