#pragma once
// The core's writes of the open photo's state, each row X(name, setter, type) as the photos
// section of the core's table has it (their reads: core_calls_open_photo.h; the list's writes:
// core_calls_photo_list_set.h; the source's rows: core_calls_photo_source.h).
#include "model/core_calls_open_photo_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"

#define K58_CORE_WRITES_OPEN_PHOTO(X) K58_CORE_ROWS_OPEN_PHOTO(X)

namespace k58::core_calls {

K58_CORE_WRITES_OPEN_PHOTO(K58_CORE_CALL_DECLARE_SET)

}  // namespace k58::core_calls
