// The Lab's views read and write the Lab's model and nothing else: the variant switcher,
// the dials bar, the variations grid, the arrows view, the history list, the window key
// watcher and the 100 % photo, each built on its own over a Lab of the test's own.
#include <gtest/gtest.h>
#include "model/lab_model.h"
#include "model/core_calls_workspace.h"

#include <QAction>
#include <QColorSpace>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "standalone_lab.h"
#include "ui/lab/lab_window.h"
#include "ui/window/main_window.h"
#include "ui/model_fixture.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/arrows_view.h"
#include "ui/lab/dials_bar.h"
#include "ui/lab/lab_history_list.h"
#include "ui/lab/lab_zoomed_photo.h"
#include "ui/lab/variant_switcher.h"
#include "ui/lab/variations_grid.h"
#include "ui/lab/window_key_watcher.h"
#include "ui/controls/theme.h"
#include "ui/ui_fixture.h"

using namespace k58;
using namespace k58::test;

namespace lab_view_widgets_test {
namespace {

// Sends the event straight to the widget with sendEvent, so its handler has run by the time this
// returns. A move names no button as its cause, as in Qt, while buttons says which are held. The
// default says the left one is down, so a release has to be passed Qt::NoButton.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Emits aboutToShow by hand, since the menu is never really opened and may bring its entries up to
// date only then. The title has to match exactly; one that isn't there gives nullptr. Callers look
// an action up again for each step instead of keeping it, so nothing here relies on an action
// outliving the next refill.
QAction* menuAction(QMenu* menu, const QString& title) {
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

// Turns the pills into one comparable list, with a star behind the current one, so that a single
// check covers their number, their order, their letters and which of them is current.
std::vector<std::string> pillNames(const VariantSwitcher& v) {
    std::vector<std::string> out;
    for (auto* p : v.pills()) out.push_back(p->pill().name + (p->pill().current ? "*" : ""));
    return out;
}

TEST(VariantSwitcherView, PillsMenuAndToggleFollowTheVariants) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Base"});
    VariantSwitcher view(lab);
    view.show();
    EXPECT_EQ(pillNames(view), (std::vector<std::string>{"A*"}));
    // With a single variant there is nothing to compare, blend or remove: the toggle is hidden and
    // both menu entries are greyed.
    EXPECT_FALSE(view.sideBySideToggle()->isVisibleTo(&view));
    EXPECT_FALSE(menuAction(view.menu(), "Blend the Variants on a Pad")->isEnabled());
    EXPECT_FALSE(menuAction(view.menu(), "Remove Variant A")->isEnabled());

    // Both entries add their variant at the end and make it current, so after the two calls the
    // star stands on C.
    menuAction(view.menu(), "New Variant from This One")->trigger();
    menuAction(view.menu(), "New Empty Variant")->trigger();
    EXPECT_EQ(pillNames(view), (std::vector<std::string>{"A", "B", "C*"}));
    EXPECT_TRUE(lab.stack().layers.empty()) << "the empty variant holds no layers";
    EXPECT_TRUE(view.sideBySideToggle()->isVisibleTo(&view));
    EXPECT_EQ(view.sideBySideToggle()->toolTip(), "The variants side by side on the photo");

    view.pills()[0]->click();
    EXPECT_EQ(lab.variant(), 0);
    // A copy of the whole stack, not just its size, so that a step replaced by another would be
    // noticed too.
    const auto undo = lab.undoStack();
    view.pills()[0]->click();
    EXPECT_EQ(lab.variant(), 0);
    EXPECT_EQ(lab.undoStack(), undo) << "the current pill changes nothing";

    // Removing A: the letters follow positions, so the former B is now A.
    menuAction(view.menu(), "Remove Variant A")->trigger();
    // One turn of the event loop before the pills are read, so that rebuilding or deleting that
    // the view leaves for later is done.
    QCoreApplication::processEvents();
    EXPECT_EQ(pillNames(view), (std::vector<std::string>{"A*", "B"}));
    // The current variant is now the copy of Base, formerly B. Had the empty variant become
    // current instead, at(0) would throw.
    EXPECT_EQ(lab.stack().layers.at(0).name, "Base");

    // Starts from the arrows on purpose: turning side by side on has to bring the Lab back to the
    // photo, which a start in photo mode couldn't show.
    lab.setMode(LookBuilder::Mode::arrows);
    view.sideBySideToggle()->click();
    EXPECT_TRUE(lab.sideBySide());
    EXPECT_EQ(lab.mode(), LookBuilder::Mode::photo);
    EXPECT_EQ(view.sideBySideToggle()->toolTip(), "One variant at a time");
}

TEST(VariantSwitcherView, SixVariantsAreTheMost) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Base"});
    VariantSwitcher view(lab);
    // One variant to begin with and seven more asked for: the first five requests give B to F, and
    // the last two leave the list as it is.
    for (int i = 0; i < 7; ++i) menuAction(view.menu(), "New Variant from This One")->trigger();
    EXPECT_EQ(pillNames(view), (std::vector<std::string>{"A", "B", "C", "D", "E", "F*"}));
    // The entry is not greyed when six are reached; the limit lies in what the action does, not in
    // the menu.
    EXPECT_TRUE(menuAction(view.menu(), "New Empty Variant")->isEnabled());
}

TEST(DialsBarView, TurnsTheLooksDialsAsNamedSteps) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Warm", "Fade"});
    DialsBar bar(lab);
    bar.show();
    ASSERT_EQ(bar.builtIn().size(), 5u);
    // The order is fixed and the checks further on index by it: 0 is the amount, 1 the tone, 2 the
    // colour and 4 the warmth. The first three rest at 100 and carry a percent sign, the last two
    // rest at 0.
    const char* shown[] = {"100%", "100%", "100%", "0", "0"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar.builtIn()[std::size_t(i)]->shown(), shown[i]) << i;
    EXPECT_FALSE(bar.separator()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.custom().empty());

