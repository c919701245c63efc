/*
 * Drives the header's menus, export indicator, workspace switch, pills, selection bar and output
 * panel through a real model, and checks two widget helpers on their own. The menu tests build
 * rows from a MenuContext, flatten them with titles() for comparison and run a row's action by
 * hand, then read the model. The widget tests go the other way: they put a widget on the fixture's
 * model, change the model through the call namespaces and read the widget back, mostly without an
 * event loop turn in between. The set of sheets given to context() decides which rows can run, so
 * the same menu is seen both disabled and live.
 */
#include "edit/presets.h"
#include "export/export_job.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_edit.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/lab_model.h"
#include "model/model_row_type.h"
#include "model/video_calls.h"
#include "model/looks_calls.h"
#include "model/merge_calls.h"
#include "model/projects_calls.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/library_model_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/window/header.h"
#include "ui/window/header_tools.h"
#include "ui/controls/pane_motion.h"
#include "ui/window/selection_bar.h"
#include "ui/window/output_panel.h"
#include "ui/controls/plain_tip.h"
#include "ui/inspector/inspector.h"
#include "ui/window/main_window.h"
#include "export/export_preset.h"
#include "looks/look_builder.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/spinner.h"
#include "ui/commands/window_menus.h"
#include "support/hand_animations.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>

#include <set>

namespace k58::test {
namespace header_tools_test {
namespace {

// The URL depends on the index alone, so photo(2) in a selection, a request or an expected value
// compares equal to the third item of the list. None of the tests create these files.
QUrl photo(int i) { return QUrl::fromLocalFile(QString("/photos/p%1.jpg").arg(i)); }

// The titles of a menu's rows, separators as "-", disabled rows marked "(off)".
std::vector<std::string> titles(const std::vector<MenuItem>& items, const MenuState& s) {
    std::vector<std::string> out;
    for (const MenuItem& i : items) {
        // Separators are handled before the title is read, so an empty or odd title on one cannot
        // reach the result.
        if (i.form == MenuItem::Form::separator) {
            out.push_back("-");
            continue;
        }
        // A text row is a caption and never gets the mark, whatever enabledIn answers. That is why
        // "Apply" stands bare in the expected lists while a disabled command ends in " (off)".
        out.push_back(i.titleIn(s) + (i.form != MenuItem::Form::text && !i.enabledIn(s) ? " (off)" : ""));
    }
    return out;
}

// Matches the stored title exactly, on the top level only: rows in a submenu are reached through
// children. The first match wins, and null means no match. The pointer goes into the given vector,
// so that vector has to outlive it; with a temporary it is good only until the end of the same
// full expression.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
    for (const MenuItem& i : items)
        if (i.title == title) return &i;
    return nullptr;
}

class HeaderTools : public ::testing::Test {
protected:
    HeaderTools() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) { ensureApplication(); }
    // Replaces the whole list with photos 0 to n-1. The current index and the selection are not
    // set here, so a test that depends on them sets them itself.
    void photos(int n) {
        std::vector<PhotoItem> list;
        for (int i = 0; i < n; ++i) list.push_back(PhotoItem{photo(i)});
        core_calls::setPhotos(model, list);
    }
    // The set is copied into the lambda, so a context keeps the sheets it was made with and later
    // inserts do not reach it. With the default empty set every sheet is reported as missing.
    MenuContext context(std::set<ModelRow> sheets = {}) {
        return MenuContext{model, nullptr, [sheets](ModelRow p) { return sheets.count(p) != 0; }};
    }
    // Declaration order matters here. The store is made from a path in dir, and the model is given
    // pointers to the scheduler and the store, so these must be built before it and destroyed
    // after it. The reference comes last because it binds to the object modelOwner holds.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(HeaderTools, PresetsMenuListsBuiltInsThenTheUsersOwn) {
    photos(4);
    // The expected titles are built from the same list the model gets, so adding or renaming a
    // built-in preset does not break the test.
    std::vector<EditPreset> list = EditPreset::builtIns();
    core_calls::setPresets(model, list);
    MenuContext c = context();
    std::vector<std::string> want{"Apply"};
    for (const EditPreset& p : list) want.push_back(p.name);
    want.push_back("-");
    // No sheet to save into in this build: the row is there, disabled.
    want.push_back("Save Part of This Edit as a Preset\u2026 (off)");
    EXPECT_EQ(titles(presetMenuItems(c), c.state()), want);

