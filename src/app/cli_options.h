#pragma once
// Every option the command line knows (the modes', the batch's, the window's), so that a
// mistyped one is an error instead of a window that silently ignores it; and the texts of
// "--help", "MODE --help" and "--version".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k58::cli {

// Whether `option` is known and takes the argument after it as its value.
bool takesValue(std::string_view option);
// Whether `option` is a known option or mode flag.
bool knownOption(std::string_view option);

// The first argument that looks like an option ("-x", "--x") and is none the program knows.
// Mode operands (the arguments a mode flag takes) and option values are never options, and
// everything after "--" is a file.
std::optional<std::string> unknownOption(const std::vector<std::string>& args);

// "K-58 Vela 0.1".
std::string versionLine();

// The usage of one mode or batch flag ("--render", "--apply-look"); none when it has none
// of its own.
std::optional<std::string> modeUsage(std::string_view flag);
// The usage of the whole command line.
const char* usage();

}  // namespace k58::cli
