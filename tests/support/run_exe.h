#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace k58::test {

struct RunResult {
    int status = -1;  // exit status; 124 when the time limit ended it
    std::string out, err;
    long peakKB = 0;  // the largest resident set of the run, the program's included (the kernel's count)
};

// Runs a program under `timeout` (seconds) with the test run's private environment,
// capturing standard output and error. No standard input. A non-zero `addressSpace`
// limits the program's address space to that many bytes (under AddressSanitizer, that many
// beyond what this process has mapped, its shadow memory included).
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, int seconds = 60,
                     std::uint64_t addressSpace = 0);

}  // namespace k58::test