    EditPreset mine;
    mine.name = "Warm skin";
    list.push_back(mine);
    core_calls::setPresets(model, list);
    core_calls::setSelection(model, {photo(0), photo(1), photo(2)});
    // Only the group sheet is present in this context, which is enough to turn the save row on.
    // The selection of three was set before the items are built, and it changes the first caption.
    MenuContext withSheet = context({core::groupSheet});
    std::vector<MenuItem> items = presetMenuItems(withSheet);
    std::vector<std::string> got = titles(items, withSheet.state());
    EXPECT_EQ(got.front(), "Apply to 3 photos");
    // Guards the end() - 5 below, which needs at least five rows. Only the tail is compared, since
    // the built-ins fill the middle.
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(got.end() - 5, got.end()),
              (std::vector<std::string>{"Mine", "Warm skin", "-", "Save Part of This Edit as a Preset\u2026",
                                        "Delete a Preset"}));

    find(items, "Save Part of This Edit as a Preset\u2026")->action(withSheet.state());
    EXPECT_EQ(core_calls::groupSheet(model), GroupSheetMode::preset);
    const MenuItem* deletes = find(items, "Delete a Preset");
    // One child although the built-ins are in the list too: only the user's own preset is offered
    // for deletion.
    ASSERT_EQ(deletes->children.size(), 1u);
    deletes->children[0].action(withSheet.state());
    // The local list holds the built-ins plus "Warm skin", so one less is the built-ins alone. The
    // loop then shows that the right one went.
    EXPECT_EQ(core_calls::presets(model).size(), list.size() - 1);
    for (const EditPreset& p : core_calls::presets(model)) EXPECT_TRUE(p.builtIn);
}

// With no sheets the only live row is the last one, which just changes the workspace in the model.
TEST_F(HeaderTools, ExportMoreMenuGatesSheetsAndMissingRoutes) {
    photos(3);
    core_calls::setCurrentIndex(model, 0);
    MenuContext bare = context();
    EXPECT_EQ(titles(exportMoreItems(bare), bare.state()),
              (std::vector<std::string>{"Export\u2026 (off)", "Export Selected\u2026 (off)", "-",
                                        "For Retailers\u2026 (off)", "Cutouts (Transparent PNG)\u2026 (off)",
                                        "Deliver to a Client\u2026 (off)", "Print\u2026 (off)", "-",
                                        "Add Look to Lightroom (off)", "Looks for Cameras and Monitors\u2026 (off)",
                                        "Video LUTs\u2026 (off)", "-", "Share\u2026 (off)", "Share as Project\u2026 (off)",
                                        "-", "Show Output Workspace"}));

    MenuContext c = context({export_calls::exportRequestRow(), sheets_calls::row("showingDeliver")});
    // The items are built once and kept. enabledIn and action take a state fetched anew for each
    // call, so the same "Export Selected" row turns from off to on when the selection grows, with
    // no rebuild.
    std::vector<MenuItem> items = exportMoreItems(c);
    EXPECT_TRUE(find(items, "Export\u2026")->enabledIn(c.state()));
    EXPECT_FALSE(find(items, "Export Selected\u2026")->enabledIn(c.state()));  // fewer than two selected
    core_calls::setSelection(model, {photo(0), photo(2)});
    EXPECT_TRUE(find(items, "Export Selected\u2026")->enabledIn(c.state()));
    find(items, "Export Selected\u2026")->action(c.state());
    ASSERT_TRUE(export_calls::exportRequest(model));
    EXPECT_EQ(export_calls::exportRequest(model)->urls, (std::vector<QUrl>{photo(0), photo(2)}));
    // Photos 0 and 2 are still selected, yet plain Export asks for the current photo alone and
    // replaces the earlier request.
    find(items, "Export\u2026")->action(c.state());
    EXPECT_EQ(export_calls::exportRequest(model)->urls, std::vector<QUrl>{photo(0)});
    find(items, "Deliver to a Client\u2026")->action(c.state());
    EXPECT_TRUE(sheets_calls::flag(model, "showingDeliver"));

    // The grid is turned on first so that the action has two things to do: leave the grid and set
    // the panel mode. Setting the mode alone would leave the library in front.
    library_model_calls::setGridMode(model, true);
    find(items, "Show Output Workspace")->action(c.state());
    EXPECT_FALSE(library_model_calls::gridMode(model));
    EXPECT_EQ(core_calls::panelMode(model), Workspace::output);
}

