#pragma once
// The process's resident memory as the kernel reports it, for stating the peak memory of a
// benchmark.
#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

namespace k58::bench {

// Processor seconds of every thread of the process so far, user and system: meaningful on a
// busy machine, where wall time is not.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The user part alone: the system part of a case that writes a fresh full-size picture is
// mostly the kernel zeroing its pages, which on a shared machine varies by seconds.
inline double userSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
}

// A field of /proc/self/status in kB ("VmHWM:" the peak, "VmRSS:" now).
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = field;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
    return 0;
}
inline long peakRssKb() { return statusKb("VmHWM:"); }
inline long rssKb() { return statusKb("VmRSS:"); }

// Starts the peak afresh at what is resident now. Freed memory the allocator still holds is
// handed back first, or a run would reuse it unseen.
inline void resetPeakRss() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// How far one run of `f` raises the resident memory above where it started, in MB.
template <class F>
double peakGrowthMb(F&& f) {
    resetPeakRss();
    const long before = rssKb();
    f();
    return double(peakRssKb() - before) / 1024.0;
}

}  // namespace k58::bench
