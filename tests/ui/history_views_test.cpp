// The history popover, the shortcuts card and the snapshots section: their rules as plain
// functions, and the few widget paths that read and write the model.
#include <gtest/gtest.h>
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_compare.h"
#include "model/snapshots_calls.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "model_fixture.h"
#include "ui/commands/commands.h"
#include "ui/photo/compare_bar.h"
#include "ui/photo/photo_stage.h"
#include "ui/photo/side_by_side_compare.h"
#include "ui/commands/shortcuts_sheet.h"
#include "ui/sheets/snapshot_rename_alert.h"
#include "tools/snapshot_rules.h"
#include "ui/window/snapshots_section.h"
#include "ui/window/history_panel.h"
#include "ui/window/survey_view.h"

#include <algorithm>
#include <filesystem>
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;

namespace history_views_test {
namespace {

// Fills the list with file URLs p0.jpg, p1.jpg and so on. The files themselves are not written, so
// hasPhoto is set by hand instead of by a load. The first photo becomes both the current one and
// the whole selection; photos must be at least 1, because items[0] is read.
void openPhoto(ModelState& m, TempDir& dir, int photos = 1) {
    std::vector<PhotoItem> items;
    for (int i = 0; i < photos; ++i)
        items.push_back({QUrl::fromLocalFile(QString::fromStdString((dir / ("p" + std::to_string(i) + ".jpg")).string()))});
    core_calls::setPhotos(m, items);
    core_calls::setCurrentIndex(m, 0);
    core_calls::setSelection(m, {items[0].url});
    core_calls::setHasPhoto(m, true);
}

// Works on a copy of the current settings, so every field but the exposure is kept. The commit is
// what turns the new value into a history step: a test that calls this twice after openPhoto has
// three steps, the opened edit included.
void change(ModelState& m, double exposure) {
    EditSettings s = core_calls::settings(m);
    s.exposure = exposure;
    core_calls::setSettings(m, s);
    core_calls::editModel(m).commit();
}

// Matches the whole text and returns the first hit, or null. Several callers use the result at
// once, so the text they pass must equal the menu's wording to the letter, down to the single
// ellipsis character.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

TEST(HistoryViews, CountsSymbolsAndPins) {
    struct Case {
        std::size_t steps;
        const char* text;
    };
    // The opened edit is in the list but is not counted as a step: 5 entries read "4 steps" and 2
    // read "1 step". With 0 entries the text must stay at 0; taking one off an unsigned zero would
    // wrap round to a huge number.
    for (const Case& c : {Case{0, "0 steps"}, Case{1, "0 steps"}, Case{2, "1 step"}, Case{5, "4 steps"}})
        EXPECT_EQ(historyCountText(c.steps), c.text);
    // The third value picks the filled symbol and the fourth the dashed one; a step with neither
    // gets the plain circle.
    EXPECT_STREQ(historyStepSymbol({0, "", true, false}), "circle.inset.filled");
    EXPECT_STREQ(historyStepSymbol({1, "", false, true}), "circle.dashed");
    EXPECT_STREQ(historyStepSymbol({2, "", false, false}), "circle");
    // A pin shows on a row that is hovered or already pinned. In the last case step 1 is pinned
    // while the pointer is on step 3, and its pin still stays in view.
    EXPECT_FALSE(historyPinShown(1, {}, std::nullopt));
    EXPECT_TRUE(historyPinShown(1, {}, 1));
    EXPECT_TRUE(historyPinShown(1, {1}, 3));
    EXPECT_STREQ(historyPinHelp(true), "Kept as a snapshot");
}

TEST(HistoryViews, ARowClickJumpsAndAPinKeepsTheStep) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    openPhoto(m, t.dir);
    // Together with the opened edit, these two commits give three rows, with exposures 2, 1 and 0
    // from the top.
    change(m, 1);
    change(m, 2);
    HistoryPanel panel(m);
    panel.resize(280, 300);
    HistoryRows* rows = panel.rows();
    // The panel is not shown in this test, so the rows are given their full height by hand. The
    // row and pin rectangles used below then lie inside the widget.
    rows->resize(256, rows->sizeHint().height());
    // Newest on top: the third row is the opened edit.
    const QPoint opened = rows->rowRect(2).center();
    // A release alone is sent, without a press before it, so the rows must act on the release.
    QMouseEvent click(QEvent::MouseButtonRelease, opened, rows->mapToGlobal(opened), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &click);
    // Going back to the opened edit keeps the two later steps on the redo stack, so a jump does
    // not throw work away.
    EXPECT_EQ(core_calls::settings(m).exposure, 0);
    EXPECT_EQ(core_calls::redoStack(m).size(), 2u);

