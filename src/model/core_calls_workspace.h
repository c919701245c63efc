#pragma once
// The core's calls for the inspector and the workspace, each row X(name, setter, type) as the
// window section of the core's table has it (its layout and appearance: core_calls_window.h).

#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

#define K58_CORE_CALLS_WORKSPACE(X)                      \
    X(tab, setTab, PanelTab)                             \
    X(editSections, setEditSections, SectionSet)         \
    X(panelMode, setPanelMode, Workspace)                \
    X(quickKeys, setQuickKeys, std::vector<std::string>) \
    X(showingFindControl, setShowingFindControl, bool)   \
    X(dialBank, setDialBank, std::string)                \
    X(autoAdvance, setAutoAdvance, bool)

namespace k58::core_calls {

K58_CORE_CALLS_WORKSPACE(K58_CORE_CALL_DECLARE)

// Opens the tab's inspector sections the edit changes and closes its others.
void openEditedSections(ModelState& model);

}  // namespace k58::core_calls