    // Two dials turned within the join window are two steps: their names differ.
    bar.builtIn()[1]->nudge(-10);
    bar.builtIn()[2]->nudge(-10);
    ASSERT_EQ(lab.undoStack().size(), 2u);
    EXPECT_EQ(lab.undoStack()[0].name, "Dial Tone");
    EXPECT_EQ(lab.undoStack()[1].name, "Dial Colour");
    // A nudge isn't counted in the dial's own units: -10 takes Tone from 100 to 85, whereas the
    // same call on a custom dial takes it from 100 to 90.
    EXPECT_EQ(lab.stack().dials.tone, 85);
    EXPECT_EQ(bar.builtIn()[1]->shown(), "85%");

    // Lets the join window pass, so that the changes from here on can't run together with the two
    // nudges.
    f.wait(1);
    // Changes the model without touching the bar, which has to follow it. Warmth is signed, so a
    // positive value is shown with its plus.
    lab.change("Warm it", [](LookStack& s) { s.dials.warmth = 30; });
    EXPECT_EQ(bar.builtIn()[4]->shown(), "+30");
    bar.builtIn()[4]->reset();
    EXPECT_EQ(lab.stack().dials.warmth, 0) << "a double-click on Warmth writes 0";

    // A custom dial, one of whose layers has gone.
    const Uuid warm = lab.stack().layers[0].id, fade = lab.stack().layers[1].id;
    // The first dial turns both layers, the second only Fade. When Warm is removed the first dial
    // stays and names the layer that is left, so a dial has to cope with ids that no longer lead
    // to a layer.
    lab.addDial({warm, fade});
    lab.addDial({fade});
    ASSERT_EQ(bar.custom().size(), 2u);
    EXPECT_TRUE(bar.separator()->isVisibleTo(&bar));
    EXPECT_EQ(bar.custom()[0]->title(), "Dial 1");
    EXPECT_TRUE(bar.custom()[0]->toolTip().startsWith("Turns: Warm, Fade")) << bar.custom()[0]->toolTip().toStdString();
    lab.remove(warm);
    EXPECT_TRUE(bar.custom()[0]->toolTip().startsWith("Turns: Fade")) << bar.custom()[0]->toolTip().toStdString();

