#pragma once
// The core's photo list, which most views and model sources read without what marks its photos
// (core_calls_photo_list.h), so a call added there does not rebuild them; its writes are
// core_calls_photo_list_set.h's.
#include "library/photo_item.h"
#include "model/core_calls_photo_list_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

K58_CORE_READS_PHOTOS(K58_CORE_CALL_DECLARE_GET)

}  // namespace k58::core_calls
