// The menus' key equivalents and enabling rules, checked against a model as tables.
#include "colour/grade_snapshot.h"
#include "ui/commands/menu_bar.h"
#include "ui/commands/menu_spec.h"
#include "menu_host_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QAction>
#include <QApplication>

#include <functional>
#include <map>
#include <set>

#include "edit/edit_store.h"
#include "library/date.h"
#include "library/library_backup.h"
#include "edit/photo_meta.h"
#include "edit/photo_url.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_display.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/colour_model.h"
#include "model/masks_calls.h"
#include "model/looks_model.h"
#include "model/snapshots_calls.h"
#include "model/sheets_model.h"
#include "model/merge_calls.h"
#include "model/studio_calls.h"
#include "model/library_model_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace menu_rules_test {
namespace {

// TEST_F builds a new fixture for each test, so the defaults file and the model start afresh and
// nothing set on them in one test reaches the next.
class MenuRules : public ::testing::Test {
protected:
    // The model is given the addresses of scheduler and defaults. Both exist by then, because
    // members are built in the order they are declared, whatever the order of this list.
    MenuRules() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {}
    // The host is passed by address, so a test can change host.lab between two checks and the next
    // state sees it.
    MenuState state() { return MenuState{model, &host}; }
    // Makes a.jpg the current photo with b.jpg behind it, so tests can take photos(model)[0] as
    // the photo their commands act on. The display is an empty Image set by hand, so no file has
    // to exist and no loading has to be waited for.
    void openPhoto() {
        core_calls::setPhotos(model, {PhotoItem{QUrl::fromLocalFile("/photos/a.jpg")}, PhotoItem{QUrl::fromLocalFile("/photos/b.jpg")}});
        core_calls::setCurrentIndex(model, 0);
        core_calls::setDisplay(model, std::make_shared<Image>());
    }
    // Answers whether the item at this path can be chosen in the present state. An unknown path is
    // recorded as a failure and counts as disabled, so the test runs on to its other rows instead
    // of dereferencing null.
    bool enabled(const std::string& path) {
        const MenuItem* item = findMenuItem(path);
        EXPECT_NE(item, nullptr) << path;
        if (!item) return false;
        // A submenu has a rule for being disabled instead of one for being enabled, and that rule
        // may be unset. With no rule the inner test is false and the submenu counts as enabled; a
        // rule that returns true makes the result false.
        if (item->form == MenuItem::Form::submenu) return !(item->disabled && item->disabled(state()));
        return item->enabledIn(state());
    }
    // The path must name an existing item, since the result is dereferenced without a check.
    std::string title(const std::string& path) { return findMenuItem(path)->titleIn(state()); }
    // Runs the action without asking enabledIn, so a command runs even when its item is disabled.
    // A test that cares about that has to ask enabled() as well. The path must exist here too.
    void choose(const std::string& path) { findMenuItem(path)->action(state()); }

