#pragma once
// The core's calls for the window's layout and appearance, each row X(name, setter, type) as
// the window section of the core's table has it (its inspector and workspace:
// core_calls_workspace.h).

#include "model/core_calls_window_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

K58_CORE_CALLS_WINDOW(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
