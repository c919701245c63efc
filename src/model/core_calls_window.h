#pragma once
// The core's calls for the window's layout and appearance, each row X(name, setter, type) as
// the window section of the core's table has it (its inspector and workspace:
// core_calls_workspace.h).

#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

#define K58_CORE_CALLS_WINDOW(X)                   \
    X(surround, setSurround, Surround)             \
    X(mat, setMat, PhotoMat)                       \
    X(largeText, setLargeText, bool)               \
    X(showUI, setShowUI, bool)                     \
    X(showSidebar, setShowSidebar, bool)           \
    X(showStrip, setShowStrip, bool)               \
    X(panelWidth, setPanelWidth, double)           \
    X(layout, setLayout, WindowLayout)             \
    X(appearance, setAppearance, Appearance)       \
    X(lookWidth, setLookWidth, double)             \
    X(showLookColumn, setShowLookColumn, bool)     \
    X(compactShowsLook, setCompactShowsLook, bool) \
    X(showSnapshots, setShowSnapshots, bool)

namespace k58::core_calls {

K58_CORE_CALLS_WINDOW(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