    // The order of these members matters. The defaults file lies in dir, and the model uses
    // scheduler and defaults, so each comes before what needs it. Destruction goes the other way
    // round: the model ends first and the folder last.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    // Bound once to the object modelOwner holds. Giving modelOwner another model would leave this
    // reference pointing at a destroyed one.
    ModelState& model = *modelOwner;
    FakeHost host;
};

// Every key equivalent of every menu, as the menus list them (command as Ctrl, option as
// Alt, control as Meta).
const std::map<std::string, std::string>& expectedShortcuts() {
    static const std::map<std::string, std::string> table{
        {"File \u203A Open\u2026", "Ctrl+O"},
        {"File \u203A Import from a Card\u2026", "Ctrl+Shift+I"},
        {"File \u203A Open from Photos\u2026", "Ctrl+Shift+O"},
        {"File \u203A Export\u2026", "Ctrl+E"},
        {"File \u203A Deliver\u2026", "Ctrl+Shift+D"},
        {"File \u203A Paste Client Picks", "Ctrl+Alt+V"},
        {"File \u203A Print\u2026", "Ctrl+P"},
        {"File \u203A Export Selected Photos\u2026", "Ctrl+Shift+E"},
        {"File \u203A Save Back to Original (Lightroom Edit In)", "Ctrl+S"},
        {"File \u203A Quit", "Ctrl+Q"},
        {"Edit \u203A Undo", "Ctrl+Z"},
        {"Edit \u203A Redo", "Ctrl+Shift+Z"},
        {"Edit \u203A History\u2026", "Ctrl+Shift+H"},
        {"Edit \u203A Copy Edit\u2026", "Ctrl+Shift+C"},
        {"Edit \u203A Paste Edit", "Ctrl+Shift+V"},
        {"Edit \u203A Sync Edit to Selected Photos\u2026", "Ctrl+Alt+S"},
        {"Edit \u203A Reset All Edits", "Ctrl+Shift+R"},
        {"View \u203A Standard Layout", "Ctrl+Alt+1"},
        {"View \u203A Dials Layout", "Ctrl+Alt+2"},
        {"View \u203A Spread Layout", "Ctrl+Alt+3"},
        {"View \u203A Compact Layout", "Ctrl+Alt+4"},
        {"View \u203A Look Column", "Ctrl+Alt+L"},
        {"Photo \u203A Next Photo", "Right"},
        {"Photo \u203A Previous Photo", "Left"},
        {"Photo \u203A Show Grid", "G"},
        {"Photo \u203A Rating \u203A None", "0"},
        {"Photo \u203A Rating \u203A \u2605", "1"},
        {"Photo \u203A Rating \u203A \u2605\u2605", "2"},
        {"Photo \u203A Rating \u203A \u2605\u2605\u2605", "3"},
        {"Photo \u203A Rating \u203A \u2605\u2605\u2605\u2605", "4"},
        {"Photo \u203A Rating \u203A \u2605\u2605\u2605\u2605\u2605", "5"},
        {"Photo \u203A Colour Label \u203A Red", "6"},
        {"Photo \u203A Colour Label \u203A Yellow", "7"},
        {"Photo \u203A Colour Label \u203A Green", "8"},
        {"Photo \u203A Colour Label \u203A Blue", "9"},
        {"Photo \u203A Pick", "P"},
        {"Photo \u203A Reject", "X"},
        {"Photo \u203A Unflag", "U"},
        {"Photo \u203A Make Virtual Copy", "Ctrl+'"},
        {"Photo \u203A Survey Selected", "N"},
        {"Photo \u203A Crop & Straighten", "R"},
        {"Photo \u203A Zoom to 100%", "Z"},
        {"Photo \u203A Compare Before / After", "\\"},
        {"Photo \u203A Play Clip", "Space"},
        {"Photo \u203A Paint with Brush", "B"},
        {"Photo \u203A Heal and Clone Spots", "Q"},
        {"Photo \u203A Pick White Balance", "W"},
        {"Photo \u203A Smaller Spot", "["},
        {"Photo \u203A Larger Spot", "]"},
        {"Photo \u203A Next Frame", "."},
        {"Photo \u203A Previous Frame", ","},
        {"Photo \u203A Show / Hide Controls", "Tab"},
        {"Photo \u203A Show Library", "Meta+Ctrl+S"},
        {"Photo \u203A Command Palette\u2026", "Ctrl+Shift+P"},
        {"Photo \u203A Find a Control\u2026", "Ctrl+F"},
        {"Photo \u203A Show Photo Strip", "F"},
        {"Photo \u203A Show Snapshots", "Ctrl+Alt+N"},
        {"Photo \u203A Show Clipping", "J"},
        {"Photo \u203A Soft Proof for Print", "S"},
        {"Photo \u203A Rotate Left", "Ctrl+["},
        {"Photo \u203A Rotate Right", "Ctrl+]"},
        {"Photo \u203A Auto Light", "Ctrl+U"},
        {"Photo \u203A Auto White Balance", "Ctrl+Shift+U"},
        {"Photo \u203A Done", "Esc"},
        {"Photo \u203A Look", "Ctrl+1"},
        {"Photo \u203A Adjust", "Ctrl+2"},
        {"Photo \u203A Film", "Ctrl+3"},
        {"Photo \u203A Colour", "Ctrl+4"},
        {"Photo \u203A Masks", "Ctrl+5"},
        {"Colour \u203A Move Tool", "M"},
        {"Colour \u203A Lift Tool", "L"},
        {"Colour \u203A Twist Tool", "T"},
        {"Colour \u203A Contrast Tool", "C"},
        {"Colour \u203A Gather Tool", "A"},
        {"Colour \u203A Delete Pin", "Ctrl+Backspace"},
        {"Colour \u203A Show Pin Range", "O"},
        {"Colour \u203A Set In Point", "I"},
        {"Colour \u203A Nudge Pin More \u203A Hue +5\u00B0", "Shift+Right"},
        {"Colour \u203A Nudge Pin More \u203A Hue \u22125\u00B0", "Shift+Left"},
        {"Colour \u203A Nudge Pin More \u203A Up", "Shift+Up"},
        {"Colour \u203A Nudge Pin More \u203A Down", "Shift+Down"},
        {"Colour \u203A Colour Space Beside the Photo", "V"},
        {"Colour \u203A Take Snapshot", "Ctrl+Shift+N"},
        {"Look \u203A Next Look", "Down"},
        {"Look \u203A Previous Look", "Up"},
        {"Look \u203A Match a Photo\u2026", "Ctrl+Shift+M"},
        {"Look \u203A Match Other Photos to This One", "Ctrl+Alt+M"},
        {"Look \u203A Save as Look\u2026", "Ctrl+L"},
        {"Look \u203A Lab", "Ctrl+Alt+B"},
        {"Look \u203A Make a Look Pack\u2026", "Ctrl+Alt+P"},
        {"Studio \u203A Shot List\u2026", "Meta+Ctrl+L"},
        {"Studio \u203A Previous Shot", "Alt+Left"},
        {"Studio \u203A Next Shot", "Alt+Right"},
        {"Studio \u203A Export for Retailers\u2026", "Meta+Ctrl+R"},
        {"Studio \u203A Merge to Focus Stack", "Meta+F"},
        {"Studio \u203A Find Similar Photos", "Ctrl+Alt+F"},
        {"Studio \u203A Project\u2026", "Ctrl+Shift+J"},
        {"Photo \u203A Merge to HDR", "Meta+H"},
        {"Photo \u203A Merge to Panorama", "Meta+M"},
        {"Help \u203A Keyboard Shortcuts", "Ctrl+/"},
        {"Edit \u203A Select All", "Ctrl+A"},
        {"Edit \u203A Select None", "Ctrl+Shift+A"},
    };
    return table;
}

// The comparison runs both ways. The first loop finds items whose key is not in the table or
// differs from it, and the last loop finds table rows that no menu item has used.
TEST(MenuShortcuts, EveryKeyEquivalentOfEveryMenu) {
    std::set<std::string> seen;
    for (const auto& e : allMenuItems()) {
        if (e.item->key.empty()) continue;
        seen.insert(e.path);
        auto it = expectedShortcuts().find(e.path);
        // This has to be an ASSERT, because the next line reads it->second, and reading through
        // end() is undefined.
        ASSERT_NE(it, expectedShortcuts().end()) << "unexpected shortcut on " << e.path;
        // Both sides are compared as key sequences, not as text, so the order in which the
        // modifiers are written makes no difference.
        EXPECT_EQ(keySequence(e.item->key), QKeySequence(QString::fromStdString(it->second)))
            << e.path << ": " << shortcutText(e.item->key);
    }
    // seen holds the paths of the items that have a key, so a row also fails here when its item
    // still exists but has lost its key.
    for (const auto& [path, keys] : expectedShortcuts()) EXPECT_TRUE(seen.count(path)) << "missing " << path;
}

TEST(MenuShortcuts, NoTwoItemsShareAKey) {
    // Qt fires neither of two actions with one shortcut, so every key must be unique.
    std::map<QString, std::string> owners;
    for (const auto& e : allMenuItems()) {
        if (e.item->key.empty()) continue;
        // The portable text does not depend on the platform or the language, so two items whose
        // keys mean the same sequence meet under one map key even if they were declared
        // differently.
        QString keys = keySequence(e.item->key).toString(QKeySequence::PortableText);
        // emplace does not replace an entry that is already there. On a clash, fresh is false and
        // it points at the first owner, so the message can name both items.
        auto [it, fresh] = owners.emplace(keys, e.path);
        EXPECT_TRUE(fresh) << e.path << " and " << it->second << " share " << keys.toStdString();
    }
}

TEST(MenuShortcuts, TextsShowLinuxNames) {
    // The first two checks fix the exact text, with Ctrl before Alt. The third goes through
    // QKeySequence, so it fixes which modifiers are meant but not the order in which they are
    // written.
    EXPECT_EQ(shortcutText({"o", Mod::command}), "Ctrl+O");
    EXPECT_EQ(shortcutText({"1", Mod::command | Mod::option}), "Ctrl+Alt+1");
    EXPECT_EQ(QKeySequence(QString::fromStdString(shortcutText({"s", Mod::command | Mod::control}))),
              QKeySequence("Meta+Ctrl+S"));
}

TEST_F(MenuRules, KeysOffWithoutAPhotoWithTheLabKeyOrASheetUp) {
    // The fixture starts with no photo, which is enough to turn the bare keys off. The photo then
    // turns them on, and that is the state every later step departs from.
    EXPECT_TRUE(keysOff(state()));
    openPhoto();
    EXPECT_FALSE(keysOff(state()));
    // The photo stays open here, so the Lab key alone turns the keys off. It is cleared again
    // below, or every sheet row would find the keys off for the wrong reason.
    host.lab = true;
    EXPECT_TRUE(keysOff(state()));
    host.lab = false;
    // One row per sheet the bare keys wait for; the history panel is not one of them.
    const std::map<std::string, std::function<void(ModelState&, bool)>> sheets{
        {"savingLook", [](ModelState& m, bool on) { core_calls::looksModel(m).setSavingLook(on); }},
        {"exportRequest", [](ModelState& m, bool on) { export_calls::setExportRequest(m, on ? std::optional(ExportRequest{}) : std::nullopt); }},
        {"exportingLUTs", [](ModelState& m, bool on) { core_calls::looksModel(m).setExportingLUTs(on); }},
        {"renamingSnapshot", [](ModelState& m, bool on) { snapshots_calls::setRenamingSnapshot(m, on ? std::optional(GradeSnapshot{}) : std::nullopt); }},
        {"showingShortcuts", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingShortcuts(on); }},
        {"importing", [](ModelState& m, bool on) { import_calls::setImporting(m, on); }},
        {"groupSheet", [](ModelState& m, bool on) { core_calls::setGroupSheet(m, on ? std::optional(GroupSheetMode::copy) : std::nullopt); }},
        {"proofSheet", [](ModelState& m, bool on) { studio_calls::setProofSheet(m, on ? std::optional(ProofKind::contactSheet) : std::nullopt); }},
        {"showingPackSheet", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingPackSheet(on); }},
        {"showingPromoSheet", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingPromoSheet(on); }},
        {"showingCameraMatch", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingCameraMatch(on); }},
        {"showingStressTest", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingStressTest(on); }},
        {"versionsLook", [](ModelState& m, bool on) { core_calls::looksModel(m).setVersionsLook(on ? std::optional(Look{}) : std::nullopt); }},
        {"inspectingLUT", [](ModelState& m, bool on) { core_calls::looksModel(m).setInspectingLUT(on ? std::optional(LUTInspectRequest{}) : std::nullopt); }},
        {"lightroomHandoff", [](ModelState& m, bool on) { core_calls::looksModel(m).setLightroomHandoff(on ? std::optional(LightroomHandoff{}) : std::nullopt); }},
        {"lookWork", [](ModelState& m, bool on) { core_calls::looksModel(m).setLookWork(on ? std::optional(LookWork{"Work", 0, ""}) : std::nullopt); }},
        {"showingMerge", [](ModelState& m, bool on) { merge_calls::setShowingMerge(m, on ? std::optional(MergeKind::hdr) : std::nullopt); }},
        {"showingPhotosLibrary", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingPhotosLibrary(on); }},
        {"showingPalette", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingPalette(on); }},
        {"showingDeliver", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingDeliver(on); }},
        {"showingCamera", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingCamera(on); }},
        {"showingImportRules", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingImportRules(on); }},
        {"showingMissingFolders", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingMissingFolders(on); }},
        {"showingPrint", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingPrint(on); }},
        {"showingVariations", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingVariations(on); }},
        {"showingBlend", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingBlend(on); }},
        {"showingChartCalibration", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingChartCalibration(on); }},
        {"showingShotList", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingShotList(on); }},
        {"showingSets", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingSets(on); }},
        {"showingRetail", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingRetail(on); }},
        {"showingConsistency", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingConsistency(on); }},
        {"showingLint", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingLint(on); }},
        {"showingGhost", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingGhost(on); }},
        {"showingColourways", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingColourways(on); }},
        {"showingLensProfile", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingLensProfile(on); }},
        {"showingCameraLUTs", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingCameraLUTs(on); }},
        {"showingAutomation", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingAutomation(on); }},
        {"showingProject", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingProject(on); }},
        {"showingNewProject", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingNewProject(on); }},
        {"namingForProject",
         [](ModelState& m, bool on) {
             // The type is written out because std::optional around a bare literal would hold a
             // character pointer instead of a string.
             core_calls::sheetsModel(m).setNamingForProject(on ? std::optional<std::string>("/shared/Tee shoot.k58project") : std::nullopt);
         }},
        {"showingWhatsNew", [](ModelState& m, bool on) { core_calls::sheetsModel(m).setShowingWhatsNew(on); }},
    };
    // A new sheet flag without a row above makes the counts differ. Since the rows are a map, a
    // name used twice also leaves the count one short.
    EXPECT_EQ(sheets.size(), sheetFlags(model).size()) << "every sheet flag has a row";
    // One sheet is up at a time: it is raised, checked and lowered before the next. The check
    // after lowering catches a setter that does not clear its flag, which would otherwise make
    // every later row pass without testing anything.
    for (const auto& [name, set] : sheets) {
        set(model, true);
        EXPECT_TRUE(keysOff(state())) << name;
        // keysOff is a rule of its own; this line shows that a real item with a bare key obeys it.
        EXPECT_FALSE(enabled("Photo \u203A Next Photo")) << name;
        set(model, false);
        EXPECT_FALSE(keysOff(state())) << name;
    }
    // The history panel is left up, as this is the last step and the model goes with the test.
    core_calls::sheetsModel(model).setShowingHistory(true);
    EXPECT_FALSE(keysOff(state()));
}

