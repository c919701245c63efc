#pragma once
// The ids of the core's rows of the rendering (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"
#include "model/state_rows_rendering.h"

K58_CORE_IDS(rendering_rows, K58_MODEL_RENDERING, 88)
