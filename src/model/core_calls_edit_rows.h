#pragma once
// The core's rows of the current edit's history, clipboard and presets, X(name, setter, type),
// for the state class (model_state.h says why it is only macros) and core_calls.cpp. Their calls
// are declared by hand, by who reads them (core_calls_history.h: the undo history;
// core_calls_edit.h: the rest), so an edit to the list does not reach those headers' many
// readers; core_calls.cpp checks that the two agree.
#define K58_CORE_CALLS_EDIT(X)                                          \
    X(applyingHistory, setApplyingHistory, bool)                        \
    X(undoStack, setUndoStack, std::vector<EditSettings>)               \
    X(redoStack, setRedoStack, std::vector<EditSettings>)               \
    X(clipboard, setClipboard, std::optional<EditSettings>)             \
    X(clipboardGroups, setClipboardGroups, GroupSet)                    \
    X(groupSheet, setGroupSheet, std::optional<GroupSheetMode>)         \
    X(autoSync, setAutoSync, bool)                                      \
    X(presets, setPresets, std::vector<EditPreset>)                     \
    X(previewSettings, setPreviewSettings, std::optional<EditSettings>) \
    X(bypassed, setBypassed, SectionSet)
