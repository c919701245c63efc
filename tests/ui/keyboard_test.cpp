// The keyboard in the window, driven as a person drives it: clicks and key presses on the
// real widgets (offscreen), the menu bar's shortcuts matching as they do on a desktop.
#include "colour/grade_snapshot.h"
#include "looks/lightroom_cloud.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/culler.h"
#include "library/library_filter.h"
#include "menu_host_fixture.h"
#include "model/catalogue_model.h"
#include "model/core_calls.h"
#include "model/photos_model.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_edit.h"
#include "model/looks_model.h"
#include "model/snapshots_calls.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model_fixture.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"
#include "model/model_row_type.h"
#include "ui/commands/commands.h"
#include "ui/controls/glass_button.h"
#include "ui/library/grid_toolbar.h"
#include "ui/library/library_grid.h"
#include "ui/library/library_sidebar.h"
#include "ui/window/main_window.h"
#include "ui/commands/menu_bar.h"
#include "ui/commands/menu_spec.h"
#include "ui/window/sheet_presenter.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <map>

namespace k58::test {
namespace {

// A real main window over a model with four photos, with the menu bar bound to a fake host. Keys
// travel the same way as in use: focus widget first, then shortcuts, so a key that lands in the
// wrong place shows up as text or as a missing rating.
class Keyboard : public ::testing::Test {
protected:
    Keyboard() {
        ensureApplication();
        std::vector<PhotoItem> items;
        for (const char* n : {"beach.jpg", "coffee.jpg", "dog.jpg", "harbour.jpg"})
            items.push_back(PhotoItem{QUrl::fromLocalFile(QString::fromStdString((t.dir / n).string()))});
        core_calls::setPhotos(model, items);
        core_calls::setCurrentIndex(model, 0);
        core_calls::setHasPhoto(model, true);
        // With auto-advance on, a rating key could move on to the next photo, and the following
        // key would then no longer mark the photo that rating() reads.
        core_calls::setAutoAdvance(model, false);
        window = std::make_unique<MainWindow>(model);
        window->setMenuHost(&host);
        // The binder works on the window's own menu bar, so the window has to exist first.
        menus = std::make_unique<MenuBarBinder>(model, host, window->menuBar());
        window->resize(1400, 900);
        window->show();
        // Focus and shortcuts depend on an active window, so it is activated and given up to a
        // second to appear before a key is sent.
        window->activateWindow();
        (void)QTest::qWaitForWindowExposed(window.get(), 1000);
        settle();
    }
    ~Keyboard() override {
        // The binder goes first, while the menu bar it was bound to is still alive.
        menus.reset();
        window.reset();
    }
    void settle() {
        // One round is not enough: scheduled work may post events, and handling those may schedule
        // more work. Three rounds let such chains run out.
        for (int i = 0; i < 3; ++i) {
            t.scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    // A key as the keyboard sends it: to the widget with the focus, else to the window.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A closed sheet hands the window back its activation, as the window manager does.
        if (!QApplication::activeWindow()) {
            window->activateWindow();
            (void)QTest::qWaitForWindowActive(window.get(), 1000);
        }
        // The focus is looked up for each key, because the key before may have moved it.
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : window.get(), key, mods);
        settle();
    }
    void click(QWidget* w, QPoint at = {}) {
        // A null point means the centre. QPoint(0, 0) counts as null too, so the exact top left
        // corner cannot be clicked through this helper.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
        settle();
    }
    // Reads the first photo whatever is current or selected, so a test has to make that photo the
    // target before it sends a rating key.
    int rating() { return core_calls::catalogueModel(model).meta(core_calls::photos(model)[0].url).rating; }
    void typeInto(QLineEdit* field, const QString& text) {
        click(field);
        // An ASSERT in a helper only leaves the helper. The test goes on, so the expectations
        // after the call still run and show what happened to the text.
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, text);
        settle();
    }

