#pragma once
#include <string>
#include <vector>

namespace k58::test {

struct RunResult {
    int status = -1;  // exit status; 124 when the time limit ended it
    std::string out, err;
};

// Runs a program under `timeout` (seconds) with the test run's private environment,
// capturing standard output and error. No standard input.
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, int seconds = 60);

}  // namespace k58::test
