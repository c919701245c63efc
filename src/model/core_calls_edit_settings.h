#pragma once
// The current edit's settings, the core's most-read row, as the edit section of the core's table
// has it: apart from the section's other calls (core_calls_edit.h), which about a third as many
// views read. Declared here by hand, not from its row's list (core_calls_edit_settings_rows.h,
// which the state class reads), so an edit to the list does not reach this header's readers;
// core_calls.cpp checks that the two agree.
#include "edit/edit_settings.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

const EditSettings& settings(const ModelState& model);
void setSettings(ModelState& model, EditSettings value);

}  // namespace k58::core_calls
