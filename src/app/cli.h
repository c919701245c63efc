#pragma once
// The command line's shared layer: the process arguments read once, option readers, the
// one fatal exit, and the parse rules every mode applies to option values.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QUrl;

namespace k58::cli {

// The process arguments (index 0 is the executable's path). Set once at start-up.
const std::vector<std::string>& arguments();
void setArguments(std::vector<std::string> args);

// The argument right after the first occurrence of flag; none when absent or last.
std::optional<std::string> value(std::string_view flag);
// The argument after every occurrence of flag that has one, in order.
std::vector<std::string> values(std::string_view flag);
// Whether flag occurs anywhere.
bool has(std::string_view flag);
// Position of the first occurrence of flag, or -1.
int indexOf(std::string_view flag);

// A path from the command line made absolute against the working directory; an empty one
// stays empty (it fails where it is used, with the reader's or writer's sentence).
std::filesystem::path absolutePath(const std::string& path);
// The file URL of such a path; bytes that are not UTF-8 (a Latin-1 name) are kept.
QUrl fileURL(const std::string& path);
// The file URL of a path as the window and the catalogue's modes take it: relative ones
// against QDir's current folder, `cleaned` with "." and ".." resolved; bytes kept as above.
QUrl typedFileURL(const std::string& path, bool cleaned = false);

// Writes "error: MESSAGE" to standard error and ends the process with status 1.
[[noreturn]] void fail(std::string_view message);
// Writes "warning: MESSAGE" to standard error; the run goes on.
void warn(std::string_view message);
// The text as one printable line: control characters (C0, DEL, C1) become escapes such as
// \n, \t or \x1b, and bytes that are not UTF-8 become \xNN. fail and warn pass every
// message through it, so a file name with a line break or a terminal escape cannot split or
// colour the line.
std::string escapedLine(std::string_view text);

// Whole text an optional sign and decimal digits, within the 64-bit signed range.
std::optional<std::int64_t> parseInteger(std::string_view text);
// Whole text a floating-point number (no surrounding spaces).
std::optional<double> parseNumber(std::string_view text);

}  // namespace k58::cli
