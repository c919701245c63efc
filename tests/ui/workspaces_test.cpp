// The workspaces in the window: the switch and what each workspace shows, kept across a
// restart; the status pills coming and going with the work they stand for; the What's New
// sheet, its rows and its seen mark.
#include "camera/camera_browser.h"
#include "camera/simulated_camera.h"
#include "import/import_settings.h"
#include "model/camera_model.h"
#include "model/catalogue_model.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/whats_new.h"
#include "model/workspaces.h"
#include "model/projects_calls.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model_fixture.h"
#include "model/library_model_calls.h"
#include "projects/shared_project.h"
#include "support/photo_writer.h"
#include "ui/controls/window_rules.h"
#include "ui/edit/builder_workspace.h"
#include "ui/library/library_grid.h"
#include "ui/window/main_window.h"
#include "ui/sheets/whats_new_sheet.h"
#include "ui/studio/shoot_panel.h"
#include "ui/window/header.h"
#include "ui/window/header_tools.h"
#include "ui/window/output_panel.h"
#include "ui/inspector/inspector.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <map>

namespace k58::test {
namespace workspaces_test {
namespace {

namespace fs = std::filesystem;

// The photos are p0.jpg, p1.jpg and so on, in strip order, and exist as URLs only: no file is
// written.
std::vector<PhotoItem> somePhotos(int n) {
    std::vector<PhotoItem> out;
    for (int i = 0; i < n; ++i) out.push_back(PhotoItem{QUrl::fromLocalFile(QString("/shoot/p%1.jpg").arg(i))});
    return out;
}

// Takes the scheduler as an argument because the restart tests make their own and share it between
// two models. The scheduler and Qt's event queue can each queue work for the other, so they take
// turns for three rounds.
void settle(ManualScheduler& scheduler) {
    for (int i = 0; i < 3; ++i) {
        scheduler.settle();
        QCoreApplication::processEvents();
    }
}

// ---- the workspaces ----

TEST(Workspaces, TheActionTargetsAreTheSelectionOfTwoOrMoreElseTheStrip) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::setPhotos(m, somePhotos(4));
    const auto url = [&](int i) { return core_calls::photos(m)[std::size_t(i)].url; };
    const QUrl elsewhere = QUrl::fromLocalFile("/elsewhere/x.jpg");
    // The count of two or more is taken over the whole selection, before photos outside the strip
    // are dropped. The last case shows it: two are selected, one of them elsewhere, and the answer
    // is photo 3 alone and not the whole strip.
    struct Case {
        UrlSet selection;
        std::vector<int> want;
    } cases[] = {
        {{}, {0, 1, 2, 3}},
        {{url(2)}, {0, 1, 2, 3}},                  // one selected: the whole strip
        {{url(3), url(1)}, {1, 3}},                // in strip order
        {{url(3), elsewhere}, {3}},                // a selected photo not in the strip is left out
    };
    for (const Case& c : cases) {
        core_calls::setSelection(m, c.selection);
        std::vector<QUrl> want;
        for (int i : c.want) want.push_back(url(i));
        EXPECT_EQ(actionTargets(m), want) << c.selection.size() << " selected";
        // The count comes from a function of its own, so it is held against the list in each case
        // to keep the two from drifting apart.
        EXPECT_EQ(actionTargetCount(m), want.size()) << c.selection.size() << " selected";
    }
}

TEST(Workspaces, TheLibraryLiesOverTheLastWorkspaceAndEveryChoiceRunsAgain) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    core_calls::setPhotos(m, somePhotos(2));
    EXPECT_EQ(workspaceOf(m), Workspace::edit) << "a new window opens in Edit";
    setWorkspace(m, Workspace::shoot);
    EXPECT_TRUE(core_calls::cameraModel(m).browser().isBrowsing()) << "Shoot looks for cameras";
    // Stopped behind the workspace's back. The model is still in Shoot, so the next call asks for
    // the workspace it already has, and it has to start the browser again instead of returning
    // early because nothing changed.
    core_calls::cameraModel(m).browser().stop();
    setWorkspace(m, Workspace::shoot);
    EXPECT_TRUE(core_calls::cameraModel(m).browser().isBrowsing()) << "choosing Shoot again starts the browser again";
    setWorkspace(m, Workspace::library);
    EXPECT_EQ(workspaceOf(m), Workspace::library);
    // The library does not replace the workspace below it: panelMode() still says Shoot while
    // workspaceOf() says library. That is what lets the next step go back to Shoot by turning off
    // the grid alone.
    EXPECT_EQ(core_calls::panelMode(m), Workspace::shoot);
    library_model_calls::setGridMode(m, false);
    EXPECT_EQ(workspaceOf(m), Workspace::shoot) << "the grid off by itself brings back the workspace under it";
    // The stored names are matched letter for letter, so a capital gives no value at all rather
    // than a default workspace.
    EXPECT_EQ(fromRawValue<Workspace>("shoot"), Workspace::shoot);
    EXPECT_FALSE(fromRawValue<Workspace>("Shoot"));
}

// Each workspace's columns and panels, as the window lays them out.
std::map<Workspace, PaneLayout> layoutsOf(ModelState& m) {
    std::map<Workspace, PaneLayout> out;
    // Edit is visited twice. The second visit overwrites the first in the map, so the layout kept
    // for Edit is the one after all the others have been through, and a workspace that leaves
    // something behind shows up. The model also ends in Edit.
    for (Workspace w : {Workspace::edit, Workspace::shoot, Workspace::library, Workspace::output, Workspace::looks,
                        Workspace::edit}) {
        setWorkspace(m, w);
        out[w] = paneLayout(m);
    }
    return out;
}

// A restart is played by destroying the model and its store at the end of the inner block and
// building both again from the same file. Only the photos are set a second time; the layout, the
// columns and the widths have to come out of the file.
TEST(Workspaces, EachWorkspaceKeepsItsColumnsAndPanelsAcrossARestart) {
    ensureApplication();
    TempDir dir;
    ManualScheduler scheduler;
    const fs::path file = dir / "defaults.json";
    // Lives outside the inner block, so the layouts of the first run can still be compared once
    // its model is gone.
    std::map<Workspace, PaneLayout> before;
    {
        // Declared before the model that is given a pointer to it, so it is destroyed after that
        // model.
        DefaultsStore defaults(file);
        auto m = makeModel(&scheduler, &defaults);
        core_calls::setPhotos(*m, somePhotos(3));
        core_calls::setHasPhoto(*m, true);
        core_calls::setLayout(*m, WindowLayout::spread);
        core_calls::setShowLookColumn(*m, false);
        core_calls::setShowSidebar(*m, false);
        core_calls::setPanelWidth(*m, 360);
        core_calls::setLookWidth(*m, 300);
        before = layoutsOf(*m);
        setWorkspace(*m, Workspace::output);  // left in Output
        // The switch changes none of the window's stored choices.
        EXPECT_EQ(core_calls::layout(*m), WindowLayout::spread);
        EXPECT_FALSE(core_calls::showLookColumn(*m));
        EXPECT_FALSE(core_calls::showSidebar(*m));
        // Lets work still queued in the scheduler run while the model and its store are both
        // alive.
        settle(scheduler);
    }
    EXPECT_EQ(before[Workspace::output].right, RightPane::output);
    EXPECT_EQ(before[Workspace::output].rightWidth, 360) << "the output panel is one column wide in spread";
    // In the spread layout the edit panels take two columns, 2 * 360 = 720, while the output panel
    // above stays at 360.
    EXPECT_EQ(before[Workspace::edit].rightWidth, 720);
    EXPECT_EQ(before[Workspace::shoot].right, RightPane::shoot);
    EXPECT_TRUE(before[Workspace::looks].lab);

    DefaultsStore defaults(file);  // read again from the file, as a new launch does
    auto m = makeModel(&scheduler, &defaults);
    core_calls::setPhotos(*m, somePhotos(3));
    core_calls::setHasPhoto(*m, true);
    // The first run was left in Output, so Edit here cannot be a leftover.
    EXPECT_EQ(workspaceOf(*m), Workspace::edit) << "the workspace itself is not kept";
    const auto after = layoutsOf(*m);
    // at() throws for a workspace that has no layout, where operator[] would add an empty one and
    // compare that.
    for (const auto& [w, layout] : before) EXPECT_EQ(after.at(w), layout) << rawValue(w);
    settle(scheduler);
}

// What the window shows in a workspace: its centre and right-hand panels, and that column's width.
struct Seen {
    bool grid, inspector, output, shoot, lab;
    int right;
    // The defaulted comparison covers each field, so one added later takes part in the restart
    // check by itself.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The switch in the header, clicked as a person clicks it, lays out the window's panels; a
// new window on the same defaults lays them out again the same way.
TEST(Workspaces, TheSwitchInTheWindowShowsEachWorkspacesPanelsAgainAfterARestart) {
    ensureApplication();
    TempDir dir;
    ManualScheduler scheduler;
    const fs::path file = dir / "defaults.json";
    // Starts with Output and ends with Edit. A new window opens in Edit, so the first click is a
    // real change, and Edit is recorded as it looks on the way back from the others.
    const Workspace order[] = {Workspace::output, Workspace::shoot, Workspace::library, Workspace::looks, Workspace::edit};
    // Clicks through the switch and notes what the window shows at each stop. The checks inside
    // are EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
    // return its map.
    auto walk = [&](ModelState& m, MainWindow& window) {
        std::map<Workspace, Seen> seen;
        for (Workspace w : order) {
            QAbstractButton* b = window.header()->workspaceSwitch()->button(w);
            EXPECT_TRUE(b->isVisible()) << rawValue(w);
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
            settle(scheduler);
            EXPECT_EQ(workspaceOf(m), w);
            EXPECT_TRUE(b->isChecked());
            // Looked up again at each stop. A panel that is not there yet gives null and counts as
            // not shown, so the walk also works if a panel is first built when its workspace
            // opens.
            auto* shoot = window.findChild<ShootPanel*>();
            auto* grid = window.findChild<LibraryGrid*>();
            seen[w] = Seen{grid && grid->isVisibleTo(&window), window.inspector()->isVisibleTo(&window),
                           window.outputPanel()->isVisibleTo(&window), shoot && shoot->isVisibleTo(&window),
                           window.builderWorkspace() && window.builderWorkspace()->isVisibleTo(&window),
                           window.rightWidth()};
        }
        return seen;
    };
    std::map<Workspace, Seen> first;
    {
        DefaultsStore defaults(file);
        auto m = makeModel(&scheduler, &defaults);
        core_calls::setPhotos(*m, somePhotos(3));
        core_calls::setCurrentIndex(*m, 0);
        core_calls::setHasPhoto(*m, true);
        core_calls::setShowLookColumn(*m, false);
        core_calls::setLayout(*m, WindowLayout::spread);
        MainWindow window(*m);
        window.resize(1500, 940);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window, 1000);
        settle(scheduler);
        first = walk(*m, window);
    }
    EXPECT_TRUE(first[Workspace::library].grid);
    EXPECT_TRUE(first[Workspace::edit].inspector && !first[Workspace::edit].output);
    EXPECT_TRUE(first[Workspace::output].output && !first[Workspace::output].inspector);
    EXPECT_TRUE(first[Workspace::shoot].shoot && !first[Workspace::shoot].inspector);
    EXPECT_TRUE(first[Workspace::looks].lab);
    // In the spread layout only the inspector is two columns wide.
    EXPECT_EQ(first[Workspace::edit].right, 660);
    EXPECT_EQ(first[Workspace::output].right, 330);
    EXPECT_EQ(first[Workspace::shoot].right, 330);

