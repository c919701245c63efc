#pragma once
// The ids of the core's rows of the inspector, workspace and window choices (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"

// The section's row names in table order, without their types, initial values, kinds or
// handlers (state_rows_window.h): core_ids.h checks that they are that table's rows.
#define K58_CORE_ID_NAMES_WINDOW(X) \
    X(tab)                          \
    X(editSections)                 \
    X(panelMode)                    \
    X(quickKeys)                    \
    X(showingFindControl)           \
    X(surround)                     \
    X(mat)                          \
    X(largeText)                    \
    X(showUI)                       \
    X(showSidebar)                  \
    X(showStrip)                    \
    X(panelWidth)                   \
    X(layout)                       \
    X(appearance)                   \
    X(lookWidth)                    \
    X(showLookColumn)               \
    X(dialBank)                     \
    X(compactShowsLook)             \
    X(autoAdvance)                  \
    X(showSnapshots)

K58_CORE_IDS(window_rows, K58_CORE_ID_NAMES_WINDOW, 33)
