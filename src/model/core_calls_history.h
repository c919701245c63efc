#pragma once
// The current edit's undo history, which many views read without the edit section's other calls
// (core_calls_edit.h), so a call added there does not rebuild them. Declared by hand, not from
// the rows' list (core_calls_edit_rows.h); core_calls.cpp checks that the two agree.
#include <vector>

#include "edit/edit_settings.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

const bool& applyingHistory(const ModelState& model);
void setApplyingHistory(ModelState& model, bool value);
const std::vector<EditSettings>& undoStack(const ModelState& model);
void setUndoStack(ModelState& model, std::vector<EditSettings> value);
const std::vector<EditSettings>& redoStack(const ModelState& model);
void setRedoStack(ModelState& model, std::vector<EditSettings> value);

}  // namespace k58::core_calls