    const QPoint onTop = rows->rowRect(0).center();
    // hovered() gives the step's own number, not the row's. With the newest on top, row 0 of steps
    // 0 to 2 is step 2.
    QMouseEvent move(QEvent::MouseMove, onTop, rows->mapToGlobal(onTop), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &move);
    EXPECT_EQ(rows->hovered(), 2);
    // The same kind of release as before, but on the pin of the top row. It has to store step 2
    // while the model stays on step 0, where the first click left it.
    const QPoint pin = QRect(rows->pinRect(0)).center();
    QMouseEvent pinClick(QEvent::MouseButtonRelease, pin, rows->mapToGlobal(pin), Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &pinClick);
    ASSERT_EQ(snapshots_calls::snapshots(m).size(), 1u);
    EXPECT_EQ(snapshots_calls::snapshots(m)[0].kind, SnapshotKind::history);
    EXPECT_EQ(rows->pinned(), (std::set<int>{2}));
    EXPECT_EQ(core_calls::settings(m).exposure, 0) << "a pin click does not jump";
}

TEST(ShortcutsCard, FiveGroupsWithTheRegistrysLinuxKeys) {
    auto groups = shortcutGroups();
    // Stops the test here on a wrong count, because the loop below indexes both lists up to 4.
    ASSERT_EQ(groups.size(), 5u);
    // Titles in the order of the card, each with its number of lines, 40 in total. A line added to
    // or taken from the card needs its count changed here too.
    const std::vector<std::pair<std::string, std::size_t>> shape{
        {"Photos", 12}, {"Editing", 9}, {"Masks and colour", 7}, {"Retouch, print and merge", 8}, {"Workflow", 4}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(groups[i].title, shape[i].first);
        EXPECT_EQ(groups[i].lines.size(), shape[i].second) << groups[i].title;
    }
    // Looks through the groups for an action by its exact text. A missing line gives "(none)", so
    // the check fails with a readable value.
    auto keysFor = [&](const std::string& action) {
        for (const auto& g : groups)
            for (const auto& l : g.lines)
                if (l.action == action) return l.keys;
        return std::string("(none)");
    };
    // The first check ties the card to the command registry, the second pins the key itself.
    // Changing the key in the registry alone passes the first and fails the second.
    EXPECT_EQ(keysFor("History"), shortcutText(command("edit.history").key));
    EXPECT_EQ(keysFor("History"), "Ctrl+Shift+H");
    EXPECT_EQ(keysFor("Take a snapshot"), shortcutText(command("colour.snapshot").key));
    // One line of the card stands for two commands, with both keys joined by a middle dot.
    EXPECT_EQ(keysFor("Undo \u00B7 redo"),
              shortcutText(command("edit.undo").key) + " \u00B7 " + shortcutText(command("edit.redo").key));
    for (const auto& g : groups)
        for (const auto& l : g.lines) {
            EXPECT_EQ(l.keys.find("\u2318"), std::string::npos) << l.action << " shows a Mac key";
            EXPECT_EQ(l.keys.find("\u21E7"), std::string::npos) << l.action << " shows a Mac key";
        }
}

TEST(SnapshotsSectionRules, DatesTitlesHeightsAndBadges) {
    // The time is read once and handed to snapshotWhen, so the ages below are exact however slowly
    // the test runs.
    const auto now = std::chrono::system_clock::now();
    struct Case {
        std::chrono::seconds ago;
        std::string text;
    };
    // The cases sit on the edges: 44 seconds is still "just now" and 45 starts the count. 21599
    // seconds is one short of six hours and is cut down to 5, not rounded up. A time 30 seconds
    // ahead, as after a clock change, also reads "just now".
    for (const Case& c : {Case{-30s, "just now"}, Case{44s, "just now"}, Case{45s, "45 sec ago"}, Case{300s, "5 min ago"},
                          Case{21599s, "5 hr ago"}})
        EXPECT_EQ(snapshotWhen(now - c.ago, now), c.text) << c.ago.count();
    // Three days back is told as a date. Its text depends on the day the test runs, so just the
    // comma is looked for.
    const std::string older = snapshotWhen(now - 24h * 3, now);
    EXPECT_NE(older.find(','), std::string::npos) << older;

    EXPECT_EQ(mixTitle("Snapshot 2", std::nullopt), "Mix with \u201CSnapshot 2\u201D");
    // The groups are written look first but read colour tab first: a std::set sorts its values, so
    // the order of writing is lost.
    EXPECT_EQ(mixTitle("Snapshot 2", std::set<EditGroup>{EditGroup::look, EditGroup::colourTab}),
              "Mix colour tab, look from \u201CSnapshot 2\u201D");
    // Four rows take 192, which is 48 each. Five at that rate would be 240, but the height stops
    // at 232 and stays there for 40 rows.
    for (auto [n, h] : std::vector<std::pair<std::size_t, int>>{{0, 0}, {4, 192}, {5, 232}, {40, 232}})
        EXPECT_EQ(snapshotListHeight(n), h) << n;
    // No value means the snapshot has not been compared yet, so 13 groups are offered. An empty
    // list means it was compared and nothing differs. The two must not be mixed up.
    EXPECT_EQ(snapshotMenuGroups(std::nullopt).size(), 13u);
    EXPECT_TRUE(snapshotMenuGroups(std::vector<EditGroup>{}).empty());
    EXPECT_FALSE(snapshotBadge(std::nullopt));
    EXPECT_FALSE(snapshotBadge(SnapshotKind::manual));
    EXPECT_STREQ(snapshotBadge(SnapshotKind::automatic)->first, "clock.arrow.circlepath");
    EXPECT_STREQ(snapshotBadge(SnapshotKind::history)->second, "Pinned from the history");
}

TEST(SnapshotsSectionRules, TheMenuOffersWhatDiffersAndApplyNeedsOtherPhotos) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    openPhoto(m, t.dir, 2);
    change(m, 1);
    snapshots_calls::takeSnapshot(m);
    SnapshotsSection section(m);
    const GradeSnapshot s = snapshots_calls::snapshots(m)[0];
    // The menu has no parent, so the unique_ptr owns it.
    std::unique_ptr<QMenu> menu(section.menuFor(s, nullptr));
    // Two photos are open but just the first is selected, so there is no other photo to apply to.
    EXPECT_FALSE(actionNamed(menu.get(), "Apply to the Other Selected Photos")->isEnabled());
    QMenu* back = actionNamed(menu.get(), "Bring Back Only\u2026")->menu();
    EXPECT_EQ(back->actions().size(), 13) << "never hovered: every group but the crop";

