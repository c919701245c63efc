#pragma once
// A row as views watch it, without the list of feature tables: it does not change when a table
// is added, so a unit that watches the core's rows, or rows the features' calls hand back, is
// not rebuilt then. A unit that names a feature's ids or its tables reads model_row.h.
#include <compare>
#include <cstdint>

#include "model/model_row_fwd.h"

namespace k58 {

// The table a feature's ids belong to; model_row.h gives it for each feature's ids.
template <class Ids>
struct RowTableOf;

// A row as views watch it: the core table's or a feature model's, each id converting to it.
struct ModelRow {
    // The core's first, then the features' in model_row.h's order, then `count`.
    enum class Table : std::uint8_t;
    Table table;
    std::uint16_t index;
    constexpr ModelRow(CoreProp prop) : table(Table{}), index(std::uint16_t(prop)) {}
    template <class Ids, Table of = RowTableOf<Ids>::value>
    constexpr ModelRow(Ids prop) : table(of), index(std::uint16_t(prop)) {}
    constexpr ModelRow(Table table, std::uint16_t index) : table(table), index(index) {}
    friend auto operator<=>(const ModelRow&, const ModelRow&) = default;
};

}  // namespace k58
