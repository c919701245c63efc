#pragma once
// What a header needs to declare calls that take or hand back rows, without the row's type: it
// does not change when a feature table is added, so a header that only declares such calls
// (and a unit that only forwards them) is not rebuilt then. A unit that makes, compares or
// keeps a row reads model_row.h.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace k58 {

class ModelState;

// The change groups a view connects to.
enum class ChangeGroup : std::uint8_t {
    photos, edit, window, messages, photoView, rendering, none
};

// Every row of the core's state, in table order (ModelState::Prop); its ids are core_ids.h's.
enum class CoreProp : std::uint16_t;

// A row as views watch it (model_row.h).
struct ModelRow;
// A list of rows of any tables, for a loop over them.
using ModelRows = std::initializer_list<ModelRow>;
// The sheets a feature has up, each by its row's name (the feature's calls list its own).
using SheetFlags = std::vector<std::pair<const char*, bool>>;

}  // namespace k58
