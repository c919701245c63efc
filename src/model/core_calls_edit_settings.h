#pragma once
// The current edit's settings, the core's most-read row, X(name, setter, type) as the edit
// section of the core's table has it: apart from the section's other calls (core_calls_edit.h),
// which about a third as many views read.
#include "edit/edit_settings.h"
#include "model/core_calls_edit_settings_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

K58_CORE_CALLS_EDIT_SETTINGS(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
