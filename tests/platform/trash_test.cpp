#include "platform/trash.h"

#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace k58;

TEST(Trash, ThingsGoToTheTrashOfTheDataFolder) {
    test::TempDir dir;
    writeFileAtomically(dir / "Pack v1" / "Read me.txt", "old");
    const fs::path moved = moveToTrash(dir / "Pack v1");
    EXPECT_FALSE(fs::exists(dir / "Pack v1"));
    EXPECT_EQ(*readFile(moved / "Read me.txt"), "old");
    EXPECT_EQ(moved.parent_path(), fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files");
    EXPECT_THROW(moveToTrash(dir / "nothing here"), QuillfernError);
}

TEST(Trash, ASupportRunWithoutADataFolderUsesItsOwn) {
    test::TempDir dir;
    const std::string data = std::getenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_HOME");
    writeFileAtomically(dir / "a.zip", "one");
    writeFileAtomically(dir / "b" / "a.zip", "two");
    const fs::path first = moveToTrash(dir / "a.zip"), second = moveToTrash(dir / "b" / "a.zip");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const fs::path trash = supportDirectory() / "Trash";
    EXPECT_EQ(first, trash / "files" / "a.zip");
    EXPECT_EQ(second, trash / "files" / "a.zip.2");  // a second of that name beside the first
    EXPECT_EQ(*readFile(second), "two");
    const std::string info = *readFile(trash / "info" / "a.zip.2.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
    EXPECT_NE(info.find("/b/a.zip\nDeletionDate="), std::string::npos) << info;
}
