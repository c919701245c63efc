#pragma once
// Why a photo file that did not decode can't be read, in one sentence a photographer can act
// on (empty, cut short, not a photo). Reads only the file's first and last bytes.
#include <filesystem>
#include <string>

namespace k58 {

std::string unreadableReason(const std::filesystem::path& file);

}  // namespace k58
