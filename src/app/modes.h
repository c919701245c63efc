#pragma once
#include "app/dispatch.h"

namespace k58::cli {

// Runs the chosen mode; returns only when it finished with status 0.
void runMode(const ModeChoice& choice);
// The headless look batch: returns only when the arguments do not ask for it.
void runBatchIfAsked();
// The windowed application.
int runApplication();

}  // namespace k58::cli
