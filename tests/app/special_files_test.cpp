// Runs of the executable against files that are not plain files (FIFOs, devices, folders,
// links), and exports killed at random moments.
#include "app_fixtures.h"
#include "looks/cube_file.h"
#include "platform/codec.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::joined;
using k58::test::runK58;

namespace special_files_test {
namespace {

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

class SpecialFiles : public testing::Test {
protected:
    void SetUp() override {
        photo = dir / "photo.jpg";
        test::writeTestJPEG(photo);
        std::ofstream(dir / "keep.jpg") << "earlier output";
        fs::create_directory(dir / "folder");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
        fs::create_symlink("/dev/null", dir / "null-link");
        fs::create_symlink("/dev/zero", dir / "zero-link");
        // A device of our own, so that a fault could not harm the real one.
        hasDevice = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    test::TempDir dir;
    fs::path photo;
    bool hasDevice = false;
};

}  // namespace

TEST_F(SpecialFiles, SourcesThatAreNotFilesFailAtOnce) {
    const std::string p = photo.string(), out = (dir / "out.jpg").string();
    struct Case {
        std::string cube, err;
    };
    const Case cases[] = {
        {"/dev/zero", "error: Couldn't read \u201Czero\u201D: it is not a regular file.\n"},
        {(dir / "zero-link").string(), "error: Couldn't read \u201Czero-link\u201D: it is not a regular file.\n"},
        {(dir / "fifo").string(), "error: Couldn't read \u201Cfifo\u201D: it is not a regular file.\n"},
        {(dir / "folder").string(), "error: Couldn't read \u201Cfolder\u201D: it is a folder.\n"},
    };
    const auto before = test::folderNames(dir.path());
    for (const auto& c : cases) {
        const std::vector<std::string> args = {"--render", p, out, "--cube", c.cube};
        const auto r = runK58(args, 20);
        EXPECT_EQ(r.status, 1) << joined(args);
        EXPECT_EQ(r.err, c.err) << joined(args);
        EXPECT_EQ(test::folderNames(dir.path()), before) << joined(args);
    }
    // A recipe that cannot be read leaves the defaults, as a missing one does, and says so
    // in at most one warning.
    for (const std::string& settings : std::vector<std::string>{"/dev/zero", (dir / "fifo").string(), (dir / "folder").string()}) {
        const std::vector<std::string> args = {"--render", p, out, "--settings", settings};
        const auto r = runK58(args, 20);
        EXPECT_EQ(r.status, 0) << joined(args) << r.err;
        EXPECT_TRUE(r.err.empty() || (r.err.rfind("warning: ", 0) == 0 && lines(r.err) == 1)) << r.err;
        EXPECT_TRUE(readImageInfo(out)) << joined(args);
        fs::remove(out);
    }
}

TEST_F(SpecialFiles, DestinationsThatAreNotFilesAreNotReplaced) {
    std::vector<std::string> refused = {"fifo", "folder", "null-link"};
    if (hasDevice) refused.push_back("null");
    const auto before = test::folderNames(dir.path());
    for (const auto& name : refused) {
        for (const char* format : {"jpeg", "heic"}) {
            const std::vector<std::string> args = {"--render", photo.string(), (dir / name).string(), "--format", format};
            const auto r = runK58(args, 30);
            EXPECT_EQ(r.status, 1) << joined(args);
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
            EXPECT_EQ(lines(r.err), 1) << r.err;
            EXPECT_EQ(test::folderNames(dir.path()), before) << joined(args);
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "null-link"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (hasDevice) { EXPECT_TRUE(fs::is_character_file(dir / "null")); }
    EXPECT_EQ(contents(dir / "keep.jpg"), "earlier output");

    // A link to a regular file is followed: the link stays, its target is the new picture.
    fs::create_symlink("keep.jpg", dir / "keep-link.jpg");
    const auto r = runK58({"--render", photo.string(), (dir / "keep-link.jpg").string()}, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "keep-link.jpg"));
    EXPECT_TRUE(readImageInfo(dir / "keep.jpg"));
}

namespace {

// Starts the executable with no input or output; its process id.
pid_t start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{K58_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(K58_EXE, cargs.data());
        _exit(127);
    }
    return pid;
}

// Whether the process holds a file other than `source` open in its folder: the export
// being written.
bool writingBeside(pid_t pid, const fs::path& source) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code e;
        const fs::path target = fs::read_symlink(it->path(), e);
        if (!e && target.parent_path() == source.parent_path() && target != source) return true;
    }
    return false;
}

}  // namespace

