/*
 * Exercises a settings store that keeps typed values in memory and in a JSON file, mainly by
 * writing through one store and reading through a second one opened on the same path. The second
 * store matters because the first can answer from memory, so only a fresh one shows what reached
 * the disk. Damaged, oversized and unwritable files are set up at the path beforehand to check
 * what a later set does with them. The standard store and the named suites are looked up in the
 * config folder instead, and the last test shares one store between threads.
 */
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;

namespace {

// Builds a new value on each call, so the round trip is compared with a separate copy and not with
// the one that was stored. The mixed array inside the dictionary checks that kinds are kept below
// the top level too.
DefaultsValue sampleOfEveryKind() {
    DefaultsDictionary dict{{"on", true}, {"name", "x"}, {"list", DefaultsArray{1, "two", false}}};
    return dict;
}

}  // namespace

TEST(DefaultsStore, EveryKindReadsBackAfterReopening) {
    TempDir dir;
    auto file = dir / "defaults.json";
    // The odd 123 milliseconds at the end make the comparison fail if dates are saved in whole
    // seconds.
    auto when = DefaultsDate(std::chrono::milliseconds(1'781'000'000'123));
    {
        DefaultsStore store(file);
        store.set("bool", true);
        store.set("number", 2.5);
        store.set("text", "hello");
        store.set("date", when);
        // Bytes from both ends of the range: a zero, which would end a C string, and 254 and 255,
        // which never occur in UTF-8.
        store.set("data", DefaultsData{0, 1, 254, 255});
        store.set("array", DefaultsArray{1, "a", DefaultsArray{}});
        store.set("dictionary", sampleOfEveryKind());
        store.set("nan", std::nan(""));
    }
    DefaultsStore again(file);
    EXPECT_EQ(again.boolean("bool"), true);
    EXPECT_EQ(again.number("number"), 2.5);
    EXPECT_EQ(again.text("text"), "hello");
    EXPECT_EQ(again.date("date"), when);
    EXPECT_EQ(again.data("data"), (DefaultsData{0, 1, 254, 255}));
    EXPECT_EQ(again.array("array"), (DefaultsArray{1, "a", DefaultsArray{}}));
    EXPECT_EQ(again.object("dictionary"), sampleOfEveryKind());
    // JSON has no literal for NaN and NaN is unequal to itself, so presence is asserted first,
    // then the value is tested with isnan.
    ASSERT_TRUE(again.number("nan"));
    EXPECT_TRUE(std::isnan(*again.number("nan")));
}

TEST(DefaultsStore, KindsStayApart) {
    TempDir dir;
    DefaultsStore store(dir / "defaults.json");
    store.set("flag", 1);          // a number, not a bool
    store.set("when", "2026-01-01T00:00:00Z");  // a text that looks like a date
    DefaultsStore again(dir / "defaults.json");
    // A getter of another kind gives nothing instead of converting: the stored 1 is not read as
    // true, only as 1.0.
    EXPECT_FALSE(again.boolean("flag"));
    EXPECT_EQ(again.number("flag"), 1.0);
    EXPECT_FALSE(again.date("when"));
    EXPECT_EQ(again.text("when"), "2026-01-01T00:00:00Z");
    EXPECT_FALSE(again.data("when"));
}

TEST(DefaultsStore, RemoveForgetsTheKeyOnDisk) {
    TempDir dir;
    DefaultsStore store(dir / "defaults.json");
    store.set("a", true);
    store.remove("a");
    EXPECT_FALSE(store.object("a"));
    EXPECT_FALSE(DefaultsStore(dir / "defaults.json").object("a"));
}

TEST(DefaultsStore, DamagedFileIsSetAsideBeforeItIsReplaced) {
    // The first text is not JSON at all; the others parse, but hold a version or a value the store
    // refuses. One bad value is enough for the whole file to count as damaged.
    for (std::string bad : {"{not json", R"({"version": 1, "values": {"a": {"colour": 1}}})",
                            R"({"version": 2, "values": {}})", R"({"version": 1, "values": {"d": {"data": "%%"}}})",
                            // A version no int holds, a date the clock cannot hold (year 1000).
                            R"({"version": 6e11, "values": {}})",
                            R"({"version": 1, "values": {"t": {"date": "1000-01-01T00:00:00.000Z"}}})"}) {
        TempDir dir;
        auto file = dir / "defaults.json";
        writeFileAtomically(file, bad);
        DefaultsStore store(file);
        EXPECT_FALSE(store.object("a")) << bad;
        EXPECT_EQ(*readFile(file), bad) << "reading alone leaves the file";
        // The first write is what moves the old bytes to the damaged name, before the new file
        // takes their place.
        store.set("b", true);
        EXPECT_EQ(*readFile(dir / "defaults.json (damaged)"), bad);
        EXPECT_EQ(DefaultsStore(file).boolean("b"), true);
    }
}

