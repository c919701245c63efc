// The one command registry: every place that offers a command shows it under one title with
// one shortcut, greys it out alike, and runs the same thing.
#include "ui/commands/command_palette.h"
#include "model/catalogue_model.h"
#include "ui/commands/commands.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/sheet.h"
#include "ui/inspector/looks_tab.h"
#include "ui/library/grid_toolbar.h"
#include "ui/library/welcome_view.h"
#include "ui/window/main_window.h"
#include "ui/commands/menu_bar.h"
#include "ui/commands/menu_spec.h"
#include "ui/library/open_panel.h"
#include "ui/commands/palette_items.h"
#include "ui/strip/photo_strip.h"
#include "ui/controls/theme.h"
#include "ui/window/output_panel.h"
#include "ui/window/selection_bar.h"
#include "ui/window/sheet_presenter.h"
#include "ui/window/sheets.h"
#include "ui/commands/window_menus.h"

#include "menu_host_fixture.h"
#include "model_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "camera/shoot_overlay.h"
#include "library/catalogue_store.h"
#include "model/camera_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_display.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/retail_model.h"
#include "model/import_calls.h"
#include "model/model_row.h"
#include "retail/retailer_spec.h"

namespace k58::test {
namespace {

// Checks that the places offering commands agree with the one registry on titles, shortcuts,
// enabled state and effect. The fixture holds a model and a fake host, which together form the
// MenuState that titles and enabled rules are asked with. Tests start with no photo, may move on
// with openPhoto, then build menus, palette items or a whole MainWindow from that model and
// compare them with commands(). Small helpers flatten the nested menus into ids or paths, so a
// failure can name the row. The model lives for one test, and changes made to it pile up in the
// order they are made.
class Commands : public ::testing::Test, protected TestModel {
protected:
    // The application object has to exist before a test builds its first widget. A constructor
    // body runs after the bases, so the model is already there by then.
    Commands() { ensureApplication(); }
    // Made anew on each call and tied to the fixture's own model and host, so it must not outlive
    // the test.
    MenuState state() { return MenuState{model, &host}; }
    void openPhoto() {
        // Two photos give tests an open one at index 0 and another that is only in the list. Here
        // the paths serve as names, and an empty image stands for the display.
        core_calls::setPhotos(model, {PhotoItem{QUrl::fromLocalFile("/photos/a.jpg")}, PhotoItem{QUrl::fromLocalFile("/photos/b.jpg")}});
        core_calls::setCurrentIndex(model, 0);
        core_calls::setDisplay(model, std::make_shared<Image>());
    }
    FakeHost host;
};

// Every action of the menus under a menu, by the command it shows.
void collectActions(QMenu* menu, std::multimap<std::string, QAction*>& out) {
    for (QAction* a : menu->actions()) {
        // A row that opens a submenu is followed, not recorded, so only the rows that can be
        // chosen are collected.
        if (a->menu()) collectActions(a->menu(), out);
        else if (!a->objectName().isEmpty()) out.emplace(a->objectName().toStdString(), a);
    }
}
std::multimap<std::string, QAction*> barActions(QMenuBar* bar) {
    std::multimap<std::string, QAction*> out;
    for (QAction* a : bar->actions())
        if (a->menu()) collectActions(a->menu(), out);
    return out;
}
void collectIds(const std::vector<MenuItem>& items, std::set<std::string>& out) {
    for (const MenuItem& i : items) {
        // Rows that belong to no command have an empty id. The set drops repeats, since here it
        // only matters whether a command is offered at all.
        if (!i.command.empty()) out.insert(i.command);
        collectIds(i.children, out);
    }
}

TEST_F(Commands, EveryCommandShowsOneTitleAndOneShortcutInTheMenuBarAndThePalette) {
    // The pass without a photo has to come first: openPhoto changes the fixture's model and
    // nothing closes the photo again.
    for (bool photo : {false, true}) {
        SCOPED_TRACE(photo ? "a photo open" : "no photo");
        if (photo) openPhoto();
        QMainWindow window;
        MenuBarBinder binder(model, host, window.menuBar());
        const auto bar = barActions(window.menuBar());
        const auto palette = paletteItems(model, &host);
        // Holds pointers into palette, which must therefore stay alive and unchanged until the end
        // of the pass.
        std::multimap<std::string, const PaletteItem*> listed;
        for (const PaletteItem& i : palette)
            if (!i.command.empty()) listed.emplace(i.command, &i);
        int both = 0;
        for (const Command& c : commands()) {
            SCOPED_TRACE(c.id);
            auto [barFrom, barTo] = bar.equal_range(c.id);
            auto [palFrom, palTo] = listed.equal_range(c.id);
            // None is allowed as well as one, because not every command belongs in both places.
            // Whether it is offered anywhere is the next test's matter.
            EXPECT_LE(std::distance(barFrom, barTo), 1) << "once in the menu bar";
            EXPECT_LE(std::distance(palFrom, palTo), 1) << "once in the palette";
            const std::string shortcut = c.key.empty() ? "" : shortcutText(c.key);
            for (auto it = barFrom; it != barTo; ++it) {
                QAction* a = it->second;
                // menuText gives the form a Qt menu needs, where an ampersand in a title is
                // doubled, so the raw title would not match.
                EXPECT_EQ(a->text(), menuText(c.titleIn(state())));
                // The portable form does not change with the platform or the language, so it can
                // be compared with the registry's text.
                EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText).toStdString(), shortcut);
                if (!c.built) { EXPECT_FALSE(a->isEnabled()) << "not in this build: disabled"; }
            }
            for (auto it = palFrom; it != palTo; ++it) {
                const PaletteItem& p = *it->second;
                EXPECT_EQ(p.title, c.paletteTitleIn(state()));
                EXPECT_EQ(p.detail, shortcut) << "the palette shows the menu's shortcut";
                EXPECT_EQ(p.enabled, c.enabledIn(state()));
                if (!c.built) { EXPECT_FALSE(p.enabled) << "not in this build: disabled"; }
            }
            // Only a command found in both places can be compared between them.
            if (barFrom != barTo && palFrom != palTo) {
                ++both;
                // The two differ only by the bare keys' rule, which the palette has no use for.
                if (!c.offWithKeys) { EXPECT_EQ(barFrom->second->isEnabled(), palFrom->second->enabled); }
            }
        }
        // Guards the loop itself: if ids stopped matching, the ranges would be empty and the
        // checks inside would pass without comparing anything.
        EXPECT_GT(both, 50) << "most palette actions are menu commands";
    }
}