    // Hovering the row finds that nothing differs.
    section.rows()->hover(s);
    // A menu keeps the entries it was built with, so the result of the hover is seen in a new one.
    // The reset deletes the old menu, and the old submenu pointer must be fetched again.
    menu.reset(section.menuFor(s, nullptr));
    back = actionNamed(menu.get(), "Bring Back Only\u2026")->menu();
    ASSERT_EQ(back->actions().size(), 1);
    EXPECT_EQ(back->actions()[0]->text(), "Nothing differs from now");
    EXPECT_FALSE(back->actions()[0]->isEnabled());

    core_calls::setSelection(m, {core_calls::photos(m)[0].url, core_calls::photos(m)[1].url});
    menu.reset(section.menuFor(s, nullptr));
    EXPECT_TRUE(actionNamed(menu.get(), "Apply to the Other Selected Photos")->isEnabled());
    // Starting from this entry mixes the whole edit, hence mixesSomeGroups is false. The model
    // keeps the snapshot by its id.
    actionNamed(menu.get(), "Mix With the Edit Now")->trigger();
    ASSERT_TRUE(snapshots_calls::mixing(m));
    EXPECT_EQ(snapshots_calls::mixing(m)->id, s.id);
    EXPECT_FALSE(snapshots_calls::mixesSomeGroups(m));
}

