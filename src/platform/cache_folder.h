#pragma once
// Where regenerable caches go (thumbnails and the like): out of the data folder that users
// back up and sync.
#include <filesystem>

namespace k58 {

// "$XDG_CACHE_HOME/K-58 Vela" ("~/.cache/K-58 Vela" by default); under a support run
// (QUILLFERN_SUPPORT set) "Caches" in the support folder, so a test's caches stay its own.
// Created when missing; a failure is ignored.
std::filesystem::path cacheDirectory();

}  // namespace k58
