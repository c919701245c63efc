#pragma once
// The core's calls for the current edit's clipboard, group sheet, sync, presets, preview and
// bypassed sections, as the edit section of the core's table has them (the edit's settings:
// core_calls_edit_settings.h; its undo history: core_calls_history.h; what the core works out
// from it: core_calls_edit_derived.h). Declared by hand, not from the rows' list
// (core_calls_edit_rows.h); core_calls.cpp checks that the two agree.
#include <optional>
#include <vector>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const std::optional<EditSettings>& clipboard(const ModelState& model);
void setClipboard(ModelState& model, std::optional<EditSettings> value);
const GroupSet& clipboardGroups(const ModelState& model);
void setClipboardGroups(ModelState& model, GroupSet value);
const std::optional<GroupSheetMode>& groupSheet(const ModelState& model);
void setGroupSheet(ModelState& model, std::optional<GroupSheetMode> value);
const bool& autoSync(const ModelState& model);
void setAutoSync(ModelState& model, bool value);
const std::vector<EditPreset>& presets(const ModelState& model);
void setPresets(ModelState& model, std::vector<EditPreset> value);
const std::optional<EditSettings>& previewSettings(const ModelState& model);
void setPreviewSettings(ModelState& model, std::optional<EditSettings> value);
const SectionSet& bypassed(const ModelState& model);
void setBypassed(ModelState& model, SectionSet value);

}  // namespace k58::core_calls
