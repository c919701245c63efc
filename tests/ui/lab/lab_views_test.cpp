// The Lab's views over the Lab's model: the layer list's model (drags move and group), the
// layer tools, the row menus, the top bar's hold and mode picker, the stage's pages and the
// root view's loading of the base picture.
#include "looks/look_builder.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_workspace.h"
#include "model/lab_model.h"
#include "model/looks_calls.h"
#include "model/snapshots_calls.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/lab/builder_stage.h"
#include "ui/lab/builder_top_bar.h"
#include "ui/lab/export_menu.h"
#include "ui/lab/ingredients_column.h"
#include "ui/lab/lab_photo_view.h"
#include "ui/lab/lab_rules.h"
#include "ui/lab/lab_window.h"
#include "ui/lab/layer_list_model.h"
#include "ui/lab/layer_rows.h"
#include "ui/lab/layers_column.h"
#include "ui/lab/proof_board.h"
#include "../model_fixture.h"
#include "../ui_fixture.h"
#include "colour/grade_snapshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QKeyEvent>
#include <QMouseEvent>

namespace k58::test {
namespace lab_views_test {
namespace {

// A release says that no button is held any more; every other type, moves included, says the left
// one is down. The event goes straight to the widget, so its effect can be checked on return.
void mouse(QWidget* w, QEvent::Type type, QPointF at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void click(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}
// Sends one key press for each character, with the text alone and no key code, so that every
// letter arrives as an edit of its own, as from the keyboard. That is what lets a test see whether
// a burst of edits joins in one step.
void type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

// The fixture the tests share: a whole model and, in b, its Lab. Members are initialised in the
// order they stand, and b refers into the model that t owns, so t has to come first.
struct Lab {
    TestModel t;
    LookBuilder& b = core_calls::labModel(t.model).builder();
    Lab() { ensureApplication(); }

    // Layers bottom to top; "name:g" puts the layer in group g (made on first use).
    void start(const std::vector<std::string>& names) {
        LookStack s("Test");
        std::map<std::string, Uuid> groups;
        for (const std::string& n : names) {
            // "A:G" gives a layer A in group G. Without a colon find returns npos, and substr(0,
            // npos) takes the whole name.
            const auto colon = n.find(':');
            LookLayer l(n.substr(0, colon), LayerKind::adjust);
            if (colon != std::string::npos) {
                const std::string g = n.substr(colon + 1);
                // The first layer to name a group creates it; the map keeps its id, so later
                // layers with the same name join it instead of making a second one.
                if (!groups.count(g)) {
                    LayerGroup group;
                    group.name = g;
                    groups[g] = group.id;
                    s.groups.push_back(group);
                }
                l.group = groups[g];
            }
            s.layers.push_back(l);
        }
        b.start(s, std::nullopt);
    }
    // Layers are searched before groups, so a layer hides a group of the same name; the tests keep
    // their names apart. It reads the present stack: after a rename only the new name is found. An
    // unknown name gives a default Uuid.
    Uuid id(const std::string& name) const {
        for (const LookLayer& l : b.stack().layers)
            if (l.name == name) return l.id;
        for (const LayerGroup& g : b.stack().groups)
            if (g.name == name) return g.id;
        return {};
    }
    // The list top first, as rows_ of the model show it.
    std::string list(const LayerListModel& m) const {
        // Writes the list as one line: a group's header in brackets, a layer inside a group with >
        // before it, any other layer by its name alone, as in "C [G] >B >A". Order, grouping and
        // collapsing can then be checked in one comparison.
        std::string out;
        for (int i = 0; i < m.rowCount(); ++i) {
            const QModelIndex index = m.index(i);
            if (!out.empty()) out += " ";
            const std::string name = index.data().toString().toStdString();
            out += index.data(LayerListModel::IsGroupRole).toBool() ? "[" + name + "]"
                   : index.data(LayerListModel::IndentedRole).toBool() ? ">" + name
                                                                       : name;
        }
        return out;
    }
};

TEST(LabLayerList, DraggingARowMovesItInOneStep) {
    Lab lab;
    lab.start({"A", "B", "C", "D"});
    LayerListModel m(lab.b);
    // The stack runs from bottom to top and the list from top to bottom, so layers given as A, B,
    // C, D read D C B A.
    EXPECT_EQ(lab.list(m), "D C B A");
    const std::size_t steps = lab.b.undoStack().size();
    // The second argument is a gap between the rows as they stand before the move: 0 is above the
    // top row, rowCount() below the last. C stands in row 1, so gaps 1 and 2 both leave it where
    // it is, and the call returns false.
    EXPECT_TRUE(m.dropRow(lab.id("A"), 0)) << "A dropped above the top row";
    EXPECT_EQ(lab.list(m), "A D C B");
    EXPECT_EQ(lab.b.undoStack().size(), steps + 1);
    EXPECT_EQ(lab.b.undoStack().back().name, "Move");
    EXPECT_TRUE(m.dropRow(lab.id("A"), m.rowCount()));
    EXPECT_EQ(lab.list(m), "D C B A");
    EXPECT_FALSE(m.dropRow(lab.id("C"), 1)) << "dropped where it is";
    EXPECT_FALSE(m.dropRow(lab.id("C"), 2)) << "dropped just below itself";
    // The order before the second drop was A D C B, yet undo leads to D C B A, the order before
    // the first. The two drops have the same step name and follow at once, so they count as one
    // step and go back together.
    lab.b.undo();
    EXPECT_EQ(lab.list(m), "D C B A") << "undo takes back the last drag only as a whole";
}

TEST(LabLayerList, DroppingOnAGroupsHeaderPutsTheLayerInIt) {
    Lab lab;
    lab.start({"A:G", "B:G", "C"});
    LayerListModel m(lab.b);
    EXPECT_EQ(lab.list(m), "C [G] >B >A");
    // The layer dropped on the header becomes the top one of the group, above B. The header stands
    // over the group's top layer, so it now leads the list.
    EXPECT_TRUE(m.dropOnto(lab.id("C"), m.rowOf(lab.id("G"))));
    EXPECT_EQ(lab.list(m), "[G] >C >B >A");
    EXPECT_EQ(lab.b.undoStack().back().name, "Group");
    // A drop that would change nothing, or whose target is no group, is refused with false.
    EXPECT_FALSE(m.dropOnto(lab.id("C"), m.rowOf(lab.id("G")))) << "already in it";
    EXPECT_FALSE(m.dropOnto(lab.id("A"), m.rowOf(lab.id("C")))) << "a layer's row is no group";

    // The same through the item model's own drop, as the view makes it.
    lab.start({"A:G", "B"});
    LayerListModel again(lab.b);
    // Row -1 with the header's index as the parent is how Qt says that something was dropped on an
    // item and not between two. The mime data belongs to the caller, so the test deletes it at the
    // end.
    QMimeData* data = again.mimeData({again.index(again.rowOf(lab.id("B")))});
    ASSERT_TRUE(again.canDropMimeData(data, Qt::MoveAction, -1, 0, again.index(again.rowOf(lab.id("G")))));
    again.dropMimeData(data, Qt::MoveAction, -1, 0, again.index(again.rowOf(lab.id("G"))));
    EXPECT_EQ(lab.list(again), "[G] >B >A");
    delete data;
}

TEST(LabLayerList, SelectingAndRenamingRepaintWithoutRebuildingTheRows) {
    Lab lab;
    lab.start({"A", "B"});
    LayerListModel m(lab.b);
    // Resets are counted because a reset makes a Qt view forget its current item and close an open
    // editor. A new selection or name must therefore only repaint the rows; adding a layer changes
    // the rows themselves and is allowed one reset.
    const int resets = m.resets();
    lab.b.setSelection(lab.id("A"));
    lab.b.updateLayer(lab.id("A"), "Name", [](LookLayer& l) { l.name = "Alpha"; });
    EXPECT_EQ(m.resets(), resets);
    EXPECT_EQ(lab.list(m), "B Alpha");
    EXPECT_TRUE(m.index(1).data(LayerListModel::SelectedRole).toBool());
    lab.b.addLayer(LayerKind::colour);
    EXPECT_EQ(m.resets(), resets + 1);
}

TEST(LabLayerRows, MenusActOnTheirOwnRow) {
    Lab lab;
    lab.start({"A:G", "B:G", "C"});
    // Both helpers ask for the menu afresh each time, because its titles depend on the state of
    // the row: Bypass turns into Turn On, Solo into Stop Solo.
    auto titles = [&](const std::string& name) {
        std::vector<std::string> out;
        for (const RowMenuItem& i : rowMenuItems(lab.b, lab.id(name))) out.push_back(i.title);
        return out;
    };
    auto run = [&](const std::string& name, const std::string& title) {
        // Returns right after running the entry, since the stack the menu was made for may have
        // changed by then. A title that isn't found fails the test instead of passing in silence.
        for (RowMenuItem& i : rowMenuItems(lab.b, lab.id(name)))
            if (i.title == title) return i.run();
        ADD_FAILURE() << title;
    };
    // Empty titles are separators and they count in the indexes: entry 6 is a separator in a
    // group's menu but the grouping entry in a layer's.
    EXPECT_EQ(titles("G"), (std::vector<std::string>{"Bypass", "Solo", "", "Move Up", "Move Down", "Ungroup", "",
                                                     "Save as an Ingredient", "", "Delete Group and Its Layers"}));
    EXPECT_EQ(titles("C")[6], "Put in a New Group");
    lab.b.toggleEnabled(lab.id("A"));
    lab.b.toggleSolo(lab.id("A"));
    EXPECT_EQ(titles("A")[0], "Turn On");
    EXPECT_EQ(titles("A")[1], "Stop Solo");
    EXPECT_EQ(titles("A")[6], "Take Out of Group");
    const std::size_t steps = lab.b.undoStack().size();
    run("A", "Stop Solo");
    EXPECT_FALSE(lab.b.stack().solo);
    EXPECT_EQ(lab.b.undoStack().size(), steps) << "soloing is not a step";
    run("A", "Take Out of Group");
    EXPECT_EQ(lab.b.undoStack().back().name, "Ungroup layer");
    EXPECT_EQ(lab.b.stack().groups.size(), 1u) << "the group keeps B";
    // A was taken out of the group before, so only B goes with it, and A and C are the two layers
    // left.
    run("G", "Delete Group and Its Layers");
    EXPECT_EQ(lab.b.stack().layers.size(), 2u);
    EXPECT_EQ(lab.b.undoStack().back().name, "Delete");
}

TEST(LabLayerRows, ClicksOnTheEyeChevronAndSoloHitTheirParts) {
    // The geometry needs nothing but a rectangle and two flags, first whether the row is a group,
    // then whether it is indented, so it can be checked without a widget.
    const QRectF row(0, 0, 320, 40);
    const RowParts layer = rowParts(row, false, true);
    EXPECT_DOUBLE_EQ(layer.eye.left(), 26) << "indented layers start 26 in";
    EXPECT_EQ(rowHit(row, false, false, {17, 20}), RowHit::eye);
    // The same point twice: (40, 20) is the chevron on a group's row and plain row on a layer's,
    // so the hit test has to know which kind of row it is given.
    EXPECT_EQ(rowHit(row, true, false, {40, 20}), RowHit::chevron);
    EXPECT_EQ(rowHit(row, false, false, {40, 20}), RowHit::row) << "a layer has no chevron";
    EXPECT_EQ(rowHit(row, false, false, {303, 20}), RowHit::solo);
    EXPECT_EQ(rowHit(row, false, false, {150, 5}), RowHit::row);
}

TEST(LabLayersColumn, ToolsFollowTheSelectionAndUngroupDissolvesTheWholeGroup) {
    Lab lab;
    lab.start({"A:G", "B:G", "C"});
    lab.b.setSelection(std::nullopt);
    LayersColumn column(lab.t.model, lab.b);
    EXPECT_FALSE(column.tools()->isEnabled());
    // Inspectors are compared by address: a new selection must bring another widget than the one
    // shown with nothing selected.
    QWidget* hint = column.inspector();
    lab.b.setSelection(lab.id("G"));
    EXPECT_TRUE(column.tools()->isEnabled());
    EXPECT_FALSE(column.duplicateButton()->isEnabled());
    EXPECT_EQ(column.groupButton()->toolTip(), "Ungroup");
    EXPECT_NE(column.inspector(), hint) << "a fresh inspector for the group";
    lab.b.setSelection(lab.id("A"));
    // Kept to compare after the edit. Replacing the inspector on each change of a value would take
    // the focus from the very control that makes the change.
    QWidget* inspector = column.inspector();
    EXPECT_TRUE(column.duplicateButton()->isEnabled());
    lab.b.updateLayer(lab.id("A"), "Strength", [](LookLayer& l) { l.amount = 40; });
    EXPECT_EQ(column.inspector(), inspector) << "an edit keeps the inspector (and its focus)";
    // Only A is selected, but the button dissolves the whole group, so B has to come out as well.
    // The same button then offers to make a group, since A is no longer in one.
    column.groupButton()->click();
    EXPECT_TRUE(lab.b.stack().groups.empty());
    for (const LookLayer& l : lab.b.stack().layers) EXPECT_FALSE(l.group) << l.name;
    EXPECT_EQ(column.groupButton()->toolTip(), "Put in a group (then move layers into it)");
    column.groupButton()->click();
    EXPECT_EQ(lab.b.undoStack().back().name, "Group");
    EXPECT_EQ(column.paneSwitch()->items()[1], "Extras");
    // The dot behind Extras means that an extra does something to the picture. A size without its
    // grain or halation does nothing and gives no dot.
    lab.b.change("Extras", [](LookStack& s) {
        s.extras.grainSize = 80;
        s.extras.halationSize = 10;
    });
    EXPECT_EQ(column.paneSwitch()->items()[1], "Extras") << "sizes alone add nothing";
    // The vignette may be negative, so the test for the dot has to be "not zero" and not "greater
    // than zero".
    lab.b.change("Extras", [](LookStack& s) { s.extras.vignette = -20; });
    EXPECT_EQ(column.paneSwitch()->items()[1], "Extras \u2022") << "lighter corners count too";
    // The vignette goes back to 0 in the same change, so the dot now rests on the grain alone.
    lab.b.change("Extras", [](LookStack& s) {
        s.extras.vignette = 0;
        s.extras.grain = 20;
    });
    EXPECT_EQ(column.paneSwitch()->items()[1], "Extras \u2022");
}

TEST(LabTopBar, BeforeShowsWhileHeldAndTheModePickerRendersAndVaries) {
    Lab lab;
    lab.start({"A"});
    BuilderTopBar bar(lab.t.model, lab.b, true);
    bar.resize(1200, 58);
    bar.show();
    mouse(bar.beforeButton(), QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(lab.b.showBefore());
    EXPECT_TRUE(lab.b.undoStack().empty() || lab.b.undoStack().back().name != "Before");
    // While a button is held Qt sends the release to the widget that was pressed, even from
    // outside it, so the hold has to end wherever the pointer is let go.
    mouse(bar.beforeButton(), QEvent::MouseButtonRelease, {-50, -50});
    EXPECT_FALSE(lab.b.showBefore()) << "released outside the button";
    mouse(bar.beforeButton(), QEvent::MouseButtonPress, {10, 10});
    // Hidden in the middle of a hold, the bar gets no release, so hiding has to end the hold
    // itself. Otherwise the Lab would stay on the unedited picture.
    bar.hide();
    EXPECT_FALSE(lab.b.showBefore()) << "a hold cut short ends";

    const int renders = lab.b.renderRequests();
    const std::size_t steps = lab.b.undoStack().size();
    // The picker has four segments, so the middle of the third lies at 2.5 / 4 = 5 / 8 of its
    // width.
    click(bar.modePicker(), QPointF(bar.modePicker()->width() * 5 / 8.0, 14));  // the third segment
    EXPECT_EQ(lab.b.mode(), LookBuilder::Mode::variations);
    // Choosing this mode has to do two things beyond the switch: make a set of variations if there
    // is none, and ask for it to be rendered.
    EXPECT_GT(lab.b.renderRequests(), renders);
    EXPECT_FALSE(lab.b.variations().empty());
    EXPECT_EQ(lab.b.undoStack().size(), steps) << "choosing a mode is not a step";

    bar.nameField()->setFocus();
    bar.nameField()->selectAll();
    // Clearing from code is not typing: QLineEdit sends textEdited only for what the user enters.
    // The four letters of Dune are then four edits under one step name, close enough together to
    // join.
    bar.nameField()->clear();
    type(bar.nameField(), "Dune");
    EXPECT_EQ(lab.b.stack().name, "Dune");
    EXPECT_EQ(lab.b.undoStack().back().name, "Rename");
    EXPECT_EQ(lab.b.undoStack().size(), steps + 1) << "one burst of typing is one step";
    EXPECT_EQ(bar.caption()->text(), "Not saved yet");
}

TEST(LabStage, SwitchingModesKeepsThePagesAndTheirScaledPictures) {
    Lab lab;
    lab.start({"A"});
    // The photo page needs a base before it has anything to scale, and so before the number of
    // scaled copies can say anything.
    QImage base(600, 400, QImage::Format_RGBA8888);
    base.fill(QColor(120, 90, 60));
    lab.b.setRawBases(base, {});
    BuilderStage stage(lab.t.model, lab.b);
    stage.resize(900, 700);
    stage.show();
    QCoreApplication::processEvents();
    LabPhotoView* photo = stage.photoView();
    ASSERT_EQ(stage.currentPage(), photo);
    // repaint() paints before it returns, so the number read next already includes this painting.
    photo->repaint();
    const int copies = photo->scaledCopies();
    EXPECT_GE(copies, 1);
    ASSERT_NE(stage.dialsBar(), nullptr);
    lab.b.setMode(LookBuilder::Mode::proof);
    EXPECT_NE(stage.currentPage(), photo);
    lab.b.setMode(LookBuilder::Mode::variations);
    // The bar is asked for anew after every switch instead of being kept in a variable, because
    // the stage has none in this mode.
    EXPECT_EQ(stage.dialsBar(), nullptr) << "no dials under the variations";
    lab.b.setMode(LookBuilder::Mode::photo);
    EXPECT_EQ(stage.currentPage(), photo) << "the same page comes back";
    photo->repaint();
    EXPECT_EQ(photo->scaledCopies(), copies) << "nothing scaled again";
    EXPECT_NE(stage.dialsBar(), nullptr);
}

TEST(LabWindowView, LoadsTheBaseOnAppearanceAndOncePerPhotoSwitch) {
    Lab lab;
    ModelState& model = lab.t.model;
    const auto& folder = photoFolder(3);
    std::vector<PhotoItem> photos;
    // The folder is listed in no particular order. That is enough here, since the test only needs
    // two different photos.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        photos.push_back({QUrl::fromLocalFile(QString::fromStdString(entry.path().string()))});
    ASSERT_GE(photos.size(), 2u);
    const int before = lab.b.baseLoads();
    LookBuilderView view(model, false);
    view.resize(1100, 700);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(lab.b.baseLoads(), before + 1) << "no base yet: loaded on appearance, with no photo open";
    // The stage gets what the columns leave: 1100 - 236 - 348 - 2 = 514.
    EXPECT_EQ(view.stage()->width(), 1100 - 236 - 348 - 2) << "the columns keep their widths";
    // The list and the index are set in two calls, but only one load may come of them, hence 2 and
    // not 3.
    core_calls::setPhotos(model, photos);
    core_calls::setCurrentIndex(model, 0);
    EXPECT_EQ(lab.b.baseLoads(), before + 2) << "opening a photo counts as a change";
    core_calls::setCurrentIndex(model, 1);
    EXPECT_EQ(lab.b.baseLoads(), before + 3);
    core_calls::setCurrentIndex(model, 1);
    EXPECT_EQ(lab.b.baseLoads(), before + 3) << "the same photo again";
    // Gives the Lab a base as a finished load would. Up to here it had none, so showing the view
    // again would have been a reason to load; with a base it no longer is.
    QImage base(60, 40, QImage::Format_RGBA8888);
    base.fill(Qt::gray);
    lab.b.setRawBases(base, {});
    view.hide();
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(lab.b.baseLoads(), before + 3) << "shown again with a base: nothing reloaded";
}

}  // namespace
}  // namespace lab_views_test
}  // namespace k58::test

namespace k58::test {
namespace lab_views_test {
namespace {

TEST(LabExportMenu, LogFootageOffersTheSevenEncodingsAndEveryOneInOrder) {
    const std::vector<ExportItem> items = exportMenuItems();
    std::vector<std::string> titles;
    for (const ExportItem& i : items) titles.push_back(i.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Colour Table (.cube)\u2026", "Lightroom Profile and Preset\u2026",
                                                "For Log Footage", "", "Look Pack\u2026"}));
    // Seven encodings, a separator and the entry for all of them make nine.
    const std::vector<ExportItem>& logs = items[2].sub;
    ASSERT_EQ(logs.size(), 9u);
    std::vector<LogProfile> order;
    // Each of the seven entries stands for exactly one profile. Their order is collected, so that
    // the last entry can be held against it: it has to export the same seven, in the order in
    // which the menu lists them.
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(logs[i].logs.size(), 1u);
        order.push_back(logs[i].logs.front());
        EXPECT_NE(logs[i].logs.front(), LogProfile::none);
    }
    EXPECT_EQ(logs[0].title, "Sony S-Log3\u2026");
    EXPECT_EQ(logs[6].title, "Nikon N-Log\u2026");
    EXPECT_TRUE(logs[7].title.empty());
    EXPECT_EQ(logs[8].title, "Every Camera Log\u2026");
    EXPECT_EQ(logs[8].logs, order);
    EXPECT_TRUE(items[0].built && items[4].built);
    EXPECT_TRUE(items[1].built && items[2].built && logs[0].built && logs[8].built);
}

TEST(LabExportMenu, DisabledWithoutLayers) {
    ensureApplication();
    TestModel t;
    LookBuilder& b = core_calls::labModel(t.model).builder();
    b.start(LookStack("Empty"), std::nullopt);
    ExportMenu menu(b);
    EXPECT_FALSE(menu.isEnabled());
    // The menu isn't built again here: it has to follow the Lab by itself as soon as the first
    // layer comes.
    b.addLayer(LayerKind::adjust);
    EXPECT_TRUE(menu.isEnabled());
}

TEST(LabIngredients, SavedIngredientsReplaceTheHintAndRenameAndDeleteAtOnce) {
    ensureApplication();
    TestModel t;
    ModelState& model = t.model;
    LookBuilder& b = core_calls::labModel(model).builder();
    b.start(LookStack("Look"), std::nullopt);
    IngredientsColumn column(model, b);
    column.show();
    EXPECT_TRUE(column.myHint()->isVisibleTo(&column));
    EXPECT_FALSE(column.snapshotMenu()->isVisibleTo(&column)) << "no snapshots, no menu";
    // Counted before anything is saved, so the end of the test can check that deleting the
    // ingredient leaves just the built-in rows.
    const int builtIn = int(column.rows().size());
    EXPECT_EQ(builtIn, 1 + 7 + 19);
    b.addLayer(LayerKind::colour);
    b.saveIngredient(b.stack().layers.back().id);
    ASSERT_EQ(b.myIngredients().size(), 1u);
    // The hint and the rows are read after a turn of the event loop, which gives the column time
    // to rebuild its shelf.
    QCoreApplication::processEvents();
    EXPECT_FALSE(column.myHint()->isVisibleTo(&column));
    QList<ShelfRow*> rows = column.rows();
    // Looks for the saved name and note together, so a row that has the title but not the note as
    // its tooltip would not pass.
    auto mine = std::find_if(rows.begin(), rows.end(), [&](ShelfRow* r) {
        return r->text() == QString::fromStdString(b.myIngredients().front().name) &&
               r->toolTip() == QString::fromStdString(b.myIngredients().front().note);
    });
    ASSERT_NE(mine, rows.end());
    // The id and the name are copies. The renames change the ingredient in place, so a reference
    // to the old name would change with it.
    const Uuid id = b.myIngredients().front().id;
    const std::string name = b.myIngredients().front().name;
    // Stands in for the dialog that asks for a name, so the test needs no one to answer it. An
    // empty answer has to leave the old name, since a row without a name could hardly be found
    // again.
    column.ask = [](const QString&) { return std::optional<QString>(""); };
    column.rename(id);
    EXPECT_EQ(b.myIngredients().front().name, name) << "an empty name changes nothing";
    column.ask = [](const QString&) { return std::optional<QString>("Warm wash"); };
    column.rename(id);
    EXPECT_EQ(b.myIngredients().front().name, "Warm wash");
    const std::size_t layers = b.stack().layers.size();
    (*std::find_if(rows.begin(), rows.end(), [](ShelfRow* r) { return r->text() == "Matte Blacks"; }))->click();
    EXPECT_EQ(b.stack().layers.size(), layers + 1);
    // The step's name is made of the word Add and the row's title.
    EXPECT_EQ(b.undoStack().back().name, "Add Matte Blacks");
    b.deleteIngredient(id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(column.myHint()->isVisibleTo(&column));
    EXPECT_EQ(int(column.rows().size()), builtIn);

    GradeSnapshot snap;
    snap.name = "Warm evening";
    // Set on the model, not on the column. The menu has to appear at once, with no turn of the
    // event loop in between.
    snapshots_calls::setSnapshots(model, {snap});
    EXPECT_TRUE(column.snapshotMenu()->isVisibleTo(&column));
    ASSERT_EQ(column.snapshotMenu()->menu()->actions().size(), 1);
    EXPECT_EQ(column.snapshotMenu()->menu()->actions().front()->text(), "Warm evening");
}

}  // namespace
}  // namespace lab_views_test
}  // namespace k58::test

