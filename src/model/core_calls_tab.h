#pragma once
// The inspector's tab, which many views read or set without the rest of the workspace's calls
// (core_calls_workspace.h), so a call added there does not rebuild them. Declared by hand, not
// from the rows' list (core_calls_workspace_rows.h); core_calls.cpp checks that the two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const PanelTab& tab(const ModelState& model);
void setTab(ModelState& model, PanelTab value);

}  // namespace k58::core_calls
