#include "support/run_exe.h"

#include "support/temp_dir.h"

#include "platform/cpu_dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace k58::test {

namespace {
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The address space this process has mapped, in bytes.
std::uint64_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * std::uint64_t(sysconf(_SC_PAGESIZE));
}
}  // namespace

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// This process's environment for a child; under the sanitizers, with the AddressSanitizer
// reports of each sanitized child (and of any program it starts) written to files in `folder`,
// since a child run through a shell, a session bus or an X server may send its standard error
// elsewhere. (GCC's UndefinedBehaviorSanitizer, a library of its own beside AddressSanitizer's,
// writes only to standard error whatever its log_path says.)
std::vector<std::string> childEnvironment(const std::filesystem::path& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    if (!kAddressSanitizer) return env;
    const std::string name = "ASAN_OPTIONS";
    std::string options;
    for (auto it = env.begin(); it != env.end(); ++it)
        if (it->starts_with(name + "=")) {
            options = it->substr(name.size() + 1) + ":";
            env.erase(it);
            break;
        }
    env.push_back(name + "=" + options + "log_path=" + (folder / "asan").string());
    return env;
}

// The UndefinedBehaviorSanitizer report in a child's standard error: its "FILE:LINE:COLUMN:
// runtime error: …" line and the stack after it, which end the run (none: empty).
std::string undefinedBehaviourIn(const std::string& err) {
    const std::size_t at = err.find(": runtime error: ");
    if (at == std::string::npos) return {};
    const std::size_t line = err.rfind('\n', at);
    return err.substr(line == std::string::npos ? 0 : line + 1);
}

// The reports the sanitized children wrote into `folder` (none: empty).
std::string reportsIn(const std::filesystem::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string text = slurp(entry.path());
        if (!text.empty()) all += text;
    }
    return all;
}
}  // namespace

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, int seconds,
                     std::uint64_t addressSpace) {
    TempDir dir;
    auto outPath = dir / "out", errPath = dir / "err", reports = dir / "sanitizer";
    if (kAddressSanitizer) std::filesystem::create_directory(reports);
    // Made before the fork: the child only opens files and starts the program.
    std::vector<std::string> env = childEnvironment(reports);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::vector<std::string> argv{"timeout", "-k", "5", std::to_string(seconds), exe};
    argv.insert(argv.end(), args.begin(), args.end());
    // AddressSanitizer reserves terabytes for its shadow and its heap when it starts; the
    // program, built as this one is, gets that much on top of its own limit.
    const std::uint64_t bytes = addressSpace + (kAddressSanitizer ? mappedBytes() : 0);
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    // The program runs at the width QUILLFERN_VECTOR gives it, so the test counts as asking it.
    (void)cpu::vectorWidth();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (addressSpace > 0) setrlimit(RLIMIT_AS, &limit);
        execvpe("timeout", cargs.data(), cenv.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.peakKB = usage.ru_maxrss;  // timeout's, which counts the program it waited for
    }
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    // A sanitized child's report fails the test that ran it, whatever the test checks.
    if (kAddressSanitizer) {
        const std::string logged = reportsIn(reports), found = logged + undefinedBehaviourIn(r.err);
        if (!found.empty()) ADD_FAILURE() << exe << " reported under the sanitizers:\n" << found;
        r.err += logged;
    }
    return r;
}

}  // namespace k58::test