TEST_F(MenuRules, EnablingWithAndWithoutAPhoto) {
    // One row holds the expected answer for the same item in both states. Rows with false twice
    // need more than an open photo, and rows with true twice don't depend on one.
    struct Row {
        const char* path;
        bool withoutPhoto;
        bool withPhoto;
    };
    // The two Rating rows take different ways through enabled(). The submenu is asked for its
    // disabled rule, which gives false without a photo. The star item is asked for its own rule
    // and gives true, although its parent could not be opened then.
    const Row rows[] = {
        {"File \u203A Open\u2026", true, true},
        {"File \u203A Share\u2026", false, true},
        {"File \u203A Keep Edits Next to Photos", true, true},
        {"File \u203A Give New Photos This Edit", false, false},
        {"Edit \u203A Paste Edit", false, false},  // nothing copied
        {"Edit \u203A Auto-sync While Editing", true, true},
        {"Edit \u203A Presets", false, true},
        {"Edit \u203A Reset All Edits", false, true},
        {"Help \u203A Show Tips in Panels", true, true},
        {"View \u203A Standard Layout", true, true},
        {"View \u203A Colour Space Beside the Photo", false, true},
        {"Photo \u203A Next Photo", false, true},
        {"Photo \u203A Rating", false, true},
        {"Photo \u203A Rating \u203A \u2605\u2605\u2605", true, true},  // the submenu carries the keys' rule
        {"Photo \u203A Colour Label \u203A Purple", true, true},
        {"Photo \u203A Pick", false, true},
        {"Photo \u203A Reject", false, true},
        {"Photo \u203A Unflag", false, true},
        {"Photo \u203A Make Virtual Copy", false, true},
        {"Photo \u203A Remove Virtual Copy", false, false},  // not a copy
        {"Photo \u203A Find a Control\u2026", false, true},
        {"Photo \u203A Show Grid", false, true},
        {"Look \u203A Save as Look\u2026", false, true},
        {"Photo \u203A Move On After Rating", true, true},
        {"Photo \u203A Crop & Straighten", false, true},
        {"Photo \u203A Play Clip", false, false},  // a still photo
        {"Photo \u203A Next Frame", false, false},
        {"Photo \u203A Show / Hide Controls", false, true},
        {"Photo \u203A Show Library", true, true},
        {"Photo \u203A Command Palette\u2026", true, true},
        {"Photo \u203A Show Photo Strip", false, true},
        {"Photo \u203A Show Snapshots", true, true},
        {"Photo \u203A Larger Panel Text", true, true},
        {"Photo \u203A Write Ratings to XMP Sidecars (RAW)", true, true},
        {"Photo \u203A Rotate Left", false, true},
        {"Photo \u203A Auto Light", false, true},
        {"Photo \u203A Done", false, false},  // nothing to end
        {"Photo \u203A Look", true, true},
        {"Photo \u203A Masks", true, true},
        {"Colour \u203A Move Tool", false, false},  // not the Colour tab
        {"Look \u203A Lab", true, true},
        {"Look \u203A Next Look", false, true},
        {"Studio \u203A Merge to Focus Stack", false, false},
        {"Photo \u203A Merge to HDR", false, false},
    };
    // The pass without a photo has to come first, because openPhoto is not undone afterwards.
    for (const Row& r : rows) EXPECT_EQ(enabled(r.path), r.withoutPhoto) << "no photo: " << r.path;
    openPhoto();
    for (const Row& r : rows) EXPECT_EQ(enabled(r.path), r.withPhoto) << "photo open: " << r.path;
}

