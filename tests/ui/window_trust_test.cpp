// What the window shows a photographer in the first hours, checked on the real widgets: the
// look list staying under the pointer, the look block saying what is on the photo, selecting
// all and none, a readable histogram, a match that shows it is working and says what it
// replaced, and the LUT inspector after a file it could not read.
#include "cut_text.h"
#include "model/match_session.h"
#include "model/workspaces.h"
#include "print/proof_settings.h"
#include "projects/shot_list.h"
#include "edit/edit_store.h"
#include "engine/histogram.h"
#include "library/library_data.h"
#include "library/library_source.h"
#include "library/source_list.h"
#include "model/catalogue_model.h"
#include "ui/library/grid_toolbar.h"
#include "menu_host_fixture.h"
#include "engine/source_info.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_tab.h"
#include "model/masks_calls.h"
#include "model/looks_model.h"
#include "model/snapshots_calls.h"
#include "model/projects_calls.h"
#include "model/studio_calls.h"
#include "model_fixture.h"
#include "model/library_model_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "ui/inspector/looks_tab.h"
#include "ui/controls/panel_section.h"
#include "ui/window/main_window.h"
#include "ui/commands/menu_bar.h"
#include "ui/library/open_panel.h"
#include "ui/scopes/scope_panel.h"
#include "ui/sheets/lut_inspector.h"
#include "ui/library/missing_folders_sheet.h"
#include "ui/window/overlays.h"
#include "ui/photo/shot_display.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <map>
#include <QScreen>
#include <QLineEdit>
#include <QFileInfo>

#include <fstream>

