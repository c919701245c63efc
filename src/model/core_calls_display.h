#pragma once
// The picture the photo view shows, which views, tests and model sources read without the
// rendering's other calls (core_calls_rendering.h), so a call added there does not rebuild them.
// Declared by hand, not from the rows' list (core_calls_rendering_rows.h); core_calls.cpp checks
// that the two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const ImageRef& display(const ModelState& model);
void setDisplay(ModelState& model, ImageRef value);

}  // namespace k58::core_calls
