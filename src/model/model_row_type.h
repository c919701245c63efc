#pragma once
// A row as views watch it, without the list of feature tables: it does not change when a table
// is added, so a unit that watches rows, the core's or a feature's by its ids, is not rebuilt
// then. A unit that walks the tables reads model_row.h.
#include <compare>
#include <cstdint>

#include "model/model_row_fwd.h"

namespace k58 {

// A row as views watch it: the core table's or a feature model's, each id converting to it.
struct ModelRow {
    // The core's first, then the features' in model_row.h's order, then `count`.
    enum class Table : std::uint8_t;
    Table table;
    std::uint16_t index;
    constexpr ModelRow(CoreProp prop) : table(Table{}), index(std::uint16_t(prop)) {}
    // A feature's id, through the `rowOf` declared beside its ids: its table is looked up where
    // the tables are listed, so naming a feature's ids needs no list of them.
    template <class Ids, class = decltype(rowOf(Ids{}))>
    ModelRow(Ids prop) : ModelRow(rowOf(prop)) {}
    constexpr ModelRow(Table table, std::uint16_t index) : table(table), index(index) {}
    friend auto operator<=>(const ModelRow&, const ModelRow&) = default;
};

}  // namespace k58
