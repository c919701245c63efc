#pragma once
// The core's calls for the current edit's history, the clipboard and the presets, each row
// X(name, setter, type) as this section of the core's table has it (the edit's settings:
// core_calls_edit_settings.h).
#include <string>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "model/core_calls_edit_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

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
