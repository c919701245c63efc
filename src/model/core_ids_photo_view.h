#pragma once
// The ids of the core's rows of the photo view (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"
#include "model/state_rows_photo_view.h"

K58_CORE_IDS(photo_view_rows, K58_MODEL_PHOTO_VIEW, 61)
