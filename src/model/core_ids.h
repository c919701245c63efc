#pragma once
// The ids of the core's rows, in table order (ModelState::Prop), from the same rows as its
// table (state_rows.h). Only a unit that names a core row by its id reads this; one that binds
// or forwards rows it is handed needs model_row.h alone, and is not rebuilt when a core row is
// added or changed.
#include <cstdint>

#include "model/state_rows.h"

namespace k58 {

enum class CoreProp : std::uint16_t {
#define K58_MODEL_PROP(name, setter, type, init, kind, group, handler) name,
    K58_MODEL_ROWS(K58_MODEL_PROP)
#undef K58_MODEL_PROP
    count
};

}  // namespace k58
