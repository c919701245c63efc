#pragma once
// The ids of the core's rows of the messages and derived flags (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"

// The section's row names in table order, without their types, initial values, kinds or
// handlers (state_rows_messages.h): core_ids.h checks that they are that table's rows.
#define K58_CORE_ID_NAMES_MESSAGES(X) \
    X(toast)                          \
    X(toastFolder)                    \
    X(canUndo)                        \
    X(canRedo)                        \
    X(menuFlags)                      \
    X(lookPick)                       \
    X(changedSections)                \
    X(filmIsOn)

K58_CORE_IDS(messages_rows, K58_CORE_ID_NAMES_MESSAGES, 53)