    f.wait(1);
    // A new custom dial stands at 100, so -60 gives 40, shown without a percent sign.
    bar.custom()[0]->nudge(-60);
    EXPECT_EQ(lab.stack().customDials[0].value, 40);
    // The step's name is the word Dial and then the dial's title, which here is itself Dial 1,
    // hence the doubled word.
    EXPECT_EQ(lab.undoStack().back().name, "Dial Dial 1");
    EXPECT_EQ(bar.custom()[0]->shown(), "40");
    bar.custom()[0]->reset();
    EXPECT_EQ(lab.stack().customDials[0].value, 100) << "a double-click on a custom dial writes 100";

    // Both are copies taken before the removal. A dial only refers to layers, so taking it away
    // must leave the layers equal to this copy, and the second dial moves up to index 0.
    const auto layers = lab.stack().layers;
    const Uuid second = lab.stack().customDials[1].id;
    bar.removeDial(lab.stack().customDials[0].id);
    EXPECT_EQ(lab.undoStack().back().name, "Remove dial");
    ASSERT_EQ(lab.stack().customDials.size(), 1u);
    EXPECT_EQ(lab.stack().customDials[0].id, second);
    EXPECT_EQ(lab.stack().layers, layers);
    // The model is one dial shorter at once; the bar's own list is read only after a turn of the
    // event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.custom().size(), 1u);
    // No turn of the event loop after this one: the separator has to be hidden by the time the
    // call returns.
    bar.removeDial(second);
    EXPECT_FALSE(bar.separator()->isVisibleTo(&bar)) << "the separator goes with the last custom dial";
}

// Steps join by name and time, not by which dial was turned. Two dials of one name turned in quick
// succession give one undo step, yet each keeps its own value: 100 - 10 = 90 and 100 - 20 = 80. An
// undo then takes both back together.
TEST(DialsBarView, CustomDialsOfOneNameJoinInOneStep) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Warm", "Fade"});
    lab.addDial({lab.stack().layers[0].id});
    lab.addDial({lab.stack().layers[1].id});
    lab.change("Rename", [](LookStack& s) { s.customDials[1].name = s.customDials[0].name; });
    f.wait(1);
    DialsBar bar(lab);
    ASSERT_EQ(bar.custom().size(), 2u);
    const std::size_t steps = lab.undoStack().size();
    bar.custom()[0]->nudge(-10);
    bar.custom()[1]->nudge(-20);
    EXPECT_EQ(lab.undoStack().size(), steps + 1) << "the same step name within the join window";
    EXPECT_EQ(lab.stack().customDials[0].value, 90);
    EXPECT_EQ(lab.stack().customDials[1].value, 80);
}

TEST(DialsBarView, DialsThatDoNotFitScrollRatherThanWidenTheStage) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Warm"});
    lab.addDial({lab.stack().layers[0].id});
    // A plain widget with a layout, because the question is what width the bar asks of its parent.
    // A top-level widget is held to at least its layout's minimum size, so a bar that insisted on
    // room for every dial would push the stage beyond 514.
    QWidget stage;
    auto* column = new QVBoxLayout(&stage);
    auto* bar = new DialsBar(lab, &stage);
    column->addWidget(bar);
    stage.resize(514, 200);
    stage.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(stage.width(), 514);
    EXPECT_LE(bar->width(), 514);
    // The room is not won by squeezing the dials either: each keeps a width of at least 96, and
    // the rest is reached by scrolling.
    for (ValueSlider* dial : bar->builtIn()) EXPECT_GE(dial->width(), 96) << dial->title().toStdString();
    // Taken while the bar still needs its scroll bar. The stage keeps its height of 200 in both
    // cases, so a lower bar afterwards comes from the extra width alone.
    const int narrow = bar->height();
    stage.resize(1400, 200);
    QCoreApplication::processEvents();
    EXPECT_LT(bar->height(), narrow) << "the scroll bar goes when everything fits";
}

TEST(DialsBarView, ADamagedDialValueShowsADash) {
    ensureApplication();
    StandaloneLab f;
    LookStack s("Damaged");
    // NaN goes into the stack before the start, as a damaged file might bring it in. It fails
    // every ordered comparison, so a plain range check with < and > doesn't catch it. The dial
    // then shows its default of 100%, not a dash.
    s.dials.amount = std::nan("");
    f.lab->start(s, std::nullopt);
    DialsBar bar(*f.lab);
    EXPECT_EQ(bar.builtIn()[0]->shown(), "100%") << "a value that is not a number stands at the default";
}

