#pragma once
// The ids of the core's rows of the current edit, its history and clipboard (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"

// The section's row names in table order, without their types, initial values, kinds or
// handlers (state_rows_edit.h): core_ids.h checks that they are that table's rows.
#define K58_CORE_ID_NAMES_EDIT(X) \
    X(settings)                   \
    X(committed)                  \
    X(applyingHistory)            \
    X(undoStack)                  \
    X(redoStack)                  \
    X(lastEditTime)               \
    X(lastUndoWasLibrary)         \
    X(clipboard)                  \
    X(clipboardGroups)            \
    X(groupSheet)                 \
    X(autoSync)                   \
    X(presets)                    \
    X(previewSettings)            \
    X(afterAutoAction)            \
    X(bypassed)

K58_CORE_IDS(edit_rows, K58_CORE_ID_NAMES_EDIT, 18)
