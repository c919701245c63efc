#pragma once
// What a header needs to declare calls that take or hand back rows, without the row's type: it
// does not change when a feature table is added, so a header that only declares such calls
// (and a unit that only forwards them) is not rebuilt then. A unit that makes, compares or
// keeps a row reads model_row_type.h.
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

// Every row of the core's state, in table order (ModelState::Prop). Its ids are constants
// (`core::settings`), each section's in a header of its own (core_ids_edit.h, ...), so a unit
// that names an edit row reads no other section's ids; core_ids.h checks that they follow one
// another in table order.
enum class CoreProp : std::uint16_t;

}  // namespace k58

// The ids of a section's ROWS in `core` (through the inline namespace `part`), from `first`.
#define K58_CORE_ID_INDEX(name, ...) name##Index_,
#define K58_CORE_ID(name, ...) inline constexpr CoreProp name{std::uint16_t(first_ + name##Index_)};
#define K58_CORE_IDS(part, ROWS, first)                    \
    namespace k58::core {                                  \
    inline namespace part {                                \
    inline constexpr std::uint16_t first_ = first;         \
    enum : std::uint16_t { ROWS(K58_CORE_ID_INDEX) end_ }; \
    ROWS(K58_CORE_ID)                                      \
    }                                                      \
    }

namespace k58 {

// A row as views watch it (model_row_type.h).
struct ModelRow;
// A list of rows of any tables, for a loop over them.
using ModelRows = std::initializer_list<ModelRow>;
// The sheets a feature has up, each by its row's name (the feature's calls list its own).
using SheetFlags = std::vector<std::pair<const char*, bool>>;

}  // namespace k58
