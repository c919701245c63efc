/*
 * Checks where the cache folder lands as two environment variables change, collecting the paths
 * first and comparing them once the environment is restored.
 */
#include "platform/cache_folder.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

// Thumbnails and the like are regenerable: they go where caches go, not among the files a
// user backs up.
TEST(CacheFolder, TheUsersCacheFolderOrTheSupportRunsOwn) {
    EXPECT_EQ(k58::cacheDirectory(), k58::supportDirectory() / "Caches") << "a support run keeps its caches";
    // QUILLFERN_SUPPORT must be set for this run, since a std::string cannot be built from null.
    const std::string support = std::getenv("QUILLFERN_SUPPORT");
    const char* cacheBefore = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv and unsetenv may invalidate the pointer getenv gave; cacheBefore
    // itself then only tells set from unset.
    const std::string savedCache = cacheBefore ? cacheBefore : "";
    k58::test::TempDir dir;
    unsetenv("QUILLFERN_SUPPORT");
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const fs::path xdg = k58::cacheDirectory();
    setenv("XDG_CACHE_HOME", "relative", 1);
    const fs::path fallback = k58::cacheDirectory();
    setenv("QUILLFERN_SUPPORT", support.c_str(), 1);
    if (cacheBefore) setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(xdg, dir / "cache" / "K-58 Vela");
    EXPECT_TRUE(fs::is_directory(xdg));
    EXPECT_EQ(fallback, fs::path(std::getenv("HOME")) / ".cache/K-58 Vela") << "a relative XDG_CACHE_HOME is ignored";
}
