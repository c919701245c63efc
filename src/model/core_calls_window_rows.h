#pragma once
// The core's rows of the window's layout and appearance, X(name, setter, type), for
// core_calls_window.h and the state class: only macros (model_state.h says why).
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
