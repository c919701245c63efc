#pragma once
// The core's rows of the inspector and the workspace, X(name, setter, type), for
// core_calls_workspace.h and the state class: only macros (model_state.h says why).
#define K58_CORE_CALLS_WORKSPACE(X)                      \
    X(tab, setTab, PanelTab)                             \
    X(editSections, setEditSections, SectionSet)         \
    X(panelMode, setPanelMode, Workspace)                \
    X(quickKeys, setQuickKeys, std::vector<std::string>) \
    X(showingFindControl, setShowingFindControl, bool)   \
    X(dialBank, setDialBank, std::string)                \
    X(autoAdvance, setAutoAdvance, bool)
