#pragma once
// The open photo's place in the photo list, which many views and model sources read without the
// selection (core_calls_selection.h), so a call added there does not rebuild them; its write is
// core_calls_photo_list_set.h's. Declared by hand, not from the rows' list
// (core_calls_selection_rows.h); core_calls.cpp checks that the two agree.
#include <optional>

#include "model/model_row_fwd.h"

namespace k58::core_calls {

const std::optional<int>& currentIndex(const ModelState& model);

}  // namespace k58::core_calls
