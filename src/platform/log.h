#pragma once
#include <string_view>

namespace k58 {

// Writes one "K-58: " line to standard error: storage problems that are not the user's to fix.
void logLine(std::string_view text);

}  // namespace k58