    DefaultsStore defaults(file);
    // Neither the layout nor the look column is set on this model. If the file did not bring them
    // back, Edit would come out with another width than in the first walk.
    auto m = makeModel(&scheduler, &defaults);
    core_calls::setPhotos(*m, somePhotos(3));
    core_calls::setCurrentIndex(*m, 0);
    core_calls::setHasPhoto(*m, true);
    EXPECT_FALSE(core_calls::showLookColumn(*m)) << "the column choice came back from the defaults";
    MainWindow window(*m);
    window.resize(1500, 940);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, 1000);
    settle(scheduler);
    const auto second = walk(*m, window);
    for (Workspace w : order) EXPECT_TRUE(second.at(w) == first.at(w)) << rawValue(w);
}

// ---- the status pills ----

TEST(StatusPillTexts, CameraBeforeFolderAndTheProjectsWaitingChanges) {
    // The slash at the end is deliberate: QUrl::fileName() is empty for such a URL, and the pill
    // still has to say "Hot folder".
    const QUrl folder = QUrl::fromLocalFile("/shoots/Hot folder/");
    // While a camera is tethered it takes the pill even if a folder is watched too. A camera
    // without a name, or with one made up of dashes and blanks, is called "Camera", and a count of
    // one gives "frame" instead of "frames".
    struct Case {
        ShootPillFacts facts;
        std::optional<PillText> want;
    } cases[] = {
        {{}, std::nullopt},
        {{.watchedFolder = folder}, PillText{"eye", "Watching Hot folder"}},
        {{.tethering = true, .cameraName = "ILCE-7M4", .frames = 12, .watchedFolder = folder},
         PillText{"camera.fill", "ILCE-7M4 \u00B7 12 frames"}},
        {{.tethering = true, .cameraName = std::nullopt, .frames = 3}, PillText{"camera.fill", "Camera \u00B7 3 frames"}},
        {{.tethering = true, .cameraName = "-- ", .frames = 1}, PillText{"camera.fill", "Camera \u00B7 1 frame"}},
    };
    for (const Case& c : cases) EXPECT_EQ(shootPill(c.facts), c.want) << (c.want ? c.want->text.toStdString() : "none");
    // With no changes waiting the name stands alone, without a dot or a zero.
    EXPECT_EQ(projectPillText("Wedding", 0), "Wedding");
    EXPECT_EQ(projectPillText("Wedding", 3), "Wedding \u00B7 3 new");
}

