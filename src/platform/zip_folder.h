#pragma once
// Zip archives of folders through libzip (never a shell).
#include <filesystem>

namespace k58 {

// Zips the folder beside itself ("NAME.zip"), the folder the archive's one top entry with
// relative names below it. Written under a temporary name and moved into place, so a zip
// that fails leaves the previous one. Throws QuillfernError.
std::filesystem::path zipFolder(const std::filesystem::path& folder);

}  // namespace k58