TEST_F(Commands, EachCommandIsDeclaredOnceAndOfferedSomewhere) {
    std::set<std::string> ids;
    // Maps each shortcut to the first command that uses it. Emplace does not overwrite, so on a
    // clash the message can name both commands.
    std::map<std::string, std::string> keys;
    for (const Command& c : commands()) {
        EXPECT_TRUE(ids.insert(c.id).second) << "two commands named " << c.id;
        EXPECT_FALSE(c.title.empty()) << c.id;
        if (c.built) { EXPECT_TRUE(c.action) << c.id << " is on but runs nothing"; }
        if (!c.key.empty()) {
            auto [it, fresh] = keys.emplace(shortcutText(c.key), c.id);
            EXPECT_TRUE(fresh) << c.id << " and " << it->second << " share " << it->first;
        }
        // The sheet's name has to lead to a model row, and that row must be one the presenter
        // treats as showing a sheet. The assertion stops here because the next line dereferences
        // the result.
        if (!c.sheet.empty()) {
            auto prop = sheetProp(c);
            ASSERT_TRUE(prop) << c.id << " names no sheet flag: " << c.sheet;
            EXPECT_TRUE(SheetPresenter::isPresenting(*prop)) << c.id;
        }
        // Compares addresses, not contents: the lookup must hand back the registry's own entry,
        // not a copy or another command with the same id.
        EXPECT_EQ(findCommand(c.id), &c);
    }
    EXPECT_EQ(findCommand("no.such.command"), nullptr);

    // Where the commands are offered: the menu bar, the palette, the window's menus and the
    // welcome view. A command nothing lists would be a feature switched on nowhere.
    std::set<std::string> offered;
    for (const auto& e : allMenuItems())
        if (!e.item->command.empty()) offered.insert(e.item->command);
    openPhoto();
    // With both photos selected, the palette and the first photo menu can also list the rows meant
    // for several photos.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url});
    for (const PaletteItem& i : paletteItems(model, &host)) offered.insert(i.command);
    // The last member answers yes for any model row it is asked about, so no row is held back on
    // that account.
    const MenuContext context{model, &host, [](ModelRow) { return true; }};
    collectIds(exportMoreItems(context), offered);
    collectIds(photoActionItems(context, core_calls::photos(model)[0].url, true), offered);
    // The selection is emptied so that the second photo's menu is built for a single thumbnail; it
    // is set again below for the strip.
    core_calls::setSelection(model, {});
    collectIds(photoActionItems(context, core_calls::photos(model)[1].url, false), offered);
    WelcomeView welcome(model);
    for (const auto& [c, button] : welcome.commandButtons()) offered.insert(c->id);
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url});
    PhotoStrip strip(model);
    // The menu is made without a parent, so the test owns it and the unique_ptr deletes it.
    std::unique_ptr<QMenu> cell(strip.menuFor(1, nullptr));
    std::multimap<std::string, QAction*> cellActions;
    collectActions(cell.get(), cellActions);
    for (const auto& [id, action] : cellActions) offered.insert(id);
    for (const Command& c : commands()) EXPECT_TRUE(offered.count(c.id)) << c.id << " is offered nowhere";
}

