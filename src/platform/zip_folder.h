#pragma once
// Zip archives of folders through libzip (never a shell).
#include <filesystem>
#include <functional>

namespace k58 {

// Zips the folder beside itself ("NAME.zip"), the folder the archive's one top entry with
// relative names below it. Written under a temporary name and moved into place, so a zip
// that fails leaves the previous one. Throws QuillfernError.
// `progress`, when given, is told the share done (0…1) while the archive is written.
std::filesystem::path zipFolder(const std::filesystem::path& folder,
                                const std::function<void(double)>& progress = nullptr);

}  // namespace k58
