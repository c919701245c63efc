#pragma once
// Shared by the store fuzz targets: a private support folder for the run, and the input
// written where a reader looks for its file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace k58::fuzz {

// Points the support and config folders at a fresh private folder, removed at exit;
// returns it.
inline std::filesystem::path privateSupport() {
    static const std::filesystem::path root = [] {
        static std::string dir = (std::filesystem::temp_directory_path() / "k58-fuzz-store-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        setenv("QUILLFERN_SUPPORT", (std::filesystem::path(dir) / "support").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (std::filesystem::path(dir) / "config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::filesystem::create_directories(std::filesystem::path(dir) / "support");
        return std::filesystem::path(dir);
    }();
    return root;
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input as the whole file at `path` (folders made), replacing what was there.
inline void put(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) std::abort();
}

// Removes what a reader set aside, so runs do not pile up files.
inline void clear(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace k58::fuzz
