// Every test binary runs with a private support folder, private XDG folders and the
// offscreen Qt platform, so no test touches a real user's files or screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "k58-test-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    fs::create_directories(fs::path(root) / "support");
    setenv("QUILLFERN_SUPPORT", (fs::path(root) / "support").c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(root) / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (fs::path(root) / "config").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
