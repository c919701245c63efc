#pragma once
// The ids of the core's rows of the inspector, workspace and window choices (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"
#include "model/state_rows_window.h"

K58_CORE_IDS(window_rows, K58_MODEL_WINDOW, 33)