namespace k58::test {
namespace lab_views_test {
namespace {

TEST(LabProofBoard, TilesFillTheColumnsAndKeepTheirAreasBetweenTheLimits) {
    // Three columns with two gaps of 14 in 900 make each tile (900 - 28) / 3 = 290.67 wide. At
    // that width the first picture is about 194 high and keeps its shape, the second would be 436
    // and is held to 260, the third would be about 48 and is raised to 180.
    const ProofTileRects r = proofTileRects(900, {{300, 200}, {200, 300}, {600, 100}, {}}, 14);
    ASSERT_EQ(r.picture.size(), 4u);
    EXPECT_NEAR(r.picture[0].width(), 290.6667, 1e-3);
    EXPECT_NEAR(r.picture[1].left(), 290.6667 + 14, 1e-3);
    EXPECT_DOUBLE_EQ(r.picture[1].height(), 260);
    EXPECT_DOUBLE_EQ(r.picture[2].height(), 180);
    EXPECT_DOUBLE_EQ(r.picture[3].height(), 200) << "a tile without a picture holds its place";
    // 260 for the tallest picture of the first row, 6 down to its name, 14 for the name and a gap
    // of 14: the fourth tile starts at 294.
    EXPECT_DOUBLE_EQ(r.picture[3].top(), 260 + 6 + 14 + 14) << "the next row starts under the tallest tile";
    EXPECT_DOUBLE_EQ(r.name[0].top(), r.picture[0].bottom() + 6);
    EXPECT_DOUBLE_EQ(r.height, r.name[3].bottom());
}

TEST(LabProofBoard, HeaderSetsAndTheRemoveButtonFollowTheChosenSet) {
    ensureApplication();
    TestModel t;
    LookBuilder& b = core_calls::labModel(t.model).builder();
    b.start(LookStack("Look"), std::nullopt);
    QImage chart(300, 200, QImage::Format_RGBA8888);
    chart.fill(Qt::gray);
    b.setRawBases(chart, {{"chart", "Test chart", chart}});
    ProofBoard board(b);
    board.resize(700, 900);
    board.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(board.setMenu()->text(), "This Photo and Its Folder");
    EXPECT_FALSE(board.missing()->isVisibleTo(&board));
    EXPECT_FALSE(board.checksRow()->isVisibleTo(&board)) << "no checks, no row";
    ProofGrid* grid = board.grid();
    // The button's place is known even while no button is offered, so the test can press exactly
    // there and show that nothing is removed without a chosen set.
    const QPointF inside = grid->removeButton(0).center();
    mouse(grid, QEvent::MouseMove, inside);
    EXPECT_EQ(grid->hoveredTile(), std::optional<std::string>("chart"));
    mouse(grid, QEvent::MouseButtonPress, inside);
    EXPECT_EQ(b.proof().size(), 1u) << "no set chosen: no remove button";

    QString proposed;
    // Answers in place of the dialog and keeps the name that was proposed. The set is then saved
    // under the answer, not under the proposal.
    board.askNewSet = [&](const QString& p) {
        proposed = p;
        return std::optional<QString>("Harbour tests");
    };
    board.saveAsSet();
    EXPECT_EQ(proposed, "Test photos 1");
    ASSERT_TRUE(b.proofSet());
    EXPECT_EQ(board.setMenu()->text(), "Harbour tests");
    // An empty answer must not leave a set without a name: the menu that shows the chosen set
    // would have nothing to show.
    board.askRename = [](const QString&) { return std::optional<QString>(""); };
    board.renameSet();
    EXPECT_EQ(b.proofSet()->name, "Harbour tests") << "an empty rename is ignored";
    b.setMissingProofPhotos(1);
    EXPECT_EQ(board.missing()->text(), "1 can't be found");
    EXPECT_TRUE(board.missing()->isVisibleTo(&board));
    b.setChecks({{ProofCheck::Kind::clipping, false, "Clips", "2% of the chart goes white"}});
    EXPECT_TRUE(board.checksRow()->isVisibleTo(&board));
}

}  // namespace
}  // namespace lab_views_test
}  // namespace k58::test

