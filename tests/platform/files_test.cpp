#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using k58::test::TempDir;

TEST(AtomicFiles, WritesPrettyJsonAndReplacesWhole) {
    TempDir dir;
    auto file = dir / "sub" / "store.json";
    k58::writeJsonAtomically(file, nlohmann::json{{"b", 1}, {"a", 2}});
    EXPECT_EQ(*k58::readFile(file), "{\n  \"a\": 2,\n  \"b\": 1\n}\n");
    k58::writeFileAtomically(file, "new");
    EXPECT_EQ(*k58::readFile(file), "new");
    // No temporary file is left beside it.
    int count = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) { (void)e; ++count; }
    EXPECT_EQ(count, 1);
}

TEST(AtomicFiles, FailedWriteLeavesOldFileAndThrows) {
    TempDir dir;
    auto blocker = dir / "not-a-folder";
    k58::writeFileAtomically(blocker, "x");
    EXPECT_THROW(k58::writeFileAtomically(blocker / "store.json", "y"), QuillfernError);
    EXPECT_EQ(*k58::readFile(blocker), "x");
}

TEST(AtomicFiles, DamagedFilesAreSetAsideNumbered) {
    TempDir dir;
    auto file = dir / "Presets.json";
    k58::writeFileAtomically(file, "{broken");
    auto first = k58::setAsideDamaged(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filename(), "Presets.json (damaged)");
    k58::writeFileAtomically(file, "{again");
    auto second = k58::setAsideDamaged(file);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "Presets.json (damaged 2)");
    EXPECT_EQ(*k58::readFile(*first), "{broken");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(k58::setAsideDamaged(file));
}

TEST(SupportFolder, TestsRunInAPrivateSupportFolder) {
    EXPECT_TRUE(k58::isSupportRun());
    auto dir = k58::supportDirectory();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(dir.string(), std::string(std::getenv("QUILLFERN_SUPPORT")));
}
