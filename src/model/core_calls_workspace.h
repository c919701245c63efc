#pragma once
// The core's calls for the inspector and the workspace, each row X(name, setter, type) as the
// window section of the core's table has it (its layout and appearance: core_calls_window.h).

#include "model/core_calls_workspace_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

K58_CORE_CALLS_WORKSPACE(K58_CORE_CALL_DECLARE)

// Opens the tab's inspector sections the edit changes and closes its others.
void openEditedSections(ModelState& model);

}  // namespace k58::core_calls
