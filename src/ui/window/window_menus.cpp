/*
 * Builds the preset, export and photo menus as lists of MenuItem and turns such lists into Qt
 * menus. The builders read the model when they are called, to choose the titles and the items that
 * appear; the actions and conditions are handed a MenuState later and work on the model in it.
 * fillMenu then settles titles, enabled states and check marks once, as it adds each entry. A menu
 * therefore shows the model as it was when built and filled, and has to be built anew after the
 * selection, presets or collections change.
 */
#include "ui/window/window_menus.h"

#include "edit/edit_group.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_marks.h"
#include "ui/window/reveal.h"
#include "ui/window/window_rules.h"

#include <QMenu>

#include <algorithm>

namespace k58 {

namespace {

using Form = MenuItem::Form;
using P = AppModel::Prop;

// The condition says when the item is disabled, not when it is enabled. The form stays the default
// one, which fillMenu's default branch turns into a plain action.
MenuItem button(std::string title, MenuAction action, MenuCondition disabled = {}) {
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    m.disabled = std::move(disabled);
    return m;
}

MenuItem text(std::string title) {
    MenuItem m;
    m.form = Form::text;
    m.title = std::move(title);
    return m;
}

MenuItem separator() {
    MenuItem m;
    m.form = Form::separator;
    return m;
}

MenuItem submenu(std::string title, std::vector<MenuItem> children) {
    MenuItem m;
    m.form = Form::submenu;
    m.title = std::move(title);
    m.children = std::move(children);
    return m;
}

// An item whose operation is not in this build.
MenuItem missing(std::string title) {
    MenuItem m;
    m.title = std::move(title);
    m.built = false;
    return m;
}

// Raises a sheet's flag, or is disabled while that sheet is not in this build.
MenuItem sheetItem(const MenuContext& c, std::string title, P prop, MenuAction raise) {
    MenuItem m = button(std::move(title), std::move(raise));
    m.built = c.sheet(prop);
    return m;
}

MenuItem exportItem(const MenuContext& c, std::string title, bool selectedOnly, MenuCondition disabled = {}) {
    MenuItem m = button(std::move(title), [selectedOnly](const MenuState& s) { requestExport(s.model, selectedOnly); },
                        std::move(disabled));
    m.built = c.sheet(P::exportRequest);
    return m;
}

MenuItem shareItem(const MenuContext& c, std::string title) {
    MenuItem m = button(std::move(title), [](const MenuState& s) {
        if (s.host) s.host->shareCurrent();
    });
    // This tests the host known while the menu is built; the action tests the one it is given at
    // the click, which may be absent.
    m.built = c.host != nullptr;
    return m;
}

// Needs the photo itself to be in the selection: a menu opened on an unselected photo concerns
// that photo alone, even with three others selected.
bool isMulti(const AppModel& m, const QUrl& url) { return m.selection().size() >= 2 && m.selection().count(url); }

std::vector<std::string> collectionNames(const AppModel& m) {
    std::vector<std::string> names = m.catalogue().read([](const LibraryData& d) {
        std::vector<std::string> out;
        for (const auto& [name, members] : d.collections) out.push_back(name);
        return out;
    });
    // Plain character codes: upper case before lower case, no locale.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Grid mode wins over the panel mode, which keeps its value behind the grid.
Workspace workspaceOf(const AppModel& m) { return m.gridMode() ? Workspace::library : m.panelMode(); }

void setWorkspace(AppModel& m, Workspace w) {
    if (w == Workspace::library) {
        m.setGridMode(true);
        return;
    }
    // Without this, workspaceOf would go on answering library, whatever the panel mode.
    m.setGridMode(false);
    m.setPanelMode(w);
}

// Fewer than two selected photos count as no choice, and all the photos are returned. The result
// follows the order of m.photos(), not of the selection: with A, B, C and D there, selecting D and
// B gives B, D, while selecting C alone gives all four.
std::vector<QUrl> actionTargets(const AppModel& m) {
    std::vector<QUrl> out;
    bool several = m.selection().size() >= 2;
    for (const PhotoItem& p : m.photos())
        if (!several || m.selection().count(p.url)) out.push_back(p.url);
    return out;
}

std::vector<MenuItem> presetMenuItems(const MenuContext& c) {
    const AppModel& m = c.model;
    std::vector<MenuItem> items;
    std::size_t selected = m.selection().size();
    items.push_back(text(selected < 2 ? "Apply" : "Apply to " + std::to_string(selected) + " photos"));
    std::vector<EditPreset> mine;
    // One pass: built-in presets go straight into the menu, the others are held back for their own
    // heading and for the delete list. Each action holds a copy of its preset, so it does not
    // depend on the model's list staying as it is.
    for (const EditPreset& p : m.presets()) {
        if (!p.builtIn) {
            mine.push_back(p);
            continue;
        }
        items.push_back(button(p.name, [p](const MenuState& s) { s.model.applyPreset(p); }));
    }
    if (!mine.empty()) {
        items.push_back(text("Mine"));
        for (const EditPreset& p : mine) items.push_back(button(p.name, [p](const MenuState& s) { s.model.applyPreset(p); }));
    }
    items.push_back(separator());
    items.push_back(sheetItem(c, "Save Part of This Edit as a Preset\u2026", P::groupSheet,
                              [](const MenuState& s) { s.model.setGroupSheet(GroupSheetMode::preset); }));
    if (!mine.empty()) {
        std::vector<MenuItem> deletes;
        for (const EditPreset& p : mine)
            deletes.push_back(button(p.name, [p](const MenuState& s) { s.model.deletePreset(p); }));
        items.push_back(submenu("Delete a Preset", std::move(deletes)));
    }
    return items;
}

std::vector<MenuItem> exportMoreItems(const MenuContext& c) {
    // Makes an action from a sheet's setter: raise(&AppModel::setShowingPrint) gives one that
    // calls setShowingPrint(true) on the model of the click.
    auto raise = [](void (AppModel::*set)(bool)) {
        return [set](const MenuState& s) { (s.model.*set)(true); };
    };
    return {
        exportItem(c, "Export\u2026", false),
        exportItem(c, "Export Selected\u2026", true, [](const MenuState& s) { return s.model.selection().size() < 2; }),
        separator(),
        sheetItem(c, "For Retailers\u2026", P::showingRetail, raise(&AppModel::setShowingRetail)),
        missing("Cutouts (Transparent PNG)\u2026"),
        sheetItem(c, "Deliver to a Client\u2026", P::showingDeliver,
                  raise(&AppModel::setShowingDeliver)),
        sheetItem(c, "Print\u2026", P::showingPrint, raise(&AppModel::setShowingPrint)),
        separator(),
        missing("Add Look to Lightroom"),
        sheetItem(c, "Looks for Cameras and Monitors\u2026", P::showingCameraLUTs,
                  raise(&AppModel::setShowingCameraLUTs)),
        sheetItem(c, "Video LUTs\u2026", P::exportingLUTs, raise(&AppModel::setExportingLUTs)),
        separator(),
        shareItem(c, "Share\u2026"),
        sheetItem(c, "Share as Project\u2026", P::showingNewProject,
                  raise(&AppModel::setShowingNewProject)),
        separator(),
        button("Show Output Workspace", [](const MenuState& s) { setWorkspace(s.model, Workspace::output); }),
    };
}

// Only the collection and file manager actions make use of url. The edit, rating, label, flag and
// rotate items pass no photo, so which one they change rests with the model and not with url.
std::vector<MenuItem> photoActionItems(const MenuContext& c, const QUrl& url, bool onPhoto) {
    const AppModel& m = c.model;
    const bool multi = isMulti(m, url);
    // actionTargets would return all the photos for a selection under two, so it is called only
    // when multi has ruled that out.
    std::vector<QUrl> targets = multi ? actionTargets(m) : std::vector<QUrl>{url};
    std::vector<MenuItem> items;
    if (onPhoto) {
        items.push_back(button("Copy Edit", [](const MenuState& s) { s.model.copyEdit(everythingButCrop()); }));
        items.push_back(button("Paste Edit", [](const MenuState& s) { s.model.pasteEdit(); },
                               [](const MenuState& s) { return !s.model.clipboard(); }));
        items.push_back(button("Reset Edit", [](const MenuState& s) { s.model.resetAll(); }));
        std::vector<MenuItem> rating;
        for (int n = 0; n <= 5; ++n) {
            // Zero stars would leave the title blank, so it reads None; n = 3 gives three stars.
            std::string title = n == 0 ? "None" : "";
            for (int i = 0; i < n; ++i) title += "\u2605";
            rating.push_back(button(title, [n](const MenuState& s) { s.model.setRating(n); }));
        }
        items.push_back(submenu("Rating", std::move(rating)));
        std::vector<MenuItem> labels;
        for (ColourLabel l : colourLabels)
            labels.push_back(button(labelMenuTitle(l), [l](const MenuState& s) { s.model.setLabel(l); }));
        labels.push_back(separator());
        labels.push_back(button("None", [](const MenuState& s) { s.model.setLabel(ColourLabel::none); }));
        items.push_back(submenu("Colour Label", std::move(labels)));
        items.push_back(button("Pick", [](const MenuState& s) { s.model.setFlag(1); }));
        items.push_back(button("Reject", [](const MenuState& s) { s.model.setFlag(-1); }));
        items.push_back(separator());
    }
    items.push_back(missing("Find Similar Photos"));
    if (multi) {
        items.push_back(submenu("Merge", {missing("HDR"), missing("Panorama"), missing("Focus Stack")}));
        items.push_back(button("Sync Edit to Selected", [](const MenuState& s) { s.model.sync(everythingButCrop()); }));
        items.push_back(missing("Check Consistency"));
        items.push_back(sheetItem(c, "Ghost Mannequin\u2026", P::showingGhost,
                                  [](const MenuState& s) { s.model.setShowingGhost(true); }));
    }
    std::vector<MenuItem> exports;
    exports.push_back(exportItem(c, multi ? "Export " + std::to_string(targets.size()) + " Photos\u2026" : "Export\u2026", multi));
    exports.push_back(missing("Cutout (Transparent PNG)\u2026"));
    exports.push_back(sheetItem(c, "For Retailers\u2026", P::showingRetail,
                                [](const MenuState& s) { s.model.setShowingRetail(true); }));
    if (onPhoto) exports.push_back(shareItem(c, "Share\u2026"));
    items.push_back(submenu("Export", std::move(exports)));
    if (onPhoto) {
        items.push_back(submenu("Retouch", {missing(m.retouchMode() ? "Stop Healing" : "Heal Spots"),
                                            missing("Find Lint and Dust\u2026"),
                                            sheetItem(c, "Colourway Variants\u2026", P::showingColourways,
                                                      [](const MenuState& s) { s.model.setShowingColourways(true); })}));
        items.push_back(submenu("Rotate", {button("Left", [](const MenuState& s) { s.model.rotate(-1); }),
                                           button("Right", [](const MenuState& s) { s.model.rotate(1); })}));
        items.push_back(button("Make Virtual Copy", [](const MenuState& s) { s.model.makeVirtualCopy(); }));
    }
    std::vector<std::string> names = collectionNames(m);
    if (!names.empty()) {
        std::vector<MenuItem> adds;
        for (const std::string& name : names)
            adds.push_back(button(name, [name, url, multi](const MenuState& s) {
                // A photo outside the selection becomes the selection it is added with.
                if (!multi) s.model.setSelection({url});
                // Gets a name and no photos, so the selection has to be right before this call.
                s.model.addToCollection(name);
            }));
        items.push_back(submenu("Add to Collection", std::move(adds)));
    }
    // Captures targets by value: the files shown are those chosen when the menu was built, even if
    // the selection has changed since.
    items.push_back(button("Show in File Manager", [targets](const MenuState&) {
        std::vector<std::filesystem::path> files;
        // A virtual copy shows the photo file it was made from.
        for (const QUrl& u : targets) files.push_back(fileOnly(u).toLocalFile().toStdString());
        revealInFileManager(files);
    }));
    return items;
}

// Adds to what the menu already holds, so refilling one without clearing it first doubles its
// entries. The state is read during the call and not kept; the model and host it points to must
// outlive the menu, whose actions use them.
void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, const MenuState& state) {
    AppModel* model = &state.model;
    MenuHost* host = state.host;
    for (const MenuItem& item : items) {
        switch (item.form) {
            case Form::separator: menu->addSeparator(); break;
            case Form::submenu: {
                QMenu* sub = menu->addMenu(QString::fromStdString(item.titleIn(state)));
                sub->setEnabled(item.enabledIn(state));
                fillMenu(sub, item.children, state);
                break;
            }
            default: {
                QAction* a = menu->addAction(QString::fromStdString(item.titleIn(state)));
                // A text item stays disabled whatever enabledIn says.
                a->setEnabled(item.form != Form::text && item.enabledIn(state));
                if (item.form == Form::toggle) {
                    a->setCheckable(true);
                    // setChecked does not emit triggered, so filling the menu never runs a
                    // toggle's action.
                    a->setChecked(item.checkedIn(state));
                }
                if (!item.help.empty()) a->setToolTip(QString::fromStdString(item.help));
                MenuAction act = item.action;
                // Items without an action get no connection, as there would be nothing to call.
                // The click builds a fresh MenuState from the two pointers, because the caller's
                // may be gone by then. With the menu as context, the connection ends when the menu
                // is destroyed.
                if (act) QObject::connect(a, &QAction::triggered, menu, [act, model, host] { act(MenuState{*model, host}); });
            }
        }
    }
}

}  // namespace k58
