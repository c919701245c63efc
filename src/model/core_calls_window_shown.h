#pragma once
// Whether the window shows its controls, sidebar and strip, which many views read or set without
// the window's other calls (core_calls_window.h), so a call added there does not rebuild them.
// Declared by hand, not from the rows' list (core_calls_window_rows.h); core_calls.cpp checks
// that the two agree.
#include "model/model_row_fwd.h"

namespace k58::core_calls {

const bool& showUI(const ModelState& model);
void setShowUI(ModelState& model, bool value);
const bool& showSidebar(const ModelState& model);
void setShowSidebar(ModelState& model, bool value);
const bool& showStrip(const ModelState& model);
void setShowStrip(ModelState& model, bool value);

}  // namespace k58::core_calls
