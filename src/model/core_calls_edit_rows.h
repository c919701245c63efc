#pragma once
// The core's rows of the current edit's history, clipboard and presets, X(name, setter, type), for
// core_calls_edit.h and the state class: only macros (model_state.h says why).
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
