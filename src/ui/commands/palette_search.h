#pragma once
// Finding palette entries by what the user typed: prefix, word start, substring, all words,
// then letters in order, on lower-cased, canonically composed (NFC) text.
#include <optional>
#include <string>
#include <vector>

#include "ui/commands/palette_items.h"

namespace k58 {

namespace PaletteSearch {
// How well a title matches; none when it does not.
std::optional<int> score(const std::string& query, const std::string& title);
}

// The rows the palette shows: the first 12 enabled actions for an empty query; otherwise
// every match, disabled ones 300 lower and actions 20 higher, best first (equal scores keep
// their order), at most 14.
std::vector<PaletteItem> paletteResults(const std::vector<PaletteItem>& items, const std::string& query);

// The selection after an arrow key: down moves on without wrapping, up moves back.
int paletteStep(int selected, int resultCount, bool down);

}  // namespace k58