TEST_F(HeaderTools, PhotoActionsByMenuAndSelection) {
    photos(4);
    core_calls::setCurrentIndex(model, 0);
    const std::vector<std::string> single{"Find Similar Photos", "Export", "Show in File Manager"};
    const std::vector<std::string> multi{"Find Similar Photos", "Merge", "Sync Edit to Selected",
                                         "Check Consistency", "Ghost Mannequin\u2026 (off)", "Export",
                                         "Show in File Manager"};
    // One case is a selection plus the photo clicked, both as indices for photo(). The long menu
    // needs two or more selected photos with the clicked one among them: {0, 1, 3} with 1 clicked
    // gives it and "Export 3 Photos", while {0, 3} with 2 clicked acts on photo 2 alone.
    struct Case {
        const char* name;
        std::set<int> selected;
        int on;
        std::vector<std::string> want;
        std::string exportTitle;
    } cases[] = {
        {"nothing selected", {}, 1, single, "Export\u2026"},
        {"one selected, the one clicked", {1}, 1, single, "Export\u2026"},
        {"three selected, one of them", {0, 1, 3}, 1, multi, "Export 3 Photos\u2026"},
        {"two selected, a third clicked", {0, 3}, 2, single, "Export\u2026"},
    };
    for (const Case& k : cases) {
        UrlSet sel;
        for (int i : k.selected) sel.insert(photo(i));
        // Replaces the selection left by the case before, so the cases do not depend on their
        // order.
        core_calls::setSelection(model, sel);
        MenuContext c = context();
        std::vector<MenuItem> items = photoActionItems(c, photo(k.on), false);
        EXPECT_EQ(titles(items, c.state()), k.want) << k.name;
        const MenuItem* exports = find(items, "Export");
        ASSERT_TRUE(exports) << k.name;
        // The "Export" title is the same in both menus; the count shows up in the first row of its
        // submenu.
        EXPECT_EQ(exports->children.front().title, k.exportTitle) << k.name;
    }

    // The editor's photo: the edit, rating and flag group on top, retouch, rotate and a copy after Export.
    core_calls::setSelection(model, {});
    MenuContext c = context();
    std::vector<MenuItem> items = photoActionItems(c, photo(0), true);
    std::vector<std::string> got = titles(items, c.state());
    // Only the first nine and the last five rows are compared, so rows between them can change
    // without touching this test.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 9),
              (std::vector<std::string>{"Copy Edit", "Paste Edit (off)", "Reset Edit", "Rating", "Colour Label", "Pick",
                                        "Reject", "-", "Find Similar Photos"}));
    EXPECT_EQ(std::vector<std::string>(got.end() - 5, got.end()),
              (std::vector<std::string>{"Export", "Retouch", "Rotate", "Make Virtual Copy", "Show in File Manager"}));
    EXPECT_EQ(titles(find(items, "Rating")->children, c.state()),
              (std::vector<std::string>{"None", "\u2605", "\u2605\u2605", "\u2605\u2605\u2605", "\u2605\u2605\u2605\u2605",
                                        "\u2605\u2605\u2605\u2605\u2605"}));
    // Any edit on the clipboard is enough to turn Paste Edit on, even one with default settings.
    core_calls::setClipboard(model, EditSettings());
    EXPECT_TRUE(find(photoActionItems(c, photo(0), true), "Paste Edit")->enabledIn(c.state()));
}

