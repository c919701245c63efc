#pragma once
// The ids of the core's rows of the photo view (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"

// The section's row names in table order, without their types, initial values, kinds or
// handlers (state_rows_photo_view.h): core_ids.h checks that they are that table's rows.
#define K58_CORE_ID_NAMES_PHOTO_VIEW(X) \
    X(zoom)                             \
    X(zoomCenter)                       \
    X(zoomImage)                        \
    X(zoomImageRect)                    \
    X(zoomViewport)                     \
    X(zoomScale)                        \
    X(isPreparingZoom)                  \
    X(cropMode)                         \
    X(cropGuide)                        \
    X(levelMode)                        \
    X(compare)                          \
    X(compareMode)                      \
    X(compareLayout)                    \
    X(compareSnapshotID)                \
    X(showingBefore)                    \
    X(split)                            \
    X(peekOriginal)                     \
    X(showClipping)                     \
    X(histogram)                        \
    X(scopeKind)                        \
    X(scopeImage)                       \
    X(showDust)                         \
    X(dustLevel)                        \
    X(surveyURLs)                       \
    X(surveyImages)                     \
    X(referencePhoto)                   \
    X(referenceImage)

K58_CORE_IDS(photo_view_rows, K58_CORE_ID_NAMES_PHOTO_VIEW, 61)
