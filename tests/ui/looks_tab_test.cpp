// The Looks tab: the list's rules as tables, and the tab against a model (the applied look's
// block, strength, target and the list style kept in the user defaults).
#include "colour/camera_match.h"
#include "edit/prefs.h"
#include "engine/source_info.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model_fixture.h"
#include "model/match_model.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "model/looks_calls.h"
#include "model/snapshots_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/value_slider.h"
#include "ui/inspector/log_footage_banner.h"
#include "ui/inspector/looks_tab.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace k58::test {
namespace looks_tab_test {
namespace {

// Fills in just the fields the list rules read, so a test line shows what matters: the id, name
// and group, then whether the look is the user's, its folder and its star. An empty shelf stands
// for no folder.
Look look(std::string id, std::string name, std::string group, bool mine = false, std::string shelf = "",
          bool favourite = false) {
    Look l;
    l.id = std::move(id);
    l.name = std::move(name);
    l.group = std::move(group);
    l.isMine = mine;
    l.shelf = std::move(shelf);
    l.favourite = favourite;
    return l;
}

// Keeps the order of the input, so the comparisons below check the order of the looks as well as
// which ones were kept.
std::vector<std::string> names(const std::vector<Look>& looks) {
    std::vector<std::string> out;
    for (const auto& l : looks) out.push_back(l.name);
    return out;
}

TEST(LookListRulesTest, GroupsFilterAndLayout) {
    // The looks are chosen to clash. "Portrait" is the user's own but carries the group A, so
    // grouping must go by isMine before the group name. "Dusk" sits in a folder whose name also
    // matches a query, and "Café" has a star but no folder.
    const std::vector<Look> looks{look("a1", "A one", "A"), look("b1", "B one", "B"), look("a2", "A two", "A"),
                                  look("my-1", "Portrait", "A", true), look("my-2", "Dusk", "My Looks", true, "Portraits"),
                                  look("my-3", "Café", "My Looks", true, "", true)};
    auto groups = LookListRules::groups(looks);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, "A");
    EXPECT_EQ(names(groups[0].second), (std::vector<std::string>{"A one", "A two"}));  // the user's look is not in A
    EXPECT_EQ(groups[1].first, "B");
    const auto mine = LookListRules::mine(looks);
    struct Case {
        std::optional<std::string> shelf;
        std::string query;
        std::vector<std::string> want;
    };
    // A shelf of nullopt means all of the user's looks, the star character picks the favourites
    // and other text names a folder. The shelf and the query both have to match: Portraits alone
    // gives "Dusk", and Portraits with "x" gives nothing.
    const Case cases[] = {
        {std::nullopt, "", {"Portrait", "Dusk", "Café"}},
        {std::nullopt, "PORT", {"Portrait", "Dusk"}},  // by name, and by the folder Portraits
        {std::nullopt, "cafe", {}},                    // accents count
        {std::nullopt, "Caf", {"Café"}},
        {std::string("\u2605"), "", {"Café"}},
        {std::string("Portraits"), "", {"Dusk"}},
        {std::string("Portraits"), "x", {}},
        {std::nullopt, " Port", {}},  // the query is not trimmed
    };
    for (const Case& c : cases) EXPECT_EQ(names(LookListRules::filtered(mine, c.shelf, c.query)), c.want) << c.query;
    // Three looks are enough to bring up the filter here, while six are not enough below. This set
    // has a folder and a favourite in it; the six have neither, so for them the count decides, and
    // the filter appears at the seventh.
    EXPECT_TRUE(LookListRules::showsFilter(mine));
    std::vector<Look> six;
    for (int i = 0; i < 6; ++i) six.push_back(look("my-" + std::to_string(i), "L", "My Looks", true));
    EXPECT_FALSE(LookListRules::showsFilter(six));
    six.push_back(look("my-7", "L", "My Looks", true));
    EXPECT_TRUE(LookListRules::showsFilter(six));
    // "Portrait" and "Café" have an empty shelf, and that must not turn up as a nameless folder.
    EXPECT_EQ(LookListRules::shelves(mine), std::vector<std::string>{"Portraits"});
    EXPECT_TRUE(LookListRules::isOwnLook(looks, "my-2"));
    EXPECT_FALSE(LookListRules::isOwnLook(looks, "a1"));  // a built-in look cannot be moved
    // Ownership is looked up by id. "Dusk" is the name of one of the user's looks and the id of
    // none, so it does not count.
    EXPECT_FALSE(LookListRules::isOwnLook(looks, "Dusk"));
    EXPECT_EQ(LookListRules::shelfName(" \tTrips  "), "Trips");
    EXPECT_EQ(LookListRules::shelfName("Two words"), "Two words");
    // A name of nothing but white space gives no value instead of an empty string, so it cannot
    // become a folder name. Inner spaces are kept, as in "Two words" above.
    EXPECT_FALSE(LookListRules::shelfName(" \t "));

