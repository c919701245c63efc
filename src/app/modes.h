#pragma once
#include "app/dispatch.h"

namespace k58::cli {

// "k58 --help" (or -h) as the first argument: the usage on standard output; returns only
// when it was not asked for.
void printUsageIfAsked();
// Runs the chosen mode; returns only when it finished with status 0.
void runMode(const ModeChoice& choice);
// The automation runs without a window (the watched-folder runner, the scripting commands,
// the headless look batch): returns only when the arguments ask for none of them.
void runBatchIfAsked();
// The windowed application.
int runApplication();

}  // namespace k58::cli
