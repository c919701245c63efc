#pragma once
// The core's photo list, which most views and model sources read without what marks its photos
// (core_calls_photo_list.h), so a call added there does not rebuild them; its writes are
// core_calls_photo_list_set.h's. Declared here by hand, not from its row's list
// (core_calls_photo_list_rows.h, which the state class reads), so an edit to the list does not
// reach this header's readers; core_calls.cpp checks that the two agree.
#include "library/photo_item.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

const PhotoList& photos(const ModelState& model);

}  // namespace k58::core_calls
