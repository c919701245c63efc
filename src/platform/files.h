#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

// Writes bytes to path through a temporary file in the same folder and a rename, so a
// reader sees the old file or the new one, never half of one. Creates missing parent
// folders. Throws QuillfernError when the file cannot be written; the old file stays.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// writeFileAtomically of the JSON pretty-printed (two-space indent, trailing newline).
void writeJsonAtomically(const std::filesystem::path& path, const nlohmann::json& value);

// The whole file, or none when it does not exist or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Moves a file that exists but failed to read out of the way, to "NAME (damaged)" beside
// it (numbered when taken), and logs a "K-58: " line, so a new save cannot replace what
// the user made. Returns the new path, or none when nothing was there or the move failed.
std::optional<std::filesystem::path> setAsideDamaged(const std::filesystem::path& path);

// The support folder: $QUILLFERN_SUPPORT when set, else "$XDG_DATA_HOME/K-58 Vela"
// ("~/.local/share/K-58 Vela" by default). Created when missing; a failure is ignored.
std::filesystem::path supportDirectory();

// Whether QUILLFERN_SUPPORT is set (a support or test run).
bool isSupportRun();

}  // namespace k58