namespace k58::test {
namespace window_trust_test {
namespace {

namespace fs = std::filesystem;

// All looks made here share the group "Colour", so a test that finds one lookGroup widget can
// reach each of its looks by row number.
Look look(std::string id, std::string name, std::string note) {
    Look l;
    l.id = std::move(id);
    l.name = std::move(name);
    l.group = "Colour";
    l.note = std::move(note);
    return l;
}

// Base of the tests in this file: a model with its own scheduler and folder, and no window. A test
// builds just the widgets it is about on top of the model, and calls settle() after a change
// before it reads them.
class WindowTrust : public ::testing::Test {
protected:
    WindowTrust() { ensureApplication(); }
    // Model work waits in the manual scheduler and widget work in Qt's event queue, and either can
    // queue more of the other. Three rounds let such a chain run out. Nothing here waits on the
    // wall clock, so a test that depends on a real animation has to add QTest::qWait() itself.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            t.scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    // The names count from zero: openPhoto(4) gives p0.jpg to p3.jpg, so "p2" is the third photo.
    // The list goes in before the index that points into it, and n has to be at least 1 because
    // index 0 is made current whatever n is. No image file is written.
    void openPhoto(int n = 1) {
        std::vector<PhotoItem> items;
        for (int i = 0; i < n; ++i) items.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/p%1.jpg").arg(i))});
        core_calls::setPhotos(model, items);
        core_calls::setCurrentIndex(model, 0);
        core_calls::setHasPhoto(model, true);
    }
    TestModel t;
    // Bound to a member of t, so t has to be declared before it.
    ModelState& model = t.model;
};

TEST_F(WindowTrust, TheLookListStaysUnderThePointerAsLooksAreChosen) {
    openPhoto();
    // The three notes differ in length on purpose: one word, a text that needs several lines at
    // this width, and none. A block above the list that grew and shrank with its note would push
    // the rows up and down as these are chosen in turn.
    core_calls::looksModel(model).setLooks({look("short", "Short", "Clean."),
                    look("long", "A look with a longer name",
                         "Tungsten-balanced cinema film under daylight and street lamps: a cool blue-teal cast, warm "
                         "lights and red halation round every highlight."),
                    look("plain", "Plain", "")});
    LooksTab tab(model, 300);
    // Tall enough for the whole list to fit, so a changed position means that the layout moved and
    // not that something scrolled.
    tab.resize(300, 2400);
    tab.show();
    settle();
    QWidget* list = tab.findChild<QWidget*>("lookGroup");
    ASSERT_TRUE(list);
    // Measured from the top of the tab rather than from the list's direct parent, so a shift of
    // any container in between counts too.
    auto top = [&] { return list->mapTo(&tab, QPoint(0, 0)).y(); };
    const int start = top();
    // Click each row in turn, then take the look off: the rows never move.
    for (int row : {0, 1, 2, 0}) {
        SCOPED_TRACE(row);
        // Rows are taken to be 31 pixels apart and are hit near their middle: row 2 at y = 2 * 31
        // + 15 = 77. If the row height changes, these numbers have to follow, or the click lands
        // on another look.
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(100, row * 31 + 15));
        settle();
        // Proves that the click chose the look it was meant for. Without this the position check
        // below would also pass when no look changed at all.
        EXPECT_EQ(core_calls::settings(model).lookID, core_calls::looksModel(model).looks()[std::size_t(row)].id);
        EXPECT_EQ(top(), start) << "the list moved under the pointer";
    }
    // Found by its text among the visible buttons, as a hidden one may carry the same word. If
    // several match, the last one is used.
    QAbstractButton* none = nullptr;
    for (auto* b : tab.findChildren<QAbstractButton*>())
        if (b->text() == "None" && b->isVisible()) none = b;
    ASSERT_TRUE(none);
    QTest::mouseClick(none, Qt::LeftButton);
    settle();
    EXPECT_FALSE(core_calls::settings(model).lookID);
    EXPECT_EQ(top(), start);
}

// Checked twice: first the rule that words the note, on bare settings, then the label in the tab,
// which has to follow the model's settings.
TEST_F(WindowTrust, TakingTheLookOffSaysWhatFilmStaysOn) {
    struct Case {
        bool filmOn;
        double grain, halation, bloom;
        const char* note;
    };
    // The film switch comes before the amounts: with it off, grain 18 and halation 12 are not
    // mentioned. With it on, just the amounts above zero are named, so all zeros give the plain
    // note, two are joined by "and", and three by a comma and "and".
    const Case cases[] = {
        {false, 18, 12, 0, "No look applied. Pick one below."},
        {true, 0, 0, 0, "No look applied. Pick one below."},
        {true, 30, 12, 0, "No look applied. Pick one below. Film stays on: grain and halation (the Film tab)."},
        {true, 30, 0, 5, "No look applied. Pick one below. Film stays on: grain and bloom (the Film tab)."},
        {true, 30, 12, 5,
         "No look applied. Pick one below. Film stays on: grain, halation and bloom (the Film tab)."},
    };
    for (const Case& c : cases) {
        EditSettings s;
        s.filmOn = c.filmOn;
        s.grain = c.grain;
        s.halation = c.halation;
        s.bloom = c.bloom;
        EXPECT_EQ(LookListRules::noLookNote(s), c.note);
    }
    // And the block follows the edit: a film look taken off, then film turned off.
    openPhoto();
    LooksTab tab(model, 300);
    tab.resize(300, 2400);
    tab.show();
    EditSettings s = core_calls::settings(model);
    s.filmOn = true;
    s.grain = 40;
    s.halation = 20;
    core_calls::setSettings(model, s);
    settle();
    auto* note = tab.findChild<QLabel*>("lookNote");
    ASSERT_TRUE(note);
    // The bloom amount stays as the model had it, so the expected text is asked of the rule
    // instead of being spelled out here.
    EXPECT_EQ(note->text().toStdString(), LookListRules::noLookNote(s));
    // Only the switch changes. Grain 40 and halation 20 are still in the settings, and the label
    // has to drop the film sentence all the same.
    s.filmOn = false;
    core_calls::setSettings(model, s);
    settle();
    EXPECT_EQ(note->text(), "No look applied. Pick one below.");
}

TEST_F(WindowTrust, SelectAllAndSelectNoneFromTheKeyboard) {
    openPhoto(4);
    library_model_calls::setGridMode(model, true);
    MainWindow window(model);
    FakeHost host;
    // Declared after the window, so it is destroyed before the window whose menu bar it was given.
    MenuBarBinder menus(model, host, window.menuBar());
    window.show();
    settle();
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    settle();
    EXPECT_EQ(core_calls::selection(model).size(), 4u);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(core_calls::selection(model).empty());
    // Only what the grid shows.
    library_model_calls::setSearchText(model, "p2");
    settle();
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    settle();
    // Of p0.jpg to p3.jpg only index 2 matches the search. The comparison is with the exact set,
    // so a photo hidden by the search and still selected would fail it.
    EXPECT_EQ(core_calls::selection(model), UrlSet{core_calls::photos(model)[2].url});
    // In a text field Ctrl+A is the field's own.
    library_model_calls::setSearchText(model, "");
    // Emptied, with the search cleared as well, so that the last check has something to tell: if
    // the key got past the field to the window's command, all four photos would be selected again.
    core_calls::setSelection(model, {});
    // The window is the field's parent and deletes it, so there is no delete here.
    auto* field = new QLineEdit(&window);
    field->setText("coffee");
    field->show();
    field->setFocus();
    settle();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    settle();
    EXPECT_EQ(field->selectedText(), "coffee");
    EXPECT_TRUE(core_calls::selection(model).empty());
}

TEST_F(WindowTrust, ClippedEndsDoNotFlattenTheHistogram) {
    // Half the frame blown to white, the rest a soft ramp of mid-tones.
    const std::size_t n = 4000;
    // Four floats a pixel, all starting at 1. The loop below overwrites red, green and blue of the
    // first 2000 pixels only, which leaves the other 2000 white and every fourth value at 1.
    std::vector<float> px(n * 4, 1.0f);
    for (std::size_t i = 0; i < n / 2; ++i) {
        // Runs from 0.3 up to just under 0.7 (0.6998 at i = 1999), so the ramp stays clear of both
        // ends. The three channels get the same value and so the same curve.
        const float v = 0.3f + 0.4f * float(i) / float(n / 2);
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
    }
    const Histogram h = histogramOfPixels(px.data(), n);
    float inner = 0;
    // Looks at bins 1 to 62 and leaves out the two ends, 0 and 63, where clipped pixels gather. A
    // peak of exactly 1 here means that the scale comes from the mid-tones. Scaled by the 2000
    // white pixels instead, a ramp spread over about 0.4 * 64 = 26 even bins would reach only some
    // 77 / 2000, about 4 percent of the height.
    for (int i = 1; i < 63; ++i) inner = std::max({inner, h.r[std::size_t(i)], h.g[std::size_t(i)], h.b[std::size_t(i)]});
    EXPECT_FLOAT_EQ(inner, 1.0f) << "the mid-tones set the scale";
    EXPECT_FLOAT_EQ(h.g[63], 1.0f) << "the clipped end is drawn capped";
    // Half the pixels are at 1, so a share near 0.5 is expected; 0.4 leaves some slack.
    EXPECT_GT(h.clipHigh, 0.4);

    // The scope menu sits under the histogram, not over its highlight end.
    ScopePanel panel(model);
    panel.resize(300, panel.height());
    panel.show();
    settle();
    QWidget* hist = nullptr;
    // inherits() goes by the class name in Qt's meta-object, namespace included. Renaming either
    // leaves hist null and stops the test at the assert below.
    for (auto* w : panel.findChildren<QWidget*>())
        if (w->inherits("k58::HistogramView") && w->isVisible()) hist = w;
    ASSERT_TRUE(hist);
    // Takes the first tool button found in the panel, so a second one added there could be picked
    // up in its place.
    auto* menu = panel.findChild<QToolButton*>();
    ASSERT_TRUE(menu);
    // geometry() is given in the parent's coordinates, so the two rectangles can be compared as
    // long as the button and the histogram have the same parent.
    EXPECT_FALSE(menu->geometry().intersects(hist->geometry())) << "the menu covers the histogram";
}

// A toast about a folder (where tethered frames land) shows the folder on a click; any other
// toast takes no click.
TEST_F(WindowTrust, AToastAboutAFolderShowsItOnAClick) {
    QWidget frame;
    frame.resize(900, 600);
    // A child that lives on the stack has to be declared after its parent. It is then destroyed
    // first and takes itself off the parent's list; the other way round the parent would delete it
    // as well.
    Overlays overlays(model, &frame);
    std::vector<fs::path> shown;
    // Stands in for the real opener: the click is recorded here and no file manager comes up
    // during the test.
    overlays.setFolderOpener([&](const fs::path& folder) { shown.push_back(folder); });
    frame.show();
    (void)QTest::qWaitForWindowExposed(&frame, 1000);
    // The folder is passed as an argument of its own, beside the text that mentions it. The plain
    // toast further down has no such argument.
    core_calls::showToast(model, "Shooting tethered with the camera: frames land in /pictures/Tethered/2026-11-30",
                    fs::path("/pictures/Tethered/2026-11-30"));
    QTest::qWait(400);  // the toast slides in on the wall clock
    QWidget* link = overlays.toastLink();
    ASSERT_TRUE(link);
    ASSERT_TRUE(link->isVisible()) << "the toast about a folder takes no click";
    // toastRect() has fractional edges. toAlignedRect() gives the smallest whole-pixel rectangle
    // around it, so the link has to cover the toast to its last partly filled pixel.
    EXPECT_EQ(link->geometry(), overlays.toastRect().toAlignedRect());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(shown, std::vector<fs::path>{"/pictures/Tethered/2026-11-30"});
    // There is no wait after this one: the link has to be gone as soon as the new toast takes
    // over, not once its slide is finished. The same link pointer is read again, which needs the
    // overlays to hide the widget and keep it alive.
    core_calls::showToast(model, "Picked");
    QCoreApplication::processEvents();
    EXPECT_FALSE(link->isVisible()) << "a plain toast leads to a folder";
}

TEST_F(WindowTrust, AMatchShowsItIsWorkingAndSaysWhichLookItReplaces) {
    Overlays overlays(model);
    EXPECT_TRUE(overlays.workText().isEmpty());
    EXPECT_TRUE(overlays.workRect().isEmpty());
    // Matching is switched on before the reference is known, so the text checked below has to take
    // in a reference that arrives later. Of /refs/still.png it shows just the file name.
    core_calls::looksModel(model).setMatching(true);
    core_calls::setReferencePhoto(model, QUrl::fromLocalFile("/refs/still.png"));
    overlays.resize(1000, 700);
    EXPECT_EQ(overlays.workText(), "Matching to \u201Cstill.png\u201D\u2026");
    EXPECT_FALSE(overlays.workRect().isEmpty());
    // The reference photo stays set, so the end of matching alone has to clear the work display.
    core_calls::looksModel(model).setMatching(false);
    EXPECT_TRUE(overlays.workRect().isEmpty());

    // The reference picker opens where the last reference came from, else Pictures or home,
    // never the folder the program was started from.
    DefaultsStore defaults(t.dir / "panel.json");
    // What this returns depends on the machine, so it is only checked to be an existing folder
    // other than the current one. It is kept as the answer to expect again when the remembered
    // folder is gone.
    const QString first = photoPanelFolder(defaults);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_NE(first, QDir::currentPath());
    // With nothing chosen before, the folder of the photo being edited.
    fs::create_directories(t.dir / "shoot");
    const QString shoot = QString::fromStdString((t.dir / "shoot").string());
    EXPECT_EQ(photoPanelFolder(defaults, shoot), shoot) << "the picker opens away from the photo being edited";
    fs::create_directories(t.dir / "refs");
    // The choice handed over is a file, and the folder around it is what comes back. still.png
    // itself is not created; only its folder has to exist.
    rememberPhotoPanelChoice(defaults, QUrl::fromLocalFile(QString::fromStdString((t.dir / "refs" / "still.png").string())));
    EXPECT_EQ(photoPanelFolder(defaults).toStdString(), (t.dir / "refs").string());
    // The stored choice still names this folder, so the lookup has to check the disk. The answer
    // expected is first and not shoot: the photo's folder counts only in a call that passes it,
    // and must not have been remembered by the call above.
    fs::remove_all(t.dir / "refs");
    EXPECT_EQ(photoPanelFolder(defaults), first) << "a folder gone since is not offered";
}

TEST_F(WindowTrust, ALUTThatFailsToLoadShowsNoFiguresOfTheLastOne) {
    openPhoto();
    const fs::path good = t.dir / "good.cube", bad = t.dir / "bad.cube";
    {
        // The braces close the stream, which writes the file out before the sheet reads it.
        std::ofstream out(good);
        out << "LUT_3D_SIZE 2\n";
        // Red runs fastest, then green, then blue, as a .cube file lists its entries: 0 0 0, 1 0
        // 0, 0 1 0 and on to 1 1 1. Each of the 2 * 2 * 2 = 8 lines repeats its own grid point, so
        // this is a valid LUT that changes no colour.
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r) out << r << ' ' << g << ' ' << b << '\n';
    }
    {
        std::ofstream out(bad);
        // The header promises eight entries and one follows, so reading has to fail on the count.
        out << "LUT_3D_SIZE 2\n0 0 0\n";
    }
    LUTInspectRequest request;
    request.file = good;
    LUTInspector sheet(model, request);
    sheet.show();
    settle();
    ASSERT_TRUE(sheet.loaded());
    QLabel* average = sheet.valueLabel(LUTMeasure::meanShift, false);
    ASSERT_TRUE(average);
    // The dash stands for "no figure". This LUT shifts nothing, yet its average is still a
    // measured value and has to be shown as one; otherwise the dashes expected after the failed
    // file would prove nothing.
    EXPECT_NE(average->text(), "\u2013");
    // The next file is cut short: the figures go, with the reason.
    sheet.openFile(bad);
    settle();
    EXPECT_FALSE(sheet.loaded());
    ASSERT_TRUE(sheet.error());
    // Goes through the sheet's own table of rows, so a measure added to that table is checked here
    // without a change to the test.
    for (const LUTStatRow& row : lutStatRows()) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(sheet.valueLabel(row.measure, false)->text(), "\u2013") << "a figure of the cube before";
    }
}