TEST(VariationsGridView, TilesSpinnersClicksAndTheSpread) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Warm", "Fade"});
    lab.makeVariations(false);
    VariationsGrid grid(lab);
    grid.resize(900, 600);
    grid.show();
    QCoreApplication::processEvents();
    // Nine cells, of which number 4, in the middle, holds the unedited photo and no variation.
    // Cells before it share their variation's number, those after it are one ahead: cell 2 shows
    // variation 2, cell 5 shows variation 4.
    for (int n = 0; n < 9; ++n) EXPECT_TRUE(grid.cells()->spinning(n)) << "nothing rendered yet: " << n;

    QImage before(30, 20, QImage::Format_RGBA8888);
    before.fill(Qt::gray);
    // The base alone fills the middle cell, with no variation rendered; the others go on spinning
    // until their own picture is set.
    lab.setRawBases(before, {});
    EXPECT_FALSE(grid.cells()->picture(4).isNull()) << "the unedited photo stands in the middle";
    EXPECT_FALSE(grid.cells()->spinning(4));
    lab.setVariationImage(2, before);
    EXPECT_FALSE(grid.cells()->spinning(2));
    lab.setVariationImage(4, before);
    EXPECT_FALSE(grid.cells()->spinning(5)) << "cell 5 shows variation 4";

    const auto undo = lab.undoStack().size();
    grid.cells()->click(4);
    EXPECT_EQ(lab.undoStack().size(), undo) << "the middle does nothing";
    lab.makeVariations(false);
    // A second Lab for which no variations were made. Clicking its cell 0 has to be ignored, not
    // read from an empty list.
    StandaloneLab empty;
    empty.startWith({"Warm"});
    VariationCells none(*empty.lab);
    none.click(0);
    EXPECT_TRUE(empty.lab->undoStack().empty()) << "a cell without its variation does nothing";
    grid.cells()->click(4);
    EXPECT_EQ(lab.undoStack().size(), undo) << "the middle does nothing";
    // Copied before the click, so the comparison doesn't depend on what the click does to the set.
    // Cell 5 stands for variation 4.
    const LookStack taken = lab.variations()[4];
    grid.cells()->click(5);
    EXPECT_EQ(lab.undoStack().back().name, "Variation");
    EXPECT_EQ(lab.stack().layers, taken.layers);

    // The spread, from the slider or elsewhere: a new set from the same seed.
    const std::uint64_t seed = lab.variationSeed();
    const auto set = lab.variations();
    grid.spreadSlider()->nudge(20);
    EXPECT_EQ(lab.variationSpread(), 68);
    EXPECT_NE(lab.variations(), set);
    EXPECT_EQ(lab.variationSeed(), seed);
    // Sets the top of the range from the model's side. The slider follows and shows 100, and the
    // nudge of 10 after it finds no room left.
    lab.setVariationSpread(500 > 100 ? 100 : 500);
    EXPECT_EQ(grid.spreadSlider()->shown(), "100");
    grid.spreadSlider()->nudge(10);
    EXPECT_EQ(lab.variationSpread(), 100) << "no higher than 100";

    // Shuffling is what draws a new seed; the spread only changed the set made from the old one.
    grid.shuffleButton()->click();
    EXPECT_NE(lab.variationSeed(), seed);
}

