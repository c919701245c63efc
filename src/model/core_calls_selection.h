#pragma once
// Which photos are chosen, which many views and model sources read without the open photo's place
// in the list (core_calls_current_index.h); its write is core_calls_selection_set.h's. Declared
// by hand, not from the rows' list (core_calls_selection_rows.h); core_calls.cpp checks that the
// two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const UrlSet& selection(const ModelState& model);

}  // namespace k58::core_calls
