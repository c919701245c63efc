#pragma once
// The core's rows of the inspector and the workspace, X(name, setter, type), for the state class
// (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared by
// hand, by who reads them (core_calls_tab.h: the inspector's tab; core_calls_workspace.h: the
// rest), so an edit to the list does not reach those headers' many readers; core_calls.cpp
// checks that the two agree.
#define K58_CORE_CALLS_WORKSPACE(X)                      \
    X(tab, setTab, PanelTab)                             \
    X(editSections, setEditSections, SectionSet)         \
    X(panelMode, setPanelMode, Workspace)                \
    X(quickKeys, setQuickKeys, std::vector<std::string>) \
    X(showingFindControl, setShowingFindControl, bool)   \
    X(dialBank, setDialBank, std::string)                \
    X(autoAdvance, setAutoAdvance, bool)