// Puts these files in the strip and selects them all.
void strip(ModelState& m, const std::vector<std::string>& files) {
    std::vector<PhotoItem> items;
    UrlSet chosen;
    for (const std::string& f : files) {
        // Splits a name such as "/a.jpg#copy-1" into the file "/a.jpg" and the fragment "copy-1".
        // Without a '#', hash is npos and substr(0, npos) returns the whole name.
        const auto hash = f.find('#');
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(f.substr(0, hash)));
        // The fragment has to be set separately, because QUrl::fromLocalFile takes a '#' as part
        // of the file name. The photo and its copy would then not share one file.
        if (hash != std::string::npos) url.setFragment(QString::fromStdString(f.substr(hash + 1)));
        items.push_back({url});
        // A photo and its virtual copy differ in the fragment, so they are two entries in the set
        // although they are one file.
        chosen.insert(url);
    }
    // The list goes in before the selection, so that the selected URLs already belong to photos
    // the model knows.
    core_calls::setPhotos(m, items);
    core_calls::setSelection(m, chosen);
}

TEST_F(MenuRules, RulesThatFollowTheModelState) {
    // The photos set here are what each row below copies into its own model.
    openPhoto();
    struct Row {
        const char* what;
        std::function<void(ModelState&)> set;
        const char* path;
        bool enabled;
    };
    // The two Sync rows select files that are not in the photo list, so that rule is met by the
    // selection itself. The merge rows call strip() instead, which puts the files into the list as
    // well. Where a row expects false, it sits beside a similar row that expects true, so the one
    // difference between them decides: two stills can be merged, but a still with a clip or with
    // its own copy can't.
    const std::vector<Row> rows{
        {"colour tab", [](ModelState& m) { core_calls::setTab(m, PanelTab::colour); }, "Colour \u203A Move Tool", true},
        {"colour tab, no pin", [](ModelState& m) { core_calls::setTab(m, PanelTab::colour); }, "Colour \u203A Show Pin Range", false},
        {"colour tab, a pin", [](ModelState& m) { core_calls::setTab(m, PanelTab::colour); core_calls::colourModel(m).setSelectedPinID(Uuid::random()); },
         "Colour \u203A Show Pin Range", true},
        {"masks tab, no mask", [](ModelState& m) { core_calls::setTab(m, PanelTab::masks); }, "Colour \u203A Show Pin Range", false},
        {"masks tab, a mask", [](ModelState& m) { core_calls::setTab(m, PanelTab::masks); masks_calls::setSelectedMaskID(m, Uuid::random()); },
         "Colour \u203A Show Pin Range", true},
        {"edit tab", [](ModelState& m) { core_calls::setTab(m, PanelTab::edit); }, "Colour \u203A Show Pin Range", false},
        {"crop mode, any tab", [](ModelState& m) { core_calls::setTab(m, PanelTab::film); core_calls::setCropMode(m, true); },
         "Colour \u203A Show Pin Range", true},
        {"crop mode", [](ModelState& m) { core_calls::setCropMode(m, true); }, "Photo \u203A Done", true},
        {"picking white", [](ModelState& m) { masks_calls::setPickingWhite(m, true); }, "Photo \u203A Done", true},
        {"at 100 %", [](ModelState& m) { core_calls::setZoom(m, ZoomMode::actual); }, "Photo \u203A Done", true},
        {"compact", [](ModelState& m) { core_calls::setLayout(m, WindowLayout::compact); }, "View \u203A Look Column", false},
        {"dials", [](ModelState& m) { core_calls::setLayout(m, WindowLayout::dials); }, "View \u203A Look Column", true},
        {"something copied", [](ModelState& m) { core_calls::setClipboard(m, EditSettings{}); }, "Edit \u203A Paste Edit", true},
        {"undo possible", [](ModelState& m) { core_calls::setCanUndo(m, true); }, "Edit \u203A Undo", true},
        {"history shown", [](ModelState& m) { core_calls::sheetsModel(m).setShowingHistory(true); }, "Photo \u203A Next Photo", true},
        {"palette up", [](ModelState& m) { core_calls::sheetsModel(m).setShowingPalette(true); }, "Photo \u203A Crop & Straighten", false},
        {"two stills selected",
         [](ModelState& m) { core_calls::setSelection(m, {QUrl::fromLocalFile("/a.jpg"), QUrl::fromLocalFile("/b.jpg")}); },
         "Edit \u203A Sync Edit to Selected Photos\u2026", true},
        {"one still selected", [](ModelState& m) { core_calls::setSelection(m, {QUrl::fromLocalFile("/a.jpg")}); },
         "Edit \u203A Sync Edit to Selected Photos\u2026", false},
        {"two stills in the strip selected", [](ModelState& m) { strip(m, {"/a.jpg", "/b.jpg"}); }, "Photo \u203A Merge to HDR",
         true},
        {"a still and a clip selected", [](ModelState& m) { strip(m, {"/a.jpg", "/b.mov"}); },
         "Studio \u203A Merge to Focus Stack", false},
        {"a still and its virtual copy selected", [](ModelState& m) { strip(m, {"/a.jpg", "/a.jpg#copy-1"}); },
         "Photo \u203A Merge to Panorama", false},
        {"a merge under way",
         [](ModelState& m) {
             // Two stills in the strip would enable the item, as an earlier row shows, so the
             // false expected here comes from the merge being under way.
             strip(m, {"/a.jpg", "/b.jpg"});
             merge_calls::setShowingMerge(m, MergeKind::panorama);
         },
         "Photo \u203A Merge to HDR", false},
    };
    for (const Row& r : rows) {
        // Each row gets a model of its own, so a tab, crop mode or sheet set by one row can't
        // decide the next. The scheduler and the defaults are still shared with the fixture.
        OwnedModel freshOwner = makeModel(&scheduler, &defaults);
        ModelState& fresh = *freshOwner;
        core_calls::setPhotos(fresh, core_calls::photos(model));
        core_calls::setCurrentIndex(fresh, 0);
        core_calls::setDisplay(fresh, std::make_shared<Image>());
        // The row's change comes after the photo is open. The rows that call strip() replace the
        // list that was just copied.
        r.set(fresh);
        const MenuItem* item = findMenuItem(r.path);
        ASSERT_NE(item, nullptr) << r.path;
        // The item is asked directly, because the enabled() helper would look at the fixture's
        // model and not at this row's.
        EXPECT_EQ(item->enabledIn(MenuState{fresh, &host}), r.enabled) << r.what << ": " << r.path;
    }
    // With the Lab key, undo follows the Lab's own (empty) history.
    core_calls::setCanUndo(model, true);
    // Undo was made possible in the model just before, so the disabled item can only come from the
    // Lab being key.
    host.lab = true;
    EXPECT_FALSE(enabled("Edit \u203A Undo"));
}