// The pills are tested on the model alone, without a main window. A click is therefore checked by
// the flag or workspace it sets in the model.
class Pills : public ::testing::Test {
protected:
    Pills() { ensureApplication(); }
    TestModel t;
    ModelState& m = t.model;
};

TEST_F(Pills, EachPillShowsWhileItsWorkLastsAndGoesWithIt) {
    StatusPills pills(m);
    // isHidden() asks for the widget's own state and not whether its parents are on screen, so
    // these checks hold without a window around the pills.
    EXPECT_TRUE(pills.isHidden()) << "nothing going on: no pills";

    // A shared project: its name, then its waiting changes in orange; a click opens it.
    const fs::path folder = t.dir / "project";
    fs::create_directories(folder);
    ProjectFile file;
    file.name = "Wedding";
    projects_calls::setProject(m, std::make_shared<const SharedProject>(folder, file, "Ann"));
    EXPECT_FALSE(pills.isHidden());
    EXPECT_FALSE(pills.projectPill()->isHidden());
    EXPECT_EQ(pills.projectPill()->text(), "Wedding");
    projects_calls::setProjectChanges(m, {ProjectChange{.person = "bo"}, ProjectChange{.person = "cy"}});
    // The count is the number of entries in the list of changes, here one each from two people.
    EXPECT_EQ(pills.projectPill()->text(), "Wedding \u00B7 2 new");
    pills.projectPill()->click();
    // The click only raises a flag in the model. Opening the sheet is left to whoever watches that
    // flag, so nothing pops up here.
    EXPECT_TRUE(sheets_calls::flag(m, "showingProject"));

    // Work in the background: the first job running, gone when it ends.
    studio_calls::setRetailProgress(m, 0.5);
    EXPECT_FALSE(pills.busyPill()->isHidden());
    EXPECT_EQ(pills.busyLabel()->text(), "Retailer images 50%");
    EXPECT_EQ(pills.busyPill()->toolTip(), "Retailer images 50%") << "the whole line, however short the pill";
    // An empty value ends the job. Progress is a fraction, shown as a percentage: 0.5 became 50%
    // above.
    studio_calls::setRetailProgress(m, std::nullopt);
    EXPECT_TRUE(pills.busyPill()->isHidden());

    projects_calls::setProjectChanges(m, {});
    // A null project is how a project is closed, and the pill has to take that as "none".
    projects_calls::setProject(m, nullptr);
    EXPECT_TRUE(pills.projectPill()->isHidden());
    EXPECT_TRUE(pills.isHidden()) << "the last pill gone, the row takes no room";
}

