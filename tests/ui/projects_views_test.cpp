// The shot-list and project views and commands over a window model: the commands switch on
// with the feature, the shot list sheet shows and edits the open list, the board's chips make
// a shot current, the new project sheet asks for a place before sharing, and the project
// sheet says when none is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <fstream>
#include "library/photo_item.h"

#include "model/core_calls_photo_list_set.h"
#include "model/projects_model.h"
#include "model/sheets_model.h"
#include "model_fixture.h"
#include "ui/commands/commands.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/project_sheet.h"
#include "ui/sheets/shot_board.h"
#include "ui/sheets/shot_list_sheet.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;

namespace {

// Drives the shot-list and project commands and sheets against a fresh TestModel in each test,
// changing state through the projects model or the widgets and reading the result back from the
// other side. The list made here has two angles of one SKU and a single shot of another, which is
// where the later counts of two rows, three chips and one shot done come from. Board rows are
// rebuilt when the list or filter changes, so the tests let events run and then fetch the rows
// again. Tests that open a list turn it off before they end.
ShotList threeShots() {
    ShotList list;
    list.name = "Week 12";
    for (const char* angle : {"front", "back"}) {
        Shot s;
        s.sku = "AB12";
        s.title = "Coat";
        s.angle = angle;
        list.shots.push_back(s);
    }
    Shot shirt;
    shirt.sku = "CD34";
    // Having a file is what makes this shot count as done, while the two coat shots have none.
    shirt.files = {"/shoot/CD34_01.jpg"};
    list.shots.push_back(shirt);
    // Starting at index 0 lets the command test step both ways, including back past the beginning.
    list.current = list.shots[0].id;
    return list;
}

// The widgets of that kind under `in`, once those the last rebuild let go are gone.
template <class W>
std::vector<W*> all(QWidget* in) {
    // deleteLater only posts an event, and processEvents called outside a running event loop
    // leaves it waiting. Without this line findChildren would still return the rows of the
    // previous build.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<W*> out;
    for (W* w : in->findChildren<W*>()) out.push_back(w);
    return out;
}

}  // namespace

TEST(ProjectCommands, ShotAndProjectCommandsAreBuiltAndFollowTheModel) {
    ensureApplication();
    TestModel t;
    for (const char* id : {"studio.shotList", "studio.previousShot", "studio.nextShot", "studio.shareProject",
                           "studio.openProject", "studio.project"})
        EXPECT_TRUE(command(id).built) << id;
    // Made once, before any list exists, and used again after one is set, so the commands have to
    // read the model at each call.
    const MenuState s{t.model};
    EXPECT_FALSE(command("studio.nextShot").enabledIn(s));
    EXPECT_EQ(command("studio.project").titleIn(s), "Project\u2026");
    const ShotList list = threeShots();
    core_calls::projectsModel(t.model).setShotList(list);
    ASSERT_TRUE(command("studio.nextShot").enabledIn(s));
    command("studio.nextShot").action(s);
    EXPECT_EQ(core_calls::projectsModel(t.model).shotList()->current, list.shots[1].id);
    // From index 1 the first step back reaches index 0 and the second wraps round to index 2, the
    // last shot.
    command("studio.previousShot").action(s);
    command("studio.previousShot").action(s);
    EXPECT_EQ(core_calls::projectsModel(t.model).shotList()->current, list.shots[2].id);
    command("studio.shotList").action(s);
    EXPECT_TRUE(core_calls::sheetsModel(t.model).showingShotList());
    core_calls::projectsModel(t.model).turnOffShotList();
}