// Three steps: the sorting itself on a made-up library, the words for the order in force, and the
// toolbar button that shows those words.
TEST_F(WindowTrust, OneOrderForTheGridAndTheToolbarSaysWhichIsInForce) {
    const auto url = [](const char* name) { return QUrl::fromLocalFile(QString("/shoot/") + name); };
    LibraryData library;
    // Chosen so that the three orders all differ: 10, 2, 1 as listed, 1, 2, 10 by name, and 10, 1,
    // 2 by date with the newest first. No order can pass for another.
    const std::pair<const char*, double> taken[] = {{"IMG_10.jpg", 3000}, {"IMG_2.jpg", 1000}, {"IMG_1.jpg", 2000}};
    std::vector<PhotoItem> photos;
    for (const auto& [name, when] : taken) {
        KnownPhoto facts;
        facts.taken = Date::fromUnixTime(1.6e9 + when);
        // Stored under LibraryStore::key(), the form the library is keyed by, so that the sort
        // finds the date for each URL.
        library.known[LibraryStore::key(url(name))] = facts;
        photos.push_back(PhotoItem{url(name)});
    }
    auto names = [](const std::vector<PhotoItem>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p.url.fileName().toStdString());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(inOrder(photos, GridOrder::source, library)), (V{"IMG_10.jpg", "IMG_2.jpg", "IMG_1.jpg"}));
    // Numbers within names compare by value. By plain characters IMG_10 would come before IMG_2,
    // since '1' sorts before '2'.
    EXPECT_EQ(names(inOrder(photos, GridOrder::name, library)), (V{"IMG_1.jpg", "IMG_2.jpg", "IMG_10.jpg"}));
    EXPECT_EQ(names(inOrder(photos, GridOrder::date, library)), (V{"IMG_10.jpg", "IMG_1.jpg", "IMG_2.jpg"}));

    struct Case {
        GridOrder chosen;
        LibrarySource::Kind kind;
        const char* shown;
    };
    using K = LibrarySource::Kind;
    // The choice "source" has no fixed meaning: it is the file name for a folder, the date taken
    // for all photos and smart sources, and the given order for a list of files. Choosing name or
    // date outright wins over the kind of source, as the last two cases show.
    const Case cases[] = {
        {GridOrder::source, K::folder, "File name"},   {GridOrder::source, K::all, "Date taken"},
        {GridOrder::source, K::smart, "Date taken"},   {GridOrder::source, K::files, "As listed"},
        {GridOrder::name, K::all, "File name"},        {GridOrder::date, K::folder, "Date taken"},
    };
    for (const Case& c : cases) {
        LibrarySource source;
        source.kind = c.kind;
        EXPECT_EQ(orderInForce(c.chosen, source), c.shown) << int(c.kind);
    }

    // The toolbar shows it, and the choice is kept.
    openPhoto(2);
    LibrarySource folder;
    folder.kind = K::folder;
    folder.text = "/shoot";
    library_model_calls::setLibrarySource(model, folder);
    GridToolbar toolbar(model);
    toolbar.refresh();
    // Only the start of the text is compared, so what the button may show after the order's name
    // is left open.
    EXPECT_TRUE(toolbar.orderButton()->text().startsWith("Order: File name")) << toolbar.orderButton()->text().toStdString();
    core_calls::catalogueModel(model).setGridOrder(GridOrder::date);
    toolbar.refresh();
    EXPECT_EQ(core_calls::catalogueModel(model).gridOrder(), GridOrder::date);
    EXPECT_TRUE(toolbar.orderButton()->text().startsWith("Order: Date taken"));
    core_calls::catalogueModel(model).setGridOrder(GridOrder::source);
}