    // The step to three columns falls exactly between these widths, so the pair pins the limit
    // from both sides.
    EXPECT_EQ(LookListRules::columns(307), 2);
    EXPECT_EQ(LookListRules::columns(308), 3);
    // The pixels are left unset, as the tile's shape comes from the image's size alone. Width over
    // height is held between 0.66 and 1.5: 1000 by 2000 is 0.5 and becomes 0.66, 4000 by 1000 is 4
    // and becomes 1.5, while 2000 by 3000 lies inside the range and stays 0.667. Without an image
    // the tile is square.
    QImage wide(3000, 2000, QImage::Format_RGB32), tall(2000, 3000, QImage::Format_RGB32),
        narrow(1000, 2000, QImage::Format_RGB32), pano(4000, 1000, QImage::Format_RGB32);
    EXPECT_DOUBLE_EQ(LookListRules::tileAspect(nullptr), 1);
    EXPECT_DOUBLE_EQ(LookListRules::tileAspect(&wide), 1.5);
    EXPECT_NEAR(LookListRules::tileAspect(&tall), 0.667, 0.001);
    EXPECT_DOUBLE_EQ(LookListRules::tileAspect(&narrow), 0.66);
    EXPECT_DOUBLE_EQ(LookListRules::tileAspect(&pano), 1.5);
    // A half goes up: 62.5 reads 63%, where rounding halves to even would give 62%.
    EXPECT_EQ(LookListRules::strengthText(62.5), "63%");
    EXPECT_EQ(LookListRules::strengthText(62.4), "62%");
    double h = 0;
    // As a list, three rows end at 92 and the third starts at 62, so a row is 30 high with a gap
    // of 1: 3 × 30 + 2 × 1 = 92.
    auto rows = LookListRules::itemRects(3, 200, true, 2, 1, &h);
    EXPECT_EQ(rows[2].origin.y, 62);
    EXPECT_EQ(h, 92);
    // As tiles in two columns, a width of 210 is 100 + 10 + 100, which puts the second tile at
    // 110. The third tile opens the next row, 12 below the bottom of the first.
    auto tiles = LookListRules::itemRects(5, 210, false, 2, 1, &h);
    EXPECT_EQ(tiles[1].origin.x, 110);
    EXPECT_EQ(tiles[2].origin.y, tiles[0].size.height + 12);
}

// Gives each test its own model with two built-in looks in one group, and a defaults file in a
// temporary folder, so the list style kept by one test is not read by another.
class LooksTabTest : public ::testing::Test {
protected:
    LooksTabTest() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        looks_calls::setLooks(model, {look("a1", "Warm", "Film"), look("a2", "Cool", "Film")});
    }
    // Finds a label by its Qt object name. Those names are therefore fixed by these tests, and
    // renaming one in the tab makes this return null.
    QLabel* label(QWidget& w, const char* name) { return w.findChild<QLabel*>(name); }
    // The order of these members matters. The defaults file lives in dir, and the model is given
    // pointers to the scheduler and the defaults, so all three have to be built before the model
    // and outlive it.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(LooksTabTest, TheAppliedLooksBlock) {
    LooksTab tab(model, 300);
    tab.resize(300, 2000);
    tab.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(label(tab, "lookName")->text(), "Original");
    EXPECT_EQ(label(tab, "lookNote")->text(), "No look applied. Pick one below.");
    ValueSlider* strength = nullptr;
    // The tab holds several sliders, so this one is told apart by its title.
    for (auto* s : tab.findChildren<ValueSlider*>())
        if (s->title() == "Strength") strength = s;
    ASSERT_NE(strength, nullptr);
    EXPECT_FALSE(strength->isVisibleTo(&tab));
    // Copies the whole settings, changes the look and sets them back, so the other settings stay
    // as they were between picks.
    auto pick = [this](const char* id) {
        EditSettings e = core_calls::settings(model);
        e.lookID = id;
        core_calls::setSettings(model, e);
    };
    pick("gone");  // an id of no look: no name, yet the row
    EXPECT_EQ(label(tab, "lookName")->text(), "Original");
    EXPECT_TRUE(strength->isVisibleTo(&tab));
    pick("a1");
    EXPECT_EQ(label(tab, "lookName")->text(), "Warm");
    EditSettings s = core_calls::settings(model);
    // Set halfway between two whole percentages, to show that the slider's text is rounded up to
    // 100% while the setting keeps 99.5.
    s.strength = 99.5;
    core_calls::setSettings(model, s);
    EXPECT_EQ(strength->shown(), "100%");

