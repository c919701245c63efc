#pragma once
// The core's rows of inspector, workspace and window choices, in table order; state_rows.h gathers
// every section. Only macros; the rows' ids are core_ids_window.h's, from a list of their names
// there.
#define K58_MODEL_WINDOW(X)                                                                       \
    X(tab, setTab, PanelTab, PanelTab::looks, obs, window, old)                                   \
    X(editSections, setEditSections, SectionSet, kInitialEditSections, obs, window, no)           \
    X(panelMode, setPanelMode, Workspace, Workspace::edit, obs, window, now)                      \
    X(quickKeys, setQuickKeys, std::vector<std::string>, {}, obs, window, now)                    \
    X(showingFindControl, setShowingFindControl, bool, false, obs, window, no)                    \
    X(surround, setSurround, Surround, Surround::dark, obs, window, now)                          \
    X(mat, setMat, PhotoMat, PhotoMat::none, obs, window, now)                                    \
    X(largeText, setLargeText, bool, false, obs, window, now)                                     \
    X(showUI, setShowUI, bool, true, obs, window, no)                                             \
    X(showSidebar, setShowSidebar, bool, true, obs, window, now)                                  \
    X(showStrip, setShowStrip, bool, true, obs, window, now)                                      \
    X(panelWidth, setPanelWidth, double, 330, obs, window, now)                                   \
    X(layout, setLayout, WindowLayout, WindowLayout::standard, obs, window, now)                  \
    X(appearance, setAppearance, Appearance, Appearance::system, obs, window, now)                \
    X(lookWidth, setLookWidth, double, 268, obs, window, now)                                     \
    X(showLookColumn, setShowLookColumn, bool, true, obs, window, now)                            \
    X(dialBank, setDialBank, std::string, "Light", obs, window, now)                              \
    X(compactShowsLook, setCompactShowsLook, bool, true, obs, window, now)                        \
    X(autoAdvance, setAutoAdvance, bool, false, obs, window, now)                                 \
    X(showSnapshots, setShowSnapshots, bool, true, obs, window, now)
