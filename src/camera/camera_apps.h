#pragma once
// Other programs that can take a camera's USB connection before K-58 gets it: on Linux most
// often the desktop's GVFS services, which mount every camera plugged in, and other
// tethering and photo programs. Read from the process table.
#include <filesystem>
#include <string>
#include <vector>

namespace k58 {

// The names of such programs now running, each once, in the order of their process ids.
// `proc` is the process table's folder ("/proc"); this process itself is left out.
std::vector<std::string> otherCameraApps(const std::filesystem::path& proc = "/proc");

// The name reported for a program by its executable's file name; empty when it is none of
// those that hold cameras.
std::string cameraAppName(const std::string& executable);

// The names joined with " and " ("A and B"), as the camera messages join them.
std::string joinedNames(const std::vector<std::string>& names);

}  // namespace k58