TEST(KilledExports, LeaveTheOldFileOrTheNewOneAndNothingElse) {
    test::TempDir dir;
    const fs::path source = dir / "source.jpg", out = dir / "out.tif";
    test::writeTestJPEG(source, 1500, 1000);
    const std::vector<std::string> args = {"--render", source.string(), out.string(), "--format", "tiff"};

    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(runK58(args).status, 0);
    const auto whole = std::chrono::steady_clock::now() - began;
    // Runs differ in the time stamp they record, not in their pixels.
    const std::string complete = contents(out);
    const Image picture = readImage(out);
    ASSERT_FALSE(picture.empty());
    auto isComplete = [&](const std::string& bytes) {
        if (bytes.size() != complete.size()) return false;
        const Image read = readImage(out);
        return read.extent() == picture.extent() &&
               std::equal(read.data(), read.data() + read.extent().pixelCount() * 4, picture.data());
    };

    const std::string old = "earlier output";
    std::mt19937 random(58);
    int oldKept = 0, newMade = 0;
    for (int round = 0; round < 12; ++round) {
        std::ofstream(out, std::ios::binary | std::ios::trunc) << old;
        const pid_t pid = start(args);
        ASSERT_GT(pid, 0);
        if (round % 2 == 0) {
            // Anywhere in the run.
            std::this_thread::sleep_for(std::uniform_real_distribution<double>(0, 1.1)(random) * whole);
        } else {
            // While the file is being written: wait for it to be open, then a little more.
            const auto limit = std::chrono::steady_clock::now() + whole * 4;
            while (!writingBeside(pid, source) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"out.tif", "source.jpg"})) << round;
        const std::string now = contents(out);
        EXPECT_TRUE(now == old || isComplete(now)) << "round " << round << ": " << now.size() << " bytes";
        (now == old ? oldKept : newMade)++;
    }
    // Both outcomes are possible; each round ended in one of them.
    EXPECT_EQ(oldKept + newMade, 12);
    RecordProperty("old_kept", oldKept);
    RecordProperty("new_made", newMade);
}
}  // namespace special_files_test

namespace special_files_test {
namespace {

// The hidden files of a folder that have something in them.
std::vector<std::string> hiddenWithBytes(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& name : test::folderNames(folder)) {
        std::error_code ec;
        if (name.starts_with(".") && fs::file_size(folder / name, ec) > 0 && !ec) out.push_back(name);
    }
    return out;
}

}  // namespace
}  // namespace special_files_test

TEST(KilledExports, AKilledVideoExportsPartIsClearedByTheNextExportThere) {
    using namespace special_files_test;
    test::TempDir dir;
    const fs::path still = dir / "still.jpg", clip = dir / "clip.mov", out = dir / "out";
    test::writeTestJPEG(still, 640, 360);
    ASSERT_EQ(runK58({"--make-test-clip", still.string(), clip.string(), "--seconds", "2"}, 120).status, 0);
    fs::create_directories(out);
    std::ofstream(out / "graded.mov", std::ios::binary) << "the earlier clip";

    // Killed while it writes: the old clip stays, and a hidden part of the new one is left.
    bool killedWhileWriting = false;
    for (int attempt = 0; attempt < 5 && !killedWhileWriting; ++attempt) {
        const pid_t pid = start({"--render-video", clip.string(), (out / "graded.mov").string()});
        ASSERT_GT(pid, 0);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        while (hiddenWithBytes(out).empty() && std::chrono::steady_clock::now() < limit)
            if ((ended = waitpid(pid, &status, WNOHANG) == pid)) break;
            else std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (ended) continue;  // finished before it could be caught: try again
        ::kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        killedWhileWriting = !hiddenWithBytes(out).empty();
        if (!killedWhileWriting) continue;
        EXPECT_EQ(contents(out / "graded.mov"), "the earlier clip");
    }
    ASSERT_TRUE(killedWhileWriting) << "no export could be caught while writing";

    // The next export into that folder clears it away, and leaves only the two clips.
    const auto next = runK58({"--render-video", clip.string(), (out / "other.mov").string()}, 120);
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(test::folderNames(out), (std::vector<std::string>{"graded.mov", "other.mov"}));
    EXPECT_EQ(contents(out / "graded.mov"), "the earlier clip");
}