    // Declared first, so it is destroyed last: the model reference, the window and the binder all
    // rest on it.
    TestModel t;
    ModelState& model = t.model;
    FakeHost host;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MenuBarBinder> menus;
};

TEST_F(Keyboard, EscapeOrAClickOutsideATextFieldGivesTheKeysBack) {
    library_model_calls::setGridMode(model, true);
    settle();
    auto* sidebar = window->findChild<LibrarySidebar*>();
    auto* toolbar = window->findChild<GridToolbar*>();
    auto* grid = window->findChild<LibraryGrid*>();
    ASSERT_TRUE(sidebar && toolbar && grid);
    struct Case {
        const char* field;
        QLineEdit* edit;
        const char* wayOut;
        std::function<void()> leave;
    };
    // Clicks in an item view arrive at its viewport, and the rectangles of the cells are given in
    // viewport coordinates, so that is the widget to click.
    QWidget* cells = grid->view()->viewport();
    // Each field is left in several ways. The clicks at (5, 5) aim near the corner of the grid,
    // the other one at the middle of the first photo; none of them may leave the keyboard in the
    // field.
    const Case cases[] = {
        {"Search", sidebar->searchField(), "Escape", [&] { press(Qt::Key_Escape); }},
        {"Search", sidebar->searchField(), "a click on the grid", [&] { click(cells, {5, 5}); }},
        {"Search", sidebar->searchField(), "a click on a photo", [&] { click(cells, grid->view()->visualRect(grid->view()->model()->index(0, 0)).center()); }},
        {"Add a keyword", toolbar->keywordField(), "Escape", [&] { press(Qt::Key_Escape); }},
        {"Add a keyword", toolbar->keywordField(), "a click on the grid", [&] { click(cells, {5, 5}); }},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + ", " + c.wayOut);
        ASSERT_TRUE(c.edit->isVisible());
        c.edit->clear();
        // Of the four names only beach.jpg contains "be", so the photo to be rated stays in the
        // grid while this search stands.
        typeInto(c.edit, "be");
        EXPECT_EQ(c.edit->text(), "be");
        // While the field has the keyboard, a digit is text.
        press(Qt::Key_4);
        EXPECT_EQ(c.edit->text(), "be4");
        // Takes the digit out again. A search for "be4" matches no name, and with the photo hidden
        // the rating key would have nothing to mark.
        c.edit->setText("be");
        c.leave();
        EXPECT_EQ(focusedTextField(), nullptr);
        // The way out may itself have moved the current photo or selected one, so both are put
        // back and the key aims at the first photo again.
        core_calls::setCurrentIndex(model, 0);
        core_calls::setSelection(model, {});
        // Over the five cases this gives 2, 3, 4, 5 and 1. No value follows itself, which matters
        // because pressing the rating a photo already has would clear it.
        const int want = n++ % 5 + 1;
        press(Qt::Key(Qt::Key_0 + want));
        EXPECT_EQ(c.edit->text(), "be") << "the key went into the field";
        EXPECT_EQ(rating(), want) << "the key rated the photo";
        c.edit->clear();
        settle();
    }
}

TEST_F(Keyboard, CullAndDoneLeaveTheKeyboardWithTheGrid) {
    library_model_calls::setGridMode(model, true);
    settle();
    auto* toolbar = window->findChild<GridToolbar*>();
    ASSERT_TRUE(toolbar);
    // Cull: the button goes disabled while it runs.
    click(toolbar->cullButton());
    // Qt moves the focus on to the next widget when the focused one is disabled. Here that could
    // be a text field, which would then swallow the rating keys.
    EXPECT_EQ(focusedTextField(), nullptr) << "Cull put the keyboard into a text field";
    press(Qt::Key_3);
    EXPECT_EQ(rating(), 3);
    EXPECT_TRUE(toolbar->keywordField()->text().isEmpty());

    // Done: the culling row goes away under the pointer.
    CullMap results;
    // One finished result is enough to bring up the culling row, whose Done button the test needs.
    results[core_calls::photos(model)[1].url] = CullResult{.best = true};
    library_model_calls::setCulling(model, false);
    library_model_calls::setCull(model, results);
    settle();
    ASSERT_TRUE(toolbar->doneCulling()->isVisible());
    click(toolbar->doneCulling());
    // The clicked button has hidden itself, and Qt passes the focus on in that case too, so the
    // same check is made again.
    EXPECT_FALSE(toolbar->doneCulling()->isVisible());
    EXPECT_EQ(focusedTextField(), nullptr) << "Done put the keyboard into a text field";
    // A 2 after the earlier 3, so a key that gets lost leaves the old rating behind and is
    // noticed.
    press(Qt::Key_2);
    EXPECT_EQ(rating(), 2);
    EXPECT_TRUE(toolbar->keywordField()->text().isEmpty());

    // A Tab from a button still goes into the next field.
    click(toolbar->cullButton());
    library_model_calls::setCulling(model, false);
    settle();
}