TEST(SurveyViews, TheGridOfOneToSixPhotos) {
    struct Case {
        int n;
        int columns, rows;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 2, 2}, Case{4, 2, 2}, Case{5, 3, 2}, Case{6, 3, 2}}) {
        SurveyGrid g = surveyGrid(c.n, 1000, 644);
        EXPECT_EQ(g.columns, c.columns) << c.n;
        EXPECT_EQ(g.rows, c.rows) << c.n;
        // Gaps of 10 lie between cells, not at the edges. Five photos in 3 columns give (1000 -
        // 20) / 3, about 326.7 wide.
        EXPECT_DOUBLE_EQ(g.cellWidth, (1000 - (c.columns - 1) * 10.0) / c.columns) << c.n;
        // 44 of the height is not used for cells, which leaves 600. One row takes it whole; two
        // rows get (600 - 10) / 2 = 295 each.
        EXPECT_DOUBLE_EQ(g.cellHeight, (644 - 44 - (c.rows - 1) * 10.0) / c.rows) << c.n;
    }
}

TEST(SurveyViews, SixRealPhotosFillFromTheirRendersAndAClickOpensOne) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    std::vector<PhotoItem> items;
    for (const auto& entry : std::filesystem::directory_iterator(photoFolder(7)))
        items.push_back({QUrl::fromLocalFile(QString::fromStdString(entry.path().string()))});
    // A directory iterator gives files in no fixed order, so they are sorted to make the list the
    // same on each run.
    std::sort(items.begin(), items.end(), [](const PhotoItem& a, const PhotoItem& b) { return a.url < b.url; });
    core_calls::setPhotos(m, items);
    UrlSet all;
    for (const auto& i : items) all.insert(i.url);
    core_calls::setSelection(m, all);
    snapshots_calls::startSurvey(m);
    ASSERT_EQ(core_calls::surveyURLs(m).size(), 6u);
    // The survey's photos are known at once, but their pictures come from queued work, which this
    // runs to the end.
    t.scheduler.settle();
    EXPECT_EQ(core_calls::surveyImages(m).size(), 6u);
    for (const auto& [url, image] : core_calls::surveyImages(m)) EXPECT_FALSE(image.isNull()) << url.toString().toStdString();

    SurveyView view(m);
    view.resize(1000, 700);
    // Cells count from 0 in the order of surveyURLs, so a click in cell 4 must open entry 4.
    const QPointF fifth = view.cellRect(4).center();
    QMouseEvent click(QEvent::MouseButtonRelease, fifth, view.mapToGlobal(fifth), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &click);
    EXPECT_EQ(core_calls::currentURL(m), core_calls::surveyURLs(m)[4]);
    EXPECT_EQ(core_calls::surveyURLs(m).size(), 6u) << "the survey stays open";
}

TEST(SurveyViews, TheReferenceIsRenderedWithItsOwnEdit) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    // The empty braces are the end iterator, so the vector takes the whole folder. The folder must
    // hold at least two files, since files[1] is read below.
    auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(photoFolder(3)), {});
    std::sort(files.begin(), files.end());
    const QUrl a = QUrl::fromLocalFile(QString::fromStdString(files[0].string()));
    const QUrl b = QUrl::fromLocalFile(QString::fromStdString(files[1].string()));
    snapshots_calls::setReference(m, a);
    // The second reference is set while work for the first may still be waiting. After settling,
    // the model must hold the later one.
    snapshots_calls::setReference(m, b);
    EXPECT_TRUE(core_calls::referenceImage(m).isNull()) << "shown at once, its picture follows";
    t.scheduler.settle();
    EXPECT_EQ(core_calls::referencePhoto(m), b);
    EXPECT_FALSE(core_calls::referenceImage(m).isNull());
    snapshots_calls::setReference(m, std::nullopt);
    // Settles once more after clearing, so a late render would show up here if it put the picture
    // back.
    t.scheduler.settle();
    EXPECT_TRUE(core_calls::referenceImage(m).isNull());
}

