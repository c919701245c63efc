#pragma once
// The core's writes of the photo list and the selection, each row X(name, setter, type) as the
// photos section of the core's table has it. The section's reads are in headers of their own
// (core_calls_photo_list.h, _selection, _open_photo, _photo_source), and the open photo's
// writes in core_calls_open_photo_set.h: a row is read by about twice as many views as write
// it, and most of those read a group of two or three.
#include <optional>

#include "library/photo_item.h"
#include "model/core_calls_photo_list_set_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

K58_CORE_WRITES_PHOTO_LIST(K58_CORE_CALL_DECLARE_SET)

}  // namespace k58::core_calls
