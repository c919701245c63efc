#pragma once
// The ids of the core's rows of the photos, the selection and the open photo (`core::name`, each a
// CoreProp): only a unit that names one of them reads this.
#include "model/model_row_fwd.h"

// The section's row names in table order, without their types, initial values, kinds or
// handlers (state_rows_photos.h): core_ids.h checks that they are that table's rows.
#define K58_CORE_ID_NAMES_PHOTOS(X) \
    X(photos)                       \
    X(currentIndex)                 \
    X(selection)                    \
    X(stripThumbs)                  \
    X(unreadable)                   \
    X(editedURLs)                   \
    X(info)                         \
    X(hasPhoto)                     \
    X(isLoading)                    \
    X(proxy)                        \
    X(proxyKey)                     \
    X(original)                     \
    X(instantPreview)               \
    X(proxyCache)                   \
    X(lastStep)                     \
    X(previewCache)                 \
    X(isOfflineCopy)                \
    X(errorMessage)

K58_CORE_IDS(photos_rows, K58_CORE_ID_NAMES_PHOTOS, 0)
