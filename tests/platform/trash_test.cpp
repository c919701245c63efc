/*
 * Moves files and folders to the trash and checks where they land, under what name and with what
 * content. The environment picks the place: the support folder's own Trash while QUILLFERN_SUPPORT
 * is set, otherwise the one under XDG_DATA_HOME. The tests expect both variables to be set when
 * they begin, and those that unset one put it back, since the environment belongs to the whole
 * process. Names are compared exactly, so the trash has to start without things of the same name.
 */
#include "platform/trash.h"

#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace k58;

// The environment variable unset while a test runs, and set back after it.
class Unset {
public:
    explicit Unset(const char* name) : name_(name) {
        // Copied before the variable is unset, as the pointer from getenv need not stay valid
        // after that.
        if (const char* v = std::getenv(name)) value_ = v;
        unsetenv(name);
    }
    ~Unset() {
        // A variable that was not set stays unset, while one set to an empty string gets that
        // back; a plain string could not tell the two apart.
        if (value_) setenv(name_, value_->c_str(), 1);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name_;
    std::optional<std::string> value_;
};

TEST(Trash, ThingsGoToTheTrashOfTheDataFolder) {
    test::TempDir dir;
    const Unset support("QUILLFERN_SUPPORT");  // an ordinary run, with its data folder private to the test
    writeFileAtomically(dir / "Pack v1" / "Read me.txt", "old");
    const fs::path moved = moveToTrash(dir / "Pack v1");
    EXPECT_FALSE(fs::exists(dir / "Pack v1"));
    EXPECT_EQ(*readFile(moved / "Read me.txt"), "old");
    EXPECT_EQ(moved.parent_path(), fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files");
    EXPECT_THROW(moveToTrash(dir / "nothing here"), QuillfernError);
}

TEST(Trash, ASupportRunWritesOnlyInItsSupportFolderWhateverTheDataFolder) {
    test::TempDir dir;
    ASSERT_TRUE(std::getenv("XDG_DATA_HOME"));
    writeFileAtomically(dir / "Pack v1" / "Read me.txt", "old");
    const fs::path moved = moveToTrash(dir / "Pack v1");
    EXPECT_EQ(moved, supportDirectory() / "Trash" / "files" / "Pack v1");
    EXPECT_EQ(*readFile(moved / "Read me.txt"), "old");
    EXPECT_EQ(trashFolder(), supportDirectory() / "Trash");
    // Needs a data folder not shared with the test above, which makes this very Trash.
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"));
}

TEST(Trash, WhatLiesOnAnotherFileSystemIsCopiedWholeThenRemoved) {
    // The support folder lies in the temporary folder; a memory file system is another one.
    struct stat shm {}, support {};
    // On one and the same device a plain rename would do, and the copying would go untested.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(supportDirectory().c_str(), &support) != 0 || shm.st_dev == support.st_dev)
        GTEST_SKIP() << "no second file system here (/dev/shm) to move from";
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string.
    std::string made = "/dev/shm/k58-trash-XXXXXX";
    if (!mkdtemp(made.data())) GTEST_SKIP() << "/dev/shm takes no folder";
    const fs::path other = made;
    writeFileAtomically(other / "Pack v1" / "Read me.txt", "old");
    writeFileAtomically(other / "Pack v1" / "LUTs" / "A.cube", "cube");
    // The target is relative and leads to a file in the same folder; a copy that followed the link
    // would leave a second file in its place.
    fs::create_symlink("LUTs/A.cube", other / "Pack v1" / "link");
    writeFileAtomically(other / "Pack v1.zip", "zip");

    const fs::path folder = moveToTrash(other / "Pack v1"), zip = moveToTrash(other / "Pack v1.zip");
    EXPECT_EQ(folder, supportDirectory() / "Trash" / "files" / "Pack v1");
    EXPECT_EQ(*readFile(folder / "Read me.txt"), "old");
    EXPECT_EQ(*readFile(folder / "LUTs" / "A.cube"), "cube");
    EXPECT_EQ(fs::read_symlink(folder / "link"), "LUTs/A.cube") << "a link stays a link";
    EXPECT_EQ(*readFile(zip), "zip");
    EXPECT_TRUE(fs::exists(supportDirectory() / "Trash" / "info" / "Pack v1.trashinfo"));
    EXPECT_EQ(test::folderNames(other), std::vector<std::string>{}) << "nothing left behind, hidden or not";
    EXPECT_EQ(test::folderNames(supportDirectory() / "Trash" / "files"), (std::vector<std::string>{"Pack v1", "Pack v1.zip"}));
    std::error_code ec;
    // With an error code, a failed clean-up does not throw.
    fs::remove_all(other, ec);
}

TEST(Trash, ASupportRunWithoutADataFolderUsesItsOwn) {
    test::TempDir dir;
    const std::string data = std::getenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_HOME");
    writeFileAtomically(dir / "a.zip", "one");
    writeFileAtomically(dir / "b" / "a.zip", "two");
    // The two moves run from left to right, so the first file takes the plain name and the second
    // gets the number.
    const fs::path first = moveToTrash(dir / "a.zip"), second = moveToTrash(dir / "b" / "a.zip");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const fs::path trash = supportDirectory() / "Trash";
    EXPECT_EQ(first, trash / "files" / "a.zip");
    EXPECT_EQ(second, trash / "files" / "a.zip.2");  // a second of that name beside the first
    EXPECT_EQ(*readFile(second), "two");
    const std::string info = *readFile(trash / "info" / "a.zip.2.trashinfo");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins so.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
    // The info file shares the numbered name, but its path ends in the original a.zip, without the
    // number.
    EXPECT_NE(info.find("/b/a.zip\nDeletionDate="), std::string::npos) << info;
}
