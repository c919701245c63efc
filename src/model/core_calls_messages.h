#pragma once
// The core's calls for the toast's rows, each X(name, setter, type) as the messages section of
// the core's table has it. Showing a toast is core_calls_toast.h's; the section's derived flags
// are core_calls_flags.h's, read by other views.
#include <optional>
#include <string>

#include "model/core_calls_messages_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

K58_CORE_CALLS_TOASTS(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
