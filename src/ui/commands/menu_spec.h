#pragma once
// The menu bar as data: every menu and its rows, independent of the widgets that show it, so
// the rules can be checked against a model without a window. The rows are the commands of
// the registry (ui/commands.h) in menu order, with the submenus and generated rows around
// them. The key equivalents are written as the menus name them (command, option, control,
// shift) and shown with Linux names: command is Ctrl, option Alt and control Meta (the
// Super key).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/library_backup.h"
#include "model/model_types.h"

class QKeySequence;
class QObject;
class QUrl;

namespace k58 {

class ModelState;

namespace Mod {
constexpr std::uint8_t none = 0, command = 1, shift = 2, option = 4, control = 8;
}

struct KeyEquivalent {
    std::string key;  // one character, or "delete", "space", "tab", "escape", "left", "right", "up", "down"
    std::uint8_t mods = Mod::none;
    bool empty() const { return key.empty(); }
    // No command, option or control: a key that types into text fields.
    bool bare() const { return !empty() && !(mods & (Mod::command | Mod::option | Mod::control)); }
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};
QKeySequence keySequence(const KeyEquivalent& key);
// The shortcut as the menus show it on Linux: "Ctrl+Shift+I", "Alt+Ctrl+1", "Meta+H", "Tab".
std::string shortcutText(const KeyEquivalent& key);

// What a bare key does when a text field is being edited instead of its command.
enum class Guard : std::uint8_t {
    none,        // no guard of its own (the key goes by keysOff alone)
    key,         // the key's character is typed into the field
    arrow,       // the field's own cursor command runs
    deleteLine,  // the field deletes to the beginning of its line
};
enum class TextMove : std::uint8_t { none, left, right, up, down, extendLeft, extendRight, extendUp, extendDown };

// What the menus need of the window around them.
class MenuHost {
public:
    virtual ~MenuHost() = default;
    virtual bool labIsKey() const = 0;
    virtual void presentOpenPanel() = 0;
    virtual void presentCubePanel() = 0;
    // Asks for photos with a message; empty when cancelled.
    virtual std::vector<QUrl> choosePhotos(const std::string& message, bool several) = 0;
    virtual void presentLab() = 0;
    virtual void shareCurrent() = 0;
    virtual void showFolder(const std::string& path) = 0;
    virtual void quit() = 0;
    // Asks before something that changes the user's work; true for the action button.
    virtual bool confirm(const std::string& message, const std::string& informative, const std::string& action) = 0;
    // Asks for one line of text, the field filled with `text`; none when cancelled.
    virtual std::optional<std::string> askText(const std::string& message, const std::string& informative,
                                               const std::string& text, const std::string& action) = 0;
};

struct MenuState {
    ModelState& model;
    MenuHost* host = nullptr;
    bool labIsKey() const { return host && host->labIsKey(); }
};

using MenuCondition = std::function<bool(const MenuState&)>;
using MenuAction = std::function<void(const MenuState&)>;

struct MenuItem {
    enum class Form : std::uint8_t { button, toggle, submenu, separator, text };
    Form form = Form::button;
    std::string command;  // the id of the command it shows (ui/commands.h); empty for rows of their own
    std::string title;  // the title as written when no rule below changes it
    std::function<std::string(const MenuState&)> titleRule;
    KeyEquivalent key;
    Guard guard = Guard::none;
    TextMove textMove = TextMove::none;
    MenuCondition disabled;  // none: always enabled
    MenuCondition checked;   // toggles and picker rows
    MenuAction action;
    // False for an item whose feature cannot exist on this platform (the Photos library):
    // shown, named and keyed, but disabled.
    bool built = true;
    std::string help;
    std::vector<MenuItem> children;                                    // a fixed submenu
    std::function<std::vector<MenuItem>(const MenuState&)> generated;  // a submenu built when shown

    std::string titleIn(const MenuState& s) const { return titleRule ? titleRule(s) : title; }
    bool enabledIn(const MenuState& s) const { return built && !(disabled && disabled(s)); }
    bool checkedIn(const MenuState& s) const { return checked && checked(s); }
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The menus in menu-bar order: File, Edit, View, Photo, Colour, Look, Studio, the merge
// menu (also titled "Photo"), Help.
const std::vector<Menu>& menuBar();

// Bare-key shortcuts are off: no photo is open, the Lab is the active window, or a sheet is up.
bool keysOff(const MenuState& s);
// The sheet flags that turn them off, by name, and whether each is up.
std::vector<std::pair<const char*, bool>> sheetFlags(const ModelState& model);

// Every item of every menu with its path ("Photo › Rating › ★★"), depth first.
struct MenuEntryRef {
    std::string path;
    const MenuItem* item;
};
std::vector<MenuEntryRef> allMenuItems();
// The item at a path; none when there is no such item.
const MenuItem* findMenuItem(const std::string& path);

// The arrow keys' handler of the photo view: moves the crop box in crop mode, steps through
// photos (left and right, or by rows in the grid) and looks (up and down) otherwise.
void arrowKey(ModelState& model, int dx, int dy, bool big);

// Puts a library backup back after asking: the open edit and the catalogue are written
// first, then the backup's files go back (the present state backed up before), and the
// catalogue, presets and looks are read again and the shown source presented again.
void restoreBackup(ModelState& model, MenuHost& host, const LibraryBackup::Entry& entry);

// Asks for the caption of the photos a rating applies to, the field filled with the first
// one's, and stores the answer, trimmed, as one library step (empty clears the captions).
void editCaption(ModelState& model, MenuHost& host);

// Opens the find-a-control field: the edit workspace and the controls shown, the Looks or
// Colour tab replaced by Edit, then the field on the next turn of the event loop.
void findControl(ModelState& model);

// Brings into view the column where a tab lives.
void showColumn(ModelState& model, PanelTab tab);
// From now on, every change of the model's tab brings its column into view, while `context`
// lives.
void followTabColumns(ModelState& model, QObject* context);

}  // namespace k58
