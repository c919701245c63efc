#pragma once
// The command palette's entries: the registry's commands it offers (most of them menu items
// too, ui/commands.h), the inspector tabs, the looks, the edit presets and the library
// places, built afresh from the model on every read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace k58 {

class ModelState;
class MenuHost;
struct LibrarySource;

struct PaletteItem {
    enum class Kind : std::uint8_t { action, look, preset, place, tab };
    std::string id;
    std::string command;  // an action's command id (ui/commands.h)
    std::string title;
    Kind kind = Kind::action;
    std::string symbol;
    std::string detail;
    bool enabled = true;
    std::function<void()> run;
};
// The row's kind label: "Action", "Look", "Preset", "Go to", "Tab".
const char* kindLabel(PaletteItem::Kind kind);

// The debug text of a library source the place ids are made of: `all`, `folder("/a \"b\"")`.
std::string sourceDebugText(const LibrarySource& source);

// The entries in their fixed order. `host` serves the entries that need the window (sharing,
// the open panel, the Lab); it may be null.
std::vector<PaletteItem> paletteItems(ModelState& model, MenuHost* host);

}  // namespace k58
