/*
 * Writes prefixed lines to standard error; debug text is trimmed and takes the same path, but only
 * when an environment variable is set.
 */
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace k58 {

void logLine(std::string_view text) {
    static std::mutex lock;
    std::string line = "K-58: ";
    line.append(text);
    line.push_back('\n');
    std::lock_guard guard(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool debugLogging() {
    // Read once, on the first call; later environment changes go unnoticed.
    static const bool on = std::getenv("QUILLFERN_DEBUG") != nullptr;
    return on;
}

void debugLine(std::string_view text) {
    if (!debugLogging()) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty()) logLine(text);
}

}  // namespace k58
