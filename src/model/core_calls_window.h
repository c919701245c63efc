#pragma once
// The core's calls for the inspector, workspace and window choices, each row X(name, setter, type)
// as this section of the core's table has it.

#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

#define K58_CORE_CALLS_WINDOW(X)                         \
    X(tab, setTab, PanelTab)                             \
    X(editSections, setEditSections, SectionSet)         \
    X(panelMode, setPanelMode, Workspace)                \
    X(quickKeys, setQuickKeys, std::vector<std::string>) \
    X(showingFindControl, setShowingFindControl, bool)   \
    X(surround, setSurround, Surround)                   \
    X(mat, setMat, PhotoMat)                             \
    X(largeText, setLargeText, bool)                     \
    X(showUI, setShowUI, bool)                           \
    X(showSidebar, setShowSidebar, bool)                 \
    X(showStrip, setShowStrip, bool)                     \
    X(panelWidth, setPanelWidth, double)                 \
    X(layout, setLayout, WindowLayout)                   \
    X(appearance, setAppearance, Appearance)             \
    X(lookWidth, setLookWidth, double)                   \
    X(showLookColumn, setShowLookColumn, bool)           \
    X(dialBank, setDialBank, std::string)                \
    X(compactShowsLook, setCompactShowsLook, bool)       \
    X(autoAdvance, setAutoAdvance, bool)                 \
    X(showSnapshots, setShowSnapshots, bool)

namespace k58::core_calls {

K58_CORE_CALLS_WINDOW(K58_CORE_CALL_DECLARE)

// Opens the tab's inspector sections the edit changes and closes its others.
void openEditedSections(ModelState& model);

}  // namespace k58::core_calls