// One model runs through the whole test and most steps build on what earlier ones left behind,
// such as crop mode, the tab and the layout. Moving a block can therefore change what it checks.
TEST_F(MenuRules, TitlesAndActionsThatFollowTheState) {
    openPhoto();
    const char* range = "Colour \u203A Show Pin Range";
    // The title names what choosing the item would do next, so a hidden range reads Show and a
    // visible one reads Hide.
    EXPECT_EQ(title(range), "Show Pin Range");
    core_calls::colourModel(model).setShowRange(true);
    EXPECT_EQ(title(range), "Hide Pin Range");
    core_calls::setTab(model, PanelTab::masks);
    masks_calls::setShowMaskOverlay(model, false);
    // The pin range is still on, yet the title says Show: on the Masks tab the same item follows
    // the mask overlay and ignores the range.
    EXPECT_EQ(title(range), "Show Mask");
    // The item is enabled on this tab once a mask is selected. choose() would run it either way,
    // but this is the state a user could reach.
    masks_calls::setSelectedMaskID(model, Uuid::random());
    choose(range);
    EXPECT_TRUE(masks_calls::showMaskOverlay(model));
    EXPECT_EQ(title(range), "Hide Mask");
    // In crop mode the key steps the guide, wrapping from none to thirds.
    core_calls::setCropMode(model, true);
    core_calls::setCropGuide(model, CropGuide::diagonal);
    // Diagonal is the last guide, so the first choice wraps to none and the second starts again at
    // thirds. The Masks tab is still current, which shows that crop mode goes before the tab's own
    // meaning of the key.
    choose(range);
    EXPECT_EQ(core_calls::cropGuide(model), CropGuide::none);
    choose(range);
    EXPECT_EQ(core_calls::cropGuide(model), CropGuide::thirds);
    // Crop mode is still on, and in it the reject key has another job, so the title has to change
    // with it.
    EXPECT_EQ(title("Photo \u203A Reject"), "Swap Crop Orientation");

    // The library is shown in a new model, so the first title offers to hide it and one choice
    // turns it round.
    EXPECT_EQ(title("Photo \u203A Show Library"), "Hide Library");
    choose("Photo \u203A Show Library");
    EXPECT_EQ(title("Photo \u203A Show Library"), "Show Library");

    // Done: the white pick first, then crop, then 100 %.
    masks_calls::setPickingWhite(model, true);
    // Three things are now open at once: the white pick, crop mode from above, and the 100 % view.
    // One Done must end the first and leave the other two as they are.
    core_calls::setZoom(model, ZoomMode::actual);
    choose("Photo \u203A Done");
    EXPECT_FALSE(masks_calls::pickingWhite(model));
    EXPECT_TRUE(core_calls::cropMode(model));
    EXPECT_EQ(core_calls::zoom(model), ZoomMode::actual);

    // Save as Look raises its sheet, which turns the bare keys off while it is up.
    choose("Look \u203A Save as Look\u2026");
    EXPECT_TRUE(core_calls::looksModel(model).savingLook());
    EXPECT_TRUE(keysOff(state()));
    // The sheet is lowered by hand, so that its flag does not stay up for the steps that follow.
    core_calls::looksModel(model).setSavingLook(false);

    // The layout toggle of the current layout does nothing; another one switches.
    core_calls::setLayout(model, WindowLayout::compact);
    // Turns "is a panel width stored" into 0 or 1. Choosing the layout that is already current
    // must not start storing a width, so the same number has to come out afterwards.
    int before = int(defaults.number("panelWidth").has_value());
    choose("View \u203A Compact Layout");
    EXPECT_EQ(core_calls::layout(model), WindowLayout::compact);
    EXPECT_EQ(before, int(defaults.number("panelWidth").has_value()));
    // The counterpart of the step above: from compact, choosing another layout has to take effect.
    choose("View \u203A Dials Layout");
    EXPECT_EQ(core_calls::layout(model), WindowLayout::dials);

    // Colour space beside the photo: always ends on the Colour tab.
    core_calls::setTab(model, PanelTab::edit);
    // The tab was put on Edit first, so that the move to Colour can be seen.
    choose("View \u203A Colour Space Beside the Photo");
    EXPECT_EQ(core_calls::tab(model), PanelTab::colour);
    EXPECT_TRUE(core_calls::colourModel(model).volumeExpanded());
    // The volume is now beside the photo, so the title offers the way back into the panel.
    EXPECT_EQ(title("Colour \u203A Colour Space Beside the Photo"), "Colour Space in the Panel");

    // "Look" reveals the look column without changing the tab.
    core_calls::setLayout(model, WindowLayout::standard);
    core_calls::setShowLookColumn(model, false);
    // The tab is still Colour from the step before, and the column was hidden by hand. The command
    // has to change the second and leave the first.
    choose("Photo \u203A Look");
    EXPECT_TRUE(core_calls::showLookColumn(model));
    EXPECT_EQ(core_calls::tab(model), PanelTab::colour);
}

