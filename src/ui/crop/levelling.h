#pragma once
// Levelling the open photo: Auto (the horizon found on the proxy, in the background) and a
// line drawn along something that should be level.
#include <functional>
#include <optional>

#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

class ModelState;

using HorizonFinder = std::function<std::optional<double>(const Image&)>;

// Finds the horizon on the oriented, keystoned proxy (straightening ignored) and sets the
// straighten angle to level it as one undo step, with a toast either way. Nothing without a
// proxy; a result for a photo no longer open, or a second press while one runs, is dropped.
void autoLevel(ModelState& model, HorizonFinder finder = {});
// Whether an Auto level is running for the model.
bool autoLevelling(const ModelState& model);
// Adds the angle of a line drawn on the crop overlay (points, y down) to the straighten
// angle, within ±45°, as one undo step.
void levelLine(ModelState& model, Point from, Point to);

}  // namespace k58
