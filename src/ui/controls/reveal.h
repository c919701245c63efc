#pragma once
// Shows files in the desktop's file manager, selected, through the freedesktop file-manager
// interface; where no file manager answers it, the folder of the first file is opened. A
// private run (QUILLFERN_SUPPORT set) shows nothing.
#include <filesystem>
#include <vector>

namespace k58 {

void revealInFileManager(const std::vector<std::filesystem::path>& files);

}  // namespace k58
