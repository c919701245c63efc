#pragma once
// The fuzz input as a file, for the readers that take a path: one per process, rewritten
// for every input, removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/codec.h"

namespace k58::fuzz {

inline std::filesystem::path inputFile(const std::uint8_t* data, std::size_t size, const char* extension) {
    static const std::filesystem::path path = [extension] {
        const char* dir = std::getenv("TMPDIR");
        auto p = std::filesystem::path(dir && *dir ? dir : "/tmp") /
                 ("k58-fuzz-" + std::to_string(::getpid()) + extension);
        static std::string name = p.string();
        std::atexit([] { std::remove(name.c_str()); });
        return p;
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

// An ordinary image through our codec layer: its header, then the whole image and a
// small one. Damaged input must end in our error, never a crash or unbounded memory.
inline int decodeImage(const std::uint8_t* data, std::size_t size, const char* extension) {
    const auto path = inputFile(data, size, extension);
    readImageInfo(path);
    for (std::optional<int> edge : {std::optional<int>(), std::optional<int>(7)}) {
        try {
            readImage(path, edge);
        } catch (const std::exception&) {
        }
    }
    return 0;
}

}  // namespace k58::fuzz
