#pragma once
// The ids of the core's rows of the messages and derived flags (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"
#include "model/state_rows_messages.h"

K58_CORE_IDS(messages_rows, K58_MODEL_MESSAGES, 53)