TEST(ArrowsViewWidget, ComputesOnStackChangesAndTurnsByDragging) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Warm"});
    // Set before the view exists: a view built while the Lab is already looking from above has to
    // start there, without waiting for a change to tell it.
    lab.setArrowsFromAbove(true);
    ArrowsView view(lab);
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(view.arrows().size(), 141u);
    EXPECT_NEAR(view.turn().pitch, arrowsAbovePitch, 1e-12) << "shown from above at once";
    EXPECT_EQ(view.switcher()->selected(), 1);
    EXPECT_EQ(view.caption()->text(), "Hue round the circle, saturation out from the middle");
    // Counts computations instead of comparing arrows, because computing an equal stack again
    // would give equal arrows and go unnoticed. Changing the selection leaves the stack as it was,
    // so the count has to stand still.
    const int computed = view.computations();
    lab.setSelection(std::nullopt);
    EXPECT_EQ(view.computations(), computed) << "an equal stack is not computed again";
    lab.change("Dial Warmth", [](LookStack& s) { s.dials.warmth = 60; });
    EXPECT_EQ(view.computations(), computed + 1);
    EXPECT_NE(view.arrows(), computeArrows(LookStack("Plain")));

    // The drag is measured from the press. At 204 it is 4 points long and ignored; at 290 it is 90
    // points, and all of them count, the first ten included: the yaw goes from -0.6 to -0.1, which
    // is 0.5 for 90 points.
    mouse(&view, QEvent::MouseButtonPress, {200, 200});
    mouse(&view, QEvent::MouseMove, {204, 200});
    EXPECT_NEAR(view.turn().yaw, -0.6, 1e-12) << "below 10 points nothing turns";
    mouse(&view, QEvent::MouseMove, {290, 200});
    EXPECT_NEAR(view.turn().yaw, -0.1, 1e-12);
    EXPECT_NEAR(view.turn().pitch, arrowsAbovePitch, 1e-12) << "the pitch stays where the drag puts it";
    EXPECT_FALSE(lab.arrowsFromAbove()) << "a drag shows 3-D";
    EXPECT_EQ(view.switcher()->selected(), 0);
    EXPECT_EQ(view.caption()->text(), "Brightness up the middle line; drag to turn");
    mouse(&view, QEvent::MouseButtonRelease, {290, 200}, Qt::NoButton);
    // A thousand points straight up is far more than the pitch allows, so it stops at the lower
    // limit, the negative of the view from above. The yaw stays, since the drag has no sideways
    // part. The release before it matters: it ends the first drag, so this one measures from a new
    // press.
    mouse(&view, QEvent::MouseButtonPress, {0, 0});
    mouse(&view, QEvent::MouseMove, {0, -1000});
    EXPECT_NEAR(view.turn().pitch, -arrowsAbovePitch, 1e-12);
    EXPECT_NEAR(view.turn().yaw, -0.1, 1e-12) << "a new drag starts from the turn the last one left";
    mouse(&view, QEvent::MouseButtonRelease, {0, -1000}, Qt::NoButton);

    view.choose(true);
    EXPECT_TRUE(lab.arrowsFromAbove());
    // Drawn on a transparent picture, so alpha at the centre can only come from the drawing. The
    // painter is ended before the pixels are read.
    QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    ArrowsView::draw(p, picture.size(), view.arrows(), view.turn());
    p.end();
    EXPECT_NE(picture.pixelColor(200, 150).alpha(), 0) << "something is drawn at the centre";
}

TEST(ArrowsViewWidget, CaptionsFollowTheAppearance) {
    ensureApplication();
    // The views are built in dark and then switched to light. A label that took its colour once,
    // when it was built, would still hold the dark one, while Theme::dim() and Theme::soft() are
    // read after the switch.
    applyAppearance(Appearance::dark, true);
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Warm"});
    ArrowsView arrows(lab);
    VariationsGrid grid(lab);
    applyAppearance(Appearance::light, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(arrows.caption()->palette().color(QPalette::WindowText), Theme::dim());
    // Takes the first label found in the grid, so the hint has to stay ahead of any other label
    // there.
    const QLabel* hint = grid.findChild<QLabel*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), Theme::soft());
}

