#pragma once
#include <string_view>

namespace k58 {

// Writes one "K-58: " line to standard error: storage problems that are not the user's to fix.
void logLine(std::string_view text);

// Whether QUILLFERN_DEBUG is set in the environment.
bool debugLogging();

// A "K-58: " line only when QUILLFERN_DEBUG is set: what the image, metadata and video
// libraries say about a file, which would otherwise come before (and confuse) our own
// one error line. Line breaks at the end are dropped.
void debugLine(std::string_view text);

}  // namespace k58