TEST_F(WindowTrust, ASectionShowsItsContentTheFirstTimeItOpens) {
    openPhoto();
    core_calls::setInfo(model, SourceInfo{});
    MainWindow window(model);
    FakeHost host;
    MenuBarBinder menus(model, host, window.menuBar());
    window.resize(1500, 1000);
    window.show();
    settle();
    struct Case {
        const char* title;
        std::optional<PanelTab> tab;  // none: the look column
    };
    // The last case has no tab, so the tab stays as the case before it left it, and the section is
    // looked for in the look column.
    const Case cases[] = {{"Hue curves", PanelTab::colour}, {"Portrait", PanelTab::edit}, {"Sell your looks", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.tab) core_calls::setTab(model, *c.tab);
        settle();
        PanelSection* section = nullptr;
        for (auto* p : window.findChildren<PanelSection*>())
            if (p->accessibleName() == c.title && p->isVisible()) section = p;
        ASSERT_TRUE(section) << "not on screen";
        // A section may start out open. It is closed first, so that the click further down is an
        // opening one and the height noted in between is that of the closed section.
        if (section->state().open) {
            QTest::mouseClick(section, Qt::LeftButton, Qt::NoModifier, QPoint(section->width() / 2, 18));
            settle();
        }
        ASSERT_FALSE(section->state().open);
        const int closed = section->height();
        // Aimed 18 pixels below the section's top edge, which lies on its title bar whether it is
        // open or closed.
        QTest::mouseClick(section, Qt::LeftButton, Qt::NoModifier, QPoint(section->width() / 2, 18));
        settle();
        ASSERT_TRUE(section->state().open);
        EXPECT_GT(section->height(), closed + 20) << "the section did not grow";
        // All of it lies within what its scroll area shows, once scrolled to.
        QScrollArea* scroll = nullptr;
        // Climbs the parents to the nearest scroll area, so the test need not know which column
        // holds the section.
        for (QWidget* w = section->parentWidget(); w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
        ASSERT_TRUE(scroll);
        // The section's lower edge, in the coordinates of the widget being scrolled. If that
        // widget kept its old height after the section grew, this would lie beyond its end and no
        // scrolling could bring it into view.
        const int bottom = section->mapTo(scroll->widget(), QPoint(0, section->height())).y();
        EXPECT_LE(bottom, scroll->widget()->height()) << "the open section is cut off below";
        int children = 0;
        // Widgets of 4 pixels or less are left out, so separator lines and collapsed rows do not
        // pass for content.
        for (auto* w : section->findChildren<QWidget*>())
            if (w->isVisible() && w->height() > 4) ++children;
        EXPECT_GT(children, 1) << "the open section shows nothing";
    }
}


// What the screen shows of an area of a widget: the window's backing store, as painted, not a
// fresh rendering of the widget.
QImage onScreen(QWidget* w, QRect area) {
    QWidget* top = w->window();
    // grabWindow() counts from the window's corner, so the area's corner is moved from the
    // widget's coordinates to the window's first.
    const QPoint at = w->mapTo(top, area.topLeft());
    return top->screen()->grabWindow(top->winId(), at.x(), at.y(), area.width(), area.height()).toImage();
}

// How many pixels of an image differ clearly from its most common colour.
int markedPixels(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    // An image that could not be grabbed has no pixels. It counts as zero marks, which fails the
    // caller's check, and max_element below is kept from returning an end that is then read.
    if (counts.empty()) return 0;
    // The most frequent colour is taken as the background, so the count works in a light or a dark
    // theme.
    const QRgb common = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The differences of the three channels are added up. Against a background of 30, 30,
            // 30 the colour 50, 50, 50 gives exactly 60 and is not counted; 51, 50, 50 gives 61
            // and is. Faint shading therefore stays out.
            if (std::abs(qRed(p) - qRed(common)) + std::abs(qGreen(p) - qGreen(common)) + std::abs(qBlue(p) - qBlue(common)) > 60)
                ++marked;
        }
    return marked;
}

