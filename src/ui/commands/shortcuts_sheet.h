#pragma once
// The reference card of the keyboard shortcuts, in five groups side by side. Each line names
// the commands of the registry it stands for and shows their keys as the menus do on Linux;
// lines that are gestures rather than commands keep their own words.
#include "ui/controls/sheet.h"

#include <string>
#include <vector>

namespace k58 {

struct ShortcutLine {
    std::string keys;
    std::string action;
    friend bool operator==(const ShortcutLine&, const ShortcutLine&) = default;
};

struct ShortcutGroup {
    std::string title;
    std::vector<ShortcutLine> lines;
};

// The five groups in order, the keys read from the command registry.
std::vector<ShortcutGroup> shortcutGroups();

class ShortcutsSheet : public Sheet {
    Q_OBJECT
public:
    explicit ShortcutsSheet(QWidget* parent = nullptr);
};

}  // namespace k58
