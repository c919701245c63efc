#pragma once
// The interface's symbols drawn from the desktop's freedesktop icon theme. One table maps
// each symbol name to the icon names that stand for it, best first; when the desktop's
// theme has none of them the fallback theme (Adwaita, which the setup script installs) is
// asked. Icons are drawn in one colour, like the symbols they stand for, so that a theme's
// dark glyphs stay visible on the dark appearance.
#include <string_view>
#include <vector>

#include <QColor>
#include <QIcon>

namespace k58 {

struct SymbolIcon {
    std::string_view symbol;
    std::vector<std::string_view> names;  // freedesktop icon names, best first
};

// Every symbol the window draws, in no particular order.
const std::vector<SymbolIcon>& symbolIconTable();
// The icon names of a symbol; empty for a symbol without an entry.
std::vector<std::string_view> iconNamesOf(std::string_view symbol);
// The symbol's icon in the given colour; a null icon when no theme has any of its names.
QIcon symbolIcon(std::string_view symbol, const QColor& colour);

}  // namespace k58
