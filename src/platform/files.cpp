#include "platform/files.h"

#include "platform/error.h"
#include "platform/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace k58 {

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw QuillfernError("Couldn't write " + path.filename().string() + ": " + std::strerror(errno) + ".");
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    int err = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) { ok = false; err = errno; }
    // mkstemp makes 0600; stores are ordinary user files.
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 && ok) { ok = false; err = errno; }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) { ok = false; err = errno; }
    if (!ok) {
        ::unlink(temp.c_str());
        throw QuillfernError("Couldn't write " + path.filename().string() + ": " + std::strerror(err) + ".");
    }
}

void writeJsonAtomically(const fs::path& path, const nlohmann::json& value) {
    writeFileAtomically(path, value.dump(2) + "\n");
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::optional<fs::path> setAsideDamaged(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    fs::path target;
    for (int i = 1; i < 1000; ++i) {
        std::string name = path.filename().string() + (i == 1 ? " (damaged)" : " (damaged " + std::to_string(i) + ")");
        target = path.parent_path() / name;
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(path, target, ec);
    if (ec) {
        logLine("couldn't set aside damaged " + path.string() + ": " + ec.message());
        return std::nullopt;
    }
    logLine("set aside damaged " + path.string() + " as " + target.filename().string());
    return target;
}

fs::path supportDirectory() {
    fs::path dir;
    if (const char* env = std::getenv("QUILLFERN_SUPPORT"); env && *env) {
        dir = env;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        dir = fs::path(xdg) / "K-58 Vela";
    } else {
        const char* home = std::getenv("HOME");
        dir = fs::path(home ? home : "/tmp") / ".local/share/K-58 Vela";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

bool isSupportRun() {
    const char* env = std::getenv("QUILLFERN_SUPPORT");
    return env && *env;
}

}  // namespace k58
