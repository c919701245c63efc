#pragma once
// The core's rows of the window's layout and appearance, each X(name, setter, type) as the core's
// table has it: the lists of core_calls_window.h alone. Only macros, which name no type: the state
// class declares its accessors from them (model_state.h) without reading the calls, so its readers
// do not take every calls header, nor a calls header's readers the class's.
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