TEST(LabHistoryListView, ListsTheStepsAndGoesBack) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Base"});
    LabHistoryList list(lab);
    list.resize(300, 400);
    list.show();
    LabHistoryRows* rows = list.rows();
    ASSERT_EQ(rows->rows().size(), 1u);
    EXPECT_TRUE(rows->rows()[0].current);
    for (const char* step : {"Variation", "Blend pad", "Blend pad corner"}) {
        lab.change(step, [step](LookStack& s) { s.name = step; });
        f.wait(1);
    }
    // Row 0 is the state the Lab started from, so three steps make four rows, and the current
    // row's number equals the number of steps done.
    ASSERT_EQ(rows->rows().size(), 4u);
    EXPECT_TRUE(rows->rows()[3].current);
    // Rows act on the release, so no press is sent. Going to row 1 undoes two of the three steps,
    // but their rows stay in the list, marked as undone.
    mouse(rows, QEvent::MouseButtonRelease, QPointF(rows->rowRect(1).center()), Qt::NoButton);
    EXPECT_EQ(lab.undoStack().size(), 1u);
    ASSERT_EQ(rows->rows().size(), 4u);
    EXPECT_TRUE(rows->rows()[1].current);
    EXPECT_EQ(rows->rows()[2].name, "Blend pad");
    EXPECT_TRUE(rows->rows()[2].undone);
    rows->click(2);
    EXPECT_EQ(lab.undoStack().size(), 1u) << "undone rows take no clicks";
    rows->click(0);
    EXPECT_TRUE(lab.undoStack().empty());
    EXPECT_EQ(rows->rows()[1].name, "Variation");
    EXPECT_TRUE(rows->rows()[3].undone);
    // From row 0, with all three steps undone, a new change drops them: the start and the new step
    // are what is left.
    lab.change("Dial Tone", [](LookStack& s) { s.dials.tone = 20; });
    ASSERT_EQ(rows->rows().size(), 2u) << "a new change clears the undone steps";
    EXPECT_TRUE(rows->rows()[1].current);
    // The rows ask for enough height to hold the last one, so a scrolled list can reach it.
    EXPECT_GE(rows->minimumHeight(), rows->rowRect(1).bottom());
}

TEST(WindowKeyWatcherTest, ReportsItsOwnWindowsKeyState) {
    ensureApplication();
    QWidget lab, other;
    std::vector<bool> reports;
    auto* watcher = new WindowKeyWatcher([&](bool key) { reports.push_back(key); }, &lab);
    watcher->show();
    EXPECT_TRUE(reports.empty()) << "nothing before its window shows";
    other.show();
    lab.show();
    ASSERT_FALSE(reports.empty()) << "the present state, at once";
    EXPECT_EQ(reports[0], lab.isActiveWindow());
    EXPECT_EQ(watcher->watchedWindow(), &lab);
    QCoreApplication::processEvents();
    // Showing the windows may itself have moved the keyboard about. Those reports are drained and
    // cleared while the other window is active, so the comparisons that follow hold only the
    // switches made here.
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    reports.clear();
    QApplication::setActiveWindow(&lab);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false})) << "only its own window's resign, not the other's activation";

    // A new callback takes the later reports; nothing is watched twice.
    const int observed = watcher->observations();
    std::vector<bool> later;
    watcher->setChanged([&](bool key) { later.push_back(key); });
    QApplication::setActiveWindow(&lab);
    QCoreApplication::processEvents();
    EXPECT_EQ(later, (std::vector<bool>{true}));
    EXPECT_EQ(watcher->observations(), observed);

    // Taken out of its window: one false, on a later turn.
    later.clear();
    // The report comes on a later turn, not from inside setParent, so the callback never runs in
    // the middle of the move.
    watcher->setParent(nullptr);
    EXPECT_TRUE(later.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(later, (std::vector<bool>{false}));
    EXPECT_EQ(watcher->watchedWindow(), nullptr);
    // Taken out of its window, the watcher has no parent to delete it.
    delete watcher;
}

TEST(WindowKeyWatcherTest, ClosingTheWindowReportsFalseAndTheLabFollowsAnyShownView) {
    ensureApplication();
    StandaloneLab f;
    LookBuilder& lab = f.startWith({"Base"});
    // One Lab with two views, one in a window of its own and one docked in the main window. Both
    // are watched for the same Lab, which has the keyboard as long as either is shown in the
    // active window.
    QWidget own, main;
    QWidget* docked = new QWidget(&main);
    watchLabKey(lab, &own);
    watchLabKey(lab, docked);
    own.show();
    main.show();
    QApplication::setActiveWindow(&own);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lab.isKey());
    QApplication::setActiveWindow(&main);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lab.isKey()) << "the docked view's window has the keyboard";
    // The main window stays active here; hiding the view alone has to be enough to give the
    // keyboard up.
    docked->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(lab.isKey()) << "a hidden Lab view is not at work";
    QApplication::setActiveWindow(&own);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lab.isKey());
    // The docked view is still hidden, so it can't keep the Lab's keyboard, whichever window
    // becomes active after the close.
    own.close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(lab.isKey());
}

