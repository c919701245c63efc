#pragma once
// Whether the photo view crops or compares, which most overlays and views read without the photo
// view's other calls (core_calls_photo_view.h, _zoom, _compare), so a call added there does not
// rebuild them. Declared by hand, not from the rows' list (core_calls_photo_view_rows.h);
// core_calls.cpp checks that the two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const bool& cropMode(const ModelState& model);
void setCropMode(ModelState& model, bool value);
const bool& compare(const ModelState& model);
void setCompare(ModelState& model, bool value);

}  // namespace k58::core_calls
