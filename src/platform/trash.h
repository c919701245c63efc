#pragma once
// Moving files and folders to the desktop's Trash (the freedesktop.org trash layout), so
// what is replaced can still be brought back.
#include <filesystem>

namespace k58 {

// Moves `path` (a file or a folder) to the Trash and returns where it went. A support run
// (QUILLFERN_SUPPORT set) without XDG_DATA_HOME uses "Trash" inside the support folder, so
// a test never fills the user's own Trash. Throws QuillfernError "Couldn't move NAME to the
// Trash." when it cannot be moved.
std::filesystem::path moveToTrash(const std::filesystem::path& path);

// The Trash folder (with its "files" and "info" folders) that moveToTrash uses for things in
// the user's home file system.
std::filesystem::path trashFolder();

}  // namespace k58