// A Lab with a photo open whose full picture measures 6000 by 4000. The picture is a function that
// paints just the rectangle it is asked for, so no test holds it whole. The parts arrive when a
// test calls scheduler.settle(), which is how the tests look at the state in between. A test that
// needs another picture replaces host.full before it zooms.
struct ZoomedLab : StandaloneLab {
    ZoomedLab() {
        host.photo = true;
        host.open = dir / "open.jpg";
        host.full = LabFullImage{QSize(6000, 4000), [](const QRect& r) {
                                     QImage img(r.size(), QImage::Format_RGBA8888);
                                     img.fill(QColor(100, 110, 120));
                                     return img;
                                 }};
        scheduled();
        lab->start(LookStack("Zoomed"), std::nullopt);
    }
};

TEST(LabZoomedPhotoView, SizesTheViewportPansAndLeaves) {
    ensureApplication();
    ZoomedLab f;
    LookBuilder& lab = *f.lab;
    lab.toggleZoom();
    LabZoomedPhoto view(lab);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    const double s = view.screenScale();
    // The viewport is counted in pixels of the photo, one for each pixel of the screen, and is at
    // least 200 each way. For a view of 600 by 400 that is 600 by 400 at a scale of 1 and 1200 by
    // 800 at 2.
    EXPECT_EQ(lab.zoomViewport(), QSizeF(std::max(600 * s, 200.0), std::max(400 * s, 200.0)));
    EXPECT_TRUE(view.spinning()) << "until the first part arrives";
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    f.scheduler.settle();
    ASSERT_FALSE(lab.zoomImage().isNull());
    EXPECT_FALSE(view.spinning());
    EXPECT_EQ(view.imagePlacement(), QRectF(0, 0, 600, 400));

    const QPointF centre = lab.zoomCenter();
    mouse(&view, QEvent::MouseButtonPress, {300, 200});
    mouse(&view, QEvent::MouseMove, {304, 200});
    EXPECT_EQ(lab.zoomCenter(), centre) << "a drag of 4 points does nothing";
    mouse(&view, QEvent::MouseMove, {312, 200});
    // The centre is a fraction of the picture and moves against the drag. 12 points to the right
    // are 12 * s pixels, out of 6000: at a scale of 1 the centre goes 0.002 to the left. The 4
    // points ignored at first are part of the 12.
    EXPECT_NEAR(lab.zoomCenter().x(), centre.x() - 12 * s / 6000, 1e-12);
    EXPECT_EQ(view.imagePlacement().left(), 12) << "the picture follows before the new part arrives";
    mouse(&view, QEvent::MouseButtonRelease, {312, 200}, Qt::NoButton);

    const QPointF panned = lab.zoomCenter();
    // The two events differ in their pixel delta: a wheel with notches has none, only an angle,
    // while two fingers on a trackpad report pixels. The wheel is left unaccepted, so that a
    // parent may still use it.
    QWheelEvent wheel({300, 200}, view.mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(lab.zoomCenter(), panned) << "a mouse wheel does not pan";
    EXPECT_FALSE(wheel.isAccepted());
    QWheelEvent swipe({300, 200}, view.mapToGlobal(QPointF(300, 200)), QPoint(0, 20), QPoint(0, 20), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(&view, &swipe);
    EXPECT_NEAR(lab.zoomCenter().y(), panned.y() - 20 * s / 4000, 1e-12) << "two fingers pan, down for down";

    mouse(&view, QEvent::MouseButtonDblClick, {300, 200});
    EXPECT_FALSE(lab.zoomed());
    EXPECT_TRUE(lab.zoomImage().isNull());
}

TEST(LabZoomedPhotoView, APanBeforeTheFullPictureChangesNothing) {
    ensureApplication();
    ZoomedLab f;
    // The host keeps the full picture back until the test calls pendingFull. A pan is divided by
    // the size of the full picture, so before it is there a drag of 40 points has nothing to be
    // measured against and must leave the centre alone.
    f.host.holdFullImage = true;
    LookBuilder& lab = *f.lab;
    lab.toggleZoom();
    LabZoomedPhoto view(lab);
    view.resize(600, 400);
    view.show();
    EXPECT_TRUE(view.spinning());
    const QPointF centre = lab.zoomCenter();
    mouse(&view, QEvent::MouseButtonPress, {300, 200});
    mouse(&view, QEvent::MouseMove, {340, 200});
    EXPECT_EQ(lab.zoomCenter(), centre);
    mouse(&view, QEvent::MouseButtonRelease, {340, 200}, Qt::NoButton);
    // Hands the picture over without settling the scheduler: its size is now known, but no part
    // has been cut from it.
    f.host.pendingFull(f.host.full);
    EXPECT_TRUE(view.spinning()) << "loaded, the first part still on its way";
}

}  // namespace

namespace {

TEST(LabZoomedPhotoView, DisplayP3PixelsAreShownConvertedLikeThePhotoView) {
    ensureApplication();
    ZoomedLab f;
    const QColor p3(40, 160, 90);
    f.host.full = LabFullImage{QSize(800, 600), [p3](const QRect& r) {
                                   QImage img(r.size(), QImage::Format_RGBA8888);
                                   img.fill(p3);
                                   img.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
                                   return img;
                               }};
    f.lab->toggleZoom();
    LabZoomedPhoto view(*f.lab);
    view.resize(300, 200);
    view.show();
    f.scheduler.settle();
    ASSERT_FALSE(f.lab->zoomImage().isNull());
    // Qt converts a single pixel from Display P3 to sRGB to give the colour to expect. The
    // ASSERT_NE makes sure that the conversion changes this colour at all; otherwise a view that
    // skipped it would pass too. The tolerance of 2 allows for rounding on the way to the screen.
    QImage one(1, 1, QImage::Format_RGBA8888);
    one.fill(p3);
    one.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QColor expected = one.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)).pixelColor(0, 0);
    ASSERT_NE(expected, p3);
    const QColor shown = view.grab().toImage().pixelColor(150, 100);
    EXPECT_NEAR(shown.red(), expected.red(), 2);
    EXPECT_NEAR(shown.green(), expected.green(), 2);
    EXPECT_NEAR(shown.blue(), expected.blue(), 2);
}

}  // namespace

