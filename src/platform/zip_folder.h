#pragma once
// Zip archives of folders through libzip (never a shell).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k58 {

// Zips the folder beside itself ("NAME.zip"), the folder the archive's one top entry with
// relative names below it. Written under a temporary name and moved into place, so a zip
// that fails leaves the previous one. Throws QuillfernError.
// `progress`, when given, is told the share done (0…1) while the archive is written;
// `beforeReplacing`, when given, is called once the new zip is whole, just before it is
// moved into place (to put the old one in the Trash, say); what it throws ends the zip.
std::filesystem::path zipFolder(const std::filesystem::path& folder,
                                const std::function<void(double)>& progress = nullptr,
                                const std::function<void()>& beforeReplacing = nullptr);

// Writes a zip at `zipPath` whose top level holds exactly the given files (name, bytes), in
// order, with no folder entry. Written under a temporary name beside it and moved into
// place, replacing a file there; a zip that fails leaves the previous one. Returns false
// (leaving nothing behind) when it cannot be written.
bool zipFiles(const std::vector<std::pair<std::string, std::string>>& files, const std::filesystem::path& zipPath);

// The files at the top level of a zip (name, bytes), in the archive's order: entries in
// folders, folders themselves and files over `limit` bytes are left out. None when the zip
// cannot be read.
std::optional<std::vector<std::pair<std::string, std::string>>> topLevelFiles(const std::filesystem::path& zipPath,
                                                                               std::uint64_t limit = 64ull << 20);

}  // namespace k58
