#pragma once
// The render mode's film-calibration and grade-matching options: "--evaluate-cube" with
// "--against", "--calibrate-list", "--calibrate" and "--match".
#include <optional>
#include <string>

#include "colour/look.h"
#include "edit/edit_settings.h"

namespace k58::cli {

// Runs them in that order on IN: the first two print their line and end the process; the
// last two change the run's look and edit and return. Errors end the run through fail().
void calibrationAndMatchRuns(const std::string& in, EditSettings& edit, std::optional<Look>& look);

}  // namespace k58::cli
