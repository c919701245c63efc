#pragma once
// What the Lightroom command-line modes work out, apart from printing it.
#include <filesystem>
#include <string>

namespace k58::cli {

// The line "--lr-decode-test" prints for a folder: its .xmp files (lower-case extension, in
// every subfolder) counted as tables that decode and match their names, tables that do not,
// and files without a readable table, with the matching ones counted by primaries and gamma.
// A folder that cannot be listed counts nothing.
std::string lrDecodeReport(const std::filesystem::path& folder);

}  // namespace k58::cli