    GlassSegmented* target = nullptr;
    // Found by its contents, as the tab may hold other segmented controls: three segments, the
    // first called "Everything".
    for (auto* g : tab.findChildren<GlassSegmented*>())
        if (g->items().size() == 3 && g->items()[0] == "Everything") target = g;
    ASSERT_NE(target, nullptr);
    // Read after the strength was changed but before that change has reached the undo stack. The
    // press below has to commit it first, or one undo would take back both.
    std::size_t before = core_calls::undoStack(model).size();
    // With three equal segments, 1.5 / 3 of the width is the middle of the second one, which
    // stands for the subject. The press alone chooses; no release is sent.
    QPointF at(target->width() * 1.5 / 3, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    EXPECT_EQ(core_calls::settings(model).lookTarget, LookTarget::subject);
    EXPECT_EQ(core_calls::undoStack(model).size(), before + 2);  // the pending strength, then the target
    SourceInfo clip;
    clip.isVideo = true;
    core_calls::setInfo(model, clip);
    // A clip loses the target control but keeps the strength, so the two are shown by separate
    // conditions.
    EXPECT_FALSE(target->isVisibleTo(&tab));
    EXPECT_TRUE(strength->isVisibleTo(&tab));
}

// The first look chosen leaves the list where it was, also on a clip (which has no "Apply to").
TEST_F(LooksTabTest, TheFirstLookChosenLeavesTheListWhereItWas) {
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "a clip" : "a photo");
        // Both turns of the loop share the fixture's model. Without this reset the clip's turn
        // would start with the look the photo's turn applied, and there would be no first choice
        // to measure.
        EditSettings plain = core_calls::settings(model);
        plain.lookID.reset();
        core_calls::setSettings(model, plain);
        LooksTab tab(model, 300);
        tab.resize(300, 2000);
        tab.show();
        QCoreApplication::processEvents();
        SourceInfo info;
        info.isVideo = clip;
        core_calls::setInfo(model, info);
        // Lets the layout settle for the kind of file before the list's place is read, so that a
        // shift caused by the new file is not blamed on the look.
        QCoreApplication::processEvents();
        QWidget* list = tab.findChild<QWidget*>("lookGroup");
        ASSERT_TRUE(list);
        // Measured against the tab and not the direct parent, so that a block growing anywhere
        // above the list shows up as a change.
        const int before = list->mapTo(&tab, QPoint()).y();
        EditSettings e = core_calls::settings(model);
        e.lookID = "a1";
        core_calls::setSettings(model, e);
        QCoreApplication::processEvents();
        EXPECT_EQ(list->mapTo(&tab, QPoint()).y(), before) << "the look list moved under the pointer";
    }
}

