#pragma once
// What the window tests share: a QApplication on the offscreen platform, small photos made
// by our own code, and a run of the executable with or without the private support folder.
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_exe.h"

namespace k58::test {

// The one QApplication of the test run (made on first use).
void ensureApplication();

// A folder of `count` small JPEG photos (gradients of different colours), made once per run and count.
const std::filesystem::path& photoFolder(int count = 3);

// A child run's time limit: `seconds` in the normal build, and as much longer as the build
// gives its tests (the sanitizer build runs everything several times slower).
constexpr int childSeconds(int seconds) { return seconds * K58_TEST_SECONDS / 120; }

// Runs k58 with the test run's environment and a time limit (scaled by childSeconds).
RunResult runK58(const std::vector<std::string>& args, int seconds = 60);
// The same with QUILLFERN_SUPPORT removed from its environment (its limit scaled too).
RunResult runK58WithoutSupport(const std::vector<std::string>& args, int seconds = 60);

}  // namespace k58::test