TEST(DefaultsStore, AFileTooLargeIsSetAsideAndWhatIsNoFileIsLeftAlone) {
    TempDir dir;
    // Sparse: over the limit without taking the disk space.
    auto large = dir / "large.json";
    writeFileAtomically(large, "{");
    // One byte over the limit, so a check that is off by one would show.
    fs::resize_file(large, readLimit::store + 1);
    DefaultsStore big(large);
    big.set("a", true);
    EXPECT_EQ(fs::file_size(dir / "large.json (damaged)"), readLimit::store + 1);
    EXPECT_EQ(DefaultsStore(large).boolean("a"), true);

    auto fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a pipe for reading blocks until a writer comes, so a store that opened it plainly
    // would hang here.
    DefaultsStore pipe(fifo);
    pipe.set("a", true);
    EXPECT_EQ(pipe.boolean("a"), true);
    // Renaming a finished file into place would have replaced the pipe with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(dir / "fifo.json (damaged)"));
}

TEST(DefaultsStore, FailedWriteKeepsTheOldFileAndTheValueInMemory) {
    TempDir dir;
    auto blocker = dir / "file";
    writeFileAtomically(blocker, "x");
    // A path below a regular file can't be created even by root, whom permission bits would not
    // stop.
    DefaultsStore store(blocker / "defaults.json");
    store.set("a", 3);
    EXPECT_EQ(store.number("a"), 3.0);
    EXPECT_EQ(*readFile(blocker), "x");
}

// A Latin-1 folder's bytes kept as a setting cannot be written as JSON text: the other settings
// are saved all the same (none was, for the rest of the run), that one kept in memory.
TEST(DefaultsStore, ATextThatIsNotUtf8StopsNoOtherSettingBeingSaved) {
    TempDir dir;
    const auto file = dir / "defaults.json";
    {
        DefaultsStore store(file);
        store.set("before", 1);
        // 0xE9 opens a three-byte UTF-8 sequence, but the letter p follows, so the text is
        // invalid. The settings made after it show that later saves still go through.
        store.set("folder", "/card/d\xE9p\xF4t");
        store.set("after", "caf\xC3\xA9");
        store.set("list", DefaultsArray{"ok", "caf\xE9"});
        EXPECT_EQ(store.text("folder"), "/card/d\xE9p\xF4t") << "kept for this run";
    }
    DefaultsStore again(file);
    EXPECT_EQ(again.number("before"), 1.0);
    EXPECT_EQ(again.text("after"), "caf\xC3\xA9");
    EXPECT_FALSE(again.text("folder"));
    // One bad text costs the whole array on disk, its valid "ok" included.
    EXPECT_FALSE(again.array("list"));
}

TEST(DefaultsStore, StandardAndSuitesAreSeparateFilesInTheConfigFolder) {
    auto folder = DefaultsStore::folder();
    // XDG_CONFIG_HOME must be set for this test, as getenv gives null otherwise and no path can be
    // built from that.
    EXPECT_EQ(folder, fs::path(std::getenv("XDG_CONFIG_HOME")) / "K-58 Vela");
    EXPECT_EQ(DefaultsStore::standard().file(), folder / "defaults.json");
    DefaultsStore* suite = DefaultsStore::suite("test-suite");
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite, DefaultsStore::suite("test-suite"));
    EXPECT_EQ(suite->file(), folder / "test-suite.json");
    suite->set("only.in.suite", true);
    EXPECT_FALSE(DefaultsStore::standard().object("only.in.suite"));
    // A suite's name becomes its file name, so names that would leave the folder are refused, and
    // so is "defaults", which would share defaults.json with the standard store.
    for (const char* bad : {"", "defaults", "../x", "a/b", "..", "."}) EXPECT_FALSE(DefaultsStore::suite(bad)) << bad;
}

TEST(DefaultsStore, ManyThreadsWritingKeepEveryValue) {
    TempDir dir;
    DefaultsStore store(dir / "defaults.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            // Every key is distinct, 4 threads by 25 writes making 100, so a write lost to another
            // thread shows as a missing key.
            for (int i = 0; i < 25; ++i) store.set("k" + std::to_string(t) + "." + std::to_string(i), i);
        });
    for (auto& th : threads) th.join();
    DefaultsStore again(dir / "defaults.json");
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) EXPECT_EQ(again.number("k" + std::to_string(t) + "." + std::to_string(i)), double(i));
}
