#pragma once
// What views read of which photos are chosen: the open photo's place in the list and the
// selection, each row X(name, setter, type) as the photos section of the core's table has it
// (their writes: core_calls_photo_list_set.h).
#include <optional>

#include "model/core_calls_selection_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

K58_CORE_READS_SELECTION(K58_CORE_CALL_DECLARE_GET)

}  // namespace k58::core_calls
