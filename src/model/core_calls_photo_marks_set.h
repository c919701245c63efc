#pragma once
// The core's writes of what marks the photos: their strip's thumbnails, why some could not be
// read and which are edited, which few sources write beside the photo list's and the
// selection's writes (core_calls_photo_list_set.h). Declared by hand, not from the rows' list
// (core_calls_photo_list_set_rows.h); core_calls.cpp checks that the two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

void setStripThumbs(ModelState& model, UrlImageMap value);
void setUnreadable(ModelState& model, UrlTextMap value);
void setEditedURLs(ModelState& model, UrlSet value);

}  // namespace k58::core_calls