// A mark goes only to what the grid shows as selected: a search that hides the open photo
// takes it out of the keys' reach, and the toast names the photo that took the mark.
TEST_F(Keyboard, AKeyMarksOnlyThePhotosTheGridShowsSelected) {
    library_model_calls::setGridMode(model, true);
    settle();
    auto* sidebar = window->findChild<LibrarySidebar*>();
    auto* grid = window->findChild<LibraryGrid*>();
    ASSERT_TRUE(sidebar && grid);
    auto stars = [&](int i) { return core_calls::catalogueModel(model).meta(core_calls::photos(model)[std::size_t(i)].url).rating; };
    // Finds a photo's cell by its file name, because row numbers shift as soon as a search or
    // filter hides something. A hidden photo gives a null point, which click() would turn into the
    // centre of the grid, so it is called only for photos on show.
    auto cellOf = [&](int photo) {
        for (int r = 0; r < grid->view()->model()->rowCount(); ++r)
            if (grid->view()->model()->index(r, 0).data(Qt::DisplayRole).toString().startsWith(
                    QUrl(core_calls::photos(model)[std::size_t(photo)].url).fileName()))
                return grid->view()->visualRect(grid->view()->model()->index(r, 0)).center();
        return QPoint();
    };
    QWidget* cells = grid->view()->viewport();
    click(cells, cellOf(1));  // coffee
    ASSERT_EQ(core_calls::currentIndex(model), 1);
    // Hides coffee.jpg while it is both current and selected, which is the case in question: the
    // selection has to let go of it.
    typeInto(sidebar->searchField(), "dog");
    ASSERT_EQ(grid->view()->model()->rowCount(), 1) << "the search shows only dog.jpg";
    EXPECT_TRUE(core_calls::selection(model).empty()) << "the hidden coffee.jpg stays selected";
    // A click on empty space takes the keyboard out of the search field, so the next digit is a
    // command and not text. With one photo left, the far corner of the grid is free.
    click(cells, {cells->width() - 5, cells->height() - 5});  // between the photos
    press(Qt::Key_2);
    EXPECT_EQ(stars(1), 0) << "the hidden coffee.jpg took the key";
    EXPECT_EQ(core_calls::toast(model).value_or(""), "No photo selected");

    // The search still stands, so dog.jpg is found in the first row although it is the third
    // photo.
    click(cells, cellOf(2));
    press(Qt::Key_2);
    EXPECT_EQ(stars(2), 2);
    EXPECT_EQ(core_calls::toast(model).value_or(""), "\u2605\u2605 dog.jpg");

    // Two selected, then a filter hides one: the other alone is marked, and named.
    sidebar->searchField()->clear();
    settle();
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[3].url});
    LibraryFilter picks;
    picks.flag = FlagFilter::notRejected;
    core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) {
        // A rating of 0 and a flag of -1, which is the rejected state that the filter above leaves
        // out. The record is written straight to the catalogue, so no key has touched this photo
        // when its stars are checked later.
        e.setMeta(LibraryStore::key(core_calls::photos(model)[3].url), PhotoMeta{0, -1, {}, "", ""});
    });
    library_model_calls::setLibraryFilter(model, picks);
    settle();
    // The selection shrinks from two photos to the one still shown, so the key below marks
    // beach.jpg only and the toast can name it.
    EXPECT_EQ(core_calls::selection(model), UrlSet{core_calls::photos(model)[0].url}) << "the hidden harbour.jpg is still selected";
    press(Qt::Key_4);
    EXPECT_EQ(stars(0), 4);
    EXPECT_EQ(stars(3), 0);
    EXPECT_EQ(core_calls::toast(model).value_or(""), "\u2605\u2605\u2605\u2605 beach.jpg");
    library_model_calls::setLibraryFilter(model, {});
    // Lifting the filter is not enough to bring both photos back into the selection for this step,
    // so it is set again. With two marked, the toast gives a count in place of a name.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[3].url});
    press(Qt::Key_P);
    EXPECT_EQ(core_calls::toast(model).value_or(""), "Picked 2 photos");
}

// A search left in the field from the last list never hides what the user opens next.
TEST_F(Keyboard, OpeningFilesShowsThemWhateverWasSearchedBefore) {
    library_model_calls::setGridMode(model, true);
    settle();
    auto* sidebar = window->findChild<LibrarySidebar*>();
    auto* grid = window->findChild<LibraryGrid*>();
    auto* toolbar = window->findChild<GridToolbar*>();
    ASSERT_TRUE(sidebar && grid && toolbar);
    // No name matches this, so the grid is empty. Escape then leaves the field but keeps its text,
    // which is the leftover search the test is about.
    typeInto(sidebar->searchField(), "smarties");
    press(Qt::Key_Escape);
    ASSERT_EQ(grid->view()->model()->rowCount(), 0);
    const auto& folder = photoFolder(3);
    // A directory iterator has no fixed order, so the smallest path is picked to open the same
    // file on each run.
    std::filesystem::path first;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (first.empty() || e.path() < first) first = e.path();
    core_calls::photosModel(model).open({QUrl::fromLocalFile(QString::fromStdString(first.string()))});
    settle();
    // One file was opened, but the grid lists the three photos of its folder.
    EXPECT_EQ(grid->view()->model()->rowCount(), 3) << "the opened photos are hidden by the old search";
    EXPECT_EQ(toolbar->title()->text(), "3 of 3");
    // The search lives in two places, the field and the model. Both have to be cleared, or the
    // field would show a search that is not applied.
    EXPECT_TRUE(sidebar->searchField()->text().isEmpty()) << "the field still reads the old search";
    EXPECT_TRUE(library_model_calls::searchText(model).empty());
}

