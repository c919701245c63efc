#pragma once
// The ids of the core's rows of the current edit, its history and clipboard (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"
#include "model/state_rows_edit.h"

K58_CORE_IDS(edit_rows, K58_MODEL_EDIT, 18)
