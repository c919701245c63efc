/*
 * Tries a support run's folder, then XDG_CACHE_HOME, then HOME, with /tmp standing in when that is
 * unset, and creates the chosen folder before returning it.
 */
#include "platform/cache_folder.h"

#include "platform/files.h"

#include <cstdlib>

namespace k58 {

std::filesystem::path cacheDirectory() {
    namespace fs = std::filesystem;
    fs::path dir;
    if (isSupportRun()) {
        dir = supportDirectory() / "Caches";
    } else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        dir = fs::path(xdg) / "K-58 Vela";
    } else {
        const char* home = std::getenv("HOME");
        dir = fs::path(home ? home : "/tmp") / ".cache/K-58 Vela";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

}  // namespace k58