// The first expand paints the section's contents where the screen shows them, also once the
// panel is scrolled to them (the grab is of the window as painted).
TEST_F(WindowTrust, ASectionPaintsItsContentTheFirstTimeItOpens) {
    openPhoto();
    core_calls::setInfo(model, SourceInfo{});
    MainWindow window(model);
    FakeHost host;
    MenuBarBinder menus(model, host, window.menuBar());
    window.resize(1500, 940);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, 1000);
    masks_calls::setFaceShapes(model, std::vector<FaceShape>{FaceShape{}});  // Portrait shows its sliders
    settle();
    struct Case {
        const char* title;
        PanelTab tab;
        const char* bypassed;  // a section shown at half strength, or none
    };
    // Vignette comes last because the bypass set for it is not taken back; a case after it would
    // run with the bypass still on.
    const Case cases[] = {{"Hue curves", PanelTab::colour, nullptr},
                          {"Portrait", PanelTab::edit, nullptr},
                          {"Vignette", PanelTab::edit, "vignette"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        core_calls::setTab(model, c.tab);
        if (c.bypassed) core_calls::setBypassed(model, {c.bypassed});
        settle();
        PanelSection* section = nullptr;
        for (auto* p : window.findChildren<PanelSection*>())
            if (p->accessibleName() == c.title && p->isVisible()) section = p;
        ASSERT_TRUE(section);
        // Here a section that starts open stops the test. Closing it and opening it again would be
        // a second opening, and the first paint is what matters.
        ASSERT_FALSE(section->state().open);
        QTest::mouseClick(section, Qt::LeftButton, Qt::NoModifier, QPoint(section->width() / 2, 18));
        settle();
        ASSERT_TRUE(section->state().open);
        QScrollArea* scroll = nullptr;
        for (QWidget* w = section->parentWidget(); w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
        ASSERT_TRUE(scroll);
        // The fade-in runs on the wall clock: wait it out as a person would, then scroll down
        // to the section a wheel step at a time.
        QTest::qWait(400);
        settle();
        QScrollBar* bar = scroll->verticalScrollBar();
        // Capped at the end of the bar: setValue() does not go past the maximum, so with a larger
        // target the loop below would not end.
        const int want = std::min(bar->maximum(), section->mapTo(scroll->widget(), QPoint()).y());
        while (bar->value() < want) {
            // Steps of 40 with the last one cut short, so a target of 100 is reached by 40, 80,
            // 100. Events run after each step, so the window repaints along the way as it does
            // under a wheel.
            bar->setValue(std::min(want, bar->value() + 40));
            QCoreApplication::processEvents();
        }
        settle();
        // Leaves out the top 40 pixels, where the title is, and the bottom 4. Otherwise the
        // title's own letters could make up the marked pixels of an empty section.
        const QRect body(0, 40, section->width(), section->height() - 44);
        EXPECT_GT(markedPixels(onScreen(section, body)), 200) << "the open section is blank on screen";
    }
}

// At the smallest size the window allows, no button, label, slider title or name is cut, in
// each state that brings its own bar, card or pill.
TEST_F(WindowTrust, NoTextIsCutAtTheSmallestWindow) {
    // One long camera-style file name and one short one. The long one is current, and so the one
    // the window has to find room for.
    std::vector<PhotoItem> items;
    for (const char* n : {"DSC_20261130_0042.jpg", "chelsea.jpg"})
        items.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/") + n)});
    core_calls::setPhotos(model, items);
    core_calls::setCurrentIndex(model, 0);
    core_calls::setHasPhoto(model, true);
    SourceInfo info;
    info.url = items[0].url;
    info.pixelSize = {6000, 4000};
    core_calls::setInfo(model, info);
    MainWindow window(model);
    FakeHost host;
    MenuBarBinder menus(model, host, window.menuBar());
    window.resize(window.minimumSize());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, 1000);
    settle();
    struct Case {
        const char* what;
        std::function<void()> set, unset;
    };
    // Each state is put on and taken off by its own pair, so the next begins from the Edit
    // workspace without the previous bar or pill. A new state needs an unset that undoes all of
    // its set; "editing" has nothing to do because it is that starting point.
    const std::vector<Case> cases{
        {"the library", [&] { setWorkspace(model, Workspace::library); }, [&] { setWorkspace(model, Workspace::edit); }},
        {"editing", [] {}, [] {}},
        {"a match", [&] { snapshots_calls::setMatchSession(model, MatchSession{}); }, [&] { snapshots_calls::setMatchSession(model, std::nullopt); }},
        {"soft proofing",
         [&] {
             ProofSettings p = studio_calls::proof(model);
             p.profilePath = "/profiles/Artifex Professional Baryta Glossy.icc";
             studio_calls::setProof(model, p);
             studio_calls::setProofing(model, true);
         },
         [&] { studio_calls::setProofing(model, false); }},
        {"work in the background", [&] { studio_calls::setRetailProgress(model, 0.3); }, [&] { studio_calls::setRetailProgress(model, std::nullopt); }},
        {"a shot list before its first frame",
         [&] {
             ShotList list;
             list.name = "Spring tees";
             for (const char* sku : {"TEE-RED", "TEE-BLUE"}) list.shots.push_back(Shot{.sku = sku, .angle = "front"});
             // The shots get their ids as they are made, so the current one can be named only once
             // they are in the list.
             list.current = list.shots[0].id;
             projects_calls::setShotList(model, list);
         },
         [&] { projects_calls::setShotList(model, std::nullopt); }},
        {"the output workspace", [&] { setWorkspace(model, Workspace::output); }, [&] { setWorkspace(model, Workspace::edit); }},
        {"the shoot workspace", [&] { setWorkspace(model, Workspace::shoot); }, [&] { setWorkspace(model, Workspace::edit); }},
        {"a watched folder while shooting",
         [&] {
             setWorkspace(model, Workspace::shoot);
             import_calls::setWatchedFolder(model, QUrl::fromLocalFile("/shoots/Spring tees, second day"));
         },
         [&] {
             import_calls::setWatchedFolder(model, std::nullopt);
             setWorkspace(model, Workspace::edit);
         }},
    };
    // At the window's first size the file name is whole too; at the smallest it may give way
    // to the pills, shortened in the middle.
    for (const QSize size : {window.minimumSize(), QSize(1500, 940)}) {
        window.resize(size);
        settle();
        // A window whose content needs more room would refuse the small size, and the texts would
        // then be checked at a width nobody asked for.
        ASSERT_EQ(window.size(), size);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()) + " \u00D7 " + std::to_string(size.height()));
            c.set();
            settle();
            // The flag is true only at 1500 × 940, where the file name has to be whole as well.
            // Each cut text is a failure of its own, so one run lists them all.
            for (const std::string& cut : cutTexts(&window, size != window.minimumSize())) ADD_FAILURE() << cut;
            // The shot card as painted holds its texts: its dark glass reaches past the title's end.
            for (auto* card : window.findChildren<ShotDisplay*>()) {
                if (!card->isVisibleTo(&window)) continue;
                // Cut from a grab of the whole window rather than of the card alone, so anything
                // that covers the card or clips it shows up as well.
                const QImage shown = window.grab().toImage().copy(QRect(card->mapTo(&window, QPoint()), card->size()));
                const int y = card->titleLabel()->geometry().center().y();
                // Ends as the last dark x on the line through the middle of the title. It stays at
                // -1 if there is no dark pixel, which fails the check below too.
                int right = -1;
                for (int x = 0; x < shown.width(); ++x)
                    if (qRed(shown.pixel(x, y)) < 100) right = x;
                EXPECT_GE(right, card->titleLabel()->geometry().right()) << "the shot card is cut short of its title";
            }
            c.unset();
            settle();
        }
    }
}

TEST_F(WindowTrust, AFixedWidthSheetShowsAllOfItsWrappedText) {
    MissingFoldersSheet sheet(model);
    sheet.show();
    settle();
    int wrapped = 0;
    for (auto* l : sheet.findChildren<QLabel*>()) {
        if (!l->wordWrap() || !l->isVisible() || l->text().isEmpty()) continue;
        ++wrapped;
        // heightForWidth() is the height the wrapped text needs at the label's present width. A
        // label given less than that loses its last lines.
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString() << " is cut off";
    }
    // Keeps the test from passing on a sheet where the filter above let no label through.
    EXPECT_GT(wrapped, 0);
}

}  // namespace
}  // namespace window_trust_test
}  // namespace k58::test