TEST_F(MenuRules, RatingsFlagsLabelsAndVirtualCopiesGoThroughTheCatalogue) {
    openPhoto();
    // The URL is copied, not referenced, because the photo list is replaced later when virtual
    // copies come and go.
    const QUrl a = core_calls::photos(model)[0].url;
    struct Row {
        const char* path;
        // A flag of 1 is a pick, -1 a reject and 0 neither. An empty label means no colour.
        int rating, flag;
        const char* label;
    };
    // Each row is chosen in turn; the marks add up.
    const Row rows[] = {
        {"Photo \u203A Rating \u203A \u2605\u2605\u2605", 3, 0, ""},
        {"Photo \u203A Pick", 3, 1, ""},
        {"Photo \u203A Colour Label \u203A Green", 3, 1, "green"},
        {"Photo \u203A Reject", 3, -1, "green"},
        {"Photo \u203A Unflag", 3, 0, "green"},
        {"Photo \u203A Colour Label \u203A Purple", 3, 0, "purple"},
        {"Photo \u203A Colour Label \u203A None", 3, 0, ""},
        {"Photo \u203A Rating \u203A None", 0, 0, ""},
    };
    // A row changes one of the three marks and the other two must survive it. Reject after Pick,
    // for example, takes the flag from 1 straight to -1 while the rating stays 3 and the label
    // stays green.
    for (const Row& r : rows) {
        choose(r.path);
        PhotoMeta meta = core_calls::catalogueModel(model).meta(a);
        EXPECT_EQ(meta.rating, r.rating) << r.path;
        EXPECT_EQ(meta.flag, r.flag) << r.path;
        EXPECT_EQ(meta.label, r.label) << r.path;
    }
    // Edit's Undo takes the library's steps back, newest first.
    EXPECT_TRUE(enabled("Edit \u203A Undo"));
    // The last two rows cleared the label and then the rating. The first Undo therefore brings the
    // rating back from 0 to 3, and the second brings the label back from none to purple.
    choose("Edit \u203A Undo");
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).rating, 3);
    choose("Edit \u203A Undo");
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).label, "purple");
    EXPECT_TRUE(enabled("Edit \u203A Redo"));
    // Redo repeats the step undone last, the clearing of the label, so purple becomes empty again.
    choose("Edit \u203A Redo");
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).label, "");

    // The reference item only closes a reference that is there.
    EXPECT_FALSE(enabled("Photo \u203A Close Reference"));
    // While there is nothing to close, the disabled item uses its title as a hint on how to set a
    // reference.
    EXPECT_EQ(title("Photo \u203A Close Reference"), "Reference: Pick in the Strip (right-click)");
    core_calls::setReferencePhoto(model, core_calls::photos(model)[1].url);
    EXPECT_EQ(title("Photo \u203A Close Reference"), "Close Reference");
    choose("Photo \u203A Close Reference");
    EXPECT_FALSE(core_calls::referencePhoto(model));

    // In crop mode the reject key swaps the crop and leaves the flag.
    core_calls::setCropMode(model, true);
    choose("Photo \u203A Reject");
    // The flag was 0 before the key, so a real reject would have shown here as -1.
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).flag, 0);
    // Crop mode is switched off again so that it has no part in the virtual copy steps below.
    core_calls::setCropMode(model, false);

    // A virtual copy follows its photo and is opened; removing it opens the photo again.
    EditSettings s = core_calls::settings(model);
    // A value that the copy can be recognised by: it must turn up in the copy's settings without
    // being set there.
    s.exposure = 0.7;
    core_calls::setSettings(model, s);
    choose("Photo \u203A Make Virtual Copy");
    // This stops the test if no copy was added, because index 2 of the list is read below.
    ASSERT_EQ(core_calls::photos(model).size(), 3u);
    // The copy goes in directly behind its photo: a.jpg stays at 0, the copy takes 1 and b.jpg
    // moves to 2.
    EXPECT_EQ(core_calls::currentIndex(model), std::optional<int>(1));
    ASSERT_TRUE(core_calls::currentURL(model));
    const QUrl copy = *core_calls::currentURL(model);
    // The number and the file are both read from the copy's URL. Taking the copy part away has to
    // give exactly the photo's own URL.
    EXPECT_EQ(copyNumber(copy), 1);
    EXPECT_EQ(fileOnly(copy), a);
    EXPECT_EQ(core_calls::settings(model).exposure, 0.7) << "the copy starts from the photo's edit";
    EXPECT_TRUE(core_calls::editedURLs(model).count(copy));
    EXPECT_EQ(core_calls::photos(model)[2].url, QUrl::fromLocalFile("/photos/b.jpg"));
    // An image is set by hand for the copy that has just become current, as openPhoto does for the
    // first photo, so that the item is checked with a photo on display.
    core_calls::setDisplay(model, std::make_shared<Image>());
    EXPECT_TRUE(enabled("Photo \u203A Remove Virtual Copy"));
    choose("Photo \u203A Remove Virtual Copy");
    ASSERT_EQ(core_calls::photos(model).size(), 2u);
    EXPECT_EQ(core_calls::currentURL(model), std::optional<QUrl>(a));
    // With an error code, exists reports a file system problem through ec and does not throw out
    // of the test.
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(EditStore::file(copy), ec)) << "the copy's edit is gone";
    // A second copy takes number 1 again, the first being gone.
    core_calls::setDisplay(model, std::make_shared<Image>());
    // Numbers are given out again: the next copy takes number 1, so nothing of the removed one may
    // remain under that URL.
    choose("Photo \u203A Make Virtual Copy");
    ASSERT_TRUE(core_calls::currentURL(model));
    EXPECT_EQ(copyNumber(*core_calls::currentURL(model)), 1);
}

TEST_F(MenuRules, ACaptionIsAskedForAndStoredTrimmedAsOneLibraryStep) {
    openPhoto();
    const QUrl a = core_calls::photos(model)[0].url, b = core_calls::photos(model)[1].url;
    // The answer has to be ready before the call, since askText returns it at once. The spaces and
    // the line break around it are there to be trimmed.
    host.typed = std::string("  Harbour at dusk \n");
    editCaption(model, host);
    // With a single photo the question names the file; with several it gives their number instead,
    // as the second part of the test shows.
    EXPECT_EQ(host.askedFor, "Caption for \u201Ca.jpg\u201D");
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).caption, "Harbour at dusk");
    // Two selected: both, the field filled with the first one's caption.
    core_calls::setSelection(model, {a, b});
    // Both photos get the new text, although the field was filled from a.jpg alone and b.jpg had
    // no caption before.
    host.typed = std::string("Pier");
    editCaption(model, host);
    EXPECT_EQ(host.askedFor, "Caption for 2 photos");
    EXPECT_EQ(host.askedText, "Harbour at dusk");
    EXPECT_EQ(core_calls::catalogueModel(model).meta(b).caption, "Pier");
    // Cancelled: nothing changes; one Undo takes the last caption back.
    host.typed.reset();
    // With typed empty, askText returns no value, which is different from an empty caption.
    // Treating the two alike would clear the captions here.
    editCaption(model, host);
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).caption, "Pier");
    // A single undo has to restore both photos, each to its own earlier text. It also shows that
    // the cancelled question added no step, because then this undo would leave "Pier" in place.
    core_calls::editModel(model).undo();
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).caption, "Harbour at dusk");
    EXPECT_EQ(core_calls::catalogueModel(model).meta(b).caption, "");
}

