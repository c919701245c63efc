#pragma once
// The core's writes of the photo list and the open photo's place in it, as the photos section of
// the core's table has them. The section's reads are in headers of their own
// (core_calls_photo_list.h, _selection, _open_photo, _photo_source), the selection's write in
// core_calls_selection_set.h, what marks the photos in core_calls_photo_marks_set.h and the open
// photo's writes in core_calls_open_photo_set.h: a row is read by about twice as many views as
// write it, and most of those read a group of two or three. Declared by hand, not from the rows'
// list (core_calls_photo_list_set_rows.h); core_calls.cpp checks that the two agree.
#include <optional>

#include "library/photo_item.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

void setPhotos(ModelState& model, PhotoList value);
void setCurrentIndex(ModelState& model, std::optional<int> value);

}  // namespace k58::core_calls
