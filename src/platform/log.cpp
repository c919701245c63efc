#include "platform/log.h"

#include <cstdio>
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

}  // namespace k58
