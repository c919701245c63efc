#pragma once
// What the core works out from the current edit for the frame and the white balance, which few
// views read beside the edit section's calls (core_calls_edit.h, core_calls_history.h).
#include <string>

#include "edit/edit_settings.h"
#include "model/model_row_fwd.h"

namespace k58::core_calls {

// The frame's size, the crop's size in the photo's pixels and the white balance's label
// (ModelState::frameSize, croppedPixelSize, temperatureLabel).
Size frameSize(const ModelState& model);
Size croppedPixelSize(const ModelState& model);
std::string temperatureLabel(const ModelState& model);
// Whether the edit's look changes colour beyond a plain grade (ModelState::lookIsShaped).
bool lookIsShaped(const ModelState& model);

}  // namespace k58::core_calls
