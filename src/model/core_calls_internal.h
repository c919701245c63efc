#pragma once
// The core's rows no view reads, each X(name, setter, type) as its section of the core's table
// has it: what the model's own sources keep between calls (the committed edit, the caches, the
// keys of the last render) and the tests read back. The class declares its accessors from
// their lists (core_calls_internal_rows.h) with the calls' (model_state.h).
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_settings.h"
#include "model/core_calls_internal_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"
#include "model/wall_time.h"

namespace k58::core_calls {

K58_CORE_INTERNAL_PHOTOS(K58_CORE_CALL_DECLARE)
K58_CORE_INTERNAL_EDIT(K58_CORE_CALL_DECLARE)
K58_CORE_INTERNAL_RENDERING(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
