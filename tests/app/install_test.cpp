// The installed tree as the desktop's own tools read it.
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace install_test {
namespace {

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix = new k58::test::TempDir;
        const auto r = k58::test::runProgram(K58_CMAKE, {"--install", K58_BUILD_DIR, "--prefix", prefix->path().string()}, 280);
        installed = r.status == 0;
        log = r.out + r.err;
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }
    static fs::path share() { return prefix->path() / "share"; }
    static inline k58::test::TempDir* prefix = nullptr;
    static inline bool installed = false;
    static inline std::string log;
};

TEST_F(Installed, HoldsWhatTheDesktopNeeds) {
    ASSERT_TRUE(installed) << log;
    for (const char* file : {"applications/k58.desktop", "metainfo/org.k58vela.Vela.metainfo.xml", "man/man1/k58.1",
                             "mime/packages/k58.xml", "icons/hicolor/scalable/apps/k58.svg", "k58/Looks/looks.json"})
        EXPECT_TRUE(fs::is_regular_file(share() / file)) << file;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = share() / "icons/hicolor" / name / "apps/k58.png";
        ASSERT_TRUE(fs::is_regular_file(png)) << png;
        // A PNG of that size: the width and height stand in its IHDR chunk.
        const std::string bytes = text(png);
        ASSERT_GT(bytes.size(), 24u);
        auto be32 = [&](std::size_t at) {
            return (unsigned(std::uint8_t(bytes[at])) << 24) | (unsigned(std::uint8_t(bytes[at + 1])) << 16) |
                   (unsigned(std::uint8_t(bytes[at + 2])) << 8) | unsigned(std::uint8_t(bytes[at + 3]));
        };
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << png;
        EXPECT_EQ(be32(16), unsigned(size)) << png;
        EXPECT_EQ(be32(20), unsigned(size)) << png;
    }
}

// The session bus can start the scripting commands by the plain name, with the executable
// installed beside the file.
TEST_F(Installed, LetsTheSessionBusStartTheScriptingCommands) {
    ASSERT_TRUE(installed) << log;
    const fs::path service = share() / "dbus-1/services/org.k58vela.Vela.service";
    ASSERT_TRUE(fs::is_regular_file(service)) << log;
    const std::string body = text(service);
    EXPECT_NE(body.find("[D-BUS Service]\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\nName=org.k58vela.Vela\n"), std::string::npos) << body;
    const std::string exec = "\nExec=" + (prefix->path() / "bin/k58").string() + " --automation-service\n";
    EXPECT_NE(body.find(exec), std::string::npos) << body;
    EXPECT_TRUE(fs::is_regular_file(prefix->path() / "bin/k58"));
}

// Every raw type the decoder opens is announced, and a ".cube" table is text.
TEST_F(Installed, AnnouncesEveryRawTypeTheDecoderOpens) {
    ASSERT_TRUE(installed) << log;
    const std::string desktop = text(share() / "applications/k58.desktop");
    const std::string mime = text(share() / "mime/packages/k58.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.cube\""), std::string::npos);
    EXPECT_NE(mime.find("<sub-class-of type=\"text/plain\"/>"), std::string::npos);
    std::size_t raws = 0;
    for (std::size_t at = 0; (at = desktop.find("image/x-", at)) != std::string::npos; ++at) ++raws;
    EXPECT_EQ(raws, 31u) << "one type for each raw extension the decoder takes";
    if (have("update-mime-database")) {
        // The desktop's own database, built from the installed packages, knows the types.
        const std::string globs = text(share() / "mime/globs2");
        for (const char* glob : {"*.cube", "*.3fr", "*.srw", "*.iiq"})
            EXPECT_NE(globs.find(glob), std::string::npos) << glob;
    }
}

TEST_F(Installed, PassesTheFreedesktopValidators) {
    ASSERT_TRUE(installed) << log;
    bool any = false;
    if (have("desktop-file-validate")) {
        any = true;
        const auto r = k58::test::runProgram("desktop-file-validate", {(share() / "applications/k58.desktop").string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
    }
    if (have("appstreamcli")) {
        any = true;
        const auto r = k58::test::runProgram(
            "appstreamcli", {"validate", "--no-net", (share() / "metainfo/org.k58vela.Vela.metainfo.xml").string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    if (!any) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

}  // namespace
}  // namespace install_test
