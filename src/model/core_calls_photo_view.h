#pragma once
// The core's calls for the photo view: zoom, crop, compare and scopes, each row X(name, setter,
// type) as this section of the core's table has it.
#include "model/core_calls_photo_view_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58 {
struct Histogram;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_CALLS_PHOTO_VIEW(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