TEST_F(MenuRules, RestoringABackupAsksThenBringsTheCatalogueBack) {
    openPhoto();
    const QUrl a = core_calls::photos(model)[0].url;
    // setRating names no photo and acts on the current one, a.jpg. The backup is made with rating
    // 2 and the rating then goes to 5, so the two states can be told apart.
    core_calls::catalogueModel(model).setRating(2);
    // Pending catalogue changes are written out before the backup is made, so that the rating of 2
    // is in it.
    core_calls::catalogueModel(model).flush();
    auto made = LibraryBackup::daily(Date::now(), true, std::string("test backup"));
    ASSERT_TRUE(made);
    core_calls::catalogueModel(model).setRating(5);

    const MenuItem* restore = findMenuItem("File \u203A Restore from Backup");
    // The submenu has no fixed entries; generated builds them when asked, so it must be called
    // after the backup exists.
    ASSERT_TRUE(restore && restore->generated);
    const MenuItem* entry = nullptr;
    // The entries are kept in a variable because entry points into this list. Looping over the
    // returned temporary would leave that pointer dangling once the loop ended.
    auto items = restore->generated(state());
    // rfind with position 0 tests whether the title starts with the text. What follows the dot is
    // left open, as it changes from run to run.
    for (const MenuItem& i : items)
        if (i.title.rfind("test backup \u00B7 ", 0) == 0) entry = &i;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->enabledIn(state()));

    host.answer = false;
    // The host answers no. asked shows that the question was really put, so the unchanged rating
    // is due to the answer and not to an action that did nothing.
    entry->action(state());
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).rating, 5) << "cancelled: nothing changes";

    host.answer = true;
    // The same entry is used a second time, now with yes. The rating falls from 5 to the 2 that
    // was in the backup.
    entry->action(state());
    EXPECT_EQ(core_calls::catalogueModel(model).meta(a).rating, 2) << "the catalogue as it was in the backup";
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("Restored the backup from test backup"));
    // What was there before is kept as a backup of its own.
    bool before = false;
    // The list is read after the restore, and one name that begins with "before-restore" is
    // enough. |= keeps a match found early while the loop goes on.
    for (const auto& e : LibraryBackup::list()) before |= e.name.rfind("before-restore", 0) == 0;
    EXPECT_TRUE(before);
}

TEST_F(MenuRules, ArrowKeysMoveTheCropBoxInsideTheFrame) {
    openPhoto();
    core_calls::setCropMode(model, true);
    // after holds just the corner of the box, as its size must not change.
    struct Row {
        Rect before;
        int dx, dy;
        bool big;
        Point after;
    };
    // A plain press moves the box by 0.004 of the frame and a big one by 0.02, so x goes from 0.1
    // to 0.104, or back to 0.08. y grows downwards, which is why up gives 0.1 - 0.004 = 0.096. In
    // the fifth row x would reach 0.51 but is held at 1 - 0.5 = 0.5, and y would reach -0.01 but
    // is held at 0. The last box fills the frame and has nowhere to go.
    const std::vector<Row> rows{
        {{{0.1, 0.1}, {0.5, 0.5}}, 1, 0, false, {0.104, 0.1}},
        {{{0.1, 0.1}, {0.5, 0.5}}, -1, 0, true, {0.08, 0.1}},
        {{{0.1, 0.1}, {0.5, 0.5}}, 0, 1, false, {0.1, 0.096}},  // up moves the box up
        {{{0.1, 0.1}, {0.5, 0.5}}, 0, -1, true, {0.1, 0.12}},
        {{{0.49, 0.01}, {0.5, 0.5}}, 1, 1, true, {0.5, 0}},     // held at the frame's edges
        {{{0, 0}, {1, 1}}, -1, -1, true, {0, 0}},
    };
    for (const Row& r : rows) {
        EditSettings s = core_calls::settings(model);
        s.crop.rect = r.before;
        core_calls::setSettings(model, s);
        // Placing the box is an edit too. It is committed and the undo flag cleared before the key
        // is pressed, so an undo step seen afterwards comes from the key.
        core_calls::editModel(model).commit();
        core_calls::setCanUndo(model, false);
        arrowKey(model, r.dx, r.dy, r.big);
        const Rect& got = core_calls::settings(model).crop.rect;
        // The positions are sums of decimal fractions that doubles can't hold exactly, hence the
        // small tolerance. The size is compared exactly because a move has no reason to touch it.
        EXPECT_NEAR(got.origin.x, r.after.x, 1e-12) << r.dx << "," << r.dy << " big " << r.big;
        EXPECT_NEAR(got.origin.y, r.after.y, 1e-12) << r.dx << "," << r.dy << " big " << r.big;
        EXPECT_EQ(got.size, r.before.size);
        EXPECT_EQ(core_calls::currentIndex(model), std::optional<int>(0)) << "the photo stays";
        // The box that fills the frame doesn't move, so no undo step is asked for in that row.
        if (got != r.before) { EXPECT_TRUE(core_calls::canUndo(model)) << "each press is an undo step"; }
    }
}

TEST_F(MenuRules, ArrowKeysStepPhotosByRowsInTheGrid) {
    std::vector<PhotoItem> photos;
    // Nine photos in four columns make rows of 0 to 3, 4 to 7 and a last one with 8 alone.
    for (int i = 0; i < 9; ++i) photos.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/%1.jpg").arg(i))});
    core_calls::setPhotos(model, photos);
    core_calls::setCurrentIndex(model, 0);
    library_model_calls::setGridMode(model, true);
    library_model_calls::setGridColumns(model, 4);
    // No image is on display here, unlike in openPhoto, so the arrows in the grid must work from
    // the list and the index. Down goes from 0 to 4, right to 5 and up to 1, which is a whole row
    // of four each way.
    arrowKey(model, 0, -1, false);  // down: one row on
    EXPECT_EQ(core_calls::currentIndex(model), std::optional<int>(4));
    arrowKey(model, 1, 0, false);
    EXPECT_EQ(core_calls::currentIndex(model), std::optional<int>(5));
    arrowKey(model, 0, 1, false);
    EXPECT_EQ(core_calls::currentIndex(model), std::optional<int>(1));
    // If the shift were ignored, this press would go on to photo 2.
    arrowKey(model, 1, 0, true);  // a shifted arrow does nothing outside crop and pins
    EXPECT_EQ(core_calls::currentIndex(model), std::optional<int>(1));
}