// A clip that looks like log footage says so at the top of the Looks tab until its log
// format is chosen there; a plain clip, or one whose format is chosen, says nothing.
TEST_F(LooksTabTest, ALogClipSaysItLooksFlatUntilItsLogFormatIsChosen) {
    LooksTab tab(model, 300);
    tab.resize(300, 2000);
    tab.show();
    // The banner is there from the start and is just shown or hidden, so one pointer serves the
    // whole test.
    auto* banner = tab.findChild<LogFootageBanner*>();
    ASSERT_TRUE(banner);
    SourceInfo clip;
    clip.isVideo = true;
    core_calls::setInfo(model, clip);
    // Sets the model's log flag by hand, so the test needs no real footage and no analysis of
    // frames.
    masks_calls::setLooksLog(model, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner->isVisibleTo(&tab)) << "a plain clip is told it looks flat";
    masks_calls::setLooksLog(model, true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner->isVisibleTo(&tab)) << "a log clip is not told it looks flat";
    const std::size_t steps = core_calls::undoStack(model).size();
    banner->picker()->setCurrentIndex(int(LogProfile::slog3));
    // A combo box emits activated for a user's choice and not for setCurrentIndex, so the signal
    // is sent by hand to act as the user. The index is the enum's value, which ties the order of
    // the picker's rows to the order of LogProfile.
    Q_EMIT banner->picker()->activated(int(LogProfile::slog3));
    EXPECT_EQ(core_calls::settings(model).logProfile, LogProfile::slog3);
    EXPECT_EQ(core_calls::undoStack(model).size(), steps + 1) << "choosing the format is one undo step";
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner->isVisibleTo(&tab)) << "the note stays once the format is chosen";
}

TEST_F(LooksTabTest, ListStyleIsKept) {
    {
        // This tab is gone before the next one is made, so the second can have learnt the style
        // from the stored defaults and not from a living widget.
        LooksTab tab(model);
        EXPECT_TRUE(tab.asList());
        tab.setAsList(false);
    }
    LooksTab again(model);
    EXPECT_FALSE(again.asList());
    again.setAsList(true);
}

TEST_F(LooksTabTest, DroppingOneOfMyLooksOnAnotherMovesItThere) {
    looks_calls::setLooks(model, {look("a1", "Warm", "Film"), look("my-1", "One", "My Looks", true),
                    look("my-2", "Two", "My Looks", true), look("my-3", "Three", "My Looks", true)});
    LooksTab tab(model, 300);
    // As a list, the first row starts at the top of the section and is 30 high, so the drop point
    // at y = 5 falls on the first of the user's looks.
    tab.setAsList(true);
    tab.resize(300, 2000);
    tab.show();
    QCoreApplication::processEvents();
    QWidget* mine = tab.findChild<QWidget*>("myLooks");
    ASSERT_NE(mine, nullptr);
    // Makes sure the section has been laid out and contains the drop point, since a drop on a
    // collapsed widget would prove nothing.
    ASSERT_GT(mine->height(), 20);
    // Plays a whole drag onto the section and returns whether the drop was accepted. The dragged
    // look is carried as plain text holding its id, which is why foreign text has to be told apart
    // from an id.
    auto drop = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        // A drop goes to the widget that took the drag as it entered.
        QDragEnterEvent enter(QPoint(40, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mine, &enter);
        QDropEvent event(QPointF(40, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mine, &event);
        return event.isAccepted();
    };
    // Reads the order from the model and not from the rows on screen, so it shows what was really
    // moved. Built-in looks are included, so their place is checked too.
    auto order = [&] {
        std::vector<std::string> ids;
        for (const Look& l : looks_calls::looks(model)) ids.push_back(l.id);
        return ids;
    };
    EXPECT_FALSE(drop("a1"));  // a built-in look
    EXPECT_FALSE(drop("some text"));
    EXPECT_EQ(order(), (std::vector<std::string>{"a1", "my-1", "my-2", "my-3"}));
    EXPECT_TRUE(drop("my-3"));  // onto the first of My Looks
    // The dropped look takes the place of the one it landed on and pushes the rest down. The
    // built-in look at the front does not move.
    EXPECT_EQ(order(), (std::vector<std::string>{"a1", "my-3", "my-1", "my-2"}));
}

}  // namespace

