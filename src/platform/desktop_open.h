#pragma once
// Opens a file with the desktop's application for it, or a folder in the file manager. A
// private run (QUILLFERN_SUPPORT set) opens nothing outside itself.
#include <filesystem>

namespace k58 {

void openWithDesktop(const std::filesystem::path& fileOrFolder);

}  // namespace k58
