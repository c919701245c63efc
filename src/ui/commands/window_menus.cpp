/*
 * Assembles menus as lists of MenuItem and turns such lists into Qt actions. Rows for registry
 * commands come through MenuContext::use, which can retitle them and marks whether this window
 * offers them, while rows with no command come from the small helpers. Counts in titles and target
 * photos are fixed when a list is built; enabling rules and actions receive the state later.
 * fillMenu reads that state once to fill the QMenu, and each action builds a fresh MenuState when
 * it is chosen.
 */
#include "ui/commands/window_menus.h"
#include "model/catalogue_model.h"
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_edit.h"
#include "model/edit_model.h"
#include "model/model_row.h"
#include "model/search_model.h"
#include "model/masks_calls.h"

#include "platform/file_url.h"
#include "platform/video.h"

#include "edit/edit_group.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_marks.h"
#include "platform/video.h"
#include "ui/commands/commands.h"
#include "ui/controls/reveal.h"
#include "ui/controls/window_rules.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace k58 {

namespace {

using FormWindowMenus = MenuItem::Form;
namespace P = core;

// A row with no registry command behind it: the caller gives its title, action and rule, and must
// set `built` itself where a sheet is needed.
MenuItem button(std::string title, MenuAction action, MenuCondition disabled = {}) {
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    m.disabled = std::move(disabled);
    return m;
}

MenuItem textWindowMenus(std::string title) {
    MenuItem m;
    m.form = FormWindowMenus::text;
    m.title = std::move(title);
    return m;
}

MenuItem separatorWindowMenus() {
    MenuItem m;
    m.form = FormWindowMenus::separator;
    return m;
}

MenuItem submenuWindowMenus(std::string title, std::vector<MenuItem> children) {
    MenuItem m;
    m.form = FormWindowMenus::submenu;
    m.title = std::move(title);
    m.children = std::move(children);
    return m;
}

// True only when the photo itself is part of a selection of two or more. With five photos
// selected, a menu opened on a sixth is built for that one alone.
bool isMulti(const ModelState& m, const QUrl& url) {
    return core_calls::selection(m).size() >= 2 && core_calls::selection(m).count(url);
}

std::vector<std::string> collectionNames(const ModelState& m) {
    // The names are copied out inside the read, so sorting works on the copy and no reference into
    // the library leaves the callback.
    std::vector<std::string> names = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) {
        std::vector<std::string> out;
        for (const auto& [name, members] : d.collections) out.push_back(name);
        return out;
    });
    // Plain character codes: upper case before lower case, no locale.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Looks the command's sheet name up among the rows of the tables that hold sheet flags and returns
// the first row with that name. A name that matches no row gives none, just as an empty one does,
// and `offers` then goes by the command's `built`.
std::optional<ModelRow> sheetProp(const Command& c) {
    if (c.sheet.empty()) return std::nullopt;
    for (std::size_t t = 0; t < std::size_t(ModelRow::Table::count); ++t) {
        auto table = ModelRow::Table(t);
        if (!holdsSheetFlags(table)) continue;
        for (std::uint16_t i = 0; i < rowCount(table); ++i)
            if (core_calls::nameOf(ModelRow(table, i)) == c.sheet) return ModelRow(table, i);
    }
    return std::nullopt;
}

bool MenuContext::sheet(ModelRow prop) const { return hasSheet && hasSheet(prop); }

bool MenuContext::offers(const Command& c) const {
    // Tested first, so a command that needs the host is refused without one even if its sheet is
    // registered.
    if (c.needsHost && !host) return false;
    // For a command that raises a sheet, the window's sheets say what this build has (the
    // registry says the same: the tests hold the two together).
    if (auto prop = sheetProp(c)) return sheet(*prop);
    return c.built;
}

MenuItem MenuContext::use(std::string_view id, std::string title, MenuCondition disabled) const {
    const Command& c = command(id);
    MenuItem m = commandItem(c, false);
    // An empty title keeps the registry's own title and rule. A given one also clears the rule, so
    // the row carries no second source for its text.
    if (!title.empty()) {
        m.title = std::move(title);
        m.titleRule = {};
    }
    // Assigned even when empty, so a rule that came with the registry's item does not carry over
    // into this menu.
    m.disabled = std::move(disabled);
    m.built = offers(c);
    return m;
}