TEST(SnapshotsSectionRules, TheRenameAlertRenamesTheSnapshotTheModelHolds) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    openPhoto(m, t.dir);
    snapshots_calls::takeSnapshot(m);
    snapshots_calls::setRenamingSnapshot(m, snapshots_calls::snapshots(m)[0]);
    // The alert is built from the snapshot the model marks as being renamed, so the mark has to be
    // set first; without it there is nothing to dereference.
    SnapshotRenameAlert alert(m, *snapshots_calls::renamingSnapshot(m));
    EXPECT_EQ(alert.field()->text(), "Snapshot 1") << "the field opens on the current name";
    // Blanks at both ends are cut off and the one between the words stays.
    alert.field()->setText("  Blue hour ");
    // The button is found by its label. With another wording nothing is clicked and the name check
    // below fails.
    for (QPushButton* b : alert.findChildren<QPushButton*>())
        if (b->text() == "Rename") b->click();
    EXPECT_EQ(snapshots_calls::snapshots(m)[0].name, "Blue hour");
}

TEST(CompareViews, TheBeforeSideAndTheSideBySideGeometry) {
    GradeSnapshot kept = makeSnapshot("Warm idea", EditSettings(), std::nullopt);
    struct Case {
        CompareMode mode;
        std::optional<Uuid> id;
        std::string name;
    };
    // The id counts in snapshot mode alone: "Without masks" wins although an id is given. An id
    // that is not in the list falls back to the plain word "Snapshot".
    for (const Case& c : {Case{CompareMode::original, std::nullopt, "Original"},
                          Case{CompareMode::withoutMasks, kept.id, "Without masks"},
                          Case{CompareMode::snapshot, kept.id, "Warm idea"},
                          Case{CompareMode::snapshot, Uuid::random(), "Snapshot"}})
        EXPECT_EQ(beforeSideName(c.mode, c.id, {kept}), c.name);
    EXPECT_STREQ(compareLayoutTitle(CompareLayout::toggle), "Hold to see before");
    EXPECT_EQ(beforePaneLabel(CompareMode::withoutColour), "No Colour tab");
    EXPECT_EQ(beforePaneLabel(CompareMode::snapshot), "Snapshot");

    // The width loses 12 for the gap, and half of 1000 is 500; the height loses 30, which leaves
    // 600. A 3000 by 2000 picture is limited by the width, so it is 500 by 333.3 and centred at y
    // 300.
    auto g = sideBySideGeometry({1012, 630}, {3000, 2000});
    EXPECT_EQ(g.half, QRectF(0, 0, 500, 600));
    EXPECT_DOUBLE_EQ(g.fit.width(), 500);
    EXPECT_DOUBLE_EQ(g.fit.height(), 500.0 * 2 / 3);
    EXPECT_DOUBLE_EQ(g.fit.center().y(), 300);
    // An empty picture size has no ratio to fit by, so this case must not divide by it.
    EXPECT_EQ(sideBySideGeometry({1012, 630}, {}).fit, g.half) << "no picture: the half itself";
}

TEST(CompareViews, ChoosingAModeInTheBarLeavesTheSnapshot) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    openPhoto(m, t.dir);
    snapshots_calls::takeSnapshot(m);
    snapshots_calls::setCompareSnapshot(m, snapshots_calls::snapshots(m)[0].id);
    // The bar holds a pointer to the stage. Declared first, the stage is destroyed after the bar.
    PhotoStage stage(m);
    CompareBar bar(m, &stage);
    EXPECT_EQ(bar.beforeMenu()->text(), "Before: Snapshot 1");
    QMenu* menu = bar.beforeMenu()->menu();
    // Qt sends this signal before a menu opens. The menu is not opened here, so it is sent by hand
    // to let the bar bring its entries up to date.
    Q_EMIT menu->aboutToShow();
    QAction* masks = actionNamed(menu, "Without masks");
    ASSERT_TRUE(masks);
    masks->trigger();
    // Choosing a mode must also clear the snapshot id; if it stayed, the model would hold two
    // answers to what "before" means.
    EXPECT_FALSE(core_calls::compareSnapshotID(m));
    EXPECT_EQ(core_calls::compareMode(m), CompareMode::withoutMasks);
    EXPECT_EQ(bar.beforeMenu()->text(), "Before: Without masks");
    bar.layoutButton(CompareLayout::sideBySide)->click();
    EXPECT_EQ(core_calls::compareLayout(m), CompareLayout::sideBySide);
}
}  // namespace history_views_test
