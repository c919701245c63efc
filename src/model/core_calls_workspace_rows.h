#pragma once
// The core's rows of the inspector and the workspace, each X(name, setter, type) as the core's
// table has it: the lists of core_calls_workspace.h alone. Only macros, which name no type: the
// state class declares its accessors from them (model_state.h) without reading the calls, so its
// readers do not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_CALLS_WORKSPACE(X)                      \
    X(tab, setTab, PanelTab)                             \
    X(editSections, setEditSections, SectionSet)         \
    X(panelMode, setPanelMode, Workspace)                \
    X(quickKeys, setQuickKeys, std::vector<std::string>) \
    X(showingFindControl, setShowingFindControl, bool)   \
    X(dialBank, setDialBank, std::string)                \
    X(autoAdvance, setAutoAdvance, bool)
