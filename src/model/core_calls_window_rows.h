#pragma once
// The core's rows of the window's layout and appearance, X(name, setter, type), for the state
// class (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared
// by hand, by who reads them (core_calls_window_shown.h: which of its parts show;
// core_calls_window.h: the rest), so an edit to the list does not reach those headers' many
// readers; core_calls.cpp checks that the two agree.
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