std::vector<MenuItem> presetMenuItems(const MenuContext& c) {
    const ModelState& m = c.model;
    std::vector<MenuItem> items;
    std::size_t selected = core_calls::selection(m).size();
    items.push_back(textWindowMenus(selected < 2 ? "Apply" : "Apply to " + std::to_string(selected) + " photos"));
    std::vector<EditPreset> mine;
    // One pass splits the presets into two runs: built-in ones become rows at once, the user's own
    // wait in `mine` for their heading below. The order within each run is kept.
    for (const EditPreset& p : core_calls::presets(m)) {
        if (!p.builtIn) {
            mine.push_back(p);
            continue;
        }
        // The preset is captured by value because the row outlives this loop.
        items.push_back(button(p.name, [p](const MenuState& s) { core_calls::editModel(s.model).applyPreset(p); }));
    }
    if (!mine.empty()) {
        items.push_back(textWindowMenus("Mine"));
        for (const EditPreset& p : mine)
            items.push_back(button(p.name, [p](const MenuState& s) { core_calls::editModel(s.model).applyPreset(p); }));
    }
    items.push_back(separatorWindowMenus());
    MenuItem save = button("Save Part of This Edit as a Preset\u2026",
                           [](const MenuState& s) { core_calls::setGroupSheet(s.model, GroupSheetMode::preset); });
    save.built = c.sheet(P::groupSheet);
    items.push_back(save);
    if (!mine.empty()) {
        std::vector<MenuItem> deletes;
        for (const EditPreset& p : mine)
            deletes.push_back(button(p.name, [p](const MenuState& s) { core_calls::editModel(s.model).deletePreset(p); }));
        items.push_back(submenuWindowMenus("Delete a Preset", std::move(deletes)));
    }
    return items;
}

// The rules given here are read against the state at the time the menu is filled, so Export
// Selected is off while fewer than two photos are selected.
std::vector<MenuItem> exportMoreItems(const MenuContext& c) {
    return {
        c.use("file.export"),
        c.use("file.exportSelected", "Export Selected\u2026",
              [](const MenuState& s) { return core_calls::selection(s.model).size() < 2; }),
        separatorWindowMenus(),
        c.use("studio.retail", "For Retailers\u2026"),
        c.use("file.cutouts"),
        c.use("file.deliver", "Deliver to a Client\u2026"),
        c.use("file.print"),
        separatorWindowMenus(),
        // Off only with no look on the photo and its look fields at their defaults.
        c.use("look.addToLightroom", {}, [](const MenuState& s) { return !core_calls::menuFlags(s.model).lookExportable; }),
        c.use("studio.cameraLUTs"),
        c.use("look.videoLUTs", "Video LUTs\u2026"),
        separatorWindowMenus(),
        c.use("file.share"),
        c.use("studio.shareProject"),
        separatorWindowMenus(),
        button("Show Output Workspace", [](const MenuState& s) { setWorkspace(s.model, Workspace::output); }),
    };
}

std::vector<MenuItem> photoActionItems(const MenuContext& c, const QUrl& url, bool onPhoto) {
    const ModelState& m = c.model;
    const bool multi = isMulti(m, url);
    // Settled now and captured by the file manager row, so a later change of selection does not
    // alter what that row shows. A photo outside a multiple selection is its own only target.
    std::vector<QUrl> targets = multi ? actionTargets(m) : std::vector<QUrl>{url};
    std::vector<MenuItem> items;
    if (onPhoto) {
        items.push_back(
            button("Copy Edit", [](const MenuState& s) { core_calls::editModel(s.model).copyEdit(everythingButCrop()); }));
        items.push_back(c.use("edit.pasteEdit", {}, [](const MenuState& s) { return !core_calls::clipboard(s.model); }));
        items.push_back(c.use("edit.resetAll", "Reset Edit"));
        for (MenuItem& i : markMenuItems(c, false)) items.push_back(std::move(i));
        items.push_back(separatorWindowMenus());
    }
    // The registry's item, finding photos like the photo these actions are for (a clip has no likeness).
    MenuItem similar = c.use("studio.similar");
    const bool clip = Video::isVideo(std::filesystem::path(url.toLocalFile().toStdString()));
    // These two assignments must follow `use`, since they replace the rule and the action it set;
    // the title and the offer stay.
    similar.disabled = [clip](const MenuState&) { return clip; };
    similar.action = [url](const MenuState& s) { core_calls::searchModel(s.model).findSimilar(url); };
    items.push_back(std::move(similar));
    if (multi) {
        items.push_back(submenuWindowMenus("Merge", {c.use("merge.hdr", "HDR"), c.use("merge.panorama", "Panorama"),
                                          c.use("studio.focusStack", "Focus Stack")}));
        items.push_back(button("Sync Edit to Selected",
                               [](const MenuState& s) { core_calls::editModel(s.model).sync(everythingButCrop()); }));
        items.push_back(c.use("studio.consistency", "Check Consistency"));
        items.push_back(c.use("studio.ghost"));
    }
    std::vector<MenuItem> exports;
    if (multi) exports.push_back(c.use("file.exportSelected", "Export " + std::to_string(targets.size()) + " Photos\u2026"));
    else exports.push_back(c.use("file.export"));
    exports.push_back(c.use("file.cutouts", "Cutout (Transparent PNG)\u2026"));
    exports.push_back(c.use("studio.retail", "For Retailers\u2026"));
    if (onPhoto) exports.push_back(c.use("file.share"));
    items.push_back(submenuWindowMenus("Export", std::move(exports)));
    if (onPhoto) {
        items.push_back(submenuWindowMenus("Retouch", {c.use("photo.retouch", masks_calls::retouchMode(m) ? "Stop Healing" : "Heal Spots"),
                                            c.use("studio.lint"), c.use("studio.colourways")}));
        items.push_back(submenuWindowMenus("Rotate", {c.use("photo.rotateLeft", "Left"), c.use("photo.rotateRight", "Right")}));
        items.push_back(c.use("photo.virtualCopy"));
    }
    std::vector<std::string> names = collectionNames(m);
    // With no collection the submenu is left out rather than shown empty.
    if (!names.empty()) {
        std::vector<MenuItem> adds;
        for (const std::string& name : names)
            adds.push_back(button(name, [name, url, multi](const MenuState& s) {
                // A photo outside the selection becomes the selection it is added with.
                if (!multi) core_calls::setSelection(s.model, {url});
                // The call takes only a name and no photo, which is why the selection has to be
                // right before it.
                core_calls::catalogueModel(s.model).addToCollection(name);
            }));
        items.push_back(submenuWindowMenus("Add to Collection", std::move(adds)));
    }
    items.push_back(button("Show in File Manager", [targets](const MenuState&) {
        std::vector<std::filesystem::path> files;
        // A virtual copy shows the photo file it was made from.
        for (const QUrl& u : targets) files.push_back(pathOfUrl(u));
        revealInFileManager(files);
    }));
    return items;
}