TEST_F(HeaderTools, PhotoActionsAddToCollectionsInCodeOrder) {
    photos(3);
    core_calls::setSelection(model, {photo(2)});
    // Created out of order on purpose of the check: by character code "A" (65) comes before "a"
    // (97), so "Alpha" leads, then "alpha", then "beta". A case-blind sort could not tell the
    // first two apart.
    for (const char* name : {"beta", "alpha", "Alpha"}) core_calls::catalogueModel(model).newCollection(name);
    // Leaves photo 2, the one the menu is opened on, outside the selection.
    core_calls::setSelection(model, {photo(0), photo(1)});
    MenuContext c = context();
    std::vector<MenuItem> items = photoActionItems(c, photo(2), false);
    const MenuItem* adds = find(items, "Add to Collection");
    ASSERT_TRUE(adds);
    EXPECT_EQ(titles(adds->children, c.state()), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    // A photo outside the selection is added alone and stays the selection.
    adds->children[2].action(c.state());
    EXPECT_EQ(core_calls::selection(model), UrlSet{photo(2)});
}

TEST_F(HeaderTools, FillMenuBuildsRowsThatRunTheirActions) {
    photos(2);
    core_calls::setCurrentIndex(model, 0);
    MenuContext c = context();
    QMenu menu;
    // The enabled states are taken from the state passed in here, so the QMenu shows the rows as
    // they stood at this moment.
    fillMenu(&menu, photoActionItems(c, photo(0), true), c.state());
    QAction* paste = nullptr;
    QMenu* rating = nullptr;
    for (QAction* a : menu.actions()) {
        if (a->text() == "Paste Edit") paste = a;
        if (a->text() == "Rating") rating = a->menu();
    }
    ASSERT_TRUE(paste && rating);
    EXPECT_FALSE(paste->isEnabled());
    // Six rows are "None" and one to five stars, so the index equals the rating: triggering row 3
    // must store a rating of 3. Going through QAction shows that the built row is wired to the
    // item's action.
    ASSERT_EQ(rating->actions().size(), 6);
    rating->actions()[3]->trigger();
    EXPECT_EQ(core_calls::catalogueModel(model).meta(photo(0)).rating, 3);
}

TEST_F(HeaderTools, ExportsIndicatorFollowsTheQueue) {
    photos(2);
    // The header is not shown yet, so the checks below use isHidden(), which reads a widget's own
    // flag and does not depend on the window being on screen.
    Header header(model);
    ExportsIndicator* ind = header.exportsIndicator();
    EXPECT_TRUE(ind->isHidden());  // no jobs

    ExportJob job;
    job.title = "3 photos";
    job.total = 3;
    job.done = 1;
    export_calls::setExportJobs(model, {job});
    export_calls::setExportProgress(model, Progress{1, 3});
    EXPECT_FALSE(ind->isHidden());
    EXPECT_FALSE(ind->spinner()->isHidden());
    EXPECT_EQ(ind->countLabel()->text(), "1/3");
    EXPECT_TRUE(ind->checkMark()->isHidden());
    EXPECT_EQ(ind->toolTip(), "Exports");
    // The percentage is cut, not rounded: 0.427 is 42.7 percent and reads 42. A running video
    // export also takes the tooltip over from the plain "Exports".
    video_calls::setVideoExportFraction(model, 0.427);
    EXPECT_EQ(ind->toolTip(), "Exporting video 42%");

    job.done = 3;
    job.finished = true;
    export_calls::setExportJobs(model, {job});
    // Clearing the progress ends the spinner. The finished job is still in the list, so the
    // indicator stays and shows the check mark until the list is emptied at the end of the test.
    export_calls::setExportProgress(model, std::nullopt);
    EXPECT_TRUE(ind->spinner()->isHidden());
    EXPECT_FALSE(ind->checkMark()->isHidden());

    // The popover follows showingQueue both ways.
    header.show();
    // The content factory has to be in place before the click that opens the popover. The label it
    // makes belongs to the parent it is handed.
    ind->setQueueContent([](QWidget* parent) { return new QLabel("queue", parent); });
    ind->click();
    EXPECT_TRUE(export_calls::showingQueue(model));
    ASSERT_TRUE(ind->popup());
    ind->popup()->close();
    // The flag and the popup pointer are checked only after an event loop turn, which lets the
    // closing take its course.
    QCoreApplication::processEvents();
    EXPECT_FALSE(export_calls::showingQueue(model));
    EXPECT_FALSE(ind->popup());

    export_calls::setExportJobs(model, {});
    EXPECT_TRUE(ind->isHidden());
}

TEST_F(HeaderTools, HeaderMenusWaitForAPhoto) {
    photos(2);
    Header header(model);
    // isEnabledTo asks about the state between the button and the header only, so it works on a
    // header that was never shown. Two photos in the list are not enough: the buttons wait for
    // setHasPhoto.
    EXPECT_FALSE(header.presetsMenu()->isEnabledTo(&header));
    EXPECT_FALSE(header.exportMoreMenu()->isEnabledTo(&header));
    core_calls::setHasPhoto(model, true);
    EXPECT_TRUE(header.presetsMenu()->isEnabledTo(&header));
    EXPECT_TRUE(header.exportMoreMenu()->isEnabledTo(&header));
    // Made without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(header.exportMoreMenu()->makeMenu(nullptr));
    EXPECT_EQ(menu->actions().back()->text(), "Show Output Workspace");
    // No photos: the switch and the tools leave; the pills stay in the row.
    core_calls::setPhotos(model, {});
    EXPECT_TRUE(header.workspaceSwitch()->parentWidget()->isHidden());
    EXPECT_TRUE(header.presetsMenu()->parentWidget()->isHidden());
}

// The workspace shown is worked out from two values, the grid mode and the panel mode. Library is
// the grid lying over whatever panel mode was set, so choosing it loses nothing and turning the
// grid off brings Shoot back.
TEST_F(HeaderTools, WorkspaceSwitchChoosesAndShowsTheWorkspace) {
    WorkspaceSwitch sw(model);
    EXPECT_TRUE(sw.button(Workspace::edit)->isChecked());
    sw.button(Workspace::shoot)->click();
    EXPECT_EQ(workspaceOf(model), Workspace::shoot);
    EXPECT_TRUE(sw.button(Workspace::shoot)->isChecked());
    EXPECT_FALSE(sw.button(Workspace::edit)->isChecked());
    sw.button(Workspace::library)->click();
    EXPECT_EQ(workspaceOf(model), Workspace::library);
    EXPECT_EQ(core_calls::panelMode(model), Workspace::shoot);  // kept under the grid
    library_model_calls::setGridMode(model, false);
    EXPECT_EQ(workspaceOf(model), Workspace::shoot);
    sw.button(Workspace::library)->click();
    // Clicked from the library, Edit has to turn the grid off as well as set the panel mode, or
    // the library would stay in front.
    sw.button(Workspace::edit)->click();
    EXPECT_EQ(workspaceOf(model), Workspace::edit);
    // The Lab is a workspace of the main window: chosen there, not asked for in a window of its own.
    int before = looks_calls::builderRequest(model);
    sw.button(Workspace::looks)->click();
    EXPECT_EQ(workspaceOf(model), Workspace::looks);
    EXPECT_TRUE(sw.button(Workspace::looks)->isChecked());
    EXPECT_EQ(looks_calls::builderRequest(model), before);
    EXPECT_EQ(core_calls::labModel(model).builder().stack().name, "New Look") << "the Lab is made ready on the way in";
    EXPECT_EQ(sw.button(Workspace::looks)->text(), "Lab");
}

// Jobs are started from the lowest rank up and left running, so each new text proves that its job
// outranks those before it. The offline copies and the search index are never cleared, and the
// later checks win over them too.
TEST_F(HeaderTools, BusyTextTakesTheFirstJobRunning) {
    EXPECT_FALSE(busyText(model));
    library_model_calls::setSearchIndexProgress(model, Progress{5, 20});
    EXPECT_FALSE(busyText(model));  // a small index shows no pill
    // The limit lies between these two totals: 20 photos give no text, 21 do, even with none read
    // yet.
    library_model_calls::setSearchIndexProgress(model, Progress{0, 21});
    EXPECT_EQ(busyText(model), "Reading photos for search 0/21");
    library_model_calls::setOfflineProgress(model, 0.5);
    EXPECT_EQ(busyText(model), "Offline copies 50%");
    // Fractions are cut to whole percents, so 0.999 reads 99% and not 100% while the job is still
    // running.
    studio_calls::setRetailProgress(model, 0.999);
    EXPECT_EQ(busyText(model), "Retailer images 99%");
    merge_calls::setMergeProgress(model, 0.25);
    EXPECT_EQ(busyText(model), "Merging 25%");  // wins over the retail export
    merge_calls::setMergeProgress(model, std::nullopt);
    studio_calls::setRetailProgress(model, std::nullopt);
    studio_calls::setConsistencyRunning(model, 0.1);
    EXPECT_EQ(busyText(model), "Checking the set 10%");
    studio_calls::setConsistencyRunning(model, std::nullopt);
    // The consistency check was cleared just above, so sharing now only has the offline copies and
    // the index to beat.
    projects_calls::setProjectProgress(model, 0.07);
    EXPECT_EQ(busyText(model), "Sharing 7%");
}

TEST_F(HeaderTools, StatusPillsShowTheWatchedFolderAndWork) {
    StatusPills pills(model);
    EXPECT_TRUE(pills.isHidden());
    // The path ends in a slash, so the text after the last slash is empty; the pill has to name
    // the folder itself.
    import_calls::setWatchedFolder(model, QUrl::fromLocalFile("/shoots/Hot folder/"));
    EXPECT_FALSE(pills.isHidden());
    EXPECT_EQ(pills.folderPill()->text(), "Watching Hot folder");
    EXPECT_TRUE(pills.busyPill()->isHidden());
    pills.folderPill()->click();
    EXPECT_EQ(workspaceOf(model), Workspace::shoot);
    // The folder is still watched: work adds a second pill and does not replace the first.
    merge_calls::setMergeProgress(model, 0.5);
    EXPECT_FALSE(pills.busyPill()->isHidden());
    EXPECT_EQ(pills.busyLabel()->text(), "Merging 50%");
}

TEST_F(HeaderTools, SelectionBarCountsAndActsOnTheSelection) {
    photos(4);
    core_calls::setCurrentIndex(model, 0);
    std::set<ModelRow> sheets;
    // The bar gets a function and not a fixed context. The function reads the local set by
    // reference at each call, so a sheet added later is found the next time the bar asks. The set
    // is declared before the bar because it must outlive it.
    SelectionBar bar(model, [&] { return context(sheets); });
    core_calls::setSelection(model, {photo(1), photo(3)});
    EXPECT_EQ(bar.count()->text(), "2 selected");
    ASSERT_TRUE(bar.button("Export 2"));
    core_calls::setSelection(model, {photo(0), photo(1), photo(3)});
    EXPECT_EQ(bar.count()->text(), "3 selected");
    // The count is part of the title, so the button is looked up again after a selection change
    // instead of reusing an earlier pointer.
    GlassButton* exportButton = bar.button("Export 3");
    ASSERT_TRUE(exportButton);
    // Without an export sheet in this build the button waits for it.
    EXPECT_FALSE(exportButton->isEnabled());
    // The consistency check runs without a sheet of its own.
    EXPECT_TRUE(bar.button("Consistency")->isEnabled());
    EXPECT_TRUE(bar.button("Sync Edit")->isEnabled());
    // A plain set tells nobody that it changed. The selection change on the next line is what
    // makes the bar look at its sheets again.
    sheets.insert(export_calls::exportRequestRow());
    core_calls::setSelection(model, {photo(1), photo(3)});
    exportButton = bar.button("Export 2");
    ASSERT_TRUE(exportButton->isEnabled());
    exportButton->click();
    ASSERT_TRUE(export_calls::exportRequest(model));
    EXPECT_EQ(export_calls::exportRequest(model)->urls, (std::vector<QUrl>{photo(1), photo(3)}));
    // No parent is given, so the test owns this menu too.
    std::unique_ptr<QMenu> merges(bar.merge()->makeMenu(nullptr));
    ASSERT_EQ(merges->actions().size(), 3);
    EXPECT_EQ(merges->actions()[0]->text(), "HDR");
}

TEST_F(HeaderTools, OutputPanelNamesItsTargetsAndRunsPresets) {
    EXPECT_EQ(outputHeaderText(40, 0), "This photo, or all 40 in the strip");
    // One selected photo reads the same as none: the text names a selection only from two photos
    // up.
    EXPECT_EQ(outputHeaderText(40, 1), "This photo, or all 40 in the strip");
    EXPECT_EQ(outputHeaderText(40, 3), "3 selected photos");
    EXPECT_EQ(presetRunHelp(1, "Web"), "Export 1 photo with \u201CWeb\u201D");
    EXPECT_EQ(presetRunHelp(40, "Web"), "Export 40 photos with \u201CWeb\u201D");

    photos(4);
    core_calls::setCurrentIndex(model, 0);
    std::set<ModelRow> sheets{sheets_calls::row("showingPackSheet")};
    OutputPanel panel(model, [&] { return context(sheets); });
    EXPECT_EQ(panel.headerLine()->text(), "This photo, or all 4 in the strip");
    ExportPreset web;
    web.name = "Web";
    web.outputs.push_back(ExportOutput{});
    export_calls::setExportPresets(model, {web});
    // Stops here if the row is missing, since the lines below index the first button.
    ASSERT_EQ(panel.runButtons().size(), 1u);  // one row per preset, rebuilt with the list
    // The queue asks the window where the files go: without that question Run waits.
    EXPECT_FALSE(panel.runButtons()[0]->isEnabled());
    EXPECT_FALSE(panel.button("Make a Look Pack\u2026")->isEnabled());  // no look of the user's own
    Look mine;
    mine.id = "my-00000001";
    mine.name = "Mine";
    mine.isMine = true;
    // The pack sheet was in the set from the start, so the look marked isMine is the one thing
    // that was lacking, and the button turns on as the list changes.
    looks_calls::setLooks(model, {mine});
    EXPECT_TRUE(panel.button("Make a Look Pack\u2026")->isEnabled());
    EXPECT_FALSE(panel.button("Cutouts\u2026")->isEnabled());

    core_calls::setSelection(model, {photo(1), photo(3)});
    EXPECT_EQ(panel.headerLine()->text(), "2 selected photos");
    // Assigns the function the queue asks for a destination. It answers with a folder inside the
    // fixture's temporary directory, so nothing is asked of a person. The check that Run is
    // enabled comes after a further selection change.
    export_calls::chooseExportDestination(model) = [&](const ExportDestinationRequest&) {
        return std::optional<std::filesystem::path>(dir.path() / "out");
    };
    core_calls::setSelection(model, {photo(1), photo(2), photo(3)});
    ASSERT_TRUE(panel.runButtons()[0]->isEnabled());
    panel.runButtons()[0]->click();
    ASSERT_EQ(export_calls::exportJobs(model).size(), 1u);
    EXPECT_EQ(export_calls::exportJobs(model)[0].title, "Web");
    // The preset has a single output and three photos are selected, hence a total of 3.
    EXPECT_EQ(export_calls::exportJobs(model)[0].total, 3);  // the selected photos
}

// Widths show which panel is in place. Spread doubles the inspector's column to 660, while the
// output panel keeps 330 in both layouts. Compact removes the inspector, so going back to Edit
// there leaves a width of 0. isVisibleTo lets this run on a window that is never shown.
TEST_F(HeaderTools, OutputWorkspaceHasItsPanelOnTheRight) {
    MainWindow window(model);
    window.resize(1500, 940);
    photos(2);
    core_calls::setLayout(model, WindowLayout::spread);
    EXPECT_EQ(window.rightWidth(), 660);
    setWorkspace(model, Workspace::output);
    EXPECT_TRUE(window.outputPanel()->isVisibleTo(&window));
    EXPECT_FALSE(window.inspector()->isVisibleTo(&window));
    EXPECT_EQ(window.rightWidth(), 330) << "the output panel is not spread";
    core_calls::setLayout(model, WindowLayout::compact);
    EXPECT_EQ(window.rightWidth(), 330) << "its panel stays in the compact layout";
    setWorkspace(model, Workspace::edit);
    EXPECT_EQ(window.rightWidth(), 0);
    EXPECT_FALSE(window.outputPanel()->isVisibleTo(&window));
}

TEST(PlainTip, OutsideTextShowsAsItIs) {
    // Qt guesses whether a tooltip is rich text: an escaped "&" would show as "&amp;".
    for (const char* text : {"Tom & Jerry.jpg", "<img src=\"file:///etc/x.png\">.jpg", "a  b &lt; c", "plain"}) {
        QString tip = plainTip(QString::fromUtf8(text));
        // Each tip must look like rich text to Qt, even for "plain", so that Qt takes the same
        // path for all of them and the escapes are decoded instead of shown.
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << text;
        QTextDocument shown;
        // Rendering the tip and reading it back must give the input unchanged: the tag as letters,
        // the two spaces kept, and "&lt;" not turned into "<".
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText().toStdString(), text);
    }
    // Qt shows no tooltip for an empty string, so empty text must not be wrapped in markup.
    EXPECT_TRUE(plainTip(QString()).isEmpty());
}

