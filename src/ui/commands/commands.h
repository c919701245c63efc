#pragma once
// Every command the window offers, declared once: its id, its titles, symbol and shortcut,
// when it is enabled, what it runs and whether this build has it. The menu bar, the context
// menus, the command palette and the window's buttons list ids and take the rest from here,
// so titles and shortcuts never disagree and a feature switched on here is on everywhere.
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "ui/commands/menu_spec.h"

class QAbstractButton;
class QAction;
class QPushButton;
class QWidget;

namespace k58 {

class SheetFooter;

using TitleRule = std::function<std::string(const MenuState&)>;

struct Command {
    std::string id;  // "photo.crop": the menu, then the command
    std::string title;  // as the menu bar shows it, unless titleRule says otherwise
    TitleRule titleRule;
    // Where the palette names the command otherwise ("Crop" for "Crop & Straighten"); empty:
    // the menu's title.
    std::string paletteTitle;
    TitleRule paletteRule;
    // The title on the window's buttons, where it differs ("Import from a card…").
    std::string buttonTitle;
    // The title on a narrow button, as the sidebar's foot has room for ("Import"); empty: the
    // button title.
    std::string compactTitle;
    std::string symbol;  // the palette's and the buttons' symbol name (ui/icons.h)
    KeyEquivalent key;
    Guard guard = Guard::none;
    TextMove textMove = TextMove::none;
    bool toggle = false;  // a check mark that shows `checked`
    // The menu bar also disables it while the bare keys are off (keysOff). The palette does
    // not: the bare keys are always off while it is up.
    bool offWithKeys = false;
    MenuCondition disabled;  // none: enabled whenever the build has it
    MenuCondition checked;
    // One of a set of choices: the palette offers it only while it is not the current one.
    bool paletteSkipsChecked = false;
    MenuAction action;
    // False for a command whose feature cannot exist on this platform (the Photos library):
    // listed, named and keyed everywhere, and disabled everywhere.
    bool built = true;
    // The sheet flag it raises (as ModelState names it): places that know which sheets the
    // window has offer the command only while that one is there.
    std::string_view sheet;
    // Needs the window around the model (a file chooser, the Lab, sharing).
    bool needsHost = false;
    std::string help;

    std::string titleIn(const MenuState& s) const { return titleRule ? titleRule(s) : title; }
    std::string paletteTitleIn(const MenuState& s) const;
    std::string buttonTitleIn(const MenuState& s) const { return buttonTitle.empty() ? titleIn(s) : buttonTitle; }
    bool enabledIn(const MenuState& s) const { return built && action && !(disabled && disabled(s)); }
    bool checkedIn(const MenuState& s) const { return checked && checked(s); }
};

// Every command, in menu-bar order, then those only the palette and the context menus offer.
const std::vector<Command>& commands();
// The command of an id; none when there is no such command.
const Command* findCommand(std::string_view id);
// The command of an id that the code names; an unknown id is a programming error.
const Command& command(std::string_view id);

// The command as a menu row: the menu bar's adds keysOff where the command asks for it.
MenuItem commandItem(const Command& command, bool menuBar);

// A title as a menu or button shows it: "&" is doubled, so it is not taken for a mnemonic.
QString menuText(const std::string& title);

// The tooltip of a button that runs the command: its help, else its title, and its shortcut
// ("Save the edit as it is now (Ctrl+Shift+N)").
QString commandTip(const Command& command, const MenuState& state);
// A place's own words for what a command does, with the command's shortcut, as commandTip
// writes it: "Rotate left (Ctrl+[)"; the words alone for a command without a key.
QString commandTip(std::string_view commandId, const QString& words);
// A command's shortcut as the menus show it ("Ctrl+L"); empty for a command without a key.
QString commandKeys(std::string_view commandId);

// What of a command a bound button shows: its button title, tooltip and symbol (full); the
// same without the symbol; the compact title (a narrow button); nothing, for a tile that
// draws its own face and only runs the command (own); or, for a tile that draws its own face
// and keeps its own tooltip, the command's enabled state, the tooltip saying why while it is
// off (tile).
enum class ButtonFace : std::uint8_t { full, noSymbol, compact, own, tile };

// Makes a button a view of a registry command: its title, symbol, tooltip and enabled state
// come from the command as `face` asks and follow the model; a click runs the command when it
// is enabled. Nothing of the command is written at the button. A command that needs the window,
// bound without a host, runs as the window's menu-bar action of it (which has the window).
// An unknown id is a programming error.
// `whyOff`: a tile's tooltip while the command is off (none: its own tooltip stays).
void bindButton(QAbstractButton* button, std::string_view commandId, ModelState& model, MenuHost* host = nullptr,
                ButtonFace face = ButtonFace::full, const QString& whyOff = {});

// A sheet's primary action that is a registry command: the footer's primary (default) button,
// bound by id as bindButton binds it (the command's button title, tooltip with its shortcut and
// enabled state, no symbol); a click runs the command, then closes the sheet.
QPushButton* primaryCommand(SheetFooter& footer, std::string_view commandId, ModelState& model, MenuHost* host = nullptr);

// The menu bar's action of a command id (its enabled state is the command's), or none.
QAction* windowCommand(QWidget* from, std::string_view id);

}  // namespace k58
