/*
 * Takes the smallest of three ceilings (physical memory, control group limit, address space left)
 * and subtracts a margin. A ceiling that is absent counts as the largest 64-bit value, so it drops
 * out of the minimum. The first two are read once per process, the address space on each call.
 */
#include "platform/memory_budget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace k58 {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMinMargin = std::uint64_t(256) << 20;

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : kUnlimited;
}

std::uint64_t numberIn(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text)) return kUnlimited;  // missing, or "max"
    std::uint64_t n = 0;
    // A word with trailing characters, or a value past 64 bits, also counts as no limit.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() ? n : kUnlimited;
}

// The memory limit of the process's control group, version 2 or version 1.
std::uint64_t groupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::uint64_t limit = kUnlimited;
    for (std::string line; std::getline(groups, line);) {
        if (line.rfind("0::", 0) == 0)
            limit = std::min(limit, numberIn("/sys/fs/cgroup" + line.substr(3) + "/memory.max"));
        // In a version 1 line such as "4:memory:/a" the match is at 1, so at + 8 is where "/a"
        // starts.
        const auto at = line.find(":memory:");
        if (at != std::string::npos)
            limit = std::min(limit, numberIn("/sys/fs/cgroup/memory" + line.substr(at + 8) + "/memory.limit_in_bytes"));
    }
    return limit;
}

// What an address-space limit leaves beside what the process has mapped already.
std::uint64_t addressSpaceLeft() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first field is the total mapped size, in pages.
    statm >> pages;
    const std::uint64_t mapped = pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

}  // namespace

std::uint64_t memoryBudget() {
    static const std::uint64_t machine = std::min(physicalMemory(), groupLimit());
    const std::uint64_t available = std::min(machine, addressSpaceLeft());
    // An eighth, and at least 256 MB, stays for everything else.
    const std::uint64_t margin = std::max(available / 8, kMinMargin);
    // With 1 GB available, an eighth is 128 MB, so the margin is 256 MB and 768 MB remain; at 256
    // MB or less the result is 0.
    return available > margin ? available - margin : 0;
}

bool fitsMemoryBudget(std::uint64_t bytes) { return bytes <= memoryBudget(); }

}  // namespace k58
