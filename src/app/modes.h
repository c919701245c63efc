#pragma once
#include "app/dispatch.h"

#include <string>
#include <string_view>

namespace k58::cli {

// "--version" first, or "--help" (-h) anywhere: the version or usage on standard output
// ("MODE --help": that mode's). Then an option nothing knows, "--look" without its id or
// given twice, and a "--strength" that is no number from 0 to 150 end the run with an error
// line. Returns only when the run goes on.
void printUsageIfAsked();
// "error: WHY" and the mode's own usage on standard error, and status 2: a mode given
// nothing to act on.
[[noreturn]] void usageError(std::string_view flag, const std::string& why);
// "error: FLAG needs N operands." and the mode's usage, status 2: a mode of the table given
// too few operands, an option in their place, or an empty one where it takes none.
[[noreturn]] void operandsUsageError(std::string_view flag);
// A mode flag given without the operands it needs (no mode was chosen): its usage on
// standard error and status 2, so a script never waits on a window it did not ask for.
// Returns only when no such flag is present.
void refuseShortModeIfAny();
// The run of a mode of the table, given the index of its flag; none for another flag.
using ModeRun = void (*)(int index);
ModeRun modeRun(std::string_view flag);
// Runs the chosen mode; returns only when it finished with status 0.
void runMode(const ModeChoice& choice);
// The automation runs without a window (the watched-folder runner, the scripting commands,
// the headless look batch): returns only when the arguments ask for none of them.
void runBatchIfAsked();
// The windowed application.
int runApplication();

}  // namespace k58::cli