TEST_F(MenuRules, ShowColumnByLayout) {
    struct Row {
        WindowLayout layout;
        PanelTab tab;
        // The flags expected after the call: showLook is the look column beside the photo,
        // compactLook the look side of the compact layout. A row expects at most one of them to be
        // set.
        bool showLook, compactLook;
    };
    const Row rows[] = {
        {WindowLayout::compact, PanelTab::looks, false, true},
        {WindowLayout::dials, PanelTab::looks, true, false},
        {WindowLayout::standard, PanelTab::colour, false, false},
        {WindowLayout::compact, PanelTab::colour, false, false},
    };
    for (const Row& r : rows) {
        core_calls::setLayout(model, r.layout);
        // The rows share one model, so both flags are set again for each row before showColumn
        // runs.
        core_calls::setShowLookColumn(model, false);
        // In the compact rows the flag starts as the opposite of what is expected: false before
        // Looks, true before Colour. The call therefore has to change it in both. In the other
        // layouts it starts false and must stay false.
        core_calls::setCompactShowsLook(model, r.layout == WindowLayout::compact && r.tab != PanelTab::looks ? true : false);
        showColumn(model, r.tab);
        EXPECT_EQ(core_calls::showLookColumn(model), r.showLook) << int(r.layout) << " " << int(r.tab);
        EXPECT_EQ(core_calls::compactShowsLook(model), r.compactLook) << int(r.layout) << " " << int(r.tab);
    }
}

TEST_F(MenuRules, ATabChangeBringsItsColumnIntoView) {
    // Declared before the call that takes its address, and alive until the test ends, so the tab
    // changes below happen while it still exists.
    QObject context;
    followTabColumns(model, &context);
    core_calls::setLayout(model, WindowLayout::compact);
    // The look side is set to show first, so that the change to Film has something to turn off.
    core_calls::setCompactShowsLook(model, true);
    core_calls::setTab(model, PanelTab::film);  // Cmd+3 in the compact layout shows the inspector
    EXPECT_FALSE(core_calls::compactShowsLook(model));
    core_calls::setTab(model, PanelTab::looks);
    EXPECT_TRUE(core_calls::compactShowsLook(model));
    // The flag is cleared by hand while the tab is still Looks. If setting the same tab again
    // counted as a change, it would turn back to true.
    core_calls::setCompactShowsLook(model, false);
    core_calls::setTab(model, PanelTab::looks);  // the same tab again changes nothing
    EXPECT_FALSE(core_calls::compactShowsLook(model));
    core_calls::setLayout(model, WindowLayout::standard);
    core_calls::setShowLookColumn(model, false);
    // The tab is already Looks, so it has to go to another one first; otherwise the next line
    // would be no change and the column would stay hidden.
    core_calls::setTab(model, PanelTab::edit);
    core_calls::setTab(model, PanelTab::looks);
    EXPECT_TRUE(core_calls::showLookColumn(model));
}

TEST_F(MenuRules, TheMergeItemsCloseTheOnePhotoMenu) {
    // Qt needs its application object before the first widget is made, so this comes ahead of the
    // window.
    ensureApplication();
    QMainWindow window;
    // The binder fills the menu bar while it is being constructed, so the menus can be read
    // straight away. It is declared after the window and so ends before the menu bar it works on.
    MenuBarBinder binder(model, host, window.menuBar());
    std::vector<std::string> titles;
    QMenu* photo = nullptr;
    for (QAction* a : window.menuBar()->actions()) {
        titles.push_back(a->text().toStdString());
        if (a->text() == "Photo") photo = a->menu();
    }
    // The whole list is compared, so the order counts, and a second Photo menu made for the merge
    // items would show up as an extra title.
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Photo", "Colour", "Look", "Studio", "Help"}));
    ASSERT_NE(photo, nullptr);
    QList<QAction*> items = photo->actions();
    // The items are counted from the end below, which would give negative indexes in a menu of
    // fewer than three.
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[items.size() - 3]->isSeparator());
    EXPECT_EQ(items[items.size() - 2]->text().toStdString(), "Merge to HDR");
    EXPECT_EQ(items[items.size() - 1]->text().toStdString(), "Merge to Panorama");
    EXPECT_EQ(items[items.size() - 2]->shortcut().toString().toStdString(), "Meta+H");
    EXPECT_EQ(items[items.size() - 1]->shortcut().toString().toStdString(), "Meta+M");
    // The pointers are compared: looking an item up by its path has to give the very action that
    // stands in the menu, not a second one with the same text.
    EXPECT_EQ(items[items.size() - 2], binder.action("Photo \u203A Merge to HDR"));
}

TEST_F(MenuRules, BoundActionsFollowTheModelAndTheTypingGuard) {
    ensureApplication();
    QMainWindow window;
    MenuBarBinder binder(model, host, window.menuBar());
    QAction* next = binder.action("Photo \u203A Next Photo");
    QAction* strip = binder.action("Photo \u203A Show Photo Strip");
    // Both pointers are used throughout the rest of the test, so a path that isn't found has to
    // stop it here.
    ASSERT_TRUE(next && strip);
    // The state before a photo is open. Without it, the enabled action after openPhoto would not
    // show that anything had been refreshed.
    EXPECT_FALSE(next->isEnabled());
    openPhoto();
    EXPECT_TRUE(next->isEnabled()) << "the change signal refreshed the menus";
    EXPECT_EQ(strip->text().toStdString(), "Hide Photo Strip");

    // A text field being edited takes the bare key; the command does not run.
    auto* field = new QLineEdit(&window);
    window.show();
    // Focus is handed over through events, so the window is shown and the events are processed
    // before the focus is read.
    field->setFocus();
    QApplication::processEvents();
    // Some platforms never make a test window active, and then the field does not get the focus.
    // The typing part is skipped there, while the rest of the test still runs.
    if (QApplication::focusWidget() == field) {
        // Triggering the action stands for pressing its key. With the cursor in the field the
        // letter f has to be typed there, and the strip has to stay visible.
        strip->trigger();
        EXPECT_EQ(field->text().toStdString(), "f");
        EXPECT_TRUE(core_calls::showStrip(model));
        // The focus has to leave the field again, or the next trigger would type a second f and
        // not run the command.
        field->clearFocus();
        window.setFocus();
        QApplication::processEvents();
    }
    // The strip is still visible whether or not the typing part ran, so this trigger has to hide
    // it in both cases.
    strip->trigger();
    EXPECT_FALSE(core_calls::showStrip(model));

    // The ticks of a slider drag do not refresh the menus (after the first has marked the
    // section as changed, nothing the menus read changes).
    EditSettings s = core_calls::settings(model);
    s.exposure = 0.5;
    core_calls::setSettings(model, s);
    // The count is taken after the first change, so the refresh which that one may cause is not
    // held against the three ticks that follow.
    int refreshes = binder.refreshCount();
    for (double v : {0.6, 0.7, 0.8}) {
        s.exposure = v;
        core_calls::setSettings(model, s);
    }
    // Three changes of exposure must add no refresh at all. Refreshing on every tick would ask the
    // rules of all the menus again while a slider is being dragged.
    EXPECT_EQ(binder.refreshCount(), refreshes);
}

}  // namespace
}  // namespace menu_rules_test
}  // namespace k58::test
