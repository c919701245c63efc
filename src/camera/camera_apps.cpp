/*
 * Finds running programs that may hold a camera by matching the file name of each process against
 * a fixed table. otherCameraApps walks the numeric folders of the process table, executableOf
 * turns each into a program name, and cameraAppName maps that to the name to report, or to
 * nothing. Only the table is kept between calls, so the processes are read afresh each time.
 */
#include "camera/camera_apps.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// Executable file name, name reported; in this order of precedence.
const std::vector<std::pair<std::string, std::string>>& cameraPrograms() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"gvfs-gphoto2-volume-monitor", "GVFS's camera monitor (gvfs-gphoto2-volume-monitor)"},
        {"gvfsd-gphoto2", "GVFS's camera mount (gvfsd-gphoto2)"},
        {"gvfs-mtp-volume-monitor", "GVFS's MTP monitor (gvfs-mtp-volume-monitor)"},
        {"gvfsd-mtp", "GVFS's MTP mount (gvfsd-mtp)"},
        {"gphoto2", "gphoto2"},
        {"darktable", "darktable"},
        {"entangle", "Entangle"},
        {"digikam", "digiKam"},
        {"shotwell", "Shotwell"},
        {"rapid-photo-downloader", "Rapid Photo Downloader"},
        {"gtkam", "gtkam"},
    };
    return table;
}

// The file name of the program a process runs: its first argument's, or the script's for an
// interpreter; its short name when the arguments can't be read.
std::string executableOf(const fs::path& process) {
    const FileRead cmdline = readFile(process / "cmdline", 1 << 16);
    std::vector<std::string> args;
    if (cmdline) {
        std::string arg;
        for (char c : *cmdline) {
            if (c == '\0') {
                args.push_back(std::move(arg));
                arg.clear();
            } else {
                arg.push_back(c);
            }
        }
        // The last argument may come without its closing NUL; without this line it would be lost.
        if (!arg.empty()) args.push_back(std::move(arg));
    }
    if (!args.empty()) {
        std::string first = fs::path(args[0]).filename().string();
        // With the arguments "python3" and "/usr/bin/rapid-photo-downloader" the result is
        // "rapid-photo-downloader"; the prefix test also takes names such as "python3.11".
        if ((first.rfind("python", 0) == 0 || first == "perl" || first == "sh" || first == "bash") && args.size() > 1)
            first = fs::path(args[1]).filename().string();
        return first;
    }
    FileRead comm = readFile(process / "comm", 256);
    if (!comm) return {};
    std::string name = *comm;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

}  // namespace

// Whole names are compared, case included, so "gphoto2" doesn't also match "gvfsd-gphoto2".
std::string cameraAppName(const std::string& executable) {
    for (const auto& [program, name] : cameraPrograms())
        if (executable == program) return name;
    return {};
}

std::vector<std::string> otherCameraApps(const fs::path& proc) {
    std::vector<std::pair<long, fs::path>> processes;
    std::error_code ec;
    // A folder that can't be opened sets ec and yields no entries, so the answer is then an empty
    // list.
    for (const auto& entry : fs::directory_iterator(proc, ec)) {
        const std::string id = entry.path().filename().string();
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        processes.emplace_back(std::strtol(id.c_str(), nullptr, 10), entry.path());
    }
    // Sorted as numbers, so 9 comes before 10; the directory itself promises no order.
    std::sort(processes.begin(), processes.end());
    // This process's id means something only in the real table; elsewhere the same number could be
    // another process. -1 matches none, as the ids consist of digits.
    const long self = proc == fs::path("/proc") ? long(::getpid()) : -1;
    std::vector<std::string> names;
    for (const auto& [pid, path] : processes) {
        if (pid == self) continue;
        const std::string name = cameraAppName(executableOf(path));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += " and ";
        out += names[i];
    }
    return out;
}

}  // namespace k58