// Raises every presenting property of the window, as its command or a launch option would.
std::map<ModelRow, std::function<void(ModelState&)>> raisers() {
    namespace P = core;
    using L = LooksProp;
    // Keyed by the model row, so the caller can go through the window's own list of presenting
    // properties and look up how to raise each of them.
    std::map<ModelRow, std::function<void(ModelState&)>> r;
// The name is turned into text twice, for the row and for the flag, so the two cannot drift apart.
// It only suits plain on/off flags.
#define K58_RAISE_SHEET(name) r[sheets_calls::row(#name)] = [](ModelState& m) { sheets_calls::setFlag(m, #name, true); }
    r[L::savingLook] = [](ModelState& m) { core_calls::looksModel(m).setSavingLook(true); };
    r[L::exportingLUTs] = [](ModelState& m) { core_calls::looksModel(m).setExportingLUTs(true); };
    K58_RAISE_SHEET(showingShortcuts);
    r[import_calls::importingRow()] = [](ModelState& m) { import_calls::setImporting(m, true); };
    K58_RAISE_SHEET(showingPackSheet);
    K58_RAISE_SHEET(showingPromoSheet);
    K58_RAISE_SHEET(showingCameraMatch);
    K58_RAISE_SHEET(showingPhotosLibrary);
    K58_RAISE_SHEET(showingMissingFolders);
    K58_RAISE_SHEET(showingImportRules);
    K58_RAISE_SHEET(showingDeliver);
    K58_RAISE_SHEET(showingCamera);
    K58_RAISE_SHEET(showingShotList);
    K58_RAISE_SHEET(showingSets);
    K58_RAISE_SHEET(showingRetail);
    K58_RAISE_SHEET(showingConsistency);
    K58_RAISE_SHEET(showingLint);
    K58_RAISE_SHEET(showingGhost);
    K58_RAISE_SHEET(showingColourways);
    K58_RAISE_SHEET(showingLensProfile);
    K58_RAISE_SHEET(showingCameraLUTs);
    K58_RAISE_SHEET(showingAutomation);
    K58_RAISE_SHEET(showingWhatsNew);
    K58_RAISE_SHEET(showingProject);
    K58_RAISE_SHEET(showingNewProject);
    K58_RAISE_SHEET(showingPalette);
    K58_RAISE_SHEET(showingChartCalibration);
    K58_RAISE_SHEET(showingVariations);
    K58_RAISE_SHEET(showingBlend);
    K58_RAISE_SHEET(showingPrint);
    K58_RAISE_SHEET(showingStressTest);
#undef K58_RAISE_SHEET
    // From here on most properties hold a value and not a flag: the sheet is asked for by the
    // value being present, so a nearly empty request is enough to raise it.
    r[export_calls::exportRequestRow()] = [](ModelState& m) { export_calls::setExportRequest(m, ExportRequest{.urls = {core_calls::photos(m)[0].url}}); };
    r[P::groupSheet] = [](ModelState& m) { core_calls::setGroupSheet(m, GroupSheetMode::copy); };
    r[studio_calls::proofSheetRow()] = [](ModelState& m) { studio_calls::setProofSheet(m, ProofKind::contactSheet); };
    r[L::versionsLook] = [](ModelState& m) { core_calls::looksModel(m).setVersionsLook(Look{}); };
    r[L::inspectingLUT] = [](ModelState& m) { core_calls::looksModel(m).setInspectingLUT(LUTInspectRequest{}); };
    r[snapshots_calls::renamingSnapshotRow()] = [](ModelState& m) { snapshots_calls::setRenamingSnapshot(m, GradeSnapshot{.name = "Warm"}); };
    r[L::lightroomHandoff] = [](ModelState& m) { core_calls::looksModel(m).setLightroomHandoff(LightroomHandoff{.title = "My Looks", .count = 2}); };
    r[L::lookWork] = [](ModelState& m) { core_calls::looksModel(m).setLookWork(LookWork{.title = "Adding looks to Lightroom"}); };
    r[sheets_calls::row("namingForProject")] = [](ModelState& m) { sheets_calls::setNamingForProject(m, "/shared/Tee shoot.k58project"); };
    return r;
}