// Runs a whole tethered session on a simulated camera and the manual clock: plug in, browse,
// tether, take one frame, stop. The pill is read after each step that should change it.
TEST_F(Pills, ATetheredCameraNamesItselfAndItsFramesUntilItStops) {
    SimulatedCameraSpec spec;
    spec.folder = t.dir / "shots";
    // The one file in the simulated camera's folder. It carries the model name that the pill is
    // expected to show further down.
    writeDatedJPEG(spec.folder / "DSC00001.JPG", "2026:11:30 10:00:00", 40, 30, "Sony", "ILCE-7M4");
    auto platform = std::make_unique<SimulatedCameraBrowser>(t.scheduler);
    auto camera = std::make_shared<SimulatedCamera>(t.scheduler, spec);
    // Plugged in before the browser is handed over: the move below leaves platform empty. The
    // camera is held by a shared pointer, so the test can still name it later.
    platform->plugIn(camera);
    core_calls::cameraModel(m).setDeviceBrowser(std::move(platform));
    ImportSettings s;
    // Points the import at the test's own folder, so the frame that is taken does not land in a
    // real library.
    s.destination = (t.dir / "lib").string();
    s.save(t.defaults);

    StatusPills pills(m);
    CameraModel& cm = core_calls::cameraModel(m);
    cm.startBrowsing();
    // Moves the scheduler's clock on in steps of 100 ms until the condition holds, for 8000 ms at
    // most, which is 80 steps and not a real wait of 8 seconds. The condition is asked once more
    // at the end, so running out of time returns false and the ASSERT around it stops the test.
    auto waitUntil = [&](auto done) {
        t.scheduler.settle();
        for (int ms = 0; ms < 8000 && !done(); ms += 100) t.scheduler.advance(Millis(100), true);
        QCoreApplication::processEvents();
        return done();
    };
    // Tethering starts only once the browser lists the camera among its Sony remote ones; before
    // that the model has not finished finding it.
    ASSERT_TRUE(waitUntil([&] { return cm.browser().sonyRemote().count(CameraBrowser::key(*camera)) > 0; }));
    // The strip holds photos already (the tether folder is empty: they stay): none is a frame.
    core_calls::setPhotos(m, {PhotoItem{QUrl::fromLocalFile("/shoot/a.jpg")}, PhotoItem{QUrl::fromLocalFile("/shoot/b.jpg")}});
    cm.startTethered(camera);
    ASSERT_TRUE(cm.tetheringCamera());
    EXPECT_FALSE(pills.folderPill()->isHidden());
    // Two photos are in the strip at this point, so a pill that counted the strip would say 2
    // frames and not 0.
    EXPECT_EQ(pills.folderPill()->text(), "ILCE-7M4 \u00B7 0 frames") << "the strip's photos counted as frames";
    cm.takePicture(camera);
    ASSERT_TRUE(waitUntil([&] { return cm.tetheredFrames() == 1; }));
    EXPECT_EQ(pills.folderPill()->text(), "ILCE-7M4 \u00B7 1 frame");
    pills.folderPill()->click();
    EXPECT_EQ(workspaceOf(m), Workspace::shoot);
    cm.stopTethering();
    EXPECT_TRUE(pills.folderPill()->isHidden());
    EXPECT_TRUE(pills.isHidden());
    settle(t.scheduler);
}

