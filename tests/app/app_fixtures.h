#pragma once
// Small photos for runs of the executable, and what came out of them.
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_exe.h"
#include "support/temp_dir.h"

namespace k58::test {

inline RunResult runK58(const std::vector<std::string>& args, int seconds = 60) {
    return runProgram(K58_EXE, args, seconds);
}

// The words of a command line, for failure messages.
inline std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += a + " ";
    return s;
}

// A 48 × 32 JPEG with a colour gradient.
void writeTestJPEG(const std::filesystem::path& path, int width = 48, int height = 32);

// Mean of the red, green and blue samples of an image file as decoded (linear, 0…1).
double meanLevel(const std::filesystem::path& path);

}  // namespace k58::test