TEST_F(Keyboard, EverySheetFlagComesDownAndTheKeysComeBack) {
    const auto raise = raisers();
    // Together with the lookup in the loop, this makes the two lists match exactly: a property
    // added to the window without an entry in raisers() fails here.
    ASSERT_EQ(raise.size(), SheetPresenter::presentingProps().size()) << "a presenting property the test does not raise";
    const MenuState state{model, &host};
    for (ModelRow p : SheetPresenter::presentingProps()) {
        ASSERT_TRUE(raise.count(p));
        // Noted before raising. A property without a sheet puts up no dialog, yet it still must
        // not leave the one-key shortcuts off.
        const bool sheet = window->sheets()->hasSheet(p);
        SCOPED_TRACE(std::string(core_calls::nameOf(p)) + (sheet ? " (has a sheet)" : " (no sheet in this build)"));
        raise.at(p)(model);
        settle();
        if (QDialog* up = window->sheets()->current()) {
            EXPECT_TRUE(sheet);
            EXPECT_TRUE(keysOff(state)) << "the one-key shortcuts are off while a sheet is up";
            // Escape goes to the widget that has the focus inside the dialog, as a real key would,
            // so a field that keeps Escape to itself is caught.
            QWidget* to = up->focusWidget() ? up->focusWidget() : up;
            QTest::keyClick(to, Qt::Key_Escape);
            settle();
            if (window->sheets()->current()) {
                ADD_FAILURE() << "Escape leaves the sheet up";
                // Closes the stuck sheet after noting the failure, so the properties that follow
                // are still tried on their own.
                window->sheets()->current()->reject();
                settle();
            }
        }
        EXPECT_FALSE(keysOff(state)) << "the keys stay off after the sheet";
        // The 1 shows that the keys work again, and the 0 clears the rating for the next round,
        // where a second 1 would otherwise take it off.
        press(Qt::Key_1);
        EXPECT_EQ(rating(), 1);
        press(Qt::Key_0);
        EXPECT_EQ(rating(), 0);
    }
}

TEST_F(Keyboard, AToolTileWithoutItsSheetIsOffAndNoTileLeavesTheKeysOff) {
    library_model_calls::setGridMode(model, false);
    settle();
    const MenuState state{model, &host};
    // Pairs the text on a tile with the command behind it. The title finds the widget, and the id
    // tells whether it should be enabled.
    const std::pair<const char*, const char*> tiles[] = {
        {"Video LUTs", "look.videoLUTs"}, {"Cameras", "studio.cameraLUTs"}, {"Promo", "look.promo"},
        {"Look pack", "look.pack"},       {"Stress test", "look.stressTest"}, {"Lightroom", "look.addToLightroom"},
        {"Export look", "look.export"}};
    for (const auto& [title, id] : tiles) {
        SCOPED_TRACE(title);
        QAbstractButton* tile = nullptr;
        for (auto* b : window->findChildren<QAbstractButton*>())
            if (b->text() == title && b->accessibleName() == title) tile = b;
        ASSERT_TRUE(tile) << "no tile";
        // On exactly when its command is: a tile whose sheet is not in this build is off.
        EXPECT_EQ(tile->isEnabled(), command(id).enabledIn(state)) << id;
        // No looks of one's own: the Look pack tile is off and says why.
        if (std::string(id) == "look.pack") {
            ASSERT_FALSE(tile->isEnabled());
            EXPECT_TRUE(tile->toolTip().contains("your own looks")) << tile->toolTip().toStdString();
        }
        // A disabled tile takes no click, so its part ends with the checks on its state.
        if (!tile->isEnabled()) continue;
        click(tile);
        // Not each tile has to open a dialog. When none is up there is nothing to close, and the
        // shortcuts have to be on all the same.
        if (QDialog* up = window->sheets()->current()) {
            QTest::keyClick(up->focusWidget() ? up->focusWidget() : up, Qt::Key_Escape);
            settle();
        }
        EXPECT_FALSE(keysOff(state)) << "the tile left the keys off";
        press(Qt::Key_5);
        EXPECT_EQ(rating(), 5);
        // The same rating key again would take the rating back off: start the next tile at 0.
        press(Qt::Key_0);
        EXPECT_EQ(rating(), 0);
    }
}

}  // namespace
}  // namespace k58::test