// ---- What's New ----

TEST(WhatsNewAtLaunchRule, OncePerVersionAndNeverOnAFirstStart) {
    using W = WhatsNewAtLaunch;
    // The questions are asked in this order: a support run gives nothing, whatever else is true. A
    // mark equal to this version gives nothing. Any other mark that is not empty, or a session
    // from before, shows the sheet. With neither, it is a first start, which only sets the mark.
    struct Case {
        bool support;
        std::optional<std::string> seen;
        bool earlierSession;
        W want;
        const char* what;
    } cases[] = {
        {false, std::nullopt, true, W::show, "an earlier version's session, never seen"},
        {false, "0.3", false, W::show, "an earlier version's mark"},
        {false, "", true, W::show, "an empty mark is no mark"},
        {false, whatsNewVersion, true, W::nothing, "seen"},
        {false, "0.4", true, W::show, "the last version's sheet seen: this version's is new"},
        {false, std::nullopt, false, W::markSeen, "a first start"},
        {true, std::nullopt, true, W::nothing, "a support run"},
        {true, std::nullopt, false, W::nothing, "a support run writes nothing either"},
    };
    for (const Case& c : cases) EXPECT_EQ(whatsNewAtLaunch(c.support, c.seen, c.earlierSession), c.want) << c.what;

    // A first start marks it seen, so the next launch, which finds a session, stays quiet.
    TempDir dir;
    DefaultsStore d(dir / "defaults.json");
    ASSERT_EQ(whatsNewAtLaunch(false, d.text(whatsNewSeenKey), false), W::markSeen);
    markWhatsNewSeen(d);
    EXPECT_EQ(whatsNewAtLaunch(false, d.text(whatsNewSeenKey), true), W::nothing);
}

