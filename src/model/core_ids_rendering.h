#pragma once
// The ids of the core's rows of the rendering (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"

// The section's row names in table order, without their types, initial values, kinds or
// handlers (state_rows_rendering.h): core_ids.h checks that they are that table's rows.
#define K58_CORE_ID_NAMES_RENDERING(X) \
    X(display)                         \
    X(renderCount)                     \
    X(baseGeneration)                  \
    X(rangeCacheData)                  \
    X(fullBase)                        \
    X(fullBaseKey)                     \
    X(palette)                         \
    X(lookThumbs)                      \
    X(previewLookID)                   \
    X(hoverTarget)                     \
    X(displayBase)                     \
    X(displayRendered)                 \
    X(cubeKey)                         \
    X(originalKey)

K58_CORE_IDS(rendering_rows, K58_CORE_ID_NAMES_RENDERING, 88)