// The rows of a menu tree that can be chosen and are on in this state, but would run nothing.
void collectDeadRows(const std::vector<MenuItem>& items, const MenuState& state, const std::string& where,
                     std::vector<std::string>& out) {
    for (const MenuItem& i : items) {
        // The path uses the title for this state, since some titles change with it, and reads like
        // the menu: "File › Open…".
        const std::string path = where + " \u203A " + i.titleIn(state);
        if (i.form == MenuItem::Form::submenu) collectDeadRows(i.children, state, path, out);
        // Only buttons and toggles can be chosen. A submenu is judged by its children, and other
        // forms are expected to run nothing.
        const bool choosable = i.form == MenuItem::Form::button || i.form == MenuItem::Form::toggle;
        if (choosable && i.enabledIn(state) && !i.action) out.push_back(path);
    }
}

// Nothing is left dark: a command stays off only while the feature behind it is missing from
// this build, each one named below with the reason, and whatever is on runs something.
TEST_F(Commands, OnlyCommandsWhoseFeatureIsMissingStayDark) {
    struct Dark {
        const char* id;
        const char* why;
    };
    const Dark dark[] = {
        {"file.openFromPhotos", "there is no system photo library on Linux"},
    };
    std::map<std::string, std::string> stayDark;
    for (const Dark& d : dark) {
        const Command* c = findCommand(d.id);
        ASSERT_TRUE(c) << d.id;
        // Keeps the list honest from one side: a command that becomes available must leave it. The
        // loop below guards the other side, where an unbuilt command must be on the list.
        EXPECT_FALSE(c->built) << d.id << " is on now: take it off this list";
        stayDark.emplace(d.id, d.why);
    }
    for (const Command& c : commands()) {
        if (!c.built) { EXPECT_TRUE(stayDark.count(c.id)) << c.id << " is dark, but its feature is in this build"; }
    }
    // A dark command that raises a sheet finds none in the window (else it should be on).
    MainWindow window(model);
    for (const Dark& d : dark)
        if (auto prop = sheetProp(command(d.id))) { EXPECT_FALSE(window.sheets()->hasSheet(*prop)) << d.id; }

    // Whatever is on, in the menu bar, the window's menus and the palette, runs something.
    struct Setup {
        const char* name;
        std::function<void()> make;
    };
    // The setups run in turn on the same model and build on each other: the selection needs the
    // photos opened just before it, and the colour tab is tried with both still selected.
    const Setup setups[] = {
        {"no photo", [] {}},
        {"a photo open", [this] { openPhoto(); }},
        {"two photos selected", [this] { core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url}); }},
        {"the colour tab", [this] { core_calls::setTab(model, PanelTab::colour); }},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        setup.make();
        // Taken after the setup has run, and used for the whole pass so that all the rows are
        // judged in one state.
        const MenuState s = state();
        std::vector<std::string> dead;
        for (const Menu& menu : menuBar()) collectDeadRows(menu.items, s, menu.title, dead);
        const MenuContext context{model, &host, [](ModelRow) { return true; }};
        collectDeadRows(exportMoreItems(context), s, "export", dead);
        // The first setup has no photos, so indexing the list there would read past its end.
        if (core_calls::hasPhoto(model)) {
            collectDeadRows(photoActionItems(context, core_calls::photos(model)[0].url, true), s, "photo", dead);
            collectDeadRows(photoActionItems(context, core_calls::photos(model)[1].url, false), s, "thumbnail", dead);
        }
        for (const PaletteItem& i : paletteItems(model, &host))
            if (i.enabled && !i.run) dead.push_back("palette \u203A " + i.title);
        // A command on the dark list that reports itself enabled counts as a dead one too.
        for (const Command& c : commands())
            if (c.enabledIn(s) && stayDark.count(c.id)) dead.push_back(c.id);
        // The rows are joined into one message, so a failure names all of them at once.
        std::string named;
        for (const std::string& d : dead) named += "\n  " + d;
        EXPECT_TRUE(dead.empty()) << "on but running nothing:" << named;
    }
}

// The rows of a menu tree that can be chosen but are off in this state.
void collectOffRows(const std::vector<MenuItem>& items, const MenuState& state, const std::string& where,
                    std::set<std::string>& out) {
    for (const MenuItem& i : items) {
        const std::string path = where + " \u203A " + i.titleIn(state);
        if (i.form == MenuItem::Form::submenu) collectOffRows(i.children, state, path, out);
        // The same rule for what can be chosen as in collectDeadRows, but it gathers rows that are
        // switched off. A set makes the result comparable with an expected list whatever the
        // order.
        const bool choosable = i.form == MenuItem::Form::button || i.form == MenuItem::Form::toggle;
        if (choosable && !i.enabledIn(state)) out.insert(path);
    }
}

