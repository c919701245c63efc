#pragma once
// The core's rows of the current edit, its history and the clipboard, in table order; state_rows.h
// gathers every section. Only macros; the rows' ids are core_ids_edit.h's, from a list of their
// names there.
#define K58_MODEL_EDIT(X)                                                                         \
    X(settings, setSettings, EditSettings, {}, obs, edit, old)                                    \
    X(committed, setCommitted, EditSettings, {}, plain, none, no)                                 \
    X(applyingHistory, setApplyingHistory, bool, false, plain, none, no)                          \
    X(undoStack, setUndoStack, std::vector<EditSettings>, {}, obs, edit, now)                     \
    X(redoStack, setRedoStack, std::vector<EditSettings>, {}, obs, edit, now)                     \
    X(lastEditTime, setLastEditTime, WallTime, WallTime::min(), plain, none, no)                  \
    X(lastUndoWasLibrary, setLastUndoWasLibrary, bool, false, plain, none, no)                    \
    X(clipboard, setClipboard, std::optional<EditSettings>, std::nullopt, obs, edit, no)          \
    X(clipboardGroups, setClipboardGroups, GroupSet, everythingButCrop(), obs, edit, no)          \
    X(groupSheet, setGroupSheet, std::optional<GroupSheetMode>, std::nullopt, obs, edit, no)      \
    X(autoSync, setAutoSync, bool, false, obs, edit, no)                                          \
    X(presets, setPresets, std::vector<EditPreset>, {}, obs, edit, no)                            \
    X(previewSettings, setPreviewSettings, std::optional<EditSettings>, std::nullopt, obs, edit, old) \
    X(afterAutoAction, setAfterAutoAction, std::optional<AutoAction>, std::nullopt, plain, none, no) \
    X(bypassed, setBypassed, SectionSet, {}, obs, edit, old)
// The library's own undo history is the catalogue model's (libraryHistory()); lastEditTime and
// lastUndoWasLibrary follow it.
