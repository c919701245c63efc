// Every test binary runs with a private support folder, private XDG folders and the
// offscreen Qt platform, so no test touches a real user's files or screen. Each test gets
// folders of its own, so a test run in one process with the others sees nothing an earlier
// test left there (recent folders, imported files, stored choices), and starts at the vector
// width the processor and QUILLFERN_VECTOR decide, whatever width the test before held.
#include <gtest/gtest.h>

#include "platform/cpu_dispatch.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void useFolders(const fs::path& home) {
    fs::create_directories(home / "support");
    setenv("QUILLFERN_SUPPORT", (home / "support").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
}

// Kept until the run ends: objects made once per process may still write to an earlier folder.
class FoldersPerTest : public testing::EmptyTestEventListener {
public:
    explicit FoldersPerTest(fs::path root) : root_(std::move(root)) {}
    void OnTestStart(const testing::TestInfo&) override {
        useFolders(root_ / ("case-" + std::to_string(++count_)));
        k58::cpu::unforceVectorWidth();
    }

private:
    fs::path root_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "k58-test-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    useFolders(root);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FoldersPerTest(root));
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