TEST(ShotListSheet, ShowsTheOpenListAndEditsIt) {
    ensureApplication();
    TestModel t;
    {
        // The inner scope destroys this sheet before a list is set, so only the second sheet
        // follows the changes below.
        ShotListSheet empty(t.model);
        EXPECT_EQ(empty.titleLabel()->text(), "Shot list");
        EXPECT_TRUE(all<ShotBoard>(empty.board()).empty());
    }
    const ShotList list = threeShots();
    core_calls::projectsModel(t.model).setShotList(list);
    ShotListSheet sheet(t.model);
    EXPECT_EQ(sheet.titleLabel()->text(), "Shot list: Week 12");
    EXPECT_EQ(sheet.progressLabel()->text(), "1 of 3 done \u00B7 0 to reshoot");
    EXPECT_EQ(sheet.namingField()->text().toStdString(), list.naming);
    QApplication::processEvents();
    auto boards = all<ShotBoard>(sheet.board());
    ASSERT_EQ(boards.size(), 2u);  // one row per SKU
    std::size_t chips = 0;
    for (ShotBoard* b : boards) chips += b->chips().size();
    EXPECT_EQ(chips, 3u);
    // A chip's click makes its shot current, and the board follows.
    boards[0]->chips()[1]->click();
    // The first row holds the front and back of AB12, so its second chip is shots[1].
    EXPECT_EQ(core_calls::projectsModel(t.model).shotList()->current, list.shots[1].id);
    QApplication::processEvents();
    // The fields write the list through the model.
    sheet.framesStepper()->setValue(0);
    // Zero has to reach the model unchanged, so the stepper's range must include it.
    EXPECT_EQ(core_calls::projectsModel(t.model).shotList()->framesPerShot, 0);
    sheet.setFilter(ShotFilter::done);
    QApplication::processEvents();
    // Fetched again because filtering rebuilds the board, and pointers from the earlier call may
    // be dead by now.
    boards = all<ShotBoard>(sheet.board());
    ASSERT_EQ(boards.size(), 1u);
    // This shot has no angle, so its chip shows a number instead. The number is not the place in
    // the whole list, where the shot is third.
    EXPECT_EQ(boards[0]->chips()[0]->text(), "Shot 1");
    core_calls::projectsModel(t.model).turnOffShotList();
    QApplication::processEvents();
    EXPECT_EQ(sheet.titleLabel()->text(), "Shot list");
}

TEST(ShotListSheet, ImportingAskedForAFileAndRemembersTheAngles) {
    ensureApplication();
    TestModel t;
    const auto file = t.dir / "Autumn.csv";
    // The temporary stream closes at the end of this statement, so the header and its one row are
    // on disk before the import reads them.
    std::ofstream(file) << "Style\nAB12\n";
    // Replaces the file dialog, which would wait for a user. The path is captured by value because
    // the function stays installed after this test's locals are gone.
    csvPanel() = [file](QWidget*) { return std::optional<std::filesystem::path>(file); };
    ShotListSheet sheet(t.model);
    // Splitting at the commas gives four pieces, of which only "side" is left after trimming. One
    // row times one angle makes the single shot expected below.
    sheet.anglesField()->setText(" , side ,,");
    sheet.importCSV();
    // The import finishes only when the scheduler settles, so the flag is on here and there is no
    // list to check yet.
    EXPECT_TRUE(core_calls::projectsModel(t.model).shotListImporting());
    t.scheduler.settle();
    ASSERT_TRUE(core_calls::projectsModel(t.model).shotList());
    EXPECT_EQ(core_calls::projectsModel(t.model).shotList()->name, "Autumn");
    ASSERT_EQ(core_calls::projectsModel(t.model).shotList()->shots.size(), 1u);
    EXPECT_EQ(core_calls::projectsModel(t.model).shotList()->shots[0].angle, "side");
    // The text is remembered as typed, not in the cleaned form used for the shots.
    EXPECT_EQ(t.defaults.text("shotlist.angles"), std::optional<std::string>(" , side ,,"));
    core_calls::projectsModel(t.model).turnOffShotList();
}

TEST(NewProjectSheet, SharingWaitsForANameAndAPlace) {
    ensureApplication();
    TestModel t;
    core_calls::setPhotos(t.model, {PhotoItem{QUrl::fromLocalFile("/p/a.jpg")}, PhotoItem{QUrl::fromLocalFile("/p/b.jpg")}});
    NewProjectSheet sheet(t.model);
    EXPECT_EQ(sheet.nameField()->text(), "Shoot");
    EXPECT_EQ(sheet.meField()->text(), "Me");
    EXPECT_EQ(sheet.countLabel()->text(), "2 photos");
    // Cleared by hand, so the check does not depend on the place the sheet started with.
    sheet.setPlace(std::nullopt);
    EXPECT_FALSE(sheet.shareButton()->isEnabled());
    EXPECT_EQ(sheet.placeLabel()->text(), "Choose a shared folder");
    sheet.setPlace(t.dir.path());
    EXPECT_TRUE(sheet.shareButton()->isEnabled());
    // A name of nothing but a space and a tab counts as empty, even with a place chosen.
    sheet.meField()->setText(" \t");
    EXPECT_FALSE(sheet.shareButton()->isEnabled());
}

TEST(ProjectSheet, SaysWhenNoProjectIsOpen) {
    ensureApplication();
    TestModel t;
    ProjectSheet sheet(t.model);
    bool said = false;
    // The sheet is never shown, so isVisible would be false for every label. isHidden is true only
    // for a label hidden on its own account.
    for (QLabel* l : sheet.findChildren<QLabel*>()) said = said || (l->text() == "No project open." && !l->isHidden());
    EXPECT_TRUE(said);
    EXPECT_EQ(projectTimeText(0).isEmpty(), false);
}
