#pragma once
// A row that raises one of the window's sheets, as the sheet presenter reads it: whether it is
// up, how to put it down and which item it names. Each feature hands out its own, so the
// presenter reads no feature model's table.
#include <functional>
#include <optional>
#include <string>

#include "model/model_row_type.h"

namespace k58 {

struct PresentedRow {
    ModelRow prop;
    std::function<bool(const ModelState&)> set;
    std::function<void(ModelState&)> clear;
    // Tells the items apart; empty for a flag, which has none.
    std::function<std::string(const ModelState&)> identity;
};

}  // namespace k58

// A flag row (up while true) and an item row (up while it holds one, `id` naming it, with
// `m` the model); Of(m) is the model whose table holds the row.
#define K58_PRESENTED_FLAG(Of, Table, name, setter)                                                  \
    ::k58::PresentedRow{Table::name, [](const ::k58::ModelState& m) { return Of(m).name(); },          \
                        [](::k58::ModelState& m) { Of(m).setter(false); }, {}}
#define K58_PRESENTED_ITEM(Of, Table, name, setter, id)                                              \
    ::k58::PresentedRow{Table::name, [](const ::k58::ModelState& m) { return Of(m).name().has_value(); }, \
                        [](::k58::ModelState& m) { Of(m).setter(std::nullopt); },                    \
                        [](const ::k58::ModelState& m) { return id; }}
