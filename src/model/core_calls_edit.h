#pragma once
// The core's calls for the current edit's history, the clipboard and the presets, each row
// X(name, setter, type) as this section of the core's table has it (the edit's settings:
// core_calls_edit_settings.h).
#include <string>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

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

namespace k58::core_calls {

K58_CORE_CALLS_EDIT(K58_CORE_CALL_DECLARE)

// The frame's size, the crop's size in the photo's pixels and the white balance's label
// (ModelState::frameSize, croppedPixelSize, temperatureLabel).
Size frameSize(const ModelState& model);
Size croppedPixelSize(const ModelState& model);
std::string temperatureLabel(const ModelState& model);
// Whether the edit's look changes colour beyond a plain grade (ModelState::lookIsShaped).
bool lookIsShaped(const ModelState& model);

}  // namespace k58::core_calls