TEST_F(LooksTabTest, TheCameraSwitchShowsForALearntMatchAndIsItsOwnUndoStep) {
    const QUrl photo = QUrl::fromLocalFile(QString::fromStdString((dir / "open.jpg").string()));
    core_calls::setPhotos(model, {{photo}});
    core_calls::setCurrentIndex(model, 0);
    SourceInfo info;
    info.url = photo;
    core_calls::setInfo(model, info);
    // The file names no camera, so it reads as the unknown camera; a match stored for that
    // name stands in for a learnt one (and one an earlier test learnt is dropped first).
    const std::string camera = MatchModel::cameraName(photo);
    // The store is reached through static calls and does not belong to the fixture, so a match can
    // outlive the test that put it there.
    CameraMatchStore::remove(camera);
    LooksTab tab(model, 300);
    tab.resize(300, 2000);
    tab.show();
    QCoreApplication::processEvents();
    auto* row = tab.findChild<QWidget*>("cameraMatchSwitch");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisibleTo(&tab));  // no match learnt for this camera

    CameraMatch match;
    match.camera = camera;
    match.reference = "Body B";
    match.n = 2;
    // With n = 2 the cube has 2 × 2 × 2 = 8 points, and 32 floats make four for each. The values
    // do not matter, as the test looks at the switch and not at the picture.
    match.cube = std::make_shared<const std::vector<float>>(std::vector<float>(32, 0.5f));
    ASSERT_TRUE(CameraMatchStore::put(match));
    // Putting the match in the store does not reach this model by itself here, so the new list is
    // handed over. The row must then appear without a turn of the event loop.
    snapshots_calls::setCameraMatchList(model, CameraMatchStore::all());
    EXPECT_TRUE(row->isVisibleTo(&tab));
    auto* text = row->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), "Match " + camera + " to Body B");
    auto* toggle = row->findChild<QAbstractButton*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());

    // A slider drag still waiting for its commit stays its own step.
    EditSettings dragged = core_calls::settings(model);
    dragged.fade = 20;
    core_calls::setSettings(model, dragged);
    // The fade of 20 is not yet on the stack at this point, so the click has to add two steps: the
    // fade, then the switch.
    const std::size_t before = core_calls::undoStack(model).size();
    toggle->click();
    EXPECT_EQ(core_calls::settings(model).cameraMatch, std::optional<std::string>(camera));
    EXPECT_EQ(core_calls::undoStack(model).size(), before + 2);
    EXPECT_TRUE(toggle->isChecked());
    core_calls::editModel(model).undo();
    // One undo takes back the switch alone. The button follows the model back to off, and the fade
    // survives because it was committed as the step before.
    EXPECT_FALSE(core_calls::settings(model).cameraMatch);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_DOUBLE_EQ(core_calls::settings(model).fade, 20);
    // Cleans up the shared store for the tests that follow, and also proves that the match was
    // still in it.
    EXPECT_TRUE(CameraMatchStore::remove(camera));
}

}  // namespace looks_tab_test
}  // namespace k58::test