std::vector<MenuItem> markMenuItems(const MenuContext& c, bool unflag, MenuAction before) {
    // Each row runs `before` first, then what its command does to the selection.
    const auto row = [&c, &before](std::string_view id, std::string title = {}, MenuAction run = {}) {
        MenuItem i = c.use(id, std::move(title));
        if (run) i.action = std::move(run);
        // Wrapping comes after the replacement by `run`, so `before` also precedes a replaced
        // action. The stored action copies `before` and the action it wraps, since both go out of
        // scope while the menu item lives on.
        if (before) i.action = [before, act = i.action](const MenuState& s) {
            before(s);
            act(s);
        };
        return i;
    };
    std::vector<MenuItem> rating;
    for (int n = 0; n <= 5; ++n) rating.push_back(row("photo.rating." + std::to_string(n)));
    std::vector<MenuItem> labels;
    for (ColourLabel l : colourLabels) {
        // The label's digit beside it, where it has one: these menus show no shortcuts else.
        const Command& label = command("photo.label." + std::string(rawValue(l)));
        // A label with no key keeps its bare title. Since a title is passed, `use` drops any title
        // rule.
        labels.push_back(row(label.id, label.key.empty() ? label.title : label.title + "  (" + shortcutText(label.key) + ")"));
    }
    labels.push_back(separatorWindowMenus());
    labels.push_back(row("photo.label.none"));
    std::vector<MenuItem> items{submenuWindowMenus("Rating", std::move(rating)),
                                submenuWindowMenus("Colour Label", std::move(labels)), row("photo.pick"),
                                // A photo's menu rejects it, in crop mode too, where the key swaps the crop.
                                row("photo.reject", command("photo.reject").title,
                                    [](const MenuState& s) { core_calls::catalogueModel(s.model).setFlag(-1); })};
    if (unflag) items.push_back(row("photo.unflag"));
    return items;
}

void markMenuRow(QAction* action, const MenuItem& item) {
    // The form is tested before the action, so a text row counts as text even if it carries an
    // action.
    if (item.form == FormWindowMenus::text) action->setProperty(menuRowProperty, QStringLiteral("text"));
    else if (item.action) action->setProperty(menuRowProperty, QStringLiteral("runs"));
}

// Appends without clearing, so a menu that is refilled has to be emptied by the caller first. It
// calls itself for submenus, handing on the same state.
void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, const MenuState& state) {
    // Pointers, not the `state` reference, go into the actions: the MenuState passed in may be
    // gone when a row is chosen, whereas the model and host must outlive the menu's actions.
    ModelState* model = &state.model;
    MenuHost* host = state.host;
    for (const MenuItem& item : items) {
        switch (item.form) {
            case FormWindowMenus::separator: menu->addSeparator(); break;
            case FormWindowMenus::submenu: {
                QMenu* sub = menu->addMenu(menuText(item.titleIn(state)));
                sub->setEnabled(item.enabledIn(state));
                fillMenu(sub, item.children, state);
                break;
            }
            default: {
                QAction* a = menu->addAction(menuText(item.titleIn(state)));
                a->setObjectName(QString::fromStdString(item.command));
                a->setEnabled(item.form != FormWindowMenus::text && item.enabledIn(state));
                if (item.form == FormWindowMenus::toggle) {
                    a->setCheckable(true);
                    a->setChecked(item.checkedIn(state));
                }
                if (!item.help.empty()) a->setToolTip(QString::fromStdString(item.help));
                MenuAction act = item.action;
                // The menu is the connection's context, so the link goes when the menu is
                // destroyed. `act` is a copy, so the item list may be freed after filling.
                if (act) QObject::connect(a, &QAction::triggered, menu, [act, model, host] { act(MenuState{*model, host}); });
                markMenuRow(a, item);
            }
        }
    }
}

}  // namespace k58
