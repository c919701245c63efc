#pragma once
// The ids of the core's rows of the photos, the selection and the open photo (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"
#include "model/state_rows_photos.h"

K58_CORE_IDS(photos_rows, K58_MODEL_PHOTOS, 0)