TEST(WhatsNewAtLaunchRule, ASupportRunsRestoreNeverRaisesItNorMarksIt) {
    ensureApplication();
    // The support run is read from the environment, which the test does not set itself. It stops
    // here if the variable is absent, so that the checks below do not fail for another reason.
    ASSERT_TRUE(std::getenv("QUILLFERN_SUPPORT"));
    TestModel t;
    // A session from before and no seen mark: in an ordinary run this is the very case that shows
    // the sheet, so its absence below is owed to the support run.
    t.defaults.set("session.current", std::string("/earlier/photo.jpg"));
    core_calls::catalogueModel(t.model).restoreSession();
    // Two seconds on the manual clock, so a sheet that was put off until a little after the
    // restore would have come up by now.
    t.scheduler.advance(Millis(2000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheets_calls::flag(t.model, "showingWhatsNew"));
    EXPECT_FALSE(t.defaults.text(whatsNewSeenKey));
    settle(t.scheduler);
}

class WhatsNew : public ::testing::Test {
protected:
    WhatsNew() { ensureApplication(); }
    TestModel t;
    ModelState& m = t.model;
};

TEST_F(WhatsNew, ShowMeClosesTheSheetAndThenShowsTheChange) {
    struct Case {
        // An index into both whatsNewRows() and the sheet's buttons, which have to be in the same
        // order.
        std::size_t row;
        std::function<void(ModelState&)> before;
        std::function<bool(const ModelState&)> shown;
        const char* what;
    };
    // All cases share one model and each starts where the last one ended. After the first the
    // workspace is Shoot, so the second has to bring back Edit as well as change the tab; its tab
    // is put on looks first, so that arriving at film is a change.
    const Case cases[] = {
        {0, {}, [](const ModelState& m) { return workspaceOf(m) == Workspace::shoot; }, "shooting tethered"},
        {1, [](ModelState& m) { core_calls::setTab(m, PanelTab::looks); },
         [](const ModelState& m) { return workspaceOf(m) == Workspace::edit && core_calls::tab(m) == PanelTab::film; }, "a clip's log format"},
        {2, {}, [](const ModelState& m) { return sheets_calls::flag(m, "showingPackSheet"); }, "look packs"},
        {3, {}, [](const ModelState& m) { return workspaceOf(m) == Workspace::output; }, "print"},
        {4, {}, [](const ModelState& m) { return sheets_calls::flag(m, "showingRetail"); }, "retailers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the mark found below was set by this sheet closing and not by
        // the one before.
        t.defaults.remove(whatsNewSeenKey);
        if (c.before) c.before(m);
        auto* sheet = new WhatsNewSheet(m);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Goes null when the sheet is deleted, which is how the test can ask about it afterwards
        // without touching freed memory.
        QPointer<WhatsNewSheet> alive(sheet);
        sheet->open();
        // Also guards the index in the next line: with fewer buttons than rows it would read past
        // the end.
        ASSERT_EQ(sheet->showMeButtons().size(), whatsNewRows().size());
        QTest::mouseClick(sheet->showMeButtons()[c.row], Qt::LeftButton);
        QCoreApplication::processEvents();
        // processEvents() does not carry out deferred deletes, so the one that closing the sheet
        // has posted is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive) << "the sheet closed first";
        EXPECT_EQ(t.defaults.text(whatsNewSeenKey), std::optional<std::string>(whatsNewVersion));
        EXPECT_FALSE(c.shown(m)) << "nothing changes under the closing sheet";
        // The change waits for a short delay on the manual clock. Until the clock is moved nothing
        // may have happened, which the check above relies on.
        t.scheduler.advance(Millis(200));
        EXPECT_TRUE(c.shown(m));
    }
}

// What's New tells of this version's tools, by the names the menus give them.
TEST(WhatsNewRows, TellOfThisVersionsToolsByTheirMenuNames) {
    const auto& rows = whatsNewRows();
    ASSERT_EQ(rows.size(), 5u);
    // Headings and texts are joined into one string, so a tool's name may stand in either. The
    // names are matched exactly, with the single ellipsis character the menus use: three dots
    // would not be found.
    std::string all;
    for (const auto& r : rows) all += std::string(r.heading) + " " + r.text + "\n";
    for (const char* said : {"Camera on a Cable\u2026", "log format", "Make a Look Pack\u2026", "Print\u2026",
                             "Export for Retailers\u2026", "Share as Project\u2026"})
        EXPECT_NE(all.find(said), std::string::npos) << said;
    // Headings that must be gone, so that a list which was only added to would fail.
    for (const char* old : {"Four layouts", "The look on the left", "Rulers"}) EXPECT_EQ(all.find(old), std::string::npos) << old;
}

TEST_F(WhatsNew, ReturnClosesItAndMarksItSeen) {
    WhatsNewSheet sheet(m);
    sheet.show();
    (void)QTest::qWaitForWindowExposed(&sheet, 1000);
    EXPECT_TRUE(sheet.doneButton()->isDefault());
    EXPECT_EQ(sheet.width(), 540);
    // The key goes to the sheet and not to the button: QDialog passes Return on to its default
    // button, which is why that is checked first.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(t.defaults.text(whatsNewSeenKey), std::optional<std::string>(whatsNewVersion));
}

TEST_F(WhatsNew, TheWindowShowsItForItsFlagAndShowMeLeavesTheWindowOnTheTool) {
    core_calls::setPhotos(m, somePhotos(2));
    core_calls::setCurrentIndex(m, 0);
    core_calls::setHasPhoto(m, true);
    MainWindow window(m);
    window.resize(1400, 900);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, 1000);
    settle(t.scheduler);
    // The flag in the model is all that is set. The window has to notice it and build the sheet as
    // its own child, which is where the test finds it.
    sheets_calls::setFlag(m, "showingWhatsNew", true);
    settle(t.scheduler);
    auto* sheet = window.findChild<WhatsNewSheet*>();
    ASSERT_TRUE(sheet) << "the window has the sheet for its flag";
    EXPECT_TRUE(sheet->isVisible());
    // Row 1 is the one about log formats, which ends on the film tab. The tab is read only after
    // the clock has moved, as the change waits until the sheet is closed.
    QTest::mouseClick(sheet->showMeButtons()[1], Qt::LeftButton);
    settle(t.scheduler);
    EXPECT_FALSE(sheets_calls::flag(m, "showingWhatsNew")) << "closing it puts the flag down";
    t.scheduler.advance(Millis(200));
    settle(t.scheduler);
    EXPECT_EQ(core_calls::tab(m), PanelTab::film);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A closed sheet that stayed on as a hidden child would be found here, and one more would pile
    // up each time the flag was raised.
    EXPECT_FALSE(window.findChild<WhatsNewSheet*>());
    EXPECT_EQ(t.defaults.text(whatsNewSeenKey), std::optional<std::string>(whatsNewVersion));
}

}  // namespace
}  // namespace workspaces_test
}  // namespace k58::test