// In the window itself, with its sheets and its host, every row of the photo's actions, the
// export menu, the output panel and the selection bar is on, save the few whose own rule
// turns them off in this state.
TEST_F(Commands, EveryRowOfThePhotoActionsTheBarsAndTheOutputPanelIsOnInTheWindow) {
    openPhoto();
    MainWindow window(model);
    window.setMenuHost(&host);
    // The selection, the copied settings and the collection give the rows that work on them
    // something to act on. With these in place, a row that is still off must be off by its own
    // rule.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url});
    core_calls::setClipboard(model, EditSettings());
    core_calls::catalogueModel(model).newCollection("Picks");
    const MenuContext context = window.menuContext();
    const MenuState s = context.state();
    std::set<std::string> off;
    collectOffRows(photoActionItems(context, core_calls::photos(model)[0].url, true), s, "photo", off);
    collectOffRows(photoActionItems(context, core_calls::photos(model)[1].url, false), s, "thumbnail", off);
    collectOffRows(exportMoreItems(context), s, "export", off);
    // The open photo has no look and its look fields are at their defaults.
    EXPECT_EQ(off, std::set<std::string>{"export \u203A Add Look to Lightroom"});

    auto* panel = window.findChild<OutputPanel*>();
    ASSERT_TRUE(panel);
    // The panel is shown before its buttons are read, so they are judged as the user would see
    // them.
    panel->show();
    std::set<std::string> panelOff;
    for (auto* b : panel->findChildren<GlassButton*>())
        if (!b->isEnabled()) panelOff.insert(b->text().toStdString());
    // Besides the look's rule: no look of the user's own to make a pack of.
    EXPECT_EQ(panelOff, (std::set<std::string>{"Add Look to Lightroom", "Make a Look Pack\u2026"}));

    auto* bar = window.findChild<SelectionBar*>();
    ASSERT_TRUE(bar);
    // No exceptions here: with two photos selected, each button on the bar has to work.
    for (auto* b : bar->findChildren<GlassButton*>()) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(bar->count()->text(), "2 selected");
}

TEST_F(Commands, EveryCommandThatIsOnFindsItsSheetInTheWindow) {
    // A flag raised with no sheet to put it down again would turn the bare keys off for good.
    MainWindow window(model);
    int sheets = 0;
    for (const Command& c : commands()) {
        auto prop = sheetProp(c);
        if (!prop) continue;
        ++sheets;
        // And a sheet that landed switches on the commands that raise it.
        EXPECT_EQ(c.built, window.sheets()->hasSheet(*prop)) << c.id << " raises " << c.sheet;
    }
    // A floor on the number compared, so the test cannot pass because sheetProp stopped finding
    // flags.
    EXPECT_GT(sheets, 20);
}

TEST_F(Commands, EveryCommandThatNamesASheetsFlagRaisesIt) {
    // The sheets' flags are raised by the name the command gives; a name that is no flag's
    // would raise nothing.
    openPhoto();
    int raised = 0;
    for (const Command& c : commands()) {
        auto row = sheetProp(c);
        // Left out are commands without a sheet, flags kept in another table than sheets, which
        // sheetFlags would not list, and commands that cannot run.
        if (!row || row->table != ModelRow::Table::sheets || !c.built || !c.action) continue;
        // The action is called directly, so the command's enabled rule plays no part; what is
        // tested is only the flag it raises.
        c.action(state());
        // Starting from false means that a name absent from the list of flags fails just like a
        // flag left down.
        bool up = false;
        for (const auto& [name, on] : sheetFlags(model))
            if (c.sheet == name) up = on;
        EXPECT_TRUE(up) << c.id << " leaves " << c.sheet << " down";
        ++raised;
    }
    EXPECT_GT(raised, 20);
}

TEST_F(Commands, PasteClientPicksWorksFromTheOutputPanelAsFromTheFileMenu) {
    openPhoto();
    MainWindow window(model);
    window.setMenuHost(&host);
    auto* panel = window.findChild<OutputPanel*>();
    ASSERT_TRUE(panel);
    panel->show();
    int buttons = 0;
    for (auto* b : panel->findChildren<GlassButton*>()) {
        // Buttons that stand for a command carry its id as their object name. The others are
        // controls of the panel itself and are not counted.
        if (b->objectName().isEmpty()) continue;
        const Command* c = findCommand(b->objectName().toStdString());
        ASSERT_TRUE(c) << b->objectName().toStdString();
        ++buttons;
        if (!c->built) { EXPECT_FALSE(b->isEnabled()) << c->id << " is not in this build"; }
    }
    // An exact count, so a command button that is added, dropped or loses its id has to be noticed
    // here.
    EXPECT_EQ(buttons, 17);
    GlassButton* picks = panel->button("Paste Client Picks");
    ASSERT_TRUE(picks);
    EXPECT_TRUE(picks->isEnabled());
    // The clipboard names the second photo by file name alone. The click should match it to
    // /photos/b.jpg and flag that photo, not the open one.
    QApplication::clipboard()->setText("b.jpg");
    picks->click();
    EXPECT_EQ(core_calls::catalogueModel(model).meta(core_calls::photos(model)[1].url).flag, 1) << "the client's pick is flagged";
    core_calls::catalogueModel(model).deleteCollection("Client picks \u2013 shoot");  // the support folder is the run's
}