TEST(PaneMotion, ColumnsSlideOnlyInAShownWindow) {
    ensureApplication();
    ManualScheduler clock;
    // Time moves only when the test runs it, so the halfway state can be checked without waiting
    // or depending on the machine's speed.
    HandAnimations animations(clock);
    QWidget window;
    window.resize(800, 400);
    auto* column = new QWidget;
    auto* slide = new SlideFrame(column, Qt::LeftEdge, &window);
    slide->resize(0, 400);
    // Not on screen: at once.
    slide->setShown(true, 240, 250);
    EXPECT_FALSE(slide->moving());
    EXPECT_EQ(slide->width(), 240);
    slide->setShown(false, 240, 250);
    EXPECT_TRUE(slide->isHidden());

    window.show();
    slide->setShown(true, 240, 250);
    EXPECT_TRUE(slide->moving());
    // While a slide runs, width() is the current step and targetWidth() the end value. On the way
    // out the target is likewise 0.
    EXPECT_EQ(slide->targetWidth(), 240);  // the layout's answer is the new one at once
    EXPECT_LT(slide->width(), 240);
    // 120 of the slide's 250 ms, so it must still be moving.
    animations.run(Millis(120));
    // Half way the column is partly uncovered, its far edge leading from the left.
    ASSERT_TRUE(slide->moving());
    EXPECT_GT(slide->width(), 0);
    EXPECT_LT(slide->width(), 240);
    // The column keeps its full 240 and is shifted, not squeezed: with the frame at 100 it sits at
    // -140, and its rightmost 100 pixels show.
    EXPECT_EQ(column->x(), slide->width() - 240);
    EXPECT_EQ(column->width(), 240);
    EXPECT_TRUE(animations.runUntil([&] { return !slide->moving(); }));
    EXPECT_EQ(slide->width(), 240);
    EXPECT_EQ(column->x(), 0);
    EXPECT_FALSE(slide->graphicsEffect()) << "no fade left on a resting pane";

    slide->setShown(false, 240, 250);
    // Hiding has to wait for the end of the slide, or the column would vanish at once.
    EXPECT_FALSE(slide->isHidden());
    EXPECT_TRUE(animations.runUntil([&] { return slide->isHidden(); }));
    EXPECT_EQ(slide->targetWidth(), 0);

    // Fading: shown first, hidden at the end.
    auto* bar = new QWidget(&window);
    bar->show();
    fadeWidget(bar, false, 200);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(animations.runUntil([&] { return bar->isHidden(); }));
    // The effect used for the fade is removed once it is over, as with the slide above.
    EXPECT_FALSE(bar->graphicsEffect());

    // A row slides across its own height and follows it when its content grows.
    auto* rowContent = new QWidget;
    rowContent->setMinimumHeight(40);
    auto* row = new SlideFrame(rowContent, Qt::BottomEdge, &window);
    row->resize(300, 0);
    // With -1 no extent is given and the row takes its content's height, here the minimum of 40.
    row->setShown(true, -1, 200);
    EXPECT_LT(row->height(), 40);
    EXPECT_TRUE(animations.runUntil([&] { return !row->moving(); }));
    EXPECT_EQ(row->height(), 40);
    EXPECT_EQ(rowContent->y(), 0);
    // No further setShown is made: the change in the content's minimum height alone must bring the
    // resting row to 60.
    rowContent->setMinimumHeight(60);
    EXPECT_TRUE(animations.runUntil([&] { return row->height() == 60; }));
}

}  // namespace
}  // namespace header_tools_test
}  // namespace k58::test