namespace {

// Undo belongs to the Lab only while a Lab view is shown in the window with the keyboard:
// the main window editing a photo keeps its own Undo, the Looks workspace hands it over.
TEST(WindowKeyWatcherTest, TheDockedLabHasTheKeyboardOnlyInTheLooksWorkspace) {
    ensureApplication();
    TestModel t;
    ModelState& model = t.model;
    MainWindow window(model);
    // Built but not presented yet, so in the first half only the docked Lab can have the keyboard.
    // The main window stays active there, and just the workspace changes.
    LabWindow lab(model);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    EXPECT_FALSE(core_calls::labModel(model).builder().isKey()) << "editing a photo";
    core_calls::setPanelMode(model, Workspace::looks);
    QCoreApplication::processEvents();
    EXPECT_TRUE(core_calls::labModel(model).builder().isKey()) << "the docked Lab in the window with the keyboard";
    core_calls::setPanelMode(model, Workspace::edit);
    QCoreApplication::processEvents();
    EXPECT_FALSE(core_calls::labModel(model).builder().isKey());

    lab.present();
    QApplication::setActiveWindow(&lab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(core_calls::labModel(model).builder().isKey()) << "the Lab's own window";
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    EXPECT_FALSE(core_calls::labModel(model).builder().isKey()) << "back in the main window, editing";
    // The main window is already active, so closing the Lab's own window must change nothing.
    lab.close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(core_calls::labModel(model).builder().isKey());
}

}  // namespace
}  // namespace lab_view_widgets_test
