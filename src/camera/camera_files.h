#pragma once
// Files that come from a camera. A camera's file names are outside input: only a name that
// passes safeCameraFileName becomes part of a path, and a frame is written whole under a
// name no listing shows before it is named in the folder, never over a file already there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace k58 {

// The longest camera file name taken (bytes), leaving room for a "-N" counter within the
// file system's 255.
inline constexpr std::size_t cameraFileNameLimit = 200;

// The last path component of a camera's file name; none for "", ".", "..", a name with a
// NUL or another control character, or one longer than the limit.
std::optional<std::string> safeCameraFileName(std::string_view name);

// `name` in `folder` when nothing is there, else the stem, "-", a counter from 2 and the
// extension: DSC01234.ARW, DSC01234-2.ARW, DSC01234-3.ARW.
std::filesystem::path freeFileName(const std::filesystem::path& folder, const std::string& name);

// Writes `bytes` as a new file in `folder` (made with its parents) under the free name made
// from `safeName`, which passed safeCameraFileName: written unnamed (or under a hidden
// temporary name) and named only once complete, never over a file that appeared meanwhile
// (the next free name is taken then). Returns the file. Throws QuillfernError with the
// reason alone as its sentence ("Permission denied.").
std::filesystem::path saveNewFile(const std::filesystem::path& folder, const std::string& safeName, std::string_view bytes);

}  // namespace k58