TEST_F(Commands, TheWelcomeViewsButtonsAreTheFileMenusCommands) {
    MainWindow window(model);
    window.setMenuHost(&host);
    auto* welcome = window.findChild<WelcomeView*>();
    ASSERT_TRUE(welcome);
    struct Row {
        const char* id;
        const char* title;
        bool enabled;
    };
    // Import from a card works, so its button does too; the Photos library is not in this
    // build, so the card offers no button for it.
    const Row rows[] = {{"file.import", "Import from a card\u2026", true}, {"file.open", "Open\u2026", true}};
    const auto& buttons = welcome->commandButtons();
    // Stops the test before the loop, which uses the same index for both lists.
    ASSERT_EQ(buttons.size(), std::size(rows));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& [c, button] = buttons[i];
        // The button must hold the registry's own command, so the addresses are compared.
        EXPECT_EQ(c, &command(rows[i].id));
        EXPECT_EQ(button->text().toStdString(), rows[i].title);
        EXPECT_EQ(button->isEnabled(), rows[i].enabled) << rows[i].id;
        // The menu row is looked up by its path and title, and its key must be the one of the
        // command behind the button.
        EXPECT_EQ(c->key, findMenuItem(std::string("File \u203A ") + c->title)->key) << "the File menu's own command";
    }
    EXPECT_TRUE(buttons[0].second->solid()) << "Import is the prominent one";
    buttons[0].second->click();
    // The click is followed in two steps: first the flag in the model, then the sheet the window
    // shows because of it.
    EXPECT_TRUE(import_calls::importing(model)) << "the import sheet is asked for";
    EXPECT_TRUE(window.sheets()->current()) << "and shown";
    // Lowers the flag before the second button is tried, so the import request does not carry over
    // into it.
    import_calls::setImporting(model, false);
    buttons[1].second->click();
    EXPECT_EQ(host.opened, 1) << "Open goes to the window's open panel, as File › Open… does";
    for (const auto& [c, button] : buttons) EXPECT_NE(c->id, "file.openFromPhotos") << "a dead button on the card";
}

TEST_F(Commands, TheLooksTabAndTheGridRaiseNoSheetThisBuildDoesNotHave) {
    // Their menus raised flags with no sheet to put them down: the bare keys went off. The proof
    // sheets are in this build: theirs come up and, closed, put the flag down.
    openPhoto();
    LooksTab tab(model, 300);
    GridToolbar toolbar(model);
    QWidget window;
    SheetPresenter presenter(model, &window);
    // The presenter starts over a bare widget, so it can only show what is registered here. This
    // has to happen before an action raises a flag.
    registerSheets(presenter, model);
    struct Row {
        QWidget* place;
        const char* command;
    };
    const Row rows[] = {{&tab, "look.blend"}, {&toolbar, "file.contactSheet"}, {&toolbar, "file.webGallery"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // The grid's menus are filled as they open.
        for (QMenu* menu : r.place->findChildren<QMenu*>()) Q_EMIT menu->aboutToShow();
        QAction* action = nullptr;
        // Actions are found by the command's title as a menu writes it. Should several match, the
        // last one found is used.
        for (QAction* a : r.place->findChildren<QAction*>())
            if (a->text() == menuText(command(r.command).title)) action = a;
        ASSERT_TRUE(action);
        // Checked before the trigger, because Qt ignores a trigger on a disabled action and the
        // rest would then prove little.
        EXPECT_EQ(action->isEnabled(), command(r.command).enabledIn(state()));
        action->trigger();
        if (QDialog* sheet = presenter.current()) {
            // Rejecting closes the sheet as Cancel would. The events are then processed so that
            // any queued closing work is done before the flags are looked at.
            sheet->reject();
            QCoreApplication::processEvents();
        }
        // A flag still up would count as an open sheet and keep the bare keys off.
        EXPECT_FALSE(keysOff(state())) << "the bare keys still work";
    }
}

TEST_F(Commands, TheWelcomeViewShowsAFolderWithAnAmpersandAsNamed) {
    // The folder goes through the catalogue's own commit, before the view is built from it. Only
    // the last part of the path is expected as its title.
    core_calls::catalogueModel(model).catalogue().commit([](CatalogueEdit& e) { e.recentFolders() = {"/photos/Tom & Jerry"}; });
    WelcomeView welcome(model);
    EXPECT_EQ(welcome.recentTitles(), std::vector<std::string>{"Tom & Jerry"});
}

TEST_F(Commands, CropAndStraightenShowsItsAmpersandInTheMenusAndTheWindowsMenus) {
    openPhoto();
    QMainWindow window;
    MenuBarBinder binder(model, host, window.menuBar());
    // The lookup path uses the plain title with one ampersand; the doubling belongs to the text Qt
    // draws.
    QAction* crop = binder.action("Photo \u203A Crop & Straighten");
    ASSERT_TRUE(crop);
    // What the menu draws: "&&" is one ampersand, a lone "&" would underline the next letter.
    EXPECT_EQ(crop->iconText().toStdString(), "Crop & Straighten");
    // A collection named with one, in a photo's menu.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url});
    core_calls::catalogueModel(model).newCollection("Salt & Pepper");
    QMenu menu;
    const MenuContext context{model, &host, {}};
    // Fills a plain menu from the same items the window would use, so the ampersand is tested all
    // the way to the Qt actions.
    fillMenu(&menu, photoActionItems(context, core_calls::photos(model)[0].url, true), context.state());
    QMenu* adds = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == "Add to Collection") adds = a->menu();
    ASSERT_TRUE(adds);
    std::vector<std::string> names;
    // Qt derives the icon text from the action's text: a lone ampersand is dropped and a doubled
    // one becomes single. A name that was not doubled would come out as "Salt  Pepper".
    for (QAction* a : adds->actions()) names.push_back(a->iconText().toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "Salt & Pepper"), names.end());
    core_calls::catalogueModel(model).deleteCollection("Salt & Pepper");
}

