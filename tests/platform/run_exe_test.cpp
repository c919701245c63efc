#include "support/run_exe.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One of the children below: K58_CHILD_FAULT names the fault it makes, as a sanitized program
// would stumble on it.
TEST(RunProgramChild, Faults) {
    const char* fault = std::getenv("K58_CHILD_FAULT");
    if (!fault) GTEST_SKIP() << "run by the test below";
    std::vector<float> values(5, 1.0f);
    volatile float* past = values.data();
    if (std::strcmp(fault, "heap") == 0) past[5] = 2.0f;
    // A double read from a float's place: the kind of load the kernels once made.
    if (std::strcmp(fault, "misaligned") == 0) {
        const double* pair = reinterpret_cast<const double*>(values.data() + 1);  // the heap's blocks are 8-aligned
        EXPECT_NE(*pair, 0.0);
    }
}

// A sanitized child's report fails the test that ran it and reaches its failure message, even
// when the test looks only at the child's status and output.
TEST(RunProgram, ASanitizedChildsReportFailsTheTest) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not a sanitized build";
#else
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    struct Case {
        const char* fault;
        const char* report;
        const char* err;  // where the child's standard error goes
    } cases[] = {
        // AddressSanitizer's report reaches the test even when the child's standard error is thrown away.
        {"heap", "heap-buffer-overflow", " 2>/dev/null"},
        // UndefinedBehaviorSanitizer writes only to standard error.
        {"misaligned", "misaligned address", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string script = "K58_CHILD_FAULT=" + std::string(c.fault) + " \"$0\" --gtest_filter=RunProgramChild.Faults" + c.err;
        EXPECT_NONFATAL_FAILURE(k58::test::runProgram("sh", {"-c", script, self}, 120), c.report);
    }
#endif
}

}  // namespace
