#pragma once
// The window's own menus as data, in the menu table's items: the header's presets and
// further-export menus and a photo's actions. Each is built anew when it opens. An item
// that raises a sheet's flag is enabled only while the window has that sheet (a flag left
// up with no sheet to close it would turn the bare keys off), and an item whose feature
// cannot exist on this platform is listed, named and disabled.
#include <QUrl>

#include <functional>
#include <vector>

#include "model/model_row_fwd.h"
#include "model/workspaces.h"
#include "ui/commands/menu_spec.h"

class QAction;
class QMenu;

namespace k58 {

struct Command;

struct MenuContext {
    ModelState& model;
    MenuHost* host = nullptr;
    // Whether the sheet of a presenting property is registered; none: no sheet is.
    std::function<bool(ModelRow)> hasSheet;

    MenuState state() const { return MenuState{model, host}; }
    bool sheet(ModelRow prop) const;
    // Whether this window can run a command: the window it needs is there, and the sheet it
    // raises, or else the build has it.
    bool offers(const Command& command) const;
    // A command's row in one of the window's own menus, under this menu's title for it and
    // its own enabling rule (none: enabled while offered).
    MenuItem use(std::string_view id, std::string title = {}, MenuCondition disabled = {}) const;
};

// The presenting property of the sheet a command raises; none when it raises none.
std::optional<ModelRow> sheetProp(const Command& command);

// "Apply" (or "Apply to 3 photos") and the built-in presets, "Mine" and the user's own,
// saving part of the edit as a preset, and deleting one of the user's own.
std::vector<MenuItem> presetMenuItems(const MenuContext& context);
// Export, export selected, the other routes out and the output workspace.
std::vector<MenuItem> exportMoreItems(const MenuContext& context);
// The actions of one photo; `onPhoto` for the photo in the editor (the edit, rating, flag,
// retouch and rotate items join), else a thumbnail's.
std::vector<MenuItem> photoActionItems(const MenuContext& context, const QUrl& url, bool onPhoto);

// A photo's rating, colour label and flag rows (with "Unflag" where `unflag`), each its command's
// row; `before` runs first (a thumbnail's menu makes its photo the selection).
std::vector<MenuItem> markMenuItems(const MenuContext& context, bool unflag, MenuAction before = {});

// Adds the items to a menu: titles, enabled states and checks as the state says now, each
// action run with the state when chosen. Text rows are disabled labels.
void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, const MenuState& state);

// What a row of a menu does, kept on its action by whoever binds it, so that a walk over the
// menus as shown can tell a row that runs something from one that does nothing: "runs" for a
// row with an action, "text" for a line that only informs; no value for neither.
inline constexpr char menuRowProperty[] = "k58Row";
void markMenuRow(QAction* action, const MenuItem& item);

}  // namespace k58