TEST_F(Commands, RemoveChromaticAberrationRunsFromThePaletteNowThatTheModelHasIt) {
    openPhoto();
    auto proxy = std::make_shared<const Image>(Image::constant(Extent{64, 48}, 0.5f, 0.5f, 0.5f));
    core_calls::setProxy(model, proxy);
    // Starts on another tab, so that the move to the edit tab below can only come from the
    // command.
    core_calls::setTab(model, PanelTab::looks);
    const PaletteItem* entry = nullptr;
    // Kept in a variable because entry points into it; a temporary list would be gone before the
    // entry is run.
    auto items = paletteItems(model, &host);
    for (const PaletteItem& i : items)
        if (i.id == "a:Remove Chromatic Aberration") entry = &i;
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->enabled);
    entry->run();
    EXPECT_EQ(core_calls::tab(model), PanelTab::edit);
    EXPECT_TRUE(core_calls::editSections(model).count("lens")) << "the Lens section opens";
    EXPECT_TRUE(core_calls::settings(model).removeCA);
}

TEST_F(Commands, OpenChoosesAFolderOrSeveralItemsAndSaysSo) {
    TempDir dir;
    // A real folder and file are needed, because the panel's list is a file system model that
    // reads the disk.
    std::filesystem::create_directories(dir / "shoot");
    std::ofstream(dir / "a.jpg") << "x";
    const QString root = QString::fromStdString(dir.path().string());
    const QString shoot = QString::fromStdString((dir / "shoot").string());
    const QString photo = QString::fromStdString((dir / "a.jpg").string());
    auto pick = [](OpenPanel& panel, const QStringList& paths) {
        // This is the object name Qt's own file dialog gives its list, so the helper selects
        // entries as a user would. An assertion inside the lambda leaves only the lambda, not the
        // test.
        auto* list = panel.findChild<QListView*>(QStringLiteral("listView"));
        auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
        ASSERT_TRUE(files);
        // Clears what the panel had selected; each path is then added to the selection, so several
        // stay picked together.
        list->selectionModel()->clearSelection();
        for (const QString& p : paths)
            list->selectionModel()->select(files->index(p), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    {
        OpenPanel panel;
        panel.setDirectory(root);
        auto* message = panel.findChild<QLabel*>(QStringLiteral("openMessage"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text().toStdString(), "Choose photos, or a folder of photos");
        pick(panel, {shoot});
        panel.accept();
        EXPECT_EQ(panel.result(), QDialog::Accepted) << "a folder picked and Open pressed opens it";
        EXPECT_EQ(panel.chosen(), std::vector<QUrl>{QUrl::fromLocalFile(shoot)});
    }
    {
        OpenPanel panel;
        panel.setDirectory(root);
        pick(panel, {photo, shoot});
        panel.accept();
        EXPECT_EQ(panel.result(), QDialog::Accepted);
        const std::vector<QUrl> got = panel.chosen();
        // Compared as sets, because the order in which the panel returns the picked items does not
        // matter.
        EXPECT_EQ(std::set<QUrl>(got.begin(), got.end()),
                  (std::set<QUrl>{QUrl::fromLocalFile(photo), QUrl::fromLocalFile(shoot)}));
    }
    {
        // A folder typed, not picked, is gone into, as in any file panel.
        OpenPanel panel;
        panel.setDirectory(root);
        auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        // Only the text field is filled and nothing is selected in the list, which is what sets
        // this case apart from a picked folder.
        field->setText(QStringLiteral("shoot"));
        panel.accept();
        EXPECT_NE(panel.result(), QDialog::Accepted);
        EXPECT_TRUE(panel.chosen().empty());
        // Canonical paths resolve symbolic links, which a temporary folder may sit behind, so two
        // spellings of the same folder compare equal.
        EXPECT_EQ(QDir(panel.directory()).canonicalPath(), QDir(shoot).canonicalPath());
    }
}

TEST_F(Commands, ThePhotoMenuScrollsInsteadOfSpillingIntoASecondColumn) {
    applyAppearance(Appearance::light, false);
    QMainWindow window;
    MenuBarBinder binder(model, host, window.menuBar());
    QMenu* photo = nullptr;
    for (QAction* a : window.menuBar()->actions())
        if (a->text() == "Photo") photo = a->menu();
    ASSERT_TRUE(photo);
    ASSERT_GT(photo->actions().size(), 60);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // Makes sure the test can prove something: 60 rows of 20 points are 1200 high, so on a lower
    // screen the menu cannot fit whole and must either scroll or spill.
    ASSERT_LT(screen.height(), 60 * 20) << "the test screen is shorter than the menu";
    photo->popup(screen.topLeft());
    QApplication::processEvents();
    // Rows in one column share the same left edge. A second column would add another x to the set.
    std::set<int> columns;
    for (QAction* a : photo->actions()) columns.insert(photo->actionGeometry(a).x());
    EXPECT_EQ(columns.size(), 1u) << "one column";
    EXPECT_LE(photo->height(), screen.height());
    photo->hide();
}

TEST_F(Commands, ThePaletteIsAFramelessPopupAsWideAsItsLongestEntry) {
    const std::string longest = "Export the whole shoot for the client as full-size JPEGs with a watermark\u2026";
    // The source captures the long title by reference, so the title has to outlive the palette, as
    // it does here.
    auto source = [&longest] {
        std::vector<PaletteItem> items;
        for (int i = 0; i < 20; ++i) {
            PaletteItem it;
            it.id = "a:Item " + std::to_string(i);
            // Just one entry of the twenty is long, and it stands eighth, so the width must come
            // from the longest entry and not from the first.
            it.title = i == 7 ? longest : "Item " + std::to_string(i);
            it.detail = "Ctrl+Shift+E";
            it.run = [] {};
            items.push_back(it);
        }
        return items;
    };
    QWidget window;
    window.resize(1600, 1000);
    CommandPalette palette(source, &window);
    EXPECT_TRUE(palette.windowFlags() & Qt::Popup) << "over the window, not a window of its own";
    EXPECT_TRUE(palette.windowFlags() & Qt::FramelessWindowHint);
    palette.show();
    QApplication::processEvents();
    // The longest title fits whole on its (bold, selected) row beside its shortcut and kind.
    QFont bold = palette.font();
    bold.setPointSizeF(13);
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(QString::fromStdString(longest));
    EXPECT_GT(palette.width(), CommandPalette::minimumWidth);
    // The title needs 118 points around it: 30 and 52 for what stands beside it, and the margins
    // of 12 and 6 on both sides. The width is measured in the bold font, which is wider than the
    // plain one.
    EXPECT_GE(palette.width(), title + 30 + 52 + 2 * 12 + 2 * 6);
    auto* scroll = palette.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The visible part must be at least as high as its contents, since a smaller viewport would
    // cut off the last row.
    EXPECT_GE(scroll->viewport()->height(), scroll->widget()->sizeHint().height()) << "no row cut off: 12 rows";
    palette.field()->setText("item");
    QApplication::processEvents();
    // Nineteen titles contain the word, so 14 shows that the results of a search are capped. The
    // longer list must then make the popup grow, which the next line checks.
    EXPECT_EQ(palette.results().size(), 14u);
    EXPECT_GE(scroll->viewport()->height(), scroll->widget()->sizeHint().height()) << "no row cut off: 14 rows";
}

// The menu bar as the window shows it, walked menu by menu and submenu by submenu (those
// built when opened are opened): no submenu is empty and every row runs something.
TEST_F(Commands, EveryMenuAndSubmenuOfTheWindowsMenuBarHasRowsThatRunSomething) {
    // No photo comes first again, as the photo stays open in the model afterwards.
    for (bool photo : {false, true}) {
        SCOPED_TRACE(photo ? "a photo open" : "no photo");
        if (photo) openPhoto();
        MainWindow window(model);
        MenuBarBinder binder(model, host, window.menuBar());
        // Each fault comes back as one line with its path, and they are joined so that one run
        // reports them all.
        const std::vector<std::string> faults = menuBarFaults(*window.menuBar());
        std::string all;
        for (const std::string& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << all;
    }
}

// What the walk calls a fault: an empty submenu, a row that runs nothing, a row without a
// title and a row naming a command the registry lacks; a disabled text line is none.
TEST_F(Commands, TheMenuWalkFindsEmptySubmenusAndRowsThatRunNothing) {
    // The bar is built by hand with one row for each kind of fault and two sound rows, so the
    // walk's answer can be compared in full.
    QMenuBar bar;
    QMenu* menu = bar.addMenu("Test");
    menu->addMenu("Empty");
    menu->addAction("Dead");
    // Marked as a row that runs, so the missing title is its only fault.
    menu->addAction(QString())->setProperty(menuRowProperty, QStringLiteral("runs"));
    QAction* unknown = menu->addAction("Unknown");
    unknown->setObjectName("no.such.command");
    // Also marked as running, which leaves the unknown command as the one thing to report.
    unknown->setProperty(menuRowProperty, QStringLiteral("runs"));
    MenuItem line;
    line.form = MenuItem::Form::text;
    line.title = "Nothing here yet";
    QAction* text = menu->addAction("Nothing here yet");
    text->setEnabled(false);
    // The mark tells the walk that this row is a text line, so it is not taken for a dead button.
    markMenuRow(text, line);
    MenuItem live;
    // An empty function body is still an action: the walk asks whether a row has something to run,
    // not what it does.
    live.action = [](const MenuState&) {};
    markMenuRow(menu->addAction("Live"), live);
    // The faults are expected in menu order, and the text line and the live row must add nothing.
    EXPECT_EQ(menuBarFaults(bar), (std::vector<std::string>{"Test \u203A Empty: an empty submenu",
                                                            "Test \u203A Dead: a row that runs nothing",
                                                            "Test \u203A : a row without a title",
                                                            "Test \u203A Unknown: its command \u201Cno.such.command\u201D is missing"}));
}

// Studio › Overlay › Retailer Crop lists every retailer preset in list order under its name;
// choosing one shows that preset's crop and keeps the rest of the overlay as it was, saved.
TEST_F(Commands, RetailerCropListsEachRetailerPresetAndChoosingOneShowsItsCrop) {
    RetailModel& retail = retailModel(model);
    std::vector<RetailerSpec> specs = retail.specList();
    RetailerSpec mine = newRetailerSpec();
    // The ampersand makes this preset test the title as well, and being added last it can be
    // chosen by position below.
    mine.name = "My Shop & Co";
    specs.push_back(mine);
    retail.setSpecList(specs);
    ShootOverlay before = core_calls::cameraModel(model).overlay();
    // Starts from another kind and with difference switched on, so both the change of kind and the
    // field that must stay can be seen.
    before.kind = OverlayKind::cover;
    before.difference = true;
    core_calls::cameraModel(model).setOverlay(before);

    QMainWindow window;
    MenuBarBinder binder(model, host, window.menuBar());
    QAction* crop = binder.action("Studio \u203A Overlay \u203A Retailer Crop");
    ASSERT_TRUE(crop && crop->menu());
    // The submenu is filled when it is about to open. Emitting the signal does this without
    // showing it on screen.
    Q_EMIT crop->menu()->aboutToShow();
    std::vector<std::string> titles, expected;
    // The icon text turns a doubled ampersand back into one, so it can be compared with the
    // preset's plain name.
    for (QAction* a : crop->menu()->actions()) titles.push_back(a->iconText().toStdString());
    for (const RetailerSpec& s : retail.specList()) expected.push_back(s.name);
    EXPECT_EQ(titles, expected);
    ASSERT_GE(expected.size(), 2u);
    crop->menu()->actions().back()->trigger();
    const ShootOverlay& now = core_calls::cameraModel(model).overlay();
    EXPECT_EQ(now.kind, OverlayKind::retailer);
    EXPECT_EQ(now.retailer, mine.id);
    EXPECT_TRUE(now.difference) << "the other fields stay";
    // Reads the overlay back from the stored defaults, so a choice that changed only the model in
    // memory would fail.
    EXPECT_EQ(ShootOverlay::load(core_calls::defaults(model)), now) << "saved";
}

// A sheet whose primary action is a registry command, bound by id.
class CommandSheet : public Sheet {
public:
    // Only the id is passed on. Title, tooltip, enabled state and action of the primary button
    // come from the command, which is what the test below relies on.
    CommandSheet(ModelState& model, std::string_view id) {
        column(QStringLiteral("A sheet"), 400);
        footer().cancel();
        primary = primaryCommand(footer(), id, model);
    }
    QPushButton* primary;
};

TEST_F(Commands, ASheetsPrimaryButtonIsAViewOfItsCommandAndRunsIt) {
    const Command& reset = command("edit.resetAll");
    CommandSheet sheet(model, reset.id);
    QPushButton* b = sheet.primary;
    EXPECT_EQ(b->text().toStdString(), reset.buttonTitleIn(state()));
    // At this point no photo is open, so text and tooltip are those of the state in which the
    // sheet was built.
    EXPECT_EQ(b->toolTip(), commandTip(reset, state()));
    EXPECT_NE(b->toolTip().indexOf(commandKeys(reset.id)), -1) << "the tooltip names the shortcut";
    EXPECT_TRUE(b->isDefault()) << "Return presses it";
    EXPECT_TRUE(b->icon().isNull()) << "a sheet's buttons carry no symbol";
    EXPECT_FALSE(b->isEnabled()) << "no photo, nothing to reset";

    openPhoto();
    // The sheet is not rebuilt in between, so the button can only be on if it listens to the
    // model.
    EXPECT_TRUE(b->isEnabled()) << "follows the command as the model changes";
    // Gives the reset something to undo; with exposure still at 0 the check after the click would
    // prove nothing.
    core_calls::editModel(model).apply([](EditSettings& s) { s.exposure = 1; });
    // Unlike exec, open returns at once, so the test can go on and press the button while the
    // sheet is up.
    sheet.open();
    b->click();
    EXPECT_EQ(core_calls::settings(model).exposure, 0) << "the command ran";
    // The click has two effects, and the accepted result shows that the sheet was closed by its
    // primary button and not cancelled.
    EXPECT_EQ(sheet.result(), QDialog::Accepted) << "and the sheet closed";
}

}  // namespace
}  // namespace k58::test
