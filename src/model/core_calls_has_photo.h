#pragma once
// Whether a photo is open and whether it is loading, which most views and model sources read
// without the rest of the open photo's state (core_calls_photo_info.h, core_calls_open_photo.h),
// so a call added there does not rebuild them. Declared by hand, not from the rows' list
// (core_calls_open_photo_rows.h); core_calls.cpp checks that the two agree.
#include "model/model_row_fwd.h"

namespace k58::core_calls {

const bool& hasPhoto(const ModelState& model);
const bool& isLoading(const ModelState& model);

}  // namespace k58::core_calls
