#pragma once
// Moving files and folders to the desktop's Trash (the freedesktop.org trash layout), so
// what is replaced can still be brought back.
#include <filesystem>

namespace k58 {

// Moves `path` (a file or a folder) to the Trash and returns where it went. A support run
// (QUILLFERN_SUPPORT set) uses "Trash" inside the support folder, whatever XDG_DATA_HOME
// says, so such a run (a test, a private self-test) writes nowhere else. What lies on
// another file system than its Trash, and cannot be renamed there, is copied whole and then
// removed. Throws QuillfernError "Couldn't move NAME to the Trash." when it cannot be moved;
// the item then stays whole where it was.
std::filesystem::path moveToTrash(const std::filesystem::path& path);

// The Trash folder (with its "files" and "info" folders) that moveToTrash uses for things in
// the user's home file system.
std::filesystem::path trashFolder();

}  // namespace k58