namespace k58::test {
namespace lab_views_test {
namespace {

// Sends the double-click alone, without the press and release that Qt delivers before it from a
// real mouse.
void doubleClick(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(LabPhotoView, ToolsTagsAndClicksFollowTheStage) {
    Lab lab;
    lab.start({"A"});
    LabPhotoView view(lab.t.model, lab.b);
    view.resize(800, 600);
    view.show();
    EXPECT_EQ(view.shows(), LabPhotoView::Shows::noPhoto);
    EXPECT_FALSE(view.zoomButton()->isVisibleTo(&view)) << "no photo, no 100%";
    QImage base(600, 400, QImage::Format_RGBA8888);
    base.fill(QColor(200, 40, 40));
    // A base is enough for a picture on the stage, but not for 100 %, which works from the photo
    // open in the main window; there is none here, so the double-click is ignored.
    lab.b.setRawBases(base, {});
    EXPECT_EQ(view.shows(), LabPhotoView::Shows::picture);
    doubleClick(&view, view.pictureRect().center());
    EXPECT_FALSE(lab.b.zoomed()) << "double-clicks need a photo open in the main window";

    // Softness only says how gently a limit fades. While the range still takes in every tone there
    // is no limit to fade, so there is nothing to show. The lower limit of 0.3 set next is a real
    // one, and the button appears.
    lab.b.updateLayer(lab.id("A"), "Softness", [](LookLayer& l) { l.range.softness = 0.5; });
    lab.b.setSelection(lab.id("A"));
    EXPECT_FALSE(view.showWhereButton()->isVisibleTo(&view)) << "softness alone limits nothing";
    lab.b.updateLayer(lab.id("A"), "Tones", [](LookLayer& l) { l.range.tonesLow = 0.3; });
    EXPECT_TRUE(view.showWhereButton()->isVisibleTo(&view));
    EXPECT_EQ(view.showWhereButton()->toolTip(), "Show where \u201cA\u201d applies: the picture there, grey everywhere else");

    lab.b.setShowBefore(true);
    EXPECT_EQ(view.tag(), "Before");
    EXPECT_FALSE(view.tools()->isVisibleTo(&view)) << "the tools go while the look is off";
    lab.b.setShowBefore(false);
    // The range is asked for, but no picture of it has been rendered. The view falls back to the
    // ordinary preview, and a tag would then claim something that isn't on show.
    lab.b.setShowRange(true);
    EXPECT_EQ(view.tag(), "") << "no range picture yet: the preview, untagged";

    // While a pick is on, a click on the picture takes its colour, so the 100 % button makes way
    // and Cancel is the way out without a new layer.
    view.pickButton()->click();
    ASSERT_TRUE(lab.b.picking());
    EXPECT_TRUE(view.cancelButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.zoomButton()->isVisibleTo(&view));
    const std::size_t layers = lab.b.stack().layers.size();
    // The centre of the base is a plain red, so there is a colour to take, and the click adds
    // exactly one layer.
    click(&view, view.pictureRect().center());
    EXPECT_FALSE(lab.b.picking()) << "a click on the picture ends the pick";
    EXPECT_EQ(lab.b.stack().layers.size(), layers + 1) << "with a Colour Shift layer of the colour there";
    view.pickButton()->click();
    view.cancelButton()->click();
    EXPECT_FALSE(lab.b.picking());
}

TEST(LabPhotoView, SideBySideTilesSwitchVariants) {
    Lab lab;
    lab.start({"A"});
    lab.b.addVariant(true);
    lab.b.addVariant(true);
    // Adding a variant makes it the current one, so the Lab is put back on the first before the
    // clicks are tried.
    lab.b.switchVariant(0);
    lab.b.setSideBySide(true);
    LabPhotoView view(lab.t.model, lab.b);
    view.resize(1000, 600);
    view.show();
    EXPECT_EQ(view.shows(), LabPhotoView::Shows::sideBySide);
    click(&view, QPointF(980, 580));  // outside every tile
    EXPECT_EQ(lab.b.variant(), 0);
    // Asks the same function for the tiles of three variants. The area is the view of 1000 by 600
    // less 20 at the left, the right and the bottom and 56 at the top.
    const std::vector<QRectF> tiles = sideBySideCells(3, QRectF(20, 56, 960, 524), 1.5);
    click(&view, tiles[1].center());
    EXPECT_EQ(lab.b.variant(), 1);
    click(&view, tiles[1].center());
    EXPECT_EQ(lab.b.variant(), 1) << "the current tile changes nothing";
    lab.b.switchVariant(0);
    // Removed from the end: taking out 1 first would move the last variant to 1 and leave nothing
    // at 2. Side by side is never switched off here, so with one variant left the view itself has
    // to fall back to the normal photo.
    lab.b.removeVariant(2);
    lab.b.removeVariant(1);
    EXPECT_NE(view.shows(), LabPhotoView::Shows::sideBySide) << "one variant: the normal photo view";
}

TEST(LabTopBar, ApplyDockedGoesBackToEditAndTheWindowButtonMovesTheLab) {
    Lab lab;
    ModelState& model = lab.t.model;
    lab.start({"A"});
    lab.b.change("Strength", [](LookStack& s) { s.layers.front().amount = 50; });
    // Two bars over one Lab, one docked in the main window and one for the Lab's own window. The
    // last argument is the whole difference: it decides the tooltips and which way the window
    // button moves the Lab.
    BuilderTopBar docked(model, lab.b, true);
    BuilderTopBar own(model, lab.b, false);
    EXPECT_EQ(docked.windowButton()->toolTip(), "Open the Lab in a window of its own (for a second screen)");
    EXPECT_EQ(own.windowButton()->toolTip(), "Put the Lab back in the main window");
    EXPECT_EQ(docked.applyButton()->toolTip(), "Save the look, put it on the photo and go back to Edit");
    EXPECT_FALSE(docked.applyButton()->isEnabled()) << "no photo open";
    core_calls::setPanelMode(model, Workspace::looks);
    // The request is a counter, so a second request can be told from the first; the test compares
    // with the number read before the click.
    const int requests = looks_calls::builderRequest(model);
    docked.windowButton()->click();
    EXPECT_EQ(looks_calls::builderRequest(model), requests + 1) << "the Lab's own window is asked for";
    // The main window has to leave the Looks workspace as well, or the Lab would be shown in both
    // places.
    EXPECT_NE(core_calls::panelMode(model), Workspace::looks);
    own.windowButton()->click();
    EXPECT_EQ(core_calls::panelMode(model), Workspace::looks) << "back in the main window";
    EXPECT_FALSE(docked.saveAsNewButton()->isVisibleTo(&docked));
}

TEST(LabIngredients, RowsFillWhilePressedOrUnderThePointer) {
    ensureApplication();
    ShelfRow row("leaf", "Muted Greens", "Greens toward olive, less saturated");
    row.resize(200, 28);
    row.show();
    EXPECT_EQ(row.fill(), ShelfRow::Fill::none);
    // The enter and leave events are made by hand, so the result doesn't depend on where the real
    // pointer happens to be.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.fill(), ShelfRow::Fill::hover);
    // The pointer is still over the row, so pressed has to win over hover.
    mouse(&row, QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(row.fill(), ShelfRow::Fill::pressed);
    mouse(&row, QEvent::MouseButtonRelease, {10, 10});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.fill(), ShelfRow::Fill::none);
}

}  // namespace
}  // namespace lab_views_test
}  // namespace k58::test

namespace k58::test {
namespace lab_views_test {
namespace {

TEST(LabLayerList, TheRowsButtonsCollapseBypassAndSoloThroughTheDelegate) {
    Lab lab;
    lab.start({"A:G", "B"});
    LayerList list(lab.b);
    list.resize(348, 280);
    list.show();
    // The rows have no rectangles to click until the list has been shown and laid out.
    QCoreApplication::processEvents();
    QListView* view = list.view();
    // Finds the centre of one part of a row, with part choosing which. The row, its rectangle and
    // its indent are worked out anew on each call, because collapsing a group moves the rows. The
    // view's rectangle is trimmed by 1 at the top and the bottom before the parts are laid out in
    // it.
    auto partOf = [&](const std::string& name, auto part) {
        const QModelIndex index = list.model()->index(list.model()->rowOf(lab.id(name)));
        const QRectF rect = QRectF(view->visualRect(index)).adjusted(0, 1, 0, -1);
        const bool group = index.data(LayerListModel::IsGroupRole).toBool();
        return part(rowParts(rect, group, index.data(LayerListModel::IndentedRole).toBool())).center();
    };
    const std::size_t steps = lab.b.undoStack().size();
    // An item view gets its mouse events through its viewport, so the clicks go there;
    // visualRect() is in the viewport's coordinates too.
    click(view->viewport(), partOf("G", [](const RowParts& p) { return p.chevron; }));
    ASSERT_EQ(lab.b.stack().groups.size(), 1u);
    EXPECT_TRUE(lab.b.stack().groups.front().collapsed);
    EXPECT_EQ(lab.b.undoStack().back().name, "Collapse");
    EXPECT_EQ(lab.list(*list.model()), "B [G]");
    // Opened again not only for the step count: A has a row to click only while its group is open,
    // and its eye is clicked further on.
    click(view->viewport(), partOf("G", [](const RowParts& p) { return p.chevron; }));
    EXPECT_FALSE(lab.b.stack().groups.front().collapsed);
    // Both clicks make their change under one step name within the join window, so they share a
    // step.
    EXPECT_EQ(lab.b.undoStack().size(), steps + 1) << "two toggles in quick succession are one step";
    click(view->viewport(), partOf("B", [](const RowParts& p) { return p.solo; }));
    EXPECT_EQ(lab.b.stack().solo, lab.id("B"));
    EXPECT_EQ(lab.b.undoStack().size(), steps + 1) << "soloing is not a step";
    click(view->viewport(), partOf("A", [](const RowParts& p) { return p.eye; }));
    EXPECT_EQ(lab.b.undoStack().back().name, "Bypass");
    EXPECT_FALSE(lab.b.stack().layers.front().enabled);
    click(view->viewport(), partOf("A", [](const RowParts& p) { return p.text; }));
    EXPECT_EQ(lab.b.selection(), lab.id("A")) << "a click elsewhere on the row selects it";
}

}  // namespace
}  // namespace lab_views_test
}  // namespace k58::test

namespace k58::test {
namespace lab_views_test {
namespace {

TEST(LabProofBoard, TheClipBadgeStandsInTheCornerAndMakesWayForTheRemoveButton) {
    ensureApplication();
    TestModel t;
    LookBuilder& b = core_calls::labModel(t.model).builder();
    b.start(LookStack("Look"), std::nullopt);
    QImage picture(300, 200, QImage::Format_RGBA8888);
    picture.fill(Qt::gray);
    // The first picture clips 3.4% at one end. The second has exactly 1% at each end, which shows
    // nothing: the limit has to be passed, not just reached, and the two ends aren't added up,
    // since 2% would be over it.
    b.setProof({{"a", "a.jpg", picture, picture, LookChecks::Clip{0.034, 0, {}}},
                {"b", "b.jpg", picture, picture, LookChecks::Clip{0.01, 0.01, {}}}});
    ProofGrid grid(b);
    grid.resize(600, 600);
    grid.show();
    EXPECT_TRUE(grid.clipBadgeRect(1).isEmpty()) << "exactly 1% shows nothing";
    const QRectF corner = grid.clipBadgeRect(0);
    ASSERT_FALSE(corner.isEmpty());
    // As long as no remove button is offered, the badge sits where the button would be, with the
    // same right edge.
    EXPECT_DOUBLE_EQ(corner.right(), grid.removeButton(0).right());
    // The button needs both a chosen set and the pointer over the tile. Saving the set gives the
    // first and the move the second, and then the badge has to end to the left of the button, or
    // the two would overlap.
    b.saveProofSet("Set", std::vector<std::string>{"a"});
    mouse(&grid, QEvent::MouseMove, grid.removeButton(0).center());
    EXPECT_LT(grid.clipBadgeRect(0).right(), grid.removeButton(0).left());
}

}  // namespace
}  // namespace lab_views_test
}  // namespace k58::test
