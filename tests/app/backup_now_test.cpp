#include "platform/files.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace k58;

TEST(BackupNow, BacksUpOnceADayAndSaysWhere) {
    test::TempDir support;
    const std::string before = std::getenv("QUILLFERN_SUPPORT");
    setenv("QUILLFERN_SUPPORT", support.path().c_str(), 1);
    auto empty = test::runProgram(K58_EXE, {"--backup-now"});
    writeFileAtomically(support / "Library.json", "{}");
    auto first = test::runProgram(K58_EXE, {"--backup-now"});
    auto second = test::runProgram(K58_EXE, {"--backup-now"});
    setenv("QUILLFERN_SUPPORT", before.c_str(), 1);

    const std::string none = "no backup needed (one exists for today, or there's no library yet)\n";
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, none);
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(std::regex_match(first.out, std::regex("backed up to " + (support / "Backups").string() +
                                                       "/\\d{4}-\\d{2}-\\d{2} in \\d+ ms\n")))
        << first.out;
    EXPECT_EQ(second.out, none);
}
