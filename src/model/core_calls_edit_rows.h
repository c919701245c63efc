#pragma once
// The core's rows of the current edit's history, clipboard and presets, each X(name, setter, type)
// as the core's table has it: the lists of core_calls_edit.h alone. Only macros, which name no
// type: the state class declares its accessors from them (model_state.h) without reading the
// calls, so its readers do not take every calls header, nor a calls header's readers the class's.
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
