// Every test binary runs with a private support folder, private XDG folders and the
// offscreen Qt platform, so no test touches a real user's files or screen. Each test gets
// folders of its own, so a test run in one process with the others sees nothing an earlier
// test left there (recent folders, imported files, stored choices), and starts at the vector
// width the processor and QUILLFERN_VECTOR decide, whatever width the test before held.
#include <gtest/gtest.h>

#include "platform/cpu_dispatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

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
        k58::cpu::clearWidthAsked();
    }
    // K58_WIDTH_TESTS names a file that gets the name of each test that asked the vector width
    // (a line each, appended in one write, as parallel test processes share it): the tests a
    // run at another width has to repeat.
    void OnTestEnd(const testing::TestInfo& info) override {
        const char* list = std::getenv("K58_WIDTH_TESTS");
        if (!list || !*list || !k58::cpu::widthAsked()) return;
        const std::string line = std::string(info.test_suite_name()) + "." + info.name() + "\n";
        const int fd = open(list, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        if (write(fd, line.data(), line.size()) != ssize_t(line.size())) ADD_FAILURE() << "could not note " << list;
        close(fd);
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
    // Offscreen always; a test may run itself again with the platform's options (its screens).
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); !p || std::string_view(p).rfind("offscreen:", 0) != 0)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FoldersPerTest(root));
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
