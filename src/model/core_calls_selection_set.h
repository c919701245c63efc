#pragma once
// The selection's write, which many views make without writing the photo list or the open
// photo's place in it (core_calls_photo_list_set.h), so a call added there does not rebuild them.
// Declared by hand, not from the rows' list (core_calls_photo_list_set_rows.h); core_calls.cpp
// checks that the two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

void setSelection(ModelState& model, UrlSet value);

}  // namespace k58::core_calls
